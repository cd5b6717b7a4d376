#pragma once

#include "RunResults.h"

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class TOGLGPGraph;
class TOGLGraphPanel;

// The results of the computational mode: the run's information and progress, then a stack of
// chained graph panels sharing the time axis. Runs of one model (the same columns) are kept
// side by side and drawn over each other; results with other columns replace them.
class TResultsView : public QWidget {
    Q_OBJECT

  public:
    explicit TResultsView(QWidget* Parent = nullptr);
    ~TResultsView() override;

    // At most this many runs are kept: the oldest goes first.
    static constexpr int MaxRuns = 8;

    QLabel* RunInformation;
    QLabel* RunProgress;
    // What the run left in the messages list (a non-finite state, a failed integration).
    QLabel* RunMessages;
    // Shown in place of the panels until there are results.
    QLabel* NoResults;

    struct TRun {
        std::shared_ptr<TRunResults> Results;
        int Number = 0;
        bool Visible = true;
        QString Label;
    };
    const std::vector<TRun>& Runs() const { return RunList; }
    // New results, shown at once. Live: a run that is going on, whose rows come through
    // NewPoints until RunFinished; its x axis spans 0 to XEnd meanwhile.
    void AddRun(std::shared_ptr<TRunResults> Results, const QString& Label, bool Live = false,
                double XEnd = 0);
    // The live run's results have new rows: they are added to its graphs, which are painted
    // (only the new points) at most every PaintInterval milliseconds, and less often when a
    // paint takes more than a few per cent of that.
    void NewPoints();
    static constexpr int PaintInterval = 50;
    void RunFinished();
    bool Live() const { return LiveRun; }
    void SetRunVisible(int Index, bool Visible);
    void RemoveRun(int Index);

    int PanelCount() const { return static_cast<int>(Panels.size()); }
    TOGLGraphPanel* Panel(int Index) const { return Panels[Index].Panel; }
    int SelectedPanel() const { return Selected; }
    void SelectPanel(int Index);
    // A new empty panel below the others, selected; the selected one removed (one stays).
    void AddPanel();
    void RemovePanel();
    // The header names plotted in a panel, in the order they were chosen.
    const QStringList& PanelColumns(int Index) const { return Panels[Index].Columns; }
    // Every panel back to the range that shows every point of its graphs (a run that goes on:
    // its whole time range).
    void Fit();
    // Plots or removes a column (by its header name) in the selected panel.
    void SetColumnShown(const QString& HeaderName, bool Shown);
    QColor ColumnColour(const QString& HeaderName);

    // The newest visible run, or null.
    const TRunResults* ShownResults() const;
    // Every panel, top to bottom, in one picture as it is on the screen.
    QImage Picture();
    // PNG or SVG, by the name's extension.
    bool SavePicture(const QString& FileName, QString* Error);
    // The plotted columns of the newest visible run over the x range shown, as CSV.
    bool SaveData(const QString& FileName, QString* Error);

  signals:
    void RunsChanged();
    // The panels, their columns or the selection changed.
    void PanelsChanged();

  protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

  private:
    struct TShownGraph {
        TOGLGPGraph* Graph;
        int Run;
        int Column;
    };
    struct TPanel {
        TOGLGraphPanel* Panel;
        QStringList Columns;
        std::vector<TShownGraph> Graphs;
    };

    TPanel NewPanel();
    void RemovePanelAt(int Index);
    // The panels' graphs again, from the runs and the choices; the x axis fitted unless live.
    void Rebuild();
    void FitXAxes();
    // The live run's x axis: 0 to its end, the part shown so far.
    void SetLiveXRange();
    // Every panel's x axis from Start to End, Shown of it visible from Start.
    void SetXRanges(double Start, double End, double Shown);
    // The panels top to bottom, and the size of them all as the screen shows them.
    std::vector<TOGLGraphPanel*> Plots(QSize& Size) const;
    // The y axis of each panel over its graphs' rounded range. A run that goes on keeps the
    // range automatic; afterwards the range is set once, so that the user's zoom stays.
    void FitYAxes();
    void ChainPanels();
    void ShowSelection(bool Shown = true);
    // The panels when there are runs, the notice when there are none.
    void ShowPanelsOrNotice();
    // The panels and colours chosen for a model file: kept in the settings, read back for its
    // next run.
    void SaveChoices();
    bool LoadChoices(const TRunResults& Results);
    void DefaultChoices(const TRunResults& Results);
    static QString ChoicesKey(const std::string& ModelFile);

    QSplitter* Splitter;
    std::vector<TPanel> Panels;
    int Selected = 0;
    std::vector<TRun> RunList;
    int NextRunNumber = 1;
    QHash<QString, QColor> Colours;
    int NextColour = 0;
    bool LiveRun = false;
    double LiveXEnd = 0;
    // The part of the live run's x range shown: it doubles when the points reach its end, so
    // that a long run fills the panel from the start.
    double LiveXShown = 0;
    size_t LiveRowsShown = 0;
    size_t LiveStride = 1;
    QElapsedTimer SincePaint;
    qint64 PaintDelay = PaintInterval;
};

// The variables of the shown results, grouped by component, each with its units and a check
// box for the selected panel.
class TVariableChooser : public QWidget {
    Q_OBJECT

  public:
    explicit TVariableChooser(TResultsView* View, QWidget* Parent = nullptr);

    QLineEdit* Search;
    QTreeWidget* Tree;
    // The item of a column, by its header name; null when there is none.
    QTreeWidgetItem* Item(const QString& HeaderName) const;
    // Lists the columns of the shown results again, checked as the selected panel plots them.
    void Refresh();

  private:
    void Filter();
    // Each column as wide as its longest text.
    void FitColumns();
    TResultsView* View;
    // What the list shows: the columns' header names.
    QStringList Listed;
    bool Updating = false;
};

// The kept runs: each can be hidden or removed.
class TRunsList : public QWidget {
    Q_OBJECT

  public:
    explicit TRunsList(TResultsView* View, QWidget* Parent = nullptr);

    QListWidget* List;
    QPushButton* RemoveButton;
    void Refresh();

  private:
    TResultsView* View;
    bool Updating = false;
};

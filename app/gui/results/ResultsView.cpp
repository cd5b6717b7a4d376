/*
 * Plots the kept runs in a column of graph panels and offers the lists by which the user picks
 * variables and runs. AddRun takes in results, Rebuild makes all the graphs again from the runs
 * and each panel's chosen columns, and NewPoints adds only the new rows while a run is live. The
 * panels are chained so that they share one x range. Changes are announced by RunsChanged and
 * PanelsChanged, on which the variable chooser and the runs list refresh themselves; their edits
 * come back through SetColumnShown, SetRunVisible and RemoveRun. The choice of columns and colours
 * is kept in the settings for each model file.
 */
#include "ResultsView.h"

#include "OGLGraphPanel.h"
#include "QtStrings.h"
#include "ResultsPlot.h"
#include "SafeFile.h"

#include <QCryptographicHash>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Older runs are told apart from the newest by their dashes.
Qt::PenStyle RunStyle(int Age) {
    static const Qt::PenStyle Styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                          Qt::DashDotDotLine};
    // Age 0 is the newest visible run. The styles come round again, so age 5 is solid like age 0
    // and differs from it by its shade alone.
    return Styles[Age % 5];
}

// Older runs of a variable are paler shades of its colour, besides their dashes.
QColor RunShade(const QColor& Colour, int Age) {
    // Each channel moves towards white by this part of its distance to 255. Ages 1, 2 and 3 give
    // 0.22, 0.44 and 0.66, and from age 4 on it stays at 0.7. A channel of 100 at age 2 becomes
    // 100 + 155 * 0.44, rounded to 168.
    const double Pale = std::min(0.7, 0.22 * Age);
    const auto Mix = [&](int Value) {
        return static_cast<int>(std::lround(Value + (255 - Value) * Pale));
    };
    return QColor(Mix(Colour.red()), Mix(Colour.green()), Mix(Colour.blue()));
}

// Column 0, the x axis, is included, so comparing two such lists also tells whether the runs share
// the same x variable and column order.
QStringList HeaderNames(const TRunResults& Results) {
    QStringList Names;
    for (const TResultsColumn& Column : Results.Columns())
        Names << QStr(Column.HeaderName());
    return Names;
}

// The search starts at 1 because column 0 is the x axis and is not plotted against itself. Asking
// for its name gives -1, as for an unknown one.
int ColumnIndex(const TRunResults& Results, const QString& HeaderName) {
    const std::string Name = StdStr(HeaderName);
    const std::vector<TResultsColumn>& Columns = Results.Columns();
    for (size_t I = 1; I < Columns.size(); ++I)
        if (Columns[I].HeaderName() == Name)
            return static_cast<int>(I);
    return -1;
}

const QColor PanelBackground(Qt::white);
const QColor SelectedBackground(242, 247, 255);

} // namespace

TResultsView::TResultsView(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("ResultsView"));
    RunInformation = new QLabel;
    RunInformation->setObjectName(QStringLiteral("RunInformation"));
    RunInformation->setAlignment(Qt::AlignCenter);
    // Makes the links in the label clickable; without it linkActivated would not be emitted.
    RunInformation->setTextInteractionFlags(Qt::TextBrowserInteraction);
    RunInformation->setWordWrap(true);
    RunProgress = new QLabel;
    RunProgress->setObjectName(QStringLiteral("RunProgress"));
    RunProgress->setAlignment(Qt::AlignCenter);
    RunMessages = new QLabel;
    RunMessages->setObjectName(QStringLiteral("RunMessages"));
    RunMessages->setAlignment(Qt::AlignCenter);
    RunMessages->setWordWrap(true);
    RunMessages->setStyleSheet(QStringLiteral("color: #a03000"));
    RunMessages->hide();
    NoResults = new QLabel(QStringLiteral("No run yet: press F9 to run the active model"));
    NoResults->setObjectName(QStringLiteral("NoResults"));
    NoResults->setAlignment(Qt::AlignCenter);
    NoResults->setWordWrap(true);
    Splitter = new QSplitter(Qt::Vertical);
    Splitter->setObjectName(QStringLiteral("Panels"));
    // Keeps a panel from being dragged down to nothing, where it could no longer be seen or
    // selected.
    Splitter->setChildrenCollapsible(false);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(4, 4, 4, 4);
    Layout->addWidget(RunInformation);
    Layout->addWidget(RunProgress);
    Layout->addWidget(RunMessages);
    // The notice and the splitter have the same stretch, but ShowPanelsOrNotice shows just one of
    // them, which then gets all the room left.
    Layout->addWidget(NoResults, 1);
    Layout->addWidget(Splitter, 1);
    Panels.push_back(NewPanel());
    ShowSelection();
    ShowPanelsOrNotice();
    // NewPoints asks this timer how long ago the last painting was, which has a meaning only once
    // it has been started.
    SincePaint.start();
}

TResultsView::~TResultsView() = default;

// The splitter owns the new panel. The caller has to put the result in Panels and call ChainPanels
// when there may be several, as nothing is chained here.
TResultsView::TPanel TResultsView::NewPanel() {
    TPanel Result;
    // Children of the splitter, all of them: chained panels share their parent.
    Result.Panel = new TOGLGraphPanel(Splitter);
    Result.Panel->setObjectName(QStringLiteral("ResultsPanel"));
    // The raster back-end: it paints only the new points of a run that goes on, and needs no
    // OpenGL, so that runs look the same everywhere.
    Result.Panel->SetWinAPI(true);
    Result.Panel->SetColor(PanelBackground);
    Result.Panel->ShowLegend = true;
    Result.Panel->setMinimumSize(200, 100);
    Result.Panel->XAxis.Grid.IntervalType = TOGLGPIntervalType::itAutomatic;
    Result.Panel->YAxis.Grid.IntervalType = TOGLGPIntervalType::itAutomatic;
    Result.Panel->installEventFilter(this);
    Splitter->addWidget(Result.Panel);
    return Result;
}

bool TResultsView::eventFilter(QObject* Watched, QEvent* Event) {
    // A press in a panel selects it; its gestures go on as usual.
    if (Event->type() == QEvent::MouseButtonPress)
        for (size_t I = 0; I < Panels.size(); ++I)
            if (Panels[I].Panel == Watched && static_cast<int>(I) != Selected)
                SelectPanel(static_cast<int>(I));
    return QWidget::eventFilter(Watched, Event);
}

// Passing false gives every panel the plain background, for pictures; the call without an argument
// brings the tint back.
void TResultsView::ShowSelection(bool Shown) {
    // The selected panel is tinted, when there is a choice.
    for (size_t I = 0; I < Panels.size(); ++I) {
        const bool On = Shown && static_cast<int>(I) == Selected && Panels.size() > 1;
        const QColor& Colour = On ? SelectedBackground : PanelBackground;
        // Panels whose colour does not change are not painted again, which matters for plots with
        // many points.
        if (Panels[I].Panel->Color() != Colour) {
            Panels[I].Panel->SetColor(Colour);
            Panels[I].Panel->ForceOGLRepaint();
        }
    }
}

// Only the presence of runs counts, not their visibility: with every run unticked the panels stay,
// empty.
void TResultsView::ShowPanelsOrNotice() {
    NoResults->setVisible(RunList.empty());
    Splitter->setVisible(!RunList.empty());
}

// With three panels the links go 0 to 1, 1 to 2 and 2 back to 0. A single panel is linked to
// nothing, since the ring would lead to itself.
void TResultsView::ChainPanels() {
    // A ring, so that a gesture in any panel reaches the others.
    for (size_t I = 0; I < Panels.size(); ++I)
        Panels[I].Panel->SetConnectedTo(Panels.size() > 1 ? Panels[(I + 1) % Panels.size()].Panel
                                                          : nullptr);
}

// PanelsChanged makes the variable chooser tick the columns of the newly selected panel. No graph
// changes, so nothing is rebuilt.
void TResultsView::SelectPanel(int Index) {
    if (Index < 0 || Index >= PanelCount())
        return;
    Selected = Index;
    ShowSelection();
    emit PanelsChanged();
}

// The new panel starts without columns and becomes the selected one, so the next variable ticked
// goes there. Rebuild gives it the x range of the others.
void TResultsView::AddPanel() {
    Panels.push_back(NewPanel());
    Selected = PanelCount() - 1;
    ChainPanels();
    Rebuild();
    ShowSelection();
    SaveChoices();
    emit PanelsChanged();
}

// One panel has to remain, as NewPoints and SaveData use the first one without asking whether it
// exists. The other panels keep their graphs, so there is no need for Rebuild.
void TResultsView::RemovePanel() {
    if (Panels.size() < 2)
        return;
    RemovePanelAt(Selected);
    ShowSelection();
    SaveChoices();
    emit PanelsChanged();
}

// The callers pass the selected panel or the last one, so lowering Selected to the new last index
// is enough: removing panel 2 of 0 to 2 while it is selected selects panel 1. Removing a panel
// before the selected one would shift the selection to its neighbour.
void TResultsView::RemovePanelAt(int Index) {
    // Unchained first: the panel goes, and the ring closes without it.
    for (TPanel& Panel : Panels)
        Panel.Panel->SetConnectedTo(nullptr);
    // Deleting the widget also takes it out of the splitter that owns it. Panels holds a bare
    // pointer, so its entry goes right after.
    delete Panels[Index].Panel;
    Panels.erase(Panels.begin() + Index);
    Selected = std::min(Selected, PanelCount() - 1);
    ChainPanels();
}

// A colour is given at the first request and then kept, even after the variable is unticked, so
// that ticking it again brings back the same one. The order of first requests decides which colour
// each variable gets.
QColor TResultsView::ColumnColour(const QString& HeaderName) {
    auto Found = Colours.find(HeaderName);
    if (Found == Colours.end())
        Found = Colours.insert(HeaderName, PlotColour(NextColour++));
    return *Found;
}

// Acts on the selected panel. When the column already is as asked, it returns without rebuilding,
// saving or emitting anything.
void TResultsView::SetColumnShown(const QString& HeaderName, bool Shown) {
    QStringList& Columns = Panels[Selected].Columns;
    if (Shown == Columns.contains(HeaderName))
        return;
    if (Shown) {
        Columns << HeaderName;
        // Asked for its effect, not its result: SaveChoices reads Colours directly, and Rebuild
        // gives no colour to a column when no visible run has it.
        ColumnColour(HeaderName);
    } else {
        Columns.removeAll(HeaderName);
    }
    Rebuild();
    SaveChoices();
    emit PanelsChanged();
}

// The newest visible run, or null when there is none. The pointer is borrowed from the run's
// entry, so it should not be kept across calls that add or remove runs.
const TRunResults* TResultsView::ShownResults() const {
    for (auto Run = RunList.rbegin(); Run != RunList.rend(); ++Run)
        if (Run->Visible)
            return Run->Results.get();
    return nullptr;
}

// A live run goes on receiving points through NewPoints until RunFinished, and its x axis is meant
// to reach XEnd.
void TResultsView::AddRun(std::shared_ptr<TRunResults> Results, const QString& Label, bool Live,
                          double XEnd) {
    // Results of the same columns go beside the kept ones; others start afresh.
    const bool Beside =
        !RunList.empty() && HeaderNames(*RunList.back().Results) == HeaderNames(*Results);
    // Comparing with the last run is enough, since all the kept ones have the same columns: any
    // other set empties the list here. Numbering then starts again at 1, and the panels come from
    // the settings of the model or from the default.
    if (!Beside) {
        RunList.clear();
        NextRunNumber = 1;
        if (!LoadChoices(*Results))
            DefaultChoices(*Results);
    }
    // The oldest run makes room before the new one is added. The others keep their numbers, so a
    // label goes on meaning the same run.
    if (static_cast<int>(RunList.size()) >= MaxRuns)
        RunList.erase(RunList.begin());
    RunList.push_back({std::move(Results), NextRunNumber++, true, Label});
    LiveRun = Live;
    // A slow painting of an earlier run may have left a long delay, which the new one should not
    // inherit.
    PaintDelay = PaintInterval;
    LiveXEnd = XEnd;
    // The axis starts at a small part of the whole and is doubled as points come: a run to 1024 ms
    // first shows 1 ms, then 2, 4 and so on, reaching the end after ten doublings.
    LiveXShown = XEnd / 1024;
    LiveRowsShown = RunList.back().Results->Rows();
    LiveStride = RunList.back().Results->Stride();
    ShowPanelsOrNotice();
    Rebuild();
    emit RunsChanged();
    emit PanelsChanged();
}

// Adds the rows that came since the last call to the graphs of the live run. Points are added at
// every call, but painting is held back by PaintDelay, so frequent calls cost little.
void TResultsView::NewPoints() {
    if (!LiveRun || RunList.empty())
        return;
    // The live run is the last in the list. The run indexes stored with the graphs stay right
    // because Rebuild makes them again whenever a run is added or removed.
    const int Last = static_cast<int>(RunList.size()) - 1;
    const TRunResults& Results = *RunList.back().Results;
    if (Results.Stride() != LiveStride) {
        // The run's results were thinned out: their rows moved.
        LiveStride = Results.Stride();
        LiveRowsShown = Results.Rows();
        Rebuild();
        return;
    }
    if (Results.Rows() == LiveRowsShown)
        return;
    for (TPanel& Panel : Panels)
        for (const TShownGraph& Shown : Panel.Graphs)
            if (Shown.Run == Last)
                AddResultsPoints(*Shown.Graph, Results, 0, Shown.Column, LiveRowsShown);
    // Moved on before the check of the paint delay: the points are in the graphs by now, and would
    // be added twice if an early return left the old count.
    LiveRowsShown = Results.Rows();
    if (SincePaint.elapsed() < PaintDelay)
        return;
    // Measures the painting below. One of 20 ms sets the delay to 20 * 33 = 660 ms, or to
    // PaintInterval if that is longer, so painting takes about 3 % of the time.
    QElapsedTimer Painting;
    Painting.start();
    const double X = Results.Values(0).back();
    // The panels are chained, so the axis of the first one speaks for all.
    TOGLGPAxis& Axis = Panels.front().Panel->XAxis;
    // The shown range grows with the run, unless the user moved it: then it is theirs.
    if (X > LiveXShown && LiveXShown < LiveXEnd && Axis.Start() == 0 &&
        Axis.Length() == LiveXShown) {
        // One batch of points may need several doublings: from 1 ms shown, a point at 5 ms gives
        // 2, 4 and then 8. The last step is cut to LiveXEnd.
        while (LiveXShown < X && LiveXShown < LiveXEnd)
            LiveXShown = std::min(LiveXEnd, 2 * LiveXShown);
        SetLiveXRange();
        for (TPanel& Panel : Panels)
            Panel.Panel->ForceOGLRepaint();
    } else {
        // With the range unchanged, the earlier points stay where they are on the screen and the
        // quick painting is enough.
        for (TPanel& Panel : Panels)
            Panel.Panel->QuickPaint();
    }
    // The painting takes a few per cent of the run at most: a slow paint waits longer.
    PaintDelay = std::max<qint64>(PaintInterval, Painting.elapsed() * 33);
    // Started again after the painting, so the delay is counted from its end and leaves that time
    // to the run.
    SincePaint.restart();
}

// Falls back to the whole range when nothing is set as shown yet, as with an XEnd of 0.
void TResultsView::SetLiveXRange() {
    SetXRanges(0, LiveXEnd, LiveXShown > 0 ? LiveXShown : LiveXEnd);
}

// Gives all panels the extent from Start to End and shows the first Shown of it, or the whole when
// Shown is not smaller. It does not ask for a repaint; the callers do that once they have
// finished.
void TResultsView::SetXRanges(double Start, double End, double Shown) {
    // Painted once afterwards, not at every change of every chained axis.
    for (TPanel& Panel : Panels)
        Panel.Panel->CanRender = false;
    // Rendering is stopped in all panels before the first axis changes, since a change in one
    // reaches the others through the chain.
    for (TPanel& Panel : Panels) {
        SetXAxisExtent(*Panel.Panel, Start, End);
        if (Shown < End - Start)
            Panel.Panel->XAxis.SetStartAndLength(Start, Shown);
    }
    for (TPanel& Panel : Panels)
        Panel.Panel->CanRender = true;
}

// NewPoints has to come before LiveRun is cleared, as it returns at once without a live run and
// the last rows would be lost. The fits come after, because FitYAxes acts differently during a
// run. The final repaint also shows points that were still waiting for the paint delay.
void TResultsView::RunFinished() {
    NewPoints();
    LiveRun = false;
    FitXAxes();
    FitYAxes();
    for (TPanel& Panel : Panels)
        Panel.Panel->ForceOGLRepaint();
}

// The live run may be hidden too. It has no graphs then and NewPoints adds nothing to them, but
// the rows go on gathering in its results and Rebuild draws them all when it is shown again.
void TResultsView::SetRunVisible(int Index, bool Visible) {
    if (Index < 0 || Index >= static_cast<int>(RunList.size()) || RunList[Index].Visible == Visible)
        return;
    RunList[Index].Visible = Visible;
    Rebuild();
    emit RunsChanged();
    emit PanelsChanged();
}

void TResultsView::RemoveRun(int Index) {
    if (Index < 0 || Index >= static_cast<int>(RunList.size()))
        return;
    // The run that goes on stays: its points are still coming.
    if (LiveRun && Index == static_cast<int>(RunList.size()) - 1)
        return;
    RunList.erase(RunList.begin() + Index);
    ShowPanelsOrNotice();
    Rebuild();
    emit RunsChanged();
    emit PanelsChanged();
}

// Makes every graph again, for each panel's columns and, within a column, from the newest run to
// the oldest. Needed whenever the runs, their visibility or the chosen columns change, or when
// rows already drawn have moved.
void TResultsView::Rebuild() {
    int VisibleRuns = 0;
    for (const TRun& Run : RunList)
        VisibleRuns += Run.Visible ? 1 : 0;
    for (TPanel& Panel : Panels) {
        TOGLGraphPanel& Plot = *Panel.Panel;
        Plot.RemoveAllGraphs();
        // The pointers kept here are to the graphs just removed, and NewPoints would go on using
        // them.
        Panel.Graphs.clear();
        Plot.YTitle.clear();
        Plot.XTitle.clear();
        for (int C = 0; C < Panel.Columns.size(); ++C) {
            // Age counts the visible runs that have this column, not positions in the list: of
            // runs 1, 2 and 3 with 2 hidden, run 3 has age 0 and run 1 has age 1. The newest
            // visible run thus keeps the full colour and the solid line.
            int Age = 0;
            for (int R = static_cast<int>(RunList.size()) - 1; R >= 0; --R) {
                const TRun& Run = RunList[R];
                if (!Run.Visible)
                    continue;
                const int Column = ColumnIndex(*Run.Results, Panel.Columns[C]);
                if (Column < 0)
                    continue;
                const TResultsColumn& Info = Run.Results->Columns()[Column];
                QString Caption = ColumnCaption(Info);
                if (VisibleRuns > 1)
                    Caption += QStringLiteral(", run %1").arg(Run.Number);
                // The key is unique within the panel: column 2 of run index 10 gives "002:010".
                // The zeros make the order of the keys as text that of columns, then runs.
                const QString Key = QStringLiteral("%1:%2")
                                        .arg(C, 3, 10, QLatin1Char('0'))
                                        .arg(R, 3, 10, QLatin1Char('0'));
                if (TOGLGPGraph* Graph = AddResultsGraph(
                        Plot, Key, Caption, *Run.Results, 0, Column,
                        RunShade(ColumnColour(Panel.Columns[C]), Age), RunStyle(Age)))
                    Panel.Graphs.push_back({Graph, R, Column});
                // The title comes from the first column drawn that has units; columns after it do
                // not change it.
                if (Plot.YTitle.isEmpty())
                    Plot.YTitle = QStr(Info.Units);
                if (Plot.XTitle.isEmpty() && !Run.Results->Columns().empty())
                    Plot.XTitle = ColumnCaption(Run.Results->Columns()[0]);
                ++Age;
            }
        }
    }
    // The new graphs hold every row there is, so the count moves up to it and NewPoints goes on
    // from there without adding rows twice.
    if (LiveRun && !RunList.empty()) {
        LiveRowsShown = RunList.back().Results->Rows();
        SetLiveXRange();
    } else {
        FitXAxes();
    }
    FitYAxes();
    for (TPanel& Panel : Panels)
        Panel.Panel->ForceOGLRepaint();
    // The repaint just asked for counts as a painting, so the next quick one waits its turn.
    SincePaint.restart();
}

// During a run, fitting goes back to the growing range. As the axis then starts at 0 with the
// length NewPoints expects, it follows the run again after the user has moved it.
void TResultsView::Fit() {
    if (LiveRun) {
        SetLiveXRange();
        for (TPanel& Panel : Panels)
            Panel.Panel->ForceOGLRepaint();
        return;
    }
    // The chain shares the x range, which each panel's fit takes over all of them.
    for (TPanel& Panel : Panels)
        Panel.Panel->Fit();
}

// While a run is live the panels adjust their y range themselves. Afterwards that is switched off
// and the range is set once; a panel for which YRange finds nothing keeps its axis.
void TResultsView::FitYAxes() {
    for (TPanel& Panel : Panels) {
        TOGLGraphPanel& Plot = *Panel.Panel;
        Plot.SetAutoYRange(LiveRun);
        double Min = 0, Max = 0;
        if (LiveRun || !Plot.YRange(Min, Max))
            continue;
        if (!(Min < Max)) {
            // A flat graph: a unit around its value.
            Min -= 1;
            Max += 1;
        }
        // A flat graph at 5 ends up here with 4 and 6, giving SetRange(4, 6, 4, 2).
        Plot.YAxis.SetRange(Min, Max, Min, Max - Min);
    }
}

void TResultsView::FitXAxes() {
    // Across every visible run, so that a shorter one does not hide the end of a longer one.
    double Start = 0, End = 0;
    // Tells the first range found from later ones. Without it the initial 0 would join in, and a
    // single run from 100 to 200 would be shown from 0. Runs over 0 to 500 and 100 to 800 give 0
    // to 800.
    bool Any = false;
    for (const TRun& Run : RunList) {
        double Min = 0, Max = 0;
        if (!Run.Visible || !ColumnRange(*Run.Results, 0, Min, Max))
            continue;
        Start = Any ? std::min(Start, Min) : Min;
        End = Any ? std::max(End, Max) : Max;
        Any = true;
    }
    if (Any)
        SetXRanges(Start, End, End - Start);
}

// Also works out the size of a picture with the panels one below another: 600 by 300 and 580 by
// 200 give 600 by 500. The least is 100 by 100, for panels that have not been laid out yet.
std::vector<TOGLGraphPanel*> TResultsView::Plots(QSize& Size) const {
    std::vector<TOGLGraphPanel*> Result;
    Size = QSize(0, 0);
    for (const TPanel& Panel : Panels) {
        Result.push_back(Panel.Panel);
        Size.setWidth(std::max(Size.width(), Panel.Panel->width()));
        Size.setHeight(Size.height() + std::max(1, Panel.Panel->height()));
    }
    Size = Size.expandedTo(QSize(100, 100));
    return Result;
}

QImage TResultsView::Picture() {
    QSize Size;
    const std::vector<TOGLGraphPanel*> Shown = Plots(Size);
    // The pictures are of the results, not of the selection.
    ShowSelection(false);
    const QImage Result = PanelsImage(Shown, Size);
    ShowSelection();
    return Result;
}

// The tint is put back before returning, whether or not the picture could be saved.
bool TResultsView::SavePicture(const QString& FileName, QString* Error) {
    QSize Size;
    const std::vector<TOGLGraphPanel*> Shown = Plots(Size);
    ShowSelection(false);
    const bool Saved = SavePanelsPicture(Shown, FileName, Size, Error);
    ShowSelection();
    return Saved;
}

// Writes the newest visible run only, with the columns of all the panels and just the x range now
// shown.
bool TResultsView::SaveData(const QString& FileName, QString* Error) {
    const TRunResults* Results = ShownResults();
    if (!Results) {
        if (Error)
            *Error = QStringLiteral("There are no results to save.");
        return false;
    }
    std::vector<int> Columns;
    for (const TPanel& Panel : Panels)
        for (const QString& Name : Panel.Columns) {
            const int Column = ColumnIndex(*Results, Name);
            // A variable plotted in two panels is written once, at the place where it first
            // appears. Columns that this run does not have are left out.
            if (Column >= 0 && std::find(Columns.begin(), Columns.end(), Column) == Columns.end())
                Columns.push_back(Column);
        }
    const TOGLGraphPanel& First = *Panels.front().Panel;
    const std::string Text = ResultsCSV(*Results, 0, Columns, First.XAxis.Start(),
                                        First.XAxis.Start() + First.XAxis.Length());
    // Written whole or not at all, with the system's reason when it cannot be.
    if (std::string Reason; !WriteFileSafely(StdStr(FileName), Text, Reason)) {
        // Turns the reason into a sentence: "disk full" becomes "Disk full.". The full stop is
        // added first, so there is a first character even when the reason is empty.
        if (Error) {
            *Error = QStr(Reason) + QLatin1Char('.');
            (*Error)[0] = (*Error)[0].toUpper();
        }
        return false;
    }
    return true;
}

// The path is hashed because QSettings takes the slashes in a key as nested groups. The same path
// gives the same key again, but the key cannot be turned back into it, which is why SaveChoices
// stores the path as a value.
QString TResultsView::ChoicesKey(const std::string& ModelFile) {
    return QStringLiteral("Results/") +
           QString::fromLatin1(
               QCryptographicHash::hash(QStr(ModelFile).toUtf8(), QCryptographicHash::Sha1)
                   .toHex());
}

// The choices belong to the model of the newest run. Without a run, or for results that name no
// model file, nothing is stored.
void TResultsView::SaveChoices() {
    if (RunList.empty() || RunList.back().Results->ModelFile.empty())
        return;
    QSettings Settings;
    Settings.beginGroup(ChoicesKey(RunList.back().Results->ModelFile));
    Settings.setValue(QStringLiteral("File"), QStr(RunList.back().Results->ModelFile));
    QStringList PanelList, ColourList;
    for (const TPanel& Panel : Panels) {
        // One entry for each panel, with its columns separated by tabs. A panel without columns
        // gives an empty entry, so that it still counts as a panel on loading.
        PanelList << Panel.Columns.join(QLatin1Char('\t'));
        for (const QString& Name : Panel.Columns)
            ColourList << Name + QLatin1Char('\t') + Colours.value(Name).name();
    }
    Settings.setValue(QStringLiteral("Panels"), PanelList);
    Settings.setValue(QStringLiteral("Colours"), ColourList);
}

// Returns false before changing anything when there are no stored choices, and the caller then
// uses the default. It does not draw: AddRun calls Rebuild once the run is in the list.
bool TResultsView::LoadChoices(const TRunResults& Results) {
    if (Results.ModelFile.empty())
        return false;
    QSettings Settings;
    Settings.beginGroup(ChoicesKey(Results.ModelFile));
    const QStringList PanelList = Settings.value(QStringLiteral("Panels")).toStringList();
    if (PanelList.isEmpty())
        return false;
    const QStringList Names = HeaderNames(Results);
    std::vector<QStringList> Chosen;
    for (const QString& Panel : PanelList) {
        QStringList Columns;
        // The model may have changed since the choices were stored, so names that the results no
        // longer have are dropped. The panel stays even if none is left.
        for (const QString& Name : Panel.split(QLatin1Char('\t'), Qt::SkipEmptyParts))
            if (Names.contains(Name) && !Columns.contains(Name))
                Columns << Name;
        Chosen.push_back(Columns);
    }
    Colours.clear();
    NextColour = 0;
    for (const QString& Entry : Settings.value(QStringLiteral("Colours")).toStringList()) {
        const QStringList Parts = Entry.split(QLatin1Char('\t'));
        if (Parts.size() == 2 && QColor::isValidColorName(Parts[1]))
            Colours.insert(Parts[0], QColor::fromString(Parts[1]));
    }
    // New variables go on after the colours read: with three of them, the next one gets
    // PlotColour(3).
    NextColour = static_cast<int>(Colours.size());
    // Existing panels are used again, and only the difference in number is removed or created.
    // PanelList is not empty here, so at least one panel remains.
    while (PanelCount() > static_cast<int>(Chosen.size()))
        RemovePanelAt(PanelCount() - 1);
    while (PanelCount() < static_cast<int>(Chosen.size()))
        Panels.push_back(NewPanel());
    for (size_t I = 0; I < Chosen.size(); ++I)
        Panels[I].Columns = Chosen[I];
    Selected = 0;
    ChainPanels();
    ShowSelection();
    return true;
}

// Back to one panel showing a single variable. Column 0 is the x axis, so with a result of 0 or
// less the panel is left empty for the user to fill.
void TResultsView::DefaultChoices(const TRunResults& Results) {
    while (PanelCount() > 1)
        RemovePanelAt(PanelCount() - 1);
    Colours.clear();
    NextColour = 0;
    Panels[0].Columns.clear();
    const int Column = DefaultPlotColumn(Results);
    if (Column > 0) {
        Panels[0].Columns << QStr(Results.Columns()[Column].HeaderName());
        ColumnColour(Panels[0].Columns.front());
    }
    Selected = 0;
    ChainPanels();
    ShowSelection();
}

TVariableChooser::TVariableChooser(TResultsView* View, QWidget* Parent)
    : QWidget(Parent), View(View) {
    setObjectName(QStringLiteral("VariableChooser"));
    Search = new QLineEdit;
    Search->setObjectName(QStringLiteral("Search"));
    Search->setPlaceholderText(QStringLiteral("Search"));
    Search->setClearButtonEnabled(true);
    Tree = new QTreeWidget;
    Tree->setObjectName(QStringLiteral("Variables"));
    Tree->setColumnCount(2);
    Tree->setHeaderLabels({QStringLiteral("Variable"), QStringLiteral("Units")});
    Tree->setRootIsDecorated(true);
    Tree->setUniformRowHeights(true);
    // Names and units whole: each column as wide as its longest text (the user may resize
    // them), the view scrolling sideways when they do not fit; tool tips say it all too.
    Tree->header()->setStretchLastSection(true);
    Tree->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    Tree->header()->setSectionResizeMode(1, QHeaderView::Interactive);
    Tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Tree->setTextElideMode(Qt::ElideNone);
    setMinimumWidth(300);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(2, 2, 2, 2);
    Layout->addWidget(Search);
    Layout->addWidget(Tree);
    connect(Search, &QLineEdit::textChanged, this, &TVariableChooser::Filter);
    // Refresh sets ticks and colours itself, which emits this signal too; Updating keeps those
    // changes from coming back as the user's. Groups, which have children, and the units column
    // are passed over.
    connect(Tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* Item, int Column) {
        if (Updating || Column != 0 || Item->childCount() > 0)
            return;
        const QString Name = Item->data(0, Qt::UserRole).toString();
        if (!Name.isEmpty())
            this->View->SetColumnShown(Name, Item->checkState(0) == Qt::Checked);
    });
    // A tick made here comes back through PanelsChanged while its own signal is still being
    // handled. That works because Refresh keeps the items as long as the column names are the
    // same.
    connect(View, &TResultsView::RunsChanged, this, &TVariableChooser::Refresh);
    connect(View, &TResultsView::PanelsChanged, this, &TVariableChooser::Refresh);
}

// Looks through the two levels of the tree, groups and their variables, and finds an item even
// when the search hides it. Null when the name is not listed.
QTreeWidgetItem* TVariableChooser::Item(const QString& HeaderName) const {
    for (int G = 0; G < Tree->topLevelItemCount(); ++G) {
        QTreeWidgetItem* Group = Tree->topLevelItem(G);
        for (int I = 0; I < Group->childCount(); ++I)
            if (Group->child(I)->data(0, Qt::UserRole).toString() == HeaderName)
                return Group->child(I);
    }
    return nullptr;
}

// Works in two parts: the items are made again only when the column names differ, then the ticks,
// colours and open groups are set for the selected panel every time. With no visible run the list
// ends up empty.
void TVariableChooser::Refresh() {
    Updating = true;
    const TRunResults* Results = View->ShownResults();
    QStringList Names;
    if (Results)
        for (const TResultsColumn& Column : Results->Columns())
            Names << QStr(Column.HeaderName());
    // The list is made again only for other columns, so that what is expanded stays so.
    if (Names != Listed) {
        Listed = Names;
        Tree->clear();
        QHash<QString, QTreeWidgetItem*> Groups;
        // Indexed by the numeric value of the column's kind, so the texts must stay in the order
        // of that enumeration, with an entry for each of its values.
        static const char* const Kinds[] = {"free variable", "state variable", "constant",
                                            "computed variable", ""};
        for (size_t I = 1; Results && I < Results->Columns().size(); ++I) {
            const TResultsColumn& Column = Results->Columns()[I];
            const QString GroupName =
                Column.Component.empty() ? QStringLiteral("Columns") : QStr(Column.Component);
            // A reference into the hash: a new name starts as a null pointer, and assigning the
            // item below stores it for the next columns of the same component.
            QTreeWidgetItem*& Group = Groups[GroupName];
            if (!Group) {
                Group = new QTreeWidgetItem(Tree, {GroupName});
                Group->setFlags(Qt::ItemIsEnabled);
                Group->setFirstColumnSpanned(true);
                Group->setToolTip(0, GroupName);
            }
            auto* Item = new QTreeWidgetItem(
                Group, {QStr(Column.Component.empty() ? Column.HeaderName() : Column.Name),
                        QStr(Column.Units)});
            // The visible text may be the short name, which can occur in several components. The
            // full header name kept here identifies the column to the view, the search and Item().
            Item->setData(0, Qt::UserRole, QStr(Column.HeaderName()));
            const char* Kind = Kinds[static_cast<int>(Column.Kind)];
            QString Tip = QStr(Column.HeaderName());
            if (!Column.Units.empty())
                Tip += QStringLiteral(" (%1)").arg(QStr(Column.Units));
            if (*Kind)
                Tip += QStringLiteral(", ") + QLatin1String(Kind);
            Item->setToolTip(0, Tip);
            Item->setToolTip(1, Tip);
            Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            Item->setCheckState(0, Qt::Unchecked);
        }
        if (Tree->topLevelItemCount() == 1)
            Tree->expandAll();
        // The new items know nothing of the text already in the search box, so it is applied to
        // them again.
        Filter();
        FitColumns();
    }
    const QStringList& Shown = View->PanelColumns(View->SelectedPanel());
    for (int G = 0; G < Tree->topLevelItemCount(); ++G) {
        QTreeWidgetItem* Group = Tree->topLevelItem(G);
        for (int I = 0; I < Group->childCount(); ++I) {
            QTreeWidgetItem* Item = Group->child(I);
            const QString Name = Item->data(0, Qt::UserRole).toString();
            const bool On = Shown.contains(Name);
            Item->setCheckState(0, On ? Qt::Checked : Qt::Unchecked);
            // An empty brush takes the colour away again from a variable that is no longer
            // plotted.
            Item->setForeground(0, On ? QBrush(View->ColumnColour(Name)) : QBrush());
            // Where a plotted variable is, its group is open.
            if (On)
                Group->setExpanded(true);
        }
    }
    Updating = false;
}

void TVariableChooser::FitColumns() {
    // Measured over every item, expanded or not, so that opening a group cuts nothing.
    const QFontMetrics Metrics(Tree->font());
    constexpr int Padding = 16; // the check box's room is added below
    const QTreeWidgetItem* Header = Tree->headerItem();
    int Names = Padding + Metrics.horizontalAdvance(Header->text(0));
    int Units = Padding + Metrics.horizontalAdvance(Header->text(1));
    const int Indent = Tree->indentation();
    const int Check = Tree->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 6;
    for (int G = 0; G < Tree->topLevelItemCount(); ++G) {
        const QTreeWidgetItem* Group = Tree->topLevelItem(G);
        Names = std::max(Names, Indent + Padding + Metrics.horizontalAdvance(Group->text(0)));
        for (int I = 0; I < Group->childCount(); ++I) {
            const QTreeWidgetItem* Item = Group->child(I);
            // A variable is two levels deep and has a check box: with an indent of 20, a check box
            // of 13 + 6 and a text of 80, the width is 40 + 19 + 16 + 80 = 155.
            Names = std::max(Names, 2 * Indent + Check + Padding +
                                        Metrics.horizontalAdvance(Item->text(0)));
            Units = std::max(Units, Padding + Metrics.horizontalAdvance(Item->text(1)));
        }
    }
    Tree->setColumnWidth(0, Names);
    Tree->setColumnWidth(1, Units);
}

// A search that matches a group's name shows all its variables. Otherwise each is compared by its
// full header name, and a group with no match is hidden. Clearing the search shows everything
// again but does not close the groups it opened.
void TVariableChooser::Filter() {
    const QString Text = Search->text().trimmed();
    for (int G = 0; G < Tree->topLevelItemCount(); ++G) {
        QTreeWidgetItem* Group = Tree->topLevelItem(G);
        const bool GroupMatches =
            !Text.isEmpty() && Group->text(0).contains(Text, Qt::CaseInsensitive);
        int Shown = 0;
        for (int I = 0; I < Group->childCount(); ++I) {
            QTreeWidgetItem* Item = Group->child(I);
            const bool Match =
                Text.isEmpty() || GroupMatches ||
                Item->data(0, Qt::UserRole).toString().contains(Text, Qt::CaseInsensitive);
            Item->setHidden(!Match);
            Shown += Match ? 1 : 0;
        }
        Group->setHidden(Shown == 0);
        if (!Text.isEmpty() && Shown > 0)
            Group->setExpanded(true);
    }
}

// A row of the list is the index of the run in the view, so both must keep the same order; Refresh
// fills the list from Runs() for that.
TRunsList::TRunsList(TResultsView* View, QWidget* Parent) : QWidget(Parent), View(View) {
    setObjectName(QStringLiteral("RunsList"));
    List = new QListWidget;
    List->setObjectName(QStringLiteral("Runs"));
    List->setWordWrap(true);
    RemoveButton = new QPushButton(QStringLiteral("Remove"));
    RemoveButton->setObjectName(QStringLiteral("RemoveRun"));
    RemoveButton->setToolTip(QStringLiteral("Remove the selected run"));
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    Buttons->addWidget(RemoveButton);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(2, 2, 2, 2);
    Layout->addWidget(List);
    Layout->addLayout(Buttons);
    connect(List, &QListWidget::itemChanged, this, [this](QListWidgetItem* Item) {
        if (!Updating)
            this->View->SetRunVisible(List->row(Item), Item->checkState() == Qt::Checked);
    });
    // The last row cannot be removed while a run is live, in keeping with TResultsView::RemoveRun,
    // which would ignore the request.
    connect(List, &QListWidget::currentRowChanged, this, [this](int Row) {
        RemoveButton->setEnabled(Row >= 0 && !(this->View->Live() && Row == List->count() - 1));
    });
    connect(RemoveButton, &QPushButton::clicked, this,
            [this] { this->View->RemoveRun(List->currentRow()); });
    connect(View, &TResultsView::RunsChanged, this, &TRunsList::Refresh);
    Refresh();
}

void TRunsList::Refresh() {
    Updating = true;
    // Read before the list is cleared, which loses the current row. If the last of three rows was
    // current and its run is gone, the new last row, 1, is selected below.
    const int Current = List->currentRow();
    List->clear();
    for (const TResultsView::TRun& Run : View->Runs()) {
        auto* Item =
            new QListWidgetItem(QStringLiteral("Run %1: %2").arg(Run.Number).arg(Run.Label), List);
        Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        Item->setCheckState(Run.Visible ? Qt::Checked : Qt::Unchecked);
        Item->setToolTip(QStr(Run.Results->DataFile));
    }
    List->setCurrentRow(std::min(Current, List->count() - 1));
    RemoveButton->setEnabled(List->currentRow() >= 0 &&
                             !(View->Live() && List->currentRow() == List->count() - 1));
    Updating = false;
}

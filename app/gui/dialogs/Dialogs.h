#pragma once

#include "RunResults.h"

#include <QString>
#include <QStringList>

#include <vector>

class QWidget;
struct TRunParameters;

enum class TAnswer { Yes, No, Cancel, YesToAll };

// Every question, box and file dialog the program shows goes through here, so that a test can
// answer them.
class TDialogs {
  public:
    virtual ~TDialogs() = default;
    // Yes and No, plus Cancel when asked for.
    virtual TAnswer Question(const QString& Text, bool WithCancel);
    virtual void Information(const QString& Text);
    // Yes, No, Cancel and Yes to All, for each text about to be replaced.
    virtual TAnswer ReplaceQuestion(const QString& Text);
    virtual void Warning(const QString& Text);
    // The chosen file, or empty when the user gave up. Filter is in the "Text|pattern|..." form.
    virtual QString SaveFileName(const QString& Proposed, const QString& DefaultExtension,
                                 const QString& Filter);
    virtual QStringList OpenFileNames(const QString& Folder, const QString& Filter);
    // The single-cell parameters dialog; false on Cancel. Its caption names RunFileName.
    virtual bool RunParameters(TRunParameters& Parameters);
    // The file of the run whose parameters are asked for: a command line handed over by a
    // later instance may run a file that is not the one on show.
    QString RunFileName;
    // The columns the run of that file can keep, against which the dialog checks a choice.
    std::vector<TResultsColumn> RunColumns;

    QWidget* Parent = nullptr;
};

// "CellML file (*.cml)|*.cml|Any file (*.*)|*.*" as a Qt file dialog filter.
QString QtFileFilter(const QString& Filter);

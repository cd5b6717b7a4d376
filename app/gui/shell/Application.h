#pragma once

#include <QApplication>
#include <QCoreApplication>

// The program's application objects: an exception that escapes an event handler is reported
// (ExceptionReportForm.h) and the program goes on.

class TApplication : public QApplication {
    Q_OBJECT

  public:
    TApplication(int& Argc, char** Argv);
    bool notify(QObject* Receiver, QEvent* Event) override;
};

// Without a window ("/RUN"): the report goes to the error output.
class TConsoleApplication : public QCoreApplication {
    Q_OBJECT

  public:
    TConsoleApplication(int& Argc, char** Argv);
    bool notify(QObject* Receiver, QEvent* Event) override;
};

// Reports what is left: an exception that escapes everything ends the program after its report.
void InstallTerminateHandler();

/*
 * Catches exceptions at two levels. Both notify overrides send Qt's event delivery through
 * GuardedNotify, which reports what a handler throws and returns to the event loop; the terminate
 * handler reports what ends the program elsewhere.
 */
#include "Application.h"

#include "ExceptionReportForm.h"

#include <exception>
#include <iostream>

namespace {

const QString EventHandlerFailed =
    QStringLiteral("An exception was raised while an event was handled.");

// After an exception the result is false, the value notify gives for an event that was not
// handled.
template <typename TNotify> bool GuardedNotify(TNotify Notify) {
    try {
        return Notify();
    } catch (const std::exception& Error) {
        ShowExceptionReport(EventHandlerFailed, QString::fromUtf8(Error.what()));
    } catch (...) {
        ShowExceptionReport(EventHandlerFailed, QStringLiteral("an exception of unknown type"));
    }
    return false;
}

[[noreturn]] void ReportAndAbort() {
    QString Message = QStringLiteral("no exception (the program was ended)");
    // terminate can also be called with no exception in flight; Current is null then and the first
    // message stands. Rethrowing is how the exception's type and text are reached.
    if (const std::exception_ptr Current = std::current_exception()) {
        try {
            std::rethrow_exception(Current);
        } catch (const std::exception& Error) {
            Message = QString::fromUtf8(Error.what());
        } catch (...) {
            Message = QStringLiteral("an exception of unknown type");
        }
    }
    ShowExceptionReport(QStringLiteral("An exception escaped and ended the program."), Message);
    // A terminate handler must not return.
    std::abort();
}

} // namespace

TApplication::TApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {}

bool TApplication::notify(QObject* Receiver, QEvent* Event) {
    // The qualified call reaches the base class; a plain notify would call this override again
    // without end.
    return GuardedNotify([&] { return QApplication::notify(Receiver, Event); });
}

TConsoleApplication::TConsoleApplication(int& Argc, char** Argv) : QCoreApplication(Argc, Argv) {}

bool TConsoleApplication::notify(QObject* Receiver, QEvent* Event) {
    return GuardedNotify([&] { return QCoreApplication::notify(Receiver, Event); });
}

void InstallTerminateHandler() { std::set_terminate(ReportAndAbort); }

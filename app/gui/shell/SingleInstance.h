#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One ZYM per user session: the first instance listens on a local socket; a later one hands it
// its arguments (CR LF between them) and ends.

// The socket's path: in the session's runtime folder (private to the user) when there is one,
// else in the temporary folder with the user's id in its name.
QString InstanceSocketPath();

// Sends the arguments to a running instance, file names made absolute against the current
// folder; false when none listens.
bool ForwardToRunningInstance(const QString& AppArgs);

class TSingleInstanceServer : public QObject {
    Q_OBJECT

  public:
    explicit TSingleInstanceServer(QObject* Parent = nullptr);
    ~TSingleInstanceServer() override;
    // Starts listening, taking over a socket left by an instance that died.
    bool Listen();

  signals:
    // A later instance's arguments (possibly none: it only asks to be brought to the front).
    void CommandLineReceived(const QString& AppArgs);

  private:
    QLocalServer* Server;
};

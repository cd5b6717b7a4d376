#include "SingleInstance.h"

#include "AppArgs.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace {

constexpr int ConnectTimeout = 1000;
// A forwarded command line is small; anything larger is not one of ours.
constexpr qint64 MaxCommandLine = 1 << 20;

} // namespace

QString InstanceSocketPath() {
    const QString Runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!Runtime.isEmpty() && QFileInfo(Runtime).isDir())
        return QDir(Runtime).filePath(QStringLiteral("zym-instance"));
    return QDir(QDir::tempPath()).filePath(QStringLiteral("zym-instance-%1").arg(getuid()));
}

bool ForwardToRunningInstance(const QString& AppArgs) {
    QLocalSocket Socket;
    Socket.connectToServer(InstanceSocketPath());
    if (!Socket.waitForConnected(ConnectTimeout))
        return false;
    // The first instance has a current folder of its own.
    Socket.write(AbsoluteAppArgs(AppArgs, QDir::currentPath()).toUtf8());
    Socket.flush();
    while (Socket.bytesToWrite() > 0 && Socket.waitForBytesWritten(ConnectTimeout)) {
    }
    Socket.disconnectFromServer();
    if (Socket.state() != QLocalSocket::UnconnectedState)
        Socket.waitForDisconnected(ConnectTimeout);
    return true;
}

TSingleInstanceServer::TSingleInstanceServer(QObject* Parent)
    : QObject(Parent), Server(new QLocalServer(this)) {
    Server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(Server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* Socket = Server->nextPendingConnection()) {
            connect(Socket, &QLocalSocket::readyRead, Socket, [Socket] {
                if (Socket->bytesAvailable() > MaxCommandLine)
                    Socket->abort();
            });
            // The whole command line has arrived when the other instance hangs up.
            connect(Socket, &QLocalSocket::disconnected, this, [this, Socket] {
                const QByteArray Data = Socket->readAll();
                Socket->deleteLater();
                if (Data.size() <= MaxCommandLine)
                    emit CommandLineReceived(QString::fromUtf8(Data));
            });
        }
    });
}

TSingleInstanceServer::~TSingleInstanceServer() { Server->close(); }

bool TSingleInstanceServer::Listen() {
    const QString Path = InstanceSocketPath();
    if (Server->listen(Path))
        return true;
    // Nobody answered there (the caller checked), so the socket is a dead instance's.
    QLocalServer::removeServer(Path);
    return Server->listen(Path);
}

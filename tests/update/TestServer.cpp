#include "TestServer.h"

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QUrl>

namespace {

// A certificate for 127.0.0.1, signed by its own key, valid from 2000 to 2999: made once for
// these tests, trusted by no one.
constexpr char Certificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBPzCB5aADAgECAhQxI3P1CLEywT9OVjjI64fInYzyojAKBggqhkjOPQQDAjAU
MRIwEAYDVQQDDAkxMjcuMC4wLjEwIBcNMDAwMTAxMDAwMDAwWhgPMjk5OTEyMzEw
MDAwMDBaMBQxEjAQBgNVBAMMCTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49
AwEHA0IABF+XeTXciFSgoqLhw8zfbW84ZtgB4KuKMdDi/5nfTQeiMS805pdEzdD3
mgC3DmfEbCq+c3jR8Jd17/3HUlRVgK+jEzARMA8GA1UdEQQIMAaHBH8AAAEwCgYI
KoZIzj0EAwIDSQAwRgIhAJ01cDLS4qCWbTVyPwU3Uo4+frITyuJLtW/m+nzBF/l+
AiEAmWVM0bS9TMe+C7Jx31qiY9/EITPuGNAEkNXT+sJCLXw=
-----END CERTIFICATE-----
)";
constexpr char PrivateKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgCnM97Ex1zePs03zr
b47975txsF/4kzFdaMIAo5cJJEChRANCAARfl3k13IhUoKKi4cPM321vOGbYAeCr
ijHQ4v+Z300HojEvNOaXRM3Q95oAtw5nxGwqvnN40fCXde/9x1JUVYCv
-----END PRIVATE KEY-----
)";

} // namespace

TTestServer::TTestServer() = default;

bool TTestServer::Listen(QTcpServer* Listening) {
    Server = Listening;
    // A TLS server adds a connection once its handshake is done.
    connect(Server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* Socket = Server->nextPendingConnection()) {
            connect(Socket, &QTcpSocket::readyRead, this, [this, Socket] { Answer(Socket); });
            connect(Socket, &QTcpSocket::disconnected, Socket, &QObject::deleteLater);
        }
    });
    return Server->listen(QHostAddress::LocalHost, 0);
}

bool TTestServer::Start() { return Listen(new QTcpServer(this)); }

bool TTestServer::StartTls() {
    if (!QSslSocket::supportsSsl())
        return false;
    QSslConfiguration Configuration = QSslConfiguration::defaultConfiguration();
    Configuration.setLocalCertificate(QSslCertificate(QByteArray(Certificate)));
    Configuration.setPrivateKey(QSslKey(QByteArray(PrivateKey), QSsl::Ec));
    auto* Listening = new QSslServer(this);
    Listening->setSslConfiguration(Configuration);
    Tls = true;
    return Listen(Listening);
}

QString TTestServer::Address() const {
    return QStringLiteral("%1://127.0.0.1:%2/")
        .arg(Tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(Port());
}

void TTestServer::Answer(QTcpSocket* Socket) {
    // The request so far is kept on the socket until its header is whole.
    QByteArray Request = Socket->property("request").toByteArray() + Socket->readAll();
    Socket->setProperty("request", Request);
    if (!Request.contains("\r\n\r\n") || Socket->property("answered").toBool())
        return;
    Socket->setProperty("answered", true);
    const QList<QByteArray> Words = Request.left(Request.indexOf("\r\n")).split(' ');
    const QByteArray Method = Words.value(0);
    const QByteArray Target = Words.value(1);
    Requests << Method + ' ' + Target;

    QByteArray Response;
    if (ProxyMode) {
        Response = "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: " +
                   ProxyAuthenticateHeader + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else {
        // A proxy's request names the whole address; a server's only the path.
        const QByteArray Path = Target.startsWith("http")
                                    ? QUrl(QString::fromLatin1(Target)).path().toLatin1()
                                    : Target;
        const TRoute Route = Routes.value(Path, TRoute{404, "Not Found", "no such file"});
        Response = "HTTP/1.1 " + QByteArray::number(Route.Status) + ' ' + Route.Reason + "\r\n";
        if (!(Method == "HEAD" && Route.NoLength) && !(Method != "HEAD" && Route.Streamed))
            Response += "Content-Length: " +
                        QByteArray::number(Route.ContentLength >= 0 ? Route.ContentLength
                                                                    : Route.Body.size()) +
                        "\r\n";
        for (const QByteArray& Header : Route.Headers)
            Response += Header + "\r\n";
        Response += "Connection: close\r\n\r\n";
        if (Method != "HEAD")
            Response += Route.Body;
    }
    Socket->write(Response);
    Socket->disconnectFromHost();
}

#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QTcpServer>

// A small HTTP server on 127.0.0.1 for the update check's tests: GET and HEAD of routes with a
// status, a reason phrase and a body sent with its Content-Length, or, as a proxy, 407 with a
// given Proxy-Authenticate header to every request. One request per connection. Started with
// TLS, it shows a certificate for 127.0.0.1 that nobody trusts.
class TTestServer : public QObject {
  public:
    struct TRoute {
        TRoute(int Status = 200, QByteArray Reason = "OK", QByteArray Body = {})
            : Status(Status), Reason(std::move(Reason)), Body(std::move(Body)) {}
        int Status;
        QByteArray Reason;
        QByteArray Body;
        // Sent as Content-Length when set; else the body's size.
        qint64 ContentLength = -2;
        // HEAD answers without Content-Length.
        bool NoLength = false;
        // GET answers without Content-Length too: the body ends with the connection.
        bool Streamed = false;
        // Extra header lines, each without its line end.
        QList<QByteArray> Headers;
    };

    TTestServer();
    // False when no port could be had on the loopback address.
    bool Start();
    // With TLS and a self-signed certificate; false when TLS is not to be had.
    bool StartTls();
    // "http://127.0.0.1:PORT/", or "https://..." when started with TLS.
    QString Address() const;
    quint16 Port() const { return Server ? Server->serverPort() : 0; }

    void SetRoute(const QByteArray& Path, const TRoute& Route) { Routes[Path] = Route; }
    void SetFile(const QByteArray& Path, const QByteArray& Body) {
        Routes[Path] = TRoute{200, "OK", Body};
    }
    // Every request answered 407 with this Proxy-Authenticate header, as a proxy would.
    void ActAsProxy(const QByteArray& ProxyAuthenticate) {
        ProxyMode = true;
        ProxyAuthenticateHeader = ProxyAuthenticate;
    }

    // "METHOD target" of each request received, in order.
    QList<QByteArray> Requests;

  private:
    void Answer(class QTcpSocket* Socket);
    bool Listen(QTcpServer* Listening);
    QTcpServer* Server = nullptr;
    bool Tls = false;
    QMap<QByteArray, TRoute> Routes;
    bool ProxyMode = false;
    QByteArray ProxyAuthenticateHeader;
};

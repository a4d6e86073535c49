#pragma once

#include <expected>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace corvane {

// The one-shot listener that catches a browser's sign-in redirect. It listens on the loopback
// addresses only (127.0.0.1, and ::1 when the system has it), answers the first request with a
// page, and reports the "code" of that request when its "state" is the one this sign-in sent.
// It gives up after a wait. Main thread.
class LoopbackOAuthServer : public QObject
{
    Q_OBJECT
public:
    // The redirect address is registered with the tracker's cloud, so the port is fixed.
    static constexpr quint16 kPort = 21456;
    static constexpr int kDefaultWaitMs = 5 * 60 * 1000;
    static constexpr qsizetype kMaxRequestBytes = 16384;
    static constexpr int kReplyGraceMs = 30000;

    enum class Failure
    {
        noCode,    // the redirect had no usable code, a wrong state, or the user declined
        timedOut,  // no redirect within the wait
        cancelled, // a newer sign-in took over
    };
    using Result = std::expected<QString, Failure>;

    explicit LoopbackOAuthServer(const QString &expectedState, QObject *parent = nullptr);
    ~LoopbackOAuthServer() override;

    // Test seams: another port (0 lets the system choose) and a shorter wait.
    void setPort(quint16 port) { m_port = port; }
    void setWaitMs(int ms) { m_waitMs = ms; }

    // Opens the listener; the reason when it cannot (the port is taken).
    std::expected<void, QString> start();
    // The port listened on (the chosen one when the port was 0).
    quint16 serverPort() const;
    bool isListening() const;
    // Ends the wait with cancelled, if it still runs.
    void cancel();

    // The decoded value of a query parameter of the request's target; none when absent, empty
    // or not strictly percent-encoded ("%zz" fails, "+" stays "+").
    static std::optional<QString> queryValue(const QString &name, const QString &request);
    // Strict percent-decoding to UTF-8; none for a bad escape or bytes that are not UTF-8.
    static std::optional<QString> percentDecoded(const QString &text);
    // The whole HTTP answer: the connected page for a usable redirect, else the failure page.
    static QByteArray replyBytes(bool success);

Q_SIGNALS:
    // Once: the code, or why there is none. The listener is closed by then.
    void finished(const corvane::LoopbackOAuthServer::Result &result);

private:
    void accept(QTcpServer *server);
    void handle(QTcpSocket *socket);
    void finish(const Result &result);
    void stop();

    QString m_state;
    quint16 m_port = kPort;
    int m_waitMs = kDefaultWaitMs;
    QList<QTcpServer *> m_listeners;
    QTimer *m_timer = nullptr;
    bool m_done = false;
};

} // namespace corvane

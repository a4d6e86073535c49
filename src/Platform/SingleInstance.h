#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace corvane {

// One running instance per user: the first start listens on a socket in the
// private runtime folder; a later start hands the markdown file it was given
// to that instance and exits. Only a local markdown file's absolute path is
// ever accepted, and only from a peer of our own user.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    static inline const QString kSocketName = QStringLiteral("instance.sock");
    static constexpr int kMaxMessageBytes = 4096;

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket's path in the runtime folder; empty when that folder is unusable.
    static QString socketPath();
    // Hands the file to a running instance. False when none answers.
    static bool handOver(const QString &markdownPath, int timeoutMs = 2000);
    // Turns an argument (a path or a file: URL) into an absolute local markdown path, or "".
    static QString localMarkdownPath(const QString &argument);

    // Another instance answers on the socket.
    static bool isAnotherRunning();
    // Starts listening, replacing a stale socket. Call after isAnotherRunning() said no.
    bool listen();
    bool isListening() const;

Q_SIGNALS:
    void fileReceived(const QString &path);

private:
    void acceptConnections();

    QLocalServer *m_server = nullptr;
};

} // namespace corvane

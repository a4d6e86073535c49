#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QProcess;
class QTimer;

namespace corvane {

// One coloured stretch of a highlighted text: UTF-16 units [start, end), with the highlighter's
// class attribute of every nesting level around it, outermost first ("hljs-title class_").
struct HighlightRun
{
    int start = 0;
    int end = 0;
    QStringList scopes;
    bool operator==(const HighlightRun &) const = default;
};

struct HighlightResult
{
    QString language;
    QList<HighlightRun> runs;
};

// The syntax highlighter: highlight.js in one long-lived node helper, started on first use and
// spoken to in JSON lines over its stdio. Lives on the main thread. A request that is not
// answered before the deadline kills the helper (it is started again for the next request)
// and ends without a result; without node, or after repeated failures, every request ends
// without a result and text stays plain.
class HighlightService : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<HighlightResult>)>;

    static HighlightService &instance();

    // Highlights text as `language` ("auto" detects it). `done` runs once, later, on the main
    // thread, unless `context` is gone by then. Answers arrive in request order.
    void highlight(const QString &language, const QString &text, QObject *context, Done done);
    // For worker threads: waits for the answer (never call it on the main thread, where it
    // answers nothing at once).
    static std::optional<HighlightResult> highlightBlocking(const QString &language, const QString &text);

    // Tests: another helper script or node, a shorter deadline; resets the failure count.
    void setHelper(const QString &nodeProgram, const QString &script);
    void setDeadline(int milliseconds) { m_deadlineMs = milliseconds; }
    bool isRunning() const;
    int restartCount() const { return m_restarts; }

    static constexpr int kMaxFailures = 3;

Q_SIGNALS:
    void helperRestarted();

private:
    explicit HighlightService(QObject *parent = nullptr);
    struct Pending
    {
        QPointer<QObject> context;
        bool hasContext = false;
        Done done;
        QElapsedTimer started;
    };

    bool ensureStarted();
    void readAnswers();
    void failAll();
    void finish(qint64 id, std::optional<HighlightResult> result);
    void checkDeadline();

    QProcess *m_process = nullptr;
    QTimer *m_deadlineTimer = nullptr;
    QByteArray m_buffer;
    QHash<qint64, Pending> m_pending;
    qint64 m_nextId = 1;
    int m_deadlineMs = 15000;
    int m_failures = 0;
    int m_restarts = 0;
    QString m_node;
    QString m_script;
    bool m_helperChosen = false;
};

} // namespace corvane

#pragma once

#include <functional>
#include <optional>

#include <QFuture>
#include <QWidget>

#include "Models/AppTheme.h"
#include "Models/PRDetailModels.h"

class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

namespace corvane {

class FlatButton;

// One review thread of the conversation: the file and line, the code it is about, the comments
// as bubbles (the user's own on the trailing side), a reply field and, when the thread can be
// resolved, the resolve switch. Writes go to the host; the card shows a new state only when the
// host hands it a new thread.
class PRReviewThreadView : public QWidget
{
    Q_OBJECT
public:
    // True only when the reply was posted.
    using ReplyAction = std::function<QFuture<bool>(const QString &text)>;
    using ToggleAction = std::function<QFuture<void>()>;

    PRReviewThreadView(const PRReviewThread &thread, const std::optional<QString> &currentLogin,
                       const AppTheme &theme, const QStringList &codeLines, ReplyAction onReply,
                       ToggleAction onToggleResolve, QWidget *parent = nullptr);

    // The host's newer thread: the typed reply and running flags stay.
    void setThread(const PRReviewThread &thread, const QStringList &codeLines);
    const PRReviewThread &thread() const { return m_thread; }

    // The hunk's lines when it has any, else the host's fallback lines.
    static QStringList displayedCodeLines(const PRReviewThread &thread, const QStringList &codeLines);
    // "+x" added, "-x" removed; "+++", "---" and the rest plain.
    enum class CodeLineKind
    {
        added,
        removed,
        plain
    };
    static CodeLineKind codeLineKind(const QString &line);
    static bool isMe(const PRReviewComment &comment, const std::optional<QString> &currentLogin);
    // "path" or "path:line" as the pill shows it.
    static QString pillText(const PRReviewThread &thread);

    QPlainTextEdit *replyField() const { return m_reply; }
    FlatButton *sendButton() const { return m_send; }
    FlatButton *resolveButton() const { return m_resolve; }
    bool isSendingReply() const { return m_isSendingReply; }
    bool isTogglingResolve() const { return m_isTogglingResolve; }
    QStringList badges() const;
    // The bubbles' texts in order, with whether each sits on the trailing (own) side.
    QList<QPair<QString, bool>> bubbles() const;

    void sendReply();
    void toggleResolve();

private:
    void rebuild();
    void refreshControls();
    QWidget *bubble(const PRReviewComment &comment);

    PRReviewThread m_thread;
    std::optional<QString> m_currentLogin;
    AppTheme m_theme;
    QStringList m_codeLines;
    ReplyAction m_onReply;
    ToggleAction m_onToggleResolve;
    bool m_isSendingReply = false;
    bool m_isTogglingResolve = false;

    QWidget *m_content = nullptr; // pill, code and bubbles: rebuilt per thread
    QVBoxLayout *m_contentLayout = nullptr;
    QPlainTextEdit *m_reply = nullptr;
    FlatButton *m_send = nullptr;
    FlatButton *m_resolve = nullptr;
};

} // namespace corvane

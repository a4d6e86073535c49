#pragma once

#include <functional>
#include <optional>

#include <QMap>
#include <QWidget>

#include "Models/AppTheme.h"
#include "Models/PRConversation.h"

class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace corvane {

class SelfSizingMarkdownView;

// The conversation of a pull request: its events and review threads, each on a rail with a
// badge. It holds no data of its own beyond what it shows: every action goes to the host.
class PRTimelineView : public QWidget
{
    Q_OBJECT
public:
    using Done = std::function<void(bool)>;
    struct Hooks
    {
        std::function<QStringList(const PRReviewThread &)> codeLinesFor;
        std::function<void(const PRReviewThread &, const QString &, Done)> onReply;
        std::function<void(const PRReviewThread &, std::function<void()>)> onToggleResolve;
        std::function<void(const PRCommentAction &)> onCommentAction;
        std::function<void(qint64, const QString &, Done)> onSaveEdit;
    };

    explicit PRTimelineView(Hooks hooks, QWidget *parent = nullptr);

    void setContent(const QList<PRTimelineEvent> &events, const QMap<qint64, QList<PRReviewThread>> &threadsByReview,
                    const QList<PRReviewThread> &orphanThreads, const std::optional<QString> &currentLogin,
                    const AppTheme &theme);
    // The comment shown with the inline editor (none closes it) and its text.
    void setEditing(std::optional<qint64> commentId, const QString &draft);
    std::optional<qint64> editingCommentId() const { return m_editingId; }
    QString editDraft() const;

    QList<PRConversation::Row> rows() const { return m_rows; }
    // The views of comment and review bodies, for the host's tests and benchmarks.
    QList<SelfSizingMarkdownView *> bodyViews() const;

signals:
    void editingChanged(std::optional<qint64> commentId);

private:
    void rebuild();
    QWidget *rowWidget(const PRConversation::Row &row, bool isLast);
    QWidget *railRow(const QString &icon, const QColor &tint, QWidget *content, bool isLast,
                     const std::optional<GitHubUser> &user = std::nullopt);
    QWidget *eventRow(const PRTimelineEvent &event, bool isLast);
    QWidget *commentCard(const PRTimelineEvent &event);
    QWidget *reviewBlock(const PRTimelineEvent &event);
    QWidget *threadCard(const PRReviewThread &thread);
    QWidget *commentEditor(qint64 commentId);
    QWidget *markdown(const QString &body);
    QString dateText(const std::optional<QDateTime> &date) const;

    Hooks m_hooks;
    QList<PRTimelineEvent> m_events;
    QMap<qint64, QList<PRReviewThread>> m_threadsByReview;
    QList<PRReviewThread> m_orphans;
    std::optional<QString> m_currentLogin;
    AppTheme m_theme;
    QList<PRConversation::Row> m_rows;
    std::optional<qint64> m_editingId;
    QString m_draft;
    QPlainTextEdit *m_editor = nullptr;
    bool m_savingEdit = false;
    QVBoxLayout *m_column = nullptr;
    // Body views by text, reused across rebuilds so an unchanged comment is not rendered again.
    QMultiHash<QString, SelfSizingMarkdownView *> m_spareBodies;
};

} // namespace corvane

#pragma once

#include <functional>
#include <optional>

#include <QToolButton>

#include "Models/PRConversation.h"

namespace corvane {

// The "…" menu beside a conversation comment or a review body: copy link, copy markdown,
// quote reply and, for the signed-in user's own comments, edit and delete (after a
// confirmation). It carries nothing out: each choice goes to onAction.
class PRCommentMenu : public QToolButton
{
    Q_OBJECT
public:
    PRCommentMenu(const std::optional<QString> &htmlUrl, const QString &body, const QString &authorLogin,
                  std::optional<qint64> commentId, bool canModify, const QColor &tint,
                  std::function<void(const PRCommentAction &)> onAction, QWidget *parent = nullptr);

    // The menu as it would open (tests read its actions).
    QMenu *buildMenu();

private:
    void confirmDelete();

    std::optional<QString> m_htmlUrl;
    QString m_body;
    QString m_login;
    std::optional<qint64> m_commentId;
    bool m_canModify;
    std::function<void(const PRCommentAction &)> m_onAction;
};

} // namespace corvane

/*
 * Provides the ellipsis button beside a comment; each click builds a fresh action menu. Every
 * entry reports a PRCommentAction to the callback. Copy link appears only when a web address
 * exists. Edit and delete appear only for a comment that has an id and that the caller allows to
 * modify. Delete asks for confirmation first.
 */
#include "Views/PullRequests/PRCommentMenu.h"

#include <QMenu>

#include "Views/Components/ConfirmationBox.h"
#include "Views/Components/SymbolIcon.h"

namespace corvane {

PRCommentMenu::PRCommentMenu(const std::optional<QString> &htmlUrl, const QString &body, const QString &authorLogin,
                             std::optional<qint64> commentId, bool canModify, const QColor &tint,
                             std::function<void(const PRCommentAction &)> onAction, QWidget *parent)
    : QToolButton(parent), m_htmlUrl(htmlUrl), m_body(body), m_login(authorLogin), m_commentId(commentId),
      m_canModify(canModify), m_onAction(std::move(onAction))
{
    // A review body has no id, so all review menus share one name; comments get names such as
    // prCommentMenu-42.
    setObjectName(commentId ? QStringLiteral("prCommentMenu-%1").arg(*commentId) : QStringLiteral("prReviewMenu"));
    setAccessibleName(tr("Comment actions"));
    setIcon(SymbolIcon::icon(QStringLiteral("ellipsis"), tint));
    setAutoRaise(true);
    setFixedSize(22, 18);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, [this] {
        QMenu *menu = buildMenu();
        menu->popup(mapToGlobal(QPoint(0, height())));
    });
}

QMenu *PRCommentMenu::buildMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("prCommentMenuItems"));
    menu->setAccessibleName(tr("Comment actions"));
    // Every click creates a new menu, and deleting on close keeps the old ones from piling up
    // under the button.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto send = [this](PRCommentAction action) {
        if (m_onAction)
            m_onAction(action);
    };
    if (m_htmlUrl)
        connect(menu->addAction(tr("Copy link")), &QAction::triggered, this,
                [send, url = *m_htmlUrl] { send({PRCommentAction::Kind::copyLink, url, {}, 0}); });
    connect(menu->addAction(tr("Copy Markdown")), &QAction::triggered, this,
            [this, send] { send({PRCommentAction::Kind::copyMarkdown, m_body, {}, 0}); });
    connect(menu->addAction(tr("Quote reply")), &QAction::triggered, this,
            [this, send] { send({PRCommentAction::Kind::quoteReply, m_body, m_login, 0}); });
    if (m_commentId && m_canModify) {
        menu->addSeparator();
        connect(menu->addAction(tr("Edit")), &QAction::triggered, this,
                [this, send] { send({PRCommentAction::Kind::edit, {}, {}, *m_commentId}); });
        connect(menu->addAction(tr("Delete")), &QAction::triggered, this, &PRCommentMenu::confirmDelete);
    }
    return menu;
}

void PRCommentMenu::confirmDelete()
{
    ConfirmationBox::open(this, QStringLiteral("deleteComment"), tr("Delete comment"),
                          tr("This permanently deletes the comment on GitHub."), tr("Delete"), [this](bool confirmed) {
                              // Only a yes reports remove; a no sends nothing, and the id and
                              // callback are checked again here.
                              if (confirmed && m_commentId && m_onAction)
                                  m_onAction({PRCommentAction::Kind::remove, {}, {}, *m_commentId});
                          });
}

} // namespace corvane

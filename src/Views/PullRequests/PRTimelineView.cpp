/*
 * Builds the vertical timeline of a pull request's conversation. setContent stores the events, the
 * threads keyed by review id, the orphan threads, the login and the theme; rebuild then turns
 * PRConversation::timelineRows into row widgets. Each row pairs a RailColumn badge with content: a
 * comment card, a review block with its threads, a commit line, a one-line event or a thread card.
 * Rendered markdown bodies are pooled by their text across rebuilds and handed out again by
 * markdown(). Replies, resolve toggles and edits leave through the hooks, while the edited
 * comment's id, its draft and the saving flag stay in the view across rebuilds.
 */
#include "Views/PullRequests/PRTimelineView.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

#include "Models/RelativeDate.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/PullRequests/PRCommentMenu.h"
#include "Views/PullRequests/PRReviewThreadView.h"
#include "Views/PullRequests/SelfSizingMarkdownView.h"
#include "Views/PullRequests/UserAvatar.h"

namespace corvane {

namespace {

using Type = PRTimelineEvent::Type;

// The left column of a row: the badge and, unless the row is the last, the rail below it. The
// badge is the user's picture once it has loaded, the row's symbol until then and without one.
class RailColumn : public QWidget
{
public:
    RailColumn(const QIcon &icon, QColor line, bool isLast, const QUrl &avatar, QWidget *parent)
        : QWidget(parent), m_icon(icon), m_line(line), m_isLast(isLast)
    {
        setFixedWidth(22);
        setMinimumHeight(22);
        // The callback stores the picture and repaints; a null picture keeps the symbol and sets
        // showsPicture to false.
        AvatarImages::load(avatar, this, [this](const QPixmap &picture) {
            m_picture = picture;
            setProperty("showsPicture", !picture.isNull());
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 1 px rail centred under the 22 px badge (10.5 to 11.5) runs the full row height. The
        // last row has none because nothing follows it.
        if (!m_isLast)
            p.fillRect(QRectF(10.5, 0, 1, height()), m_line);
        if (!m_picture.isNull()) {
            AvatarImages::paintRound(p, QRectF(0, 0, 22, 22), m_picture);
            return;
        }
        p.setPen(QPen(m_line, 0.5));
        p.setBrush(palette().window());
        // The 21 px circle is inset by 0.5 so the 0.5-wide pen stays inside 22 px, and the 12 px
        // icon at 5,5 sits centred (5 + 12 + 5 = 22).
        p.drawEllipse(QRectF(0.5, 0.5, 21, 21));
        m_icon.paint(&p, QRect(5, 5, 12, 12));
    }

private:
    QIcon m_icon;
    QColor m_line;
    bool m_isLast;
    QPixmap m_picture;
};

QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // Plain text, so logins, commit messages and event texts are never read as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

QColor reviewTint(const QString &state, const AppTheme &theme)
{
    // The state is compared in lower case, so "APPROVED" and "approved" both match. Any other
    // state takes the theme's muted colour.
    const QString s = state.toLower();
    if (s == u"approved")
        return QColor(52, 199, 89);
    if (s == u"changes_requested")
        return QColor(255, 59, 48);
    return theme.mutedIcon();
}

QString reviewIcon(const QString &state)
{
    const QString s = state.toLower();
    if (s == u"approved")
        return QStringLiteral("checkmark.circle");
    if (s == u"changes_requested")
        return QStringLiteral("xmark.circle");
    return QStringLiteral("eye");
}

} // namespace

PRTimelineView::PRTimelineView(Hooks hooks, QWidget *parent) : QWidget(parent), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("prTimeline"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    // No spacing here: rows space themselves with the 12 px bottom margin that railRow gives each
    // one.
    m_column->setSpacing(0);
}

void PRTimelineView::setContent(const QList<PRTimelineEvent> &events,
                                const QMap<qint64, QList<PRReviewThread>> &threadsByReview,
                                const QList<PRReviewThread> &orphanThreads, const std::optional<QString> &currentLogin,
                                const AppTheme &theme)
{
    m_events = events;
    m_threadsByReview = threadsByReview;
    m_orphans = orphanThreads;
    m_currentLogin = currentLogin;
    m_theme = theme;
    rebuild();
}

void PRTimelineView::setEditing(std::optional<qint64> commentId, const QString &draft)
{
    m_editingId = commentId;
    m_draft = draft;
    // The rebuild shows the editor, filled with draft, in the card whose id matches; nullopt ends
    // editing.
    rebuild();
    emit editingChanged(commentId);
}

QList<SelfSizingMarkdownView *> PRTimelineView::bodyViews() const
{
    return findChildren<SelfSizingMarkdownView *>();
}

QString PRTimelineView::editDraft() const
{
    // While an editor exists its live text counts, otherwise the stored draft does.
    return m_editor ? m_editor->toPlainText() : m_draft;
}

void PRTimelineView::rebuild()
{
    // The typed text is saved before the editor's row is deleted, so a content refresh during
    // editing keeps the draft.
    if (m_editor)
        m_draft = m_editor->toPlainText();
    m_editor = nullptr;
    // Keep the rendered bodies: most rebuilds show the same comments again.
    for (SelfSizingMarkdownView *view : findChildren<SelfSizingMarkdownView *>()) {
        view->setParent(this);
        view->hide();
        m_spareBodies.insert(view->markdown(), view);
    }
    // deleteLater, not delete: a rebuild can start from a Cancel or Save click inside a row, and
    // that button must survive its own signal.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    m_rows = PRConversation::timelineRows(m_events, m_threadsByReview, m_orphans);
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_column->addWidget(rowWidget(m_rows.at(i), i == m_rows.size() - 1));
    // What no row took again goes.
    for (SelfSizingMarkdownView *view : std::as_const(m_spareBodies))
        view->deleteLater();
    m_spareBodies.clear();
}

QWidget *PRTimelineView::markdown(const QString &body)
{
    // take removes the view from the pool, so two rows with the same body get two views.
    // setMarkdown runs on every reuse because the theme may have changed.
    SelfSizingMarkdownView *view = m_spareBodies.take(body);
    if (!view)
        view = new SelfSizingMarkdownView;
    view->setMarkdown(body, m_theme);
    view->show();
    return view;
}

QString PRTimelineView::dateText(const std::optional<QDateTime> &date) const
{
    // Relative to the current UTC time, so the text is fixed when the row is built. No date gives
    // an empty string.
    return date ? RelativeDate::abbreviated(*date, QDateTime::currentDateTimeUtc()) : QString();
}

QWidget *PRTimelineView::rowWidget(const PRConversation::Row &row, bool isLast)
{
    if (row.kind == PRConversation::Row::Kind::event)
        return eventRow(row.event, isLast);
    return railRow(QStringLiteral("text.bubble"), m_theme.accentColor.color(), threadCard(row.thread), isLast);
}

QWidget *PRTimelineView::railRow(const QString &icon, const QColor &tint, QWidget *content, bool isLast,
                                 const std::optional<GitHubUser> &user)
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *rail = new RailColumn(SymbolIcon::icon(icon, tint), m_theme.borderSubtle(), isLast,
                                AvatarImages::loadableUrl(user ? user->avatarUrl : std::nullopt), row);
    rail->setObjectName(QStringLiteral("prRailBadge"));
    layout->addWidget(rail);
    auto *right = new QVBoxLayout;
    // The 12 px bottom margin separates rows, and the rail still spans it because RailColumn fills
    // the row's height.
    right->setContentsMargins(0, 0, 0, 12);
    right->addWidget(content);
    layout->addLayout(right, 1);
    return row;
}

QWidget *PRTimelineView::eventRow(const PRTimelineEvent &event, bool isLast)
{
    const QColor muted = m_theme.mutedIcon();
    // Comments, reviews and commits get their own builders; every other type falls through to the
    // one-line look below.
    switch (event.kind.type) {
    case Type::comment:
        return railRow(event.kind.isBot ? QStringLiteral("cpu") : QStringLiteral("text.bubble"),
                       m_theme.accentColor.color(), commentCard(event), isLast, event.kind.user);
    case Type::reviewed:
        return railRow(reviewIcon(event.kind.state), reviewTint(event.kind.state, m_theme), reviewBlock(event), isLast,
                       event.kind.user);
    case Type::commit: {
        auto *line = new QWidget;
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 2, 0, 0);
        h->setSpacing(6);
        // The first seven characters of the commit hash.
        h->addWidget(label(event.kind.sha.left(7), CVFont::monoSmall(), m_theme.accentColor.color(), line));
        auto *message = label(event.kind.message, CVFont::small(), palette().color(QPalette::WindowText), line);
        h->addWidget(message, 1);
        if (!event.kind.authorName.isEmpty())
            h->addWidget(label(event.kind.authorName, CVFont::tiny(), muted, line));
        return railRow(QStringLiteral("arrow.triangle.branch"), muted, line, isLast);
    }
    default:
        break;
    }
    // Symbol and tint per event type. An invalid QColor means the muted tint, and a type missing
    // here gets an empty symbol name with the muted tint.
    static const QHash<Type, QPair<QString, QColor>> looks{
        {Type::reviewRequested, {QStringLiteral("eye"), QColor()}},
        {Type::label, {QStringLiteral("tag"), QColor()}},
        {Type::merged, {QStringLiteral("arrow.triangle.merge"), QColor(175, 82, 222)}},
        {Type::closed, {QStringLiteral("xmark.circle"), QColor(255, 59, 48)}},
        {Type::reopened, {QStringLiteral("arrow.clockwise.circle"), QColor(52, 199, 89)}},
        {Type::forcePushed, {QStringLiteral("arrow.up.circle"), QColor()}},
        {Type::renamed, {QStringLiteral("pencil"), QColor()}},
    };
    const auto look = looks.value(event.kind.type);
    const QColor tint = look.second.isValid() ? look.second : muted;
    auto *line = new QWidget;
    auto *h = new QHBoxLayout(line);
    h->setContentsMargins(0, 3, 0, 0);
    h->setSpacing(6);
    auto *text = label(PRConversation::eventText(event), CVFont::small(), palette().color(QPalette::PlaceholderText), line);
    text->setObjectName(QStringLiteral("prEventText"));
    h->addWidget(text);
    if (event.sortDate)
        h->addWidget(label(dateText(event.sortDate), CVFont::tiny(), muted, line));
    h->addStretch(1);
    return railRow(look.first, tint, line, isLast);
}

QWidget *PRTimelineView::commentCard(const PRTimelineEvent &event)
{
    const auto &kind = event.kind;
    const QString login = kind.user ? kind.user->login : QString();
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("prCommentCard-%1").arg(kind.id));
    card->setAutoFillBackground(true);
    QPalette pal = card->palette();
    pal.setColor(QPalette::Window, m_theme.surfaceSecondary());
    card->setPalette(pal);
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(8, 8, 8, 8);
    v->setSpacing(4);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(label(login, CVFont::smallMedium(), palette().color(QPalette::WindowText), card));
    if (kind.isBot)
        header->addWidget(label(QStringLiteral("Bot"), CVFont::tiny(), m_theme.mutedIcon(), card));
    header->addStretch(1);
    if (event.sortDate)
        header->addWidget(label(dateText(event.sortDate), CVFont::tiny(), m_theme.mutedIcon(), card));
    // A comment without a known id (posted here, reply without one) cannot be addressed yet.
    const bool canModify = kind.id > 0 && m_currentLogin && kind.user && kind.user->login == *m_currentLogin;
    header->addWidget(new PRCommentMenu(event.htmlUrl, kind.body, login, kind.id, canModify, m_theme.mutedIcon(),
                                        m_hooks.onCommentAction, card));
    v->addLayout(header);
    // Only the comment whose id is being edited shows the editor instead of its rendered body.
    if (m_editingId && *m_editingId == kind.id)
        v->addWidget(commentEditor(kind.id));
    else
        v->addWidget(markdown(kind.body));
    return card;
}

QWidget *PRTimelineView::reviewBlock(const PRTimelineEvent &event)
{
    const auto &kind = event.kind;
    const QString login = kind.user ? kind.user->login : QString();
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("prReview-%1").arg(kind.id));
    auto *v = new QVBoxLayout(block);
    v->setContentsMargins(0, 2, 0, 0);
    v->setSpacing(6);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(label(login, CVFont::smallMedium(), palette().color(QPalette::WindowText), block));
    header->addWidget(label(PRConversation::reviewPhrase(kind.state), CVFont::tiny(), reviewTint(kind.state, m_theme), block));
    header->addStretch(1);
    if (event.sortDate)
        header->addWidget(label(dateText(event.sortDate), CVFont::tiny(), m_theme.mutedIcon(), block));
    // The menu is added only when the review has a body; it gets no id and canModify false, so
    // review bodies are never edited.
    if (kind.reviewBody)
        header->addWidget(new PRCommentMenu(event.htmlUrl, *kind.reviewBody, login, std::nullopt, false,
                                            m_theme.mutedIcon(), m_hooks.onCommentAction, block));
    v->addLayout(header);
    if (kind.reviewBody)
        v->addWidget(markdown(*kind.reviewBody));
    // Threads filed under this review's id; a review with none adds nothing.
    for (const PRReviewThread &thread : m_threadsByReview.value(kind.id))
        v->addWidget(threadCard(thread));
    return block;
}

QWidget *PRTimelineView::threadCard(const PRReviewThread &thread)
{
    // The card reports its writes as futures; the screen's hooks answer through a callback.
    auto onReply = [this, thread](const QString &text) {
        // The promise is shared so the done callback keeps it alive when the hook answers later.
        // Without a hook, done(false) resolves at once as "not posted".
        auto promise = std::make_shared<QPromise<bool>>();
        // Started before the future is handed out, so the card sees a running task until done
        // finishes it.
        promise->start();
        QFuture<bool> future = promise->future();
        const auto done = [promise](bool ok) {
            promise->addResult(ok);
            promise->finish();
        };
        if (m_hooks.onReply)
            m_hooks.onReply(thread, text, done);
        else
            done(false);
        return future;
    };
    auto onToggle = [this, thread] {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        QFuture<void> future = promise->future();
        const auto done = [promise] { promise->finish(); };
        if (m_hooks.onToggleResolve)
            m_hooks.onToggleResolve(thread, done);
        else
            done();
        return future;
    };
    // Without a codeLinesFor hook the list is empty, and the card falls back as displayedCodeLines
    // decides.
    const QStringList code = m_hooks.codeLinesFor ? m_hooks.codeLinesFor(thread) : QStringList();
    return new PRReviewThreadView(thread, m_currentLogin, m_theme, code, std::move(onReply), std::move(onToggle));
}

QWidget *PRTimelineView::commentEditor(qint64 commentId)
{
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    m_editor = new QPlainTextEdit(box);
    m_editor->setObjectName(QStringLiteral("prCommentEditor"));
    m_editor->setAccessibleName(tr("Edit comment"));
    m_editor->setFont(CVFont::small());
    m_editor->setPlainText(m_draft);
    // The editor grows from 3 to 12 lines plus 12 px. With a line spacing of 16 that is 60 to 204
    // px.
    const int line = QFontMetrics(CVFont::small()).lineSpacing();
    m_editor->setMinimumHeight(line * 3 + 12);
    m_editor->setMaximumHeight(line * 12 + 12);
    v->addWidget(m_editor);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(tr("Cancel"), box);
    cancel->setObjectName(QStringLiteral("prCommentEditCancel"));
    cancel->setAccessibleName(tr("Cancel editing"));
    cancel->setFlat(true);
    auto *save = new QPushButton(tr("Save"), box);
    save->setObjectName(QStringLiteral("prCommentEditSave"));
    save->setAccessibleName(tr("Save comment"));
    // Save is enabled only while no save is running and the trimmed text is non-empty, so a
    // whitespace-only draft keeps it disabled.
    const auto update = [this, save] { save->setEnabled(!m_savingEdit && !m_editor->toPlainText().trimmed().isEmpty()); };
    update();
    connect(m_editor, &QPlainTextEdit::textChanged, save, update);
    // Cancel ends editing but passes the typed text on as the draft instead of dropping it.
    connect(cancel, &QPushButton::clicked, this, [this] { setEditing(std::nullopt, editDraft()); });
    connect(save, &QPushButton::clicked, this, [this, commentId, save] {
        const QString text = m_editor->toPlainText().trimmed();
        // The same conditions are checked again at click time, so a missing hook or a running save
        // makes the click do nothing.
        if (text.isEmpty() || m_savingEdit || !m_hooks.onSaveEdit)
            return;
        m_savingEdit = true;
        save->setEnabled(false);
        // Both pointers are guarded because the answer may arrive after the view is gone or after
        // a rebuild has replaced the button.
        QPointer<PRTimelineView> self(this);
        m_hooks.onSaveEdit(commentId, text, [self, save = QPointer<QPushButton>(save)](bool ok) {
            if (!self)
                return;
            self->m_savingEdit = false;
            // Success closes the editor with an empty draft; failure leaves it open and re-enables
            // Save if that button still exists.
            if (ok)
                self->setEditing(std::nullopt, QString());
            else if (save)
                save->setEnabled(true);
        });
    });
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    v->addLayout(buttons);
    return box;
}

} // namespace corvane

/*
 * Shows one review conversation on a changed file: a pill with the path, line and state badges,
 * the code it refers to, the comments as chat bubbles, a growing reply field and a resolve button.
 * The content part is thrown away and made again by rebuild() whenever setThread() brings a new
 * thread. The reply composer and resolve button live for the view's whole life, so a half-typed
 * reply survives a rebuild. Sending and resolving go through the caller's callbacks, whose futures
 * return on the main thread. Busy flags set for their duration keep the buttons disabled and are
 * shown by refreshControls().
 */
#include "Views/PullRequests/PRReviewThreadView.h"

#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include "Models/RelativeDate.h"
#include "Platform/MainThread.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/FlatButton.h"
#include "Views/Components/HoverBrighten.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Git/GitColors.h"
#include "Views/PullRequests/UserAvatar.h"

namespace corvane {

namespace {

// Avatar size in pixels for each bubble.
constexpr int kAvatar = 20;

QColor primaryText(const AppTheme &theme)
{
    return CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, theme.isDark);
}

// A rounded label for the pill's Outdated and Resolved states; badges() collects these by their
// object name.
QLabel *badge(const QString &text, const QColor &color, const QColor &fill, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("prThreadBadge"));
    label->setFont(CVFont::tinyMedium());
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 7px; padding: 1px 6px; }")
                             .arg(GitColors::cssColor(color), GitColors::cssColor(fill)));
    return label;
}

} // namespace

// Builds the lasting composer and resolve button first, then rebuild() inserts the rebuilt content
// above them at index 0.
PRReviewThreadView::PRReviewThreadView(const PRReviewThread &thread, const std::optional<QString> &currentLogin,
                                       const AppTheme &theme, const QStringList &codeLines, ReplyAction onReply,
                                       ToggleAction onToggleResolve, QWidget *parent)
    : QWidget(parent), m_thread(thread), m_currentLogin(currentLogin), m_theme(theme), m_codeLines(codeLines),
      m_onReply(std::move(onReply)), m_onToggleResolve(std::move(onToggleResolve))
{
    setObjectName(QStringLiteral("prReviewThread|%1").arg(thread.id));
    setAccessibleName(QStringLiteral("Review thread on ") + thread.path());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    // This spacing ends up between the rebuilt content, inserted at index 0, and the reply
    // composer.
    layout->addSpacing(8);

    auto *composer = new FilledPanel(this);
    composer->setFill(GitColors::withOpacity(theme.borderSubtle(), 0.5), 6);
    auto *composerRow = new QHBoxLayout(composer);
    composerRow->setContentsMargins(8, 6, 8, 6);
    composerRow->setSpacing(8);
    m_reply = new QPlainTextEdit(composer);
    m_reply->setObjectName(QStringLiteral("prThreadReply"));
    m_reply->setAccessibleName(QStringLiteral("Reply"));
    m_reply->setPlaceholderText(QStringLiteral("Reply..."));
    m_reply->setFont(CVFont::small());
    m_reply->setFrameShape(QFrame::NoFrame);
    m_reply->setTabChangesFocus(true);
    m_reply->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    // Runs once now and again on every edit, so the editor's fixed height always matches its
    // current text.
    const auto fitLines = [this] {
        // Grows from one line to five; only past five does it scroll. The height is what the
        // editor needs to show the lines without a scroll range: the lines as laid out (a line
        // can be taller than the font's spacing), the document's margins and the editor's
        // one-pixel allowance.
        QTextDocument *document = m_reply->document();
        // A plain text edit's document layout measures height in lines, not pixels, so this is the
        // line count, at least 1 for an empty reply.
        const int count = std::max(1, int(document->size().height()));
        qreal linesHeight = 0;
        int counted = 0;
        // Sums the real heights of the first five laid-out lines across blocks. For example, two
        // paragraphs where the first wraps to three lines count 3 + 1 = 4 lines.
        for (QTextBlock block = document->begin(); block.isValid() && counted < 5; block = block.next()) {
            (void)document->documentLayout()->blockBoundingRect(block); // lays the block out
            const QTextLayout *layout = block.layout();
            for (int i = 0; layout && i < layout->lineCount() && counted < 5; ++i, ++counted)
                linesHeight += layout->lineAt(i).height();
        }
        // Lines not measured are counted at the font's line spacing, up to five in total. For
        // example, count 3 with 2 measured adds one line spacing; five measured lines add nothing.
        linesHeight += (std::min(count, 5) - counted) * m_reply->fontMetrics().lineSpacing();
        const QMargins margins = m_reply->contentsMargins();
        // Height = the line heights + the document margin on both sides + 1 + the widget's top and
        // bottom margins + the frame on both sides, rounded up.
        m_reply->setFixedHeight(int(std::ceil(linesHeight + 2 * document->documentMargin())) + 1 + margins.top() +
                                margins.bottom() + 2 * m_reply->frameWidth());
        // Past five lines the height stays at five lines and the scroll bar may appear; at five or
        // fewer the bar stays hidden since everything fits.
        m_reply->setVerticalScrollBarPolicy(count > 5 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    };
    fitLines();
    // Each edit refits the height and enables or disables send by whether the trimmed text is
    // empty.
    connect(m_reply, &QPlainTextEdit::textChanged, this, [this, fitLines] {
        fitLines();
        refreshControls();
    });
    composerRow->addWidget(m_reply, 1);
    // The send button's icon and enabled state are set only by refreshControls().
    m_send = new FlatButton(composer);
    m_send->setObjectName(QStringLiteral("prThreadSend"));
    m_send->setAccessibleName(QStringLiteral("Send reply"));
    m_send->setIconSize(QSize(12, 12));
    connect(m_send, &QAbstractButton::clicked, this, &PRReviewThreadView::sendReply);
    composerRow->addWidget(m_send);
    layout->addWidget(composer);

    m_resolve = new FlatButton(this);
    m_resolve->setObjectName(QStringLiteral("prThreadResolve"));
    m_resolve->setFont(CVFont::smallMedium());
    m_resolve->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_resolve->setIconSize(QSize(10, 10));
    m_resolve->setLook({theme.accentColor.color(), {}, 0, false, QMargins(0, 2, 0, 2), {}, 1});
    connect(m_resolve, &QAbstractButton::clicked, this, &PRReviewThreadView::toggleResolve);
    layout->addWidget(m_resolve, 0, Qt::AlignLeft);
    // rebuild() adds the content and ends with refreshControls(), which needs m_reply, m_send and
    // m_resolve, so it must run after they exist.
    rebuild();
}

// Replaces the thread and its fallback code lines and remakes the content; the reply text and the
// sending and resolving flags are kept.
void PRReviewThreadView::setThread(const PRReviewThread &thread, const QStringList &codeLines)
{
    m_thread = thread;
    m_codeLines = codeLines;
    rebuild();
}

// The thread's own diff hunk is preferred; the caller's code lines are used only when the hunk
// yields no lines.
QStringList PRReviewThreadView::displayedCodeLines(const PRReviewThread &thread, const QStringList &codeLines)
{
    const QStringList hunk = PRReviewThread::hunkLines(thread.rootComment.diffHunk);
    return hunk.isEmpty() ? codeLines : hunk;
}

// A line starting with "+" is added and one starting with "-" is removed. The "+++" and "---" file
// header lines are plain, as are context lines.
PRReviewThreadView::CodeLineKind PRReviewThreadView::codeLineKind(const QString &line)
{
    if (line.startsWith(u'+') && !line.startsWith(QStringLiteral("+++")))
        return CodeLineKind::added;
    if (line.startsWith(u'-') && !line.startsWith(QStringLiteral("---")))
        return CodeLineKind::removed;
    return CodeLineKind::plain;
}

// True only when a login is known, the comment has a user and the two logins are equal; with no
// known login, no comment counts as mine.
bool PRReviewThreadView::isMe(const PRReviewComment &comment, const std::optional<QString> &currentLogin)
{
    return currentLogin && comment.user && comment.user->login == *currentLogin;
}

// The path with the display line when there is one, for example "src/a.cpp:42"; otherwise the path
// alone.
QString PRReviewThreadView::pillText(const PRReviewThread &thread)
{
    const auto line = thread.displayLine();
    return line ? thread.path() + u':' + QString::number(*line) : thread.path();
}

void PRReviewThreadView::rebuild()
{
    // Pill, code and bubbles are made anew; the reply field and its flags stay.
    auto *fresh = new QWidget(this);
    m_contentLayout = new QVBoxLayout(fresh);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(6);
    // On later calls the new widget takes the old one's place in the layout so it stays above the
    // composer; the first time it goes in at index 0.
    if (m_content) {
        layout()->replaceWidget(m_content, fresh);
        // Deleting the old content also deletes its pill, code and bubbles, so badges() and
        // bubbles() only ever see the current thread's widgets.
        delete m_content;
    } else {
        static_cast<QVBoxLayout *>(layout())->insertWidget(0, fresh);
    }
    m_content = fresh;
    const QColor accent = m_theme.accentColor.color();

    auto *pill = new FilledPanel(m_content);
    pill->setObjectName(QStringLiteral("prThreadPill"));
    pill->setFill(GitColors::withOpacity(accent, 0.08), 5);
    auto *pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(8, 4, 8, 4);
    pillRow->setSpacing(6);
    auto *icon = new QLabel(pill);
    icon->setPixmap(SymbolIcon::icon(QStringLiteral("doc.text"), accent).pixmap(9, 9));
    pillRow->addWidget(icon);
    auto *where = new QLabel(pillText(m_thread), pill);
    where->setObjectName(QStringLiteral("prThreadPath"));
    where->setTextFormat(Qt::PlainText);
    where->setFont(CVDesignTokens::zoomedFont(10, CVDesignTokens::Weight::regular, true));
    ThemeStyle::setTextColor(where, accent);
    pillRow->addWidget(where);
    // Outdated and Resolved badges can both appear, in that order.
    if (m_thread.isOutdated)
        pillRow->addWidget(badge(QStringLiteral("Outdated"), m_theme.mutedIcon(), m_theme.badgeBackground(), pill));
    if (m_thread.isResolved)
        pillRow->addWidget(
            badge(QStringLiteral("Resolved"), GitColors::green(), GitColors::withOpacity(GitColors::green(), 0.15), pill));
    // The stretch keeps the pill as wide as its text instead of the whole row.
    auto *pillLine = new QHBoxLayout;
    pillLine->addWidget(pill);
    pillLine->addStretch(1);
    m_contentLayout->addLayout(pillLine);

    const QStringList code = displayedCodeLines(m_thread, m_codeLines);
    // The code block is left out when neither the hunk nor the caller gives any lines.
    if (!code.isEmpty()) {
        auto *block = new FilledPanel(m_content);
        block->setObjectName(QStringLiteral("prThreadCode"));
        block->setFill(Qt::transparent, 5, m_theme.borderSubtle(), 1);
        auto *rows = new QVBoxLayout(block);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        const QFont mono = CVDesignTokens::zoomedFont(10, CVDesignTokens::Weight::regular, true);
        for (const QString &line : code) {
            auto *row = new QLabel(line, block);
            row->setTextFormat(Qt::PlainText);
            row->setFont(mono);
            row->setContentsMargins(8, 1, 8, 1);
            const CodeLineKind kind = codeLineKind(line);
            // Added lines are green, removed lines red and others the primary text colour; only
            // added and removed lines get a background tinted at 12% opacity.
            const QColor color = kind == CodeLineKind::added     ? GitColors::green()
                                 : kind == CodeLineKind::removed ? GitColors::red()
                                                                 : primaryText(m_theme);
            QString sheet = QStringLiteral("QLabel { color: %1;").arg(GitColors::cssColor(color));
            if (kind != CodeLineKind::plain)
                sheet += QStringLiteral(" background: %1;").arg(GitColors::cssColor(GitColors::withOpacity(color, 0.12)));
            row->setStyleSheet(sheet + u'}');
            rows->addWidget(row);
        }
        m_contentLayout->addWidget(block);
    }

    // One bubble per comment, in the order allComments() returns them.
    for (const PRReviewComment &comment : m_thread.allComments())
        m_contentLayout->addWidget(bubble(comment));
    refreshControls();
}

QWidget *PRReviewThreadView::bubble(const PRReviewComment &comment)
{
    const bool mine = isMe(comment, m_currentLogin);
    auto *row = new QWidget(m_content);
    row->setObjectName(QStringLiteral("prThreadBubble|%1").arg(comment.id));
    row->setProperty("mine", mine);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *avatar = new UserAvatar(comment.user, kAvatar, m_theme.mutedIcon(), row);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    auto *author = new QLabel(comment.user ? comment.user->login : QString(), row);
    author->setTextFormat(Qt::PlainText);
    author->setFont(CVFont::tinyMedium());
    header->addWidget(author);
    // The time is relative to the moment of the rebuild and is not updated afterwards.
    auto *when = new QLabel(RelativeDate::abbreviated(comment.createdAt, QDateTime::currentDateTime()), row);
    when->setFont(CVFont::tiny());
    ThemeStyle::setTextColor(when, m_theme.mutedIcon());
    header->addWidget(when);
    column->addLayout(header);
    auto *body = new QLabel(comment.body, row);
    body->setObjectName(QStringLiteral("prThreadBody"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setFont(CVFont::small());
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The user's own comments are white on the accent colour; others use primary text on the
    // subtle border colour.
    body->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 6px; padding: 6px 8px; }")
                            .arg(GitColors::cssColor(mine ? QColor(Qt::white) : primaryText(m_theme)),
                                 GitColors::cssColor(mine ? m_theme.accentColor.color() : m_theme.borderSubtle())));
    column->addWidget(body);
    // Own bubbles sit on the right, with the stretch first, then the text and the avatar last;
    // other bubbles mirror this. The 16 px spacing on the far side keeps a bubble from spanning
    // the full width.
    if (mine) {
        // For own comments the header's stretch goes before the name and time, pushing them to the
        // right.
        header->insertStretch(0, 1);
        layout->addSpacing(16);
        layout->addStretch(1);
        layout->addLayout(column);
        layout->addWidget(avatar, 0, Qt::AlignBottom);
    } else {
        header->addStretch(1);
        layout->addWidget(avatar, 0, Qt::AlignBottom);
        layout->addLayout(column);
        layout->addStretch(1);
        layout->addSpacing(16);
    }
    return row;
}

void PRReviewThreadView::refreshControls()
{
    // Send is enabled only with non-blank text and no reply in flight; while a reply is sending,
    // its icon becomes the dashed circle.
    const bool ready = !m_reply->toPlainText().trimmed().isEmpty();
    m_send->setEnabled(ready && !m_isSendingReply);
    m_send->setIcon(m_isSendingReply ? SymbolIcon::icon(QStringLiteral("circle.dashed"), m_theme.mutedIcon())
                                     : SymbolIcon::icon(QStringLiteral("arrow.up.circle.fill"),
                                                        ready ? m_theme.accentColor.color() : m_theme.mutedIcon()));
    // The resolve button is shown only for threads with a GraphQL id, the same condition
    // toggleResolve() checks.
    m_resolve->setVisible(m_thread.graphQLThreadId.has_value());
    m_resolve->setEnabled(!m_isTogglingResolve);
    m_resolve->setText(m_thread.isResolved ? QStringLiteral("Unresolve conversation")
                                           : QStringLiteral("Resolve conversation"));
    m_resolve->setAccessibleName(m_resolve->text());
    m_resolve->setIcon(SymbolIcon::icon(m_isTogglingResolve  ? QStringLiteral("circle.dashed")
                                        : m_thread.isResolved ? QStringLiteral("arrow.uturn.backward")
                                                              : QStringLiteral("checkmark.circle"),
                                        m_theme.accentColor.color()));
}

void PRReviewThreadView::sendReply()
{
    const QString text = m_reply->toPlainText().trimmed();
    // Blank text, a reply already in flight or a missing callback makes this do nothing.
    if (text.isEmpty() || m_isSendingReply || !m_onReply)
        return;
    m_isSendingReply = true;
    refreshControls();
    // The text is cleared only when the callback reports the reply posted; on failure it stays for
    // another try. In both cases the flag drops and the controls refresh.
    m_onReply(text).then(MainThread::anchor(), MainThread::guarded(this, [this](bool posted) {
                             if (posted)
                                 m_reply->clear();
                             m_isSendingReply = false;
                             refreshControls();
                         }));
}

// When the toggle completes, this only clears the busy flag. The button's text and icon switch to
// the new resolved state only once setThread() brings the updated thread.
void PRReviewThreadView::toggleResolve()
{
    if (m_isTogglingResolve || !m_onToggleResolve || !m_thread.graphQLThreadId)
        return;
    m_isTogglingResolve = true;
    refreshControls();
    m_onToggleResolve().then(MainThread::anchor(), MainThread::guarded(this, [this] {
                                 m_isTogglingResolve = false;
                                 refreshControls();
                             }));
}

// Texts of the badges in the current content, found by their object name.
QStringList PRReviewThreadView::badges() const
{
    QStringList texts;
    for (QLabel *label : m_content->findChildren<QLabel *>(QStringLiteral("prThreadBadge")))
        texts << label->text();
    return texts;
}

// Each comment's body text and whether it is laid out as the viewer's own, in thread order; a
// comment with no bubble is skipped.
QList<QPair<QString, bool>> PRReviewThreadView::bubbles() const
{
    QList<QPair<QString, bool>> list;
    for (const PRReviewComment &comment : m_thread.allComments()) {
        if (QWidget *row = m_content->findChild<QWidget *>(QStringLiteral("prThreadBubble|%1").arg(comment.id)))
            list.append({row->findChild<QLabel *>(QStringLiteral("prThreadBody"))->text(), row->property("mine").toBool()});
    }
    return list;
}

} // namespace corvane

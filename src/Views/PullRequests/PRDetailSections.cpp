// The pieces of the pull-request detail screen: header, information, checks, composer,
// merge section and its sheets.
#include <QButtonGroup>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "Models/RelativeDate.h"
#include "Platform/MainThread.h"
#include "Platform/Widgets/WebView.h"
#include "Services/GitHubService.h"
#include "ViewModels/AppState.h"
#include "Views/Components/ConfirmationBox.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/PullRequests/PRBodyMarkdownView.h"
#include "Views/PullRequests/PRDetailView.h"
#include "Views/PullRequests/PRTimelineView.h"
#include "Views/PullRequests/UserAvatar.h"

namespace corvane {

namespace {

// Makes a plain-text label, so titles, names and messages from the service show literally rather
// than as rich text. An invalid colour, the default, leaves the palette's text colour unchanged.
QLabel *text(const QString &value, const QFont &font, QWidget *parent, const QColor &color = QColor())
{
    auto *l = new QLabel(value, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    if (color.isValid()) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, color);
        l->setPalette(pal);
    }
    return l;
}

// Empties a layout completely: widgets are hidden and scheduled for deletion, and nested layouts
// are emptied recursively. Every layout item is deleted, including spacers and nested layouts.
// takeAt(0) returns null once nothing is left.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Later: the widget may be the button whose click rebuilds the row. Hidden now, so
            // the old and the new row never show together.
            w->hide();
            w->deleteLater();
        } else if (QLayout *inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

// Turns a snake_case value into spaced title case: "action_required" becomes "Action Required" and
// "SUCCESS" becomes "Success". Empty parts from doubled or edge underscores are skipped, so ""
// stays empty.
QString capitalised(const QString &value)
{
    QStringList words = value.split(u'_', Qt::SkipEmptyParts);
    for (QString &w : words)
        w = w.left(1).toUpper() + w.mid(1).toLower();
    return words.join(u' ');
}

const QColor kGreen(52, 199, 89);
const QColor kRed(255, 59, 48);
const QColor kOrange(255, 149, 0);

} // namespace

// Wraps a section in a filled frame with the theme's primary surface colour and 12 px margins,
// named after the content ("prChecks" gives "prChecksCard"). The content is reparented into the
// frame.
QWidget *PRDetailView::card(QWidget *content)
{
    auto *frame = new QFrame;
    frame->setObjectName(content->objectName() + QStringLiteral("Card"));
    frame->setAutoFillBackground(true);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, m_appState.currentTheme().surfacePrimary());
    frame->setPalette(pal);
    auto *v = new QVBoxLayout(frame);
    v->setContentsMargins(12, 12, 12, 12);
    v->addWidget(content);
    return frame;
}

// Rebuilds the whole header row from current state: back, number, title, an optional draft badge
// and up to six label chips. After a stretch come review and tag buttons for open pull requests,
// the site button once detail exists, and refresh.
void PRDetailView::rebuildHeader()
{
    clearLayout(m_headerRow);
    const AppTheme &theme = m_appState.currentTheme();
    // Back calls m_onBack when one is set; with none it does nothing.
    auto *back = button(QStringLiteral("prDetailBack"), QString(), tr("Back to pull requests"), m_header);
    back->setIcon(SymbolIcon::icon(QStringLiteral("chevron.left"), Qt::gray));
    back->setFlat(true);
    back->setFixedSize(30, 30);
    connect(back, &QPushButton::clicked, this, [this] {
        if (m_onBack)
            m_onBack();
    });
    m_headerRow->addWidget(back);
    m_headerRow->addWidget(text(QStringLiteral("#%1").arg(m_prNumber), CVFont::captionMedium(), m_header, Qt::gray));
    // Before detail has loaded, the title falls back to m_prTitle.
    auto *title = text(m_detail ? m_detail->pr.title : m_prTitle, CVFont::heading(), m_header);
    title->setObjectName(QStringLiteral("prDetailTitle"));
    m_headerRow->addWidget(title);
    // A missing draft flag counts as not a draft.
    if (m_detail && m_detail->pr.draft.value_or(false)) {
        auto *draft = text(tr("Draft"), CVDesignTokens::zoomedFont(11, CVDesignTokens::Weight::semibold), m_header, Qt::white);
        draft->setObjectName(QStringLiteral("prDraftBadge"));
        draft->setStyleSheet(QStringLiteral("background:#ff9500;border-radius:9px;padding:2px 10px;"));
        m_headerRow->addWidget(draft);
    }
    if (m_detail) {
        // Only the first six labels get chips; with nine labels, the last three are not shown.
        for (const PRLabel &label : m_detail->pr.labels.mid(0, 6)) {
            const QColor c = colorFromHex(label.color);
            auto *chip = text(label.name, CVFont::tinyMedium(), m_header, c);
            chip->setObjectName(QStringLiteral("prLabelChip"));
            // The chip is filled with the label colour at alpha 46 of 255 and bordered at alpha
            // 128, with the text in the full colour.
            chip->setStyleSheet(QStringLiteral("background:rgba(%1,%2,%3,46);border:1px solid rgba(%1,%2,%3,128);"
                                               "border-radius:8px;padding:1px 6px;")
                                    .arg(c.red())
                                    .arg(c.green())
                                    .arg(c.blue()));
            m_headerRow->addWidget(chip);
        }
    }
    m_headerRow->addStretch(1);
    // The state is compared case-insensitively, so "OPEN" and "open" both show the review and tag
    // buttons.
    if (m_detail && m_detail->pr.state.toLower() == u"open") {
        auto *review = button(QStringLiteral("prReviewButton"), tr("Review"), tr("Review the changes"), m_header);
        review->setIcon(SymbolIcon::icon(QStringLiteral("checklist"), theme.accentColor.color()));
        // Review only switches to the files tab.
        connect(review, &QPushButton::clicked, this, [this] { setTab(Tab::files); });
        auto *tags = button(QStringLiteral("prAddTagsButton"), tr("Add tags"), tr("Add tags"), m_header);
        tags->setIcon(SymbolIcon::icon(QStringLiteral("tag"), theme.accentColor.color()));
        connect(tags, &QPushButton::clicked, this, [this, tags] { showTagsPopover(tags); });
        m_headerRow->addWidget(review);
        m_headerRow->addWidget(tags);
    }
    if (m_detail) {
        auto *site = new QToolButton(m_header);
        site->setObjectName(QStringLiteral("prOpenOnSite"));
        site->setAccessibleName(tr("Open on GitHub"));
        site->setToolTip(tr("Open on GitHub"));
        site->setAutoRaise(true);
        site->setIcon(SymbolIcon::icon(QStringLiteral("arrow.up.right.square"), Qt::gray));
        // An empty sub-path opens the pull request's own page; the merge remedies pass /conflicts
        // or /checks.
        connect(site, &QToolButton::clicked, this, [this] { openOnSite(QString()); });
        m_headerRow->addWidget(site);
    }
    auto *refresh = new QToolButton(m_header);
    refresh->setObjectName(QStringLiteral("prRefresh"));
    refresh->setAccessibleName(tr("Refresh"));
    refresh->setAutoRaise(true);
    refresh->setIcon(SymbolIcon::icon(QStringLiteral("arrow.clockwise"), Qt::gray));
    // Enabled state is set only when the header is built, so refresh stays disabled until a
    // rebuild after the refresh ends.
    refresh->setEnabled(!m_isRefreshing);
    connect(refresh, &QToolButton::clicked, this, &PRDetailView::refreshDetail);
    m_headerRow->addWidget(refresh);
}

// Shows the label picker under the anchor. Labels are fetched only while the cached list is empty,
// so a repository with no labels is asked again on each opening. The reply runs on the main thread
// and is dropped if this view is gone; otherwise it is stored and used to refill an existing
// popover.
void PRDetailView::showTagsPopover(QWidget *anchor)
{
    if (m_repoLabels.isEmpty()) {
        GitHubService::fetchRepoLabels(m_repoPath).then(
            MainThread::anchor(), MainThread::guarded(this, [this](const QList<PRLabel> &labels) {
                m_repoLabels = labels;
                if (m_tagsPopover)
                    fillTagsPopover();
                emitChanged();
            }));
    }
    if (!m_tagsPopover) {
        // The popover is built once, with a scrolling list capped at 280 px, then reused; every
        // showing refills its rows.
        m_tagsPopover = new QFrame(this, Qt::Popup);
        m_tagsPopover->setObjectName(QStringLiteral("prTagsPopover"));
        m_tagsPopover->setAccessibleName(tr("Apply labels"));
        m_tagsPopover->setFixedWidth(240);
        auto *v = new QVBoxLayout(m_tagsPopover);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        auto *heading = text(tr("Apply labels"), CVFont::smallMedium(), m_tagsPopover);
        heading->setContentsMargins(8, 6, 8, 6);
        v->addWidget(heading);
        auto *scroll = new QScrollArea(m_tagsPopover);
        scroll->setWidgetResizable(true);
        scroll->setMaximumHeight(280);
        auto *list = new QWidget;
        m_tagsList = new QVBoxLayout(list);
        m_tagsList->setContentsMargins(0, 0, 0, 0);
        m_tagsList->setSpacing(0);
        scroll->setWidget(list);
        v->addWidget(scroll);
    }
    fillTagsPopover();
    // While labels are being updated, the whole popover is disabled; this state is set only when
    // it is shown.
    m_tagsPopover->setEnabled(!m_isUpdatingLabels);
    m_tagsPopover->adjustSize();
    m_tagsPopover->move(anchor->mapToGlobal(QPoint(0, anchor->height())));
    m_tagsPopover->show();
}

// Refills the label list with one checkable row per repository label. A row is checked, with a
// filled check, when a label of the same name is on the pull request. An empty list gets a gray
// notice instead.
void PRDetailView::fillTagsPopover()
{
    clearLayout(m_tagsList);
    if (m_repoLabels.isEmpty()) {
        auto *none = text(tr("No labels in this repo"), CVFont::small(), m_tagsPopover, Qt::gray);
        none->setContentsMargins(8, 8, 8, 8);
        m_tagsList->addWidget(none);
        m_tagsList->addStretch(1);
        return;
    }
    const AppTheme &theme = m_appState.currentTheme();
    for (const PRLabel &label : std::as_const(m_repoLabels)) {
        const bool applied = m_detail && std::any_of(m_detail->pr.labels.cbegin(), m_detail->pr.labels.cend(),
                                                     [&](const PRLabel &l) { return l.name == label.name; });
        auto *row = new QPushButton(label.name, m_tagsPopover);
        row->setObjectName(QStringLiteral("prLabelRow-") + label.name);
        row->setAccessibleName(applied ? tr("Remove label %1").arg(label.name) : tr("Add label %1").arg(label.name));
        row->setFlat(true);
        row->setCheckable(true);
        row->setChecked(applied);
        row->setIcon(applied ? SymbolIcon::icon(QStringLiteral("checkmark.circle.fill"), theme.accentColor.color())
                             : SymbolIcon::icon(QStringLiteral("circle"), theme.mutedIcon()));
        row->setStyleSheet(QStringLiteral("text-align:left;padding:6px 8px;"));
        // The row passes the applied state from when it was built, not the button's toggled check
        // state.
        connect(row, &QPushButton::clicked, this, [this, label, applied] { toggleLabel(label, applied); });
        m_tagsList->addWidget(row);
    }
    m_tagsList->addStretch(1);
}

// Redraws the conversation column and keeps the scroll position. The order is: info, the timeline
// or a no-activity note, checks, composer, and an approved banner. Then an open pull request gets
// the merge section and a merged one a merged box; a closed, unmerged one gets neither.
void PRDetailView::rebuildConversation()
{
    if (!m_detail)
        return;
    // The reader stays where they were through every redraw.
    const int scrolled = m_heldScroll.value_or(m_scroll->verticalScrollBar()->value());
    // The kept pieces (description view, timeline, composer) leave the column before it is cleared.
    for (QWidget *kept : {static_cast<QWidget *>(m_body), static_cast<QWidget *>(m_timeline), m_composer}) {
        // Reparenting to this view takes them out of the column's layout, so clearLayout below
        // doesn't delete them; they stay hidden until re-added.
        kept->setParent(this);
        kept->hide();
    }
    clearLayout(m_column);
    const PRDetail &d = *m_detail;
    m_column->addWidget(infoSection());

    // Review comments are grouped into threads using the stored resolve states; threads tied to a
    // review and orphan threads go to the timeline.
    const auto groups = PRConversation::groupThreads(d.reviewComments, m_resolveStates);
    const auto events = PRConversation::eventsFor(d);
    // The timeline is used only when there is at least one event or thread; otherwise a plain note
    // takes its place.
    if (events.isEmpty() && groups.all.isEmpty()) {
        auto *none = text(tr("No activity yet"), CVFont::small(), nullptr, Qt::gray);
        none->setObjectName(QStringLiteral("prNoActivity"));
        m_column->addWidget(card(none));
    } else {
        m_timeline->setContent(events, groups.byReview, groups.orphans,
                               m_currentUser ? std::optional(m_currentUser->login) : std::nullopt,
                               m_appState.currentTheme());
        m_column->addWidget(card(m_timeline));
        m_timeline->show();
    }
    m_column->addWidget(checksSection());
    m_column->addWidget(card(m_composer));
    m_composer->show();
    // A single APPROVED review is enough for the banner, whatever the other reviews say.
    if (std::any_of(d.reviews.cbegin(), d.reviews.cend(), [](const PRReview &r) { return r.state == u"APPROVED"; })) {
        auto *approved = text(tr("This pull request has been approved"), CVFont::smallMedium(), nullptr, kGreen);
        approved->setObjectName(QStringLiteral("prApprovedBanner"));
        m_column->addWidget(card(approved));
    }
    if (d.pr.state.toLower() == u"open") {
        m_column->addWidget(mergeSection());
    } else if (d.pr.merged.value_or(false)) {
        auto *merged = text(tr("Pull request successfully merged"), CVFont::bodyMedium(), nullptr, QColor(175, 82, 222));
        merged->setObjectName(QStringLiteral("prMergedBox"));
        m_column->addWidget(card(merged));
    }
    m_column->addStretch(1);
    holdScroll(scrolled);
}

// Builds the info card: a branch line, an Edit button for the author of an open pull request, and
// an author row with avatar and relative age. Then come either the title and description editors,
// while a draft edit exists, or the rendered description. The change counts come last.
QWidget *PRDetailView::infoSection()
{
    const PRDetailInfo &pr = m_detail->pr;
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("prInfo"));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    auto *top = new QHBoxLayout;
    // The head → base line appears only when both branch names are known.
    if (pr.headRefName && pr.baseRefName)
        top->addWidget(text(*pr.headRefName + QStringLiteral("  \u2192  ") + *pr.baseRefName, CVFont::monoTiny(), box,
                            Qt::gray));
    top->addStretch(1);
    // Editing is offered only on an open pull request whose author login matches the signed-in
    // login, ignoring case.
    const bool canEdit = pr.state.toLower() == u"open" && pr.user && m_currentUser &&
                         pr.user->login.compare(m_currentUser->login, Qt::CaseInsensitive) == 0;
    if (!m_prDraft && canEdit) {
        auto *edit = button(QStringLiteral("prEditButton"), tr("Edit"), tr("Edit the title and description"), box);
        edit->setToolTip(tr("Edit the title and description"));
        edit->setFlat(true);
        connect(edit, &QPushButton::clicked, this, [this] {
            // Starting an edit seeds the draft from the current title and body (a missing body
            // becomes empty) and redraws. The redraw swaps the description for the editors and
            // hides this button.
            m_prDraft = PREditDraft(m_detail->pr.title, m_detail->pr.body.value_or(QString()));
            rebuildConversation();
        });
        top->addWidget(edit);
    }
    v->addLayout(top);
    if (pr.user) {
        QString line = pr.user->login;
        if (pr.createdAt)
            line += QStringLiteral("  ·  ") + RelativeDate::abbreviated(*pr.createdAt, QDateTime::currentDateTimeUtc());
        auto *author = new QHBoxLayout;
        author->setSpacing(6);
        auto *avatar = new UserAvatar(pr.user, 20, m_appState.currentTheme().mutedIcon(), box);
        avatar->setObjectName(QStringLiteral("prAuthorAvatar"));
        author->addWidget(avatar);
        author->addWidget(text(line, CVFont::small(), box, Qt::gray), 1);
        v->addLayout(author);
    }
    if (m_prDraft) {
        // The editors are recreated on every redraw while a draft exists. They start from
        // m_prDraft, which update keeps current, so typed text survives redraws.
        m_titleEdit = new QLineEdit(m_prDraft->title, box);
        m_titleEdit->setObjectName(QStringLiteral("prEditTitle"));
        m_titleEdit->setAccessibleName(tr("Title"));
        m_titleEdit->setPlaceholderText(tr("Title"));
        m_titleEdit->setFont(CVFont::bodyMedium());
        m_bodyEdit = new QPlainTextEdit(m_prDraft->body, box);
        m_bodyEdit->setObjectName(QStringLiteral("prEditBody"));
        m_bodyEdit->setAccessibleName(tr("Description"));
        m_bodyEdit->setPlaceholderText(tr("Describe this pull request\u2026"));
        m_bodyEdit->setFont(CVFont::small());
        const int line = QFontMetrics(CVFont::small()).lineSpacing();
        // With a 16 px line spacing, the description editor is between 144 and 496 px tall.
        m_bodyEdit->setMinimumHeight(line * 8 + 16);
        m_bodyEdit->setMaximumHeight(line * 30 + 16);
        v->addWidget(m_titleEdit);
        v->addWidget(m_bodyEdit);
        auto *row = new QHBoxLayout;
        row->addWidget(text(tr("Markdown, same as on GitHub."), CVFont::tiny(), box, Qt::gray));
        row->addStretch(1);
        auto *cancel = button(QStringLiteral("prEditCancel"), tr("Cancel"), tr("Cancel editing"), box);
        cancel->setFlat(true);
        connect(cancel, &QPushButton::clicked, this, [this] {
            // Cancel discards the draft and redraws back to the rendered description.
            m_prDraft.reset();
            rebuildConversation();
        });
        auto *save = button(QStringLiteral("prEditSave"), tr("Save"), tr("Save the title and description"), box);
        // Copies both fields into the draft and enables Save only when the draft can be saved and
        // no save is running. It is connected with save as context, so the connections end when
        // that button is deleted.
        const auto update = [this, save] {
            if (!m_prDraft)
                return;
            m_prDraft->title = m_titleEdit->text();
            m_prDraft->body = m_bodyEdit->toPlainText();
            save->setEnabled(m_prDraft->canSave() && !m_isSavingPR);
        };
        // Runs once so Save starts in the right state before any typing.
        update();
        connect(m_titleEdit, &QLineEdit::textChanged, save, update);
        connect(m_bodyEdit, &QPlainTextEdit::textChanged, save, update);
        connect(save, &QPushButton::clicked, this, &PRDetailView::savePREdit);
        row->addWidget(cancel);
        row->addWidget(save);
        v->addLayout(row);
    } else if (pr.body && !pr.body->isEmpty()) {
        m_body->setMarkdown(*pr.body, m_appState.currentTheme());
        v->addWidget(m_body);
        m_body->show();
    }
    // Counts show only when additions, deletions and changed files are all known. One file reads
    // "1 file"; 0 or 3 read "0 files" or "3 files".
    if (pr.additions && pr.deletions && pr.changedFiles) {
        auto *stats = new QHBoxLayout;
        stats->setSpacing(12);
        stats->addWidget(text(QStringLiteral("+%1").arg(*pr.additions), CVFont::monoTiny(), box, kGreen));
        stats->addWidget(text(QStringLiteral("-%1").arg(*pr.deletions), CVFont::monoTiny(), box, kRed));
        stats->addWidget(text(QStringLiteral("%1 file%2").arg(*pr.changedFiles).arg(*pr.changedFiles == 1 ? QString() : QStringLiteral("s")),
                              CVFont::tiny(), box, Qt::gray));
        stats->addStretch(1);
        v->addLayout(stats);
    }
    return card(box);
}

// Builds the checks card: a passed/total count such as 3/5 (omitted when there are no checks),
// then one row per check. Each row has a status mark, the name, its capitalised conclusion or
// Running, and a link button when its address is valid.
QWidget *PRDetailView::checksSection()
{
    const QList<PRCheck> &checks = m_detail->checks;
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("prChecks"));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->addWidget(text(tr("CI Checks"), CVFont::bodyMedium(), box));
    const auto passed = std::count_if(checks.cbegin(), checks.cend(), [](const PRCheck &c) { return c.isPassing(); });
    if (!checks.isEmpty())
        header->addWidget(text(QStringLiteral("%1/%2").arg(passed).arg(checks.size()), CVFont::tinyMedium(), box, Qt::gray));
    header->addStretch(1);
    v->addLayout(header);
    if (checks.isEmpty())
        v->addWidget(text(tr("No checks configured"), CVFont::small(), box, Qt::gray));
    for (const PRCheck &check : checks) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        QString icon = QStringLiteral("circle");
        QColor tint = Qt::gray;
        // success gives a green check, failure a red cross and a running check an orange clock;
        // any other conclusion keeps the gray circle.
        if (check.conclusion == u"success") {
            icon = QStringLiteral("checkmark.circle.fill");
            tint = kGreen;
        } else if (check.conclusion == u"failure") {
            icon = QStringLiteral("xmark.circle.fill");
            tint = kRed;
        } else if (check.isRunning()) {
            icon = QStringLiteral("clock");
            tint = kOrange;
        }
        auto *mark = new QLabel(box);
        mark->setPixmap(SymbolIcon::icon(icon, tint).pixmap(14, 14));
        row->addWidget(mark);
        row->addWidget(text(check.name, CVFont::small(), box), 1);
        // A conclusion takes precedence over the running label; a check with neither gets no
        // status text.
        if (check.conclusion)
            row->addWidget(text(capitalised(*check.conclusion), CVFont::tiny(), box, Qt::gray));
        else if (check.isRunning())
            row->addWidget(text(tr("Running"), CVFont::tiny(), box, kOrange));
        // A missing address becomes an empty URL; the button is added only when an address exists
        // and parses as valid.
        const QUrl url(check.htmlUrl.value_or(QString()));
        if (check.htmlUrl && url.isValid()) {
            auto *open = new QToolButton(box);
            open->setObjectName(QStringLiteral("prCheckLink-%1").arg(check.id));
            open->setAccessibleName(tr("Open check %1").arg(check.name));
            open->setAutoRaise(true);
            open->setIcon(SymbolIcon::icon(QStringLiteral("arrow.up.right.square"), Qt::gray));
            // Only web addresses leave for the desktop.
            connect(open, &QToolButton::clicked, this, [url] {
                if (WebView::isExternalUrl(url) && url.scheme() != u"mailto")
                    QDesktopServices::openUrl(url);
            });
            row->addWidget(open);
        }
        v->addLayout(row);
    }
    return card(box);
}

// Parented to this view because rebuildConversation keeps the composer across redraws and moves it
// back into the column each time.
QWidget *PRDetailView::composerSection()
{
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("prComposer"));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    v->addWidget(text(tr("Add a comment"), CVFont::bodyMedium(), box));
    m_commentEdit = new QPlainTextEdit(box);
    m_commentEdit->setObjectName(QStringLiteral("prCommentText"));
    m_commentEdit->setAccessibleName(tr("Comment"));
    m_commentEdit->setPlaceholderText(tr("Add your comment here..."));
    m_commentEdit->setFont(CVFont::small());
    const int line = QFontMetrics(CVFont::small()).lineSpacing();
    m_commentEdit->setMinimumHeight(line * 3 + 16);
    m_commentEdit->setMaximumHeight(line * 8 + 16);
    v->addWidget(m_commentEdit);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    m_commentButton = button(QStringLiteral("prCommentSend"), tr("Comment"), tr("Post comment"), box);
    // Send starts disabled. On each text change it is enabled only when the trimmed text is
    // non-empty and no comment is being sent, so whitespace-only text can't be posted.
    m_commentButton->setEnabled(false);
    connect(m_commentEdit, &QPlainTextEdit::textChanged, this, [this] {
        m_commentButton->setEnabled(!m_isSendingComment && !commentText().trimmed().isEmpty());
    });
    connect(m_commentButton, &QPushButton::clicked, this, &PRDetailView::postComment);
    row->addWidget(m_commentButton);
    v->addLayout(row);
    return box;
}

// Builds the merge card from PRMergeGates, fed with the detail and the last merge error. When
// merging is blocked, the reason and an optional remedy button come first. Then come close, the
// draft toggle, the merge button and the merge-method menu.
QWidget *PRDetailView::mergeSection()
{
    const PRMergeGates::Input in{*m_detail, m_mergeError};
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("prMerge"));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    v->addWidget(text(tr("Merge"), CVFont::bodyMedium(), box));
    if (!PRMergeGates::canMerge(in)) {
        const QString key = PRMergeGates::blockStateKey(in);
        auto *reason = text(PRMergeGates::blockReason(key, m_mergeError), CVFont::smallMedium(), box, kOrange);
        reason->setObjectName(QStringLiteral("prMergeBlockReason"));
        reason->setWordWrap(true);
        v->addWidget(reason);
        const auto remedy = PRMergeGates::remedyFor(key);
        // updateBranch runs in the app; resolveConflicts opens the site's /conflicts page, and any
        // other remedy its /checks page.
        if (remedy != PRMergeGates::Remedy::none) {
            auto *fix = button(QStringLiteral("prMergeRemedy"), PRMergeGates::remedyLabel(remedy, m_detail->pr.baseRefName),
                               PRMergeGates::remedyLabel(remedy, m_detail->pr.baseRefName), box);
            connect(fix, &QPushButton::clicked, this, [this, remedy] {
                if (remedy == PRMergeGates::Remedy::updateBranch)
                    performUpdateBranch();
                else
                    openOnSite(remedy == PRMergeGates::Remedy::resolveConflicts ? QStringLiteral("/conflicts")
                                                                                : QStringLiteral("/checks"));
            });
            v->addWidget(fix, 0, Qt::AlignLeft);
        }
    }
    auto *row = new QHBoxLayout;
    auto *close = button(QStringLiteral("prCloseButton"), tr("Close pull request"), tr("Close pull request"), box);
    close->setEnabled(!m_isClosing);
    connect(close, &QPushButton::clicked, this, &PRDetailView::openCloseSheet);
    row->addWidget(close);
    const bool draft = m_detail->pr.draft.value_or(false);
    auto *toggle = draft ? button(QStringLiteral("prMarkReady"), tr("Mark ready for review"), tr("Mark ready for review"), box)
                         : button(QStringLiteral("prConvertDraft"), tr("Convert to draft"), tr("Convert to draft"), box);
    // Each toggle variant is disabled by its own in-progress flag, and it asks convertDraft for
    // the opposite of the current draft flag.
    toggle->setEnabled(draft ? !m_isMarkingReady : !m_isConvertingDraft);
    connect(toggle, &QPushButton::clicked, this, [this, draft] { convertDraft(!draft); });
    row->addWidget(toggle);
    row->addStretch(1);
    auto *merge = button(QStringLiteral("prMergeButton"), PRMergeGates::mergeButtonTitle(in, m_strategy),
                         PRMergeGates::mergeButtonTitle(in, m_strategy), box);
    // Merge stays disabled while a merge or an auto-merge request is running.
    merge->setEnabled(PRMergeGates::mergeButtonActive(in) && !m_isMerging && !m_isEnablingAutoMerge);
    connect(merge, &QPushButton::clicked, this, [this] {
        // Auto-merge versus direct merge is decided at click time from the current detail and
        // error, not from the input built with this card.
        if (PRMergeGates::shouldOfferAutoMerge({*m_detail, m_mergeError}))
            openAutoMergeSheet();
        else
            confirmMerge();
    });
    auto *strategies = new QToolButton(box);
    strategies->setObjectName(QStringLiteral("prMergeStrategy"));
    strategies->setAccessibleName(tr("Merge method"));
    strategies->setPopupMode(QToolButton::InstantPopup);
    strategies->setIcon(SymbolIcon::icon(QStringLiteral("chevron.down"), Qt::gray));
    auto *menu = new QMenu(strategies);
    menu->setObjectName(QStringLiteral("prMergeStrategyMenu"));
    // Each method is a checkable entry; the checks are set from m_strategy when the card is built,
    // and the actions are not grouped.
    for (MergeStrategy s : allMergeStrategies()) {
        QAction *a = menu->addAction(displayName(s));
        a->setCheckable(true);
        a->setChecked(s == m_strategy);
        connect(a, &QAction::triggered, this, [this, s] { setSelectedMergeStrategy(s); });
    }
    strategies->setMenu(menu);
    row->addWidget(merge);
    row->addWidget(strategies);
    v->addLayout(row);
    return card(box);
}

// Asks before merging, with the strategy in the message; only a yes calls performMerge.
void PRDetailView::confirmMerge()
{
    ConfirmationBox::open(this, QStringLiteral("merge"), tr("Merge Pull Request"),
                          PRMergeGates::confirmMessage(m_prNumber, m_strategy), tr("Merge"), [this](bool yes) {
                              if (yes)
                                  performMerge();
                          });
}

// Opens a window-modal sheet, deleted when closed, for closing the pull request with an optional
// comment.
void PRDetailView::openCloseSheet()
{
    auto *sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("prCloseSheet"));
    sheet->setAccessibleName(tr("Close Pull Request"));
    sheet->setWindowTitle(tr("Close Pull Request"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setFixedWidth(420);
    auto *v = new QVBoxLayout(sheet);
    v->addWidget(text(tr("Close Pull Request"), CVFont::heading(), sheet));
    v->addWidget(text(tr("Add a comment (optional)"), CVFont::tiny(), sheet, Qt::gray));
    auto *comment = new QPlainTextEdit(sheet);
    comment->setObjectName(QStringLiteral("prCloseComment"));
    comment->setAccessibleName(tr("Closing comment"));
    comment->setMinimumHeight(80);
    comment->setMaximumHeight(150);
    v->addWidget(comment);
    auto *buttons = new QHBoxLayout;
    auto *cancel = button(QStringLiteral("prCloseCancel"), tr("Cancel"), tr("Cancel"), sheet);
    auto *confirm = button(QStringLiteral("prCloseConfirm"), tr("Close PR"), tr("Close the pull request"), sheet);
    confirm->setEnabled(!m_isClosing);
    connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, sheet, [this, sheet, comment] {
        // The text is read before accept closes the sheet, which deletes itself and the editor on
        // close. An empty editor passes an empty comment.
        const QString text = comment->toPlainText();
        sheet->accept();
        performClose(text);
    });
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(confirm);
    v->addLayout(buttons);
    sheet->open();
}

// Opens the auto-merge sheet: method radios, a commit subject and body that are hidden for rebase,
// and Cancel and Enable.
void PRDetailView::openAutoMergeSheet()
{
    // The subject defaults to the title only while it is empty; text kept from an earlier cancel
    // is reused.
    if (m_autoMergeSubject.isEmpty())
        m_autoMergeSubject = m_detail->pr.title;
    auto *sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("prAutoMergeSheet"));
    sheet->setAccessibleName(tr("Enable auto-merge"));
    sheet->setWindowTitle(tr("Enable auto-merge"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setFixedWidth(440);
    auto *v = new QVBoxLayout(sheet);
    v->addWidget(text(tr("Enable auto-merge"), CVFont::bodyMedium(), sheet));
    v->addWidget(text(tr("This pull request will merge automatically when all requirements are met."), CVFont::caption(),
                      sheet, Qt::gray));
    auto *methods = new QHBoxLayout;
    auto *group = new QButtonGroup(sheet);
    auto *messageBox = new QWidget(sheet);
    for (MergeStrategy s : allMergeStrategies()) {
        auto *radio = new QRadioButton(displayName(s), sheet);
        radio->setObjectName(QStringLiteral("prAutoMergeMethod-") + rawValue(s));
        radio->setAccessibleName(displayName(s));
        radio->setChecked(s == m_strategy);
        group->addButton(radio);
        connect(radio, &QRadioButton::toggled, this, [this, s, messageBox](bool on) {
            if (!on)
                return;
            // Choosing a method in the sheet changes m_strategy directly, so the choice remains
            // after the sheet closes.
            m_strategy = s;
            messageBox->setVisible(s != MergeStrategy::rebase);
        });
        methods->addWidget(radio);
    }
    v->addLayout(methods);
    auto *mv = new QVBoxLayout(messageBox);
    mv->setContentsMargins(0, 0, 0, 0);
    mv->addWidget(text(tr("Commit message"), CVFont::smallMedium(), messageBox, Qt::gray));
    auto *subject = new QLineEdit(m_autoMergeSubject, messageBox);
    subject->setObjectName(QStringLiteral("prAutoMergeSubject"));
    subject->setAccessibleName(tr("Subject"));
    subject->setPlaceholderText(tr("Subject"));
    auto *body = new QPlainTextEdit(m_autoMergeBody, messageBox);
    body->setObjectName(QStringLiteral("prAutoMergeBody"));
    body->setAccessibleName(tr("Commit body"));
    body->setFixedHeight(90);
    mv->addWidget(subject);
    mv->addWidget(body);
    // Set after the radios are built, so the starting method decides visibility; rebase, for
    // example, hides the subject and body.
    messageBox->setVisible(m_strategy != MergeStrategy::rebase);
    v->addWidget(messageBox);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = button(QStringLiteral("prAutoMergeCancel"), tr("Cancel"), tr("Cancel"), sheet);
    auto *enable = button(QStringLiteral("prAutoMergeEnable"), tr("Enable auto-merge"), tr("Enable auto-merge"), sheet);
    // Cancel keeps the typed subject and body for the next opening; Enable passes them on without
    // storing them.
    connect(cancel, &QPushButton::clicked, sheet, [this, sheet, subject, body] {
        m_autoMergeSubject = subject->text();
        m_autoMergeBody = body->toPlainText();
        sheet->reject();
    });
    connect(enable, &QPushButton::clicked, sheet, [this, sheet, subject, body, enable] {
        // Enable stays disabled until performEnableAutoMerge reports back. QPointer guards both
        // widgets, since the sheet can close and delete itself before the answer arrives.
        enable->setEnabled(false);
        // The sheet closes on success only; a failure leaves it as it was.
        performEnableAutoMerge(subject->text(), body->toPlainText(),
                               [sheet = QPointer<QDialog>(sheet), enable = QPointer<QPushButton>(enable)](bool ok) {
                                   if (ok && sheet)
                                       sheet->accept();
                                   else if (enable)
                                       enable->setEnabled(true);
                               });
    });
    buttons->addWidget(cancel);
    buttons->addWidget(enable);
    v->addLayout(buttons);
    sheet->open();
}

} // namespace corvane

/*
 * Builds and runs the detail screen for one pull request: a header, a stack of loader, error and
 * loaded pages, and within the loaded page a Conversation tab (a scrolling, width-capped column)
 * and a Files changed tab whose review view is made on demand. Data arrives from GitHubService
 * futures, and each continuation is passed through MainThread::anchor() and
 * MainThread::guarded(this, …) before it touches the widget. Most actions set a busy flag, send
 * one request, then clear the flag, reload the detail or rebuild the conversation, and call
 * emitChanged; isBusy combines every one of those flags. Two counters keep late answers from
 * winning: m_loadGeneration for loads and m_holdGeneration for held scroll positions. The
 * timeline's hooks send replies, resolve toggles, comment actions and edits back into this class.
 */
#include "Views/PullRequests/PRDetailView.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

#include "Platform/AppNotifications.h"
#include "Platform/MainThread.h"
#include "Services/GitHubService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/ToastManager.h"
#include "Views/Components/AnimationLoaderView.h"
#include "Views/Components/ConfettiOverlay.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeHooks.h"
#include "Views/PullRequests/PRBodyMarkdownView.h"
#include "Views/PullRequests/PRFilesChangedView.h"
#include "Views/PullRequests/PRReviewWindow.h"
#include "Views/PullRequests/PRTimelineView.h"

namespace corvane {

namespace {
using Style = ToastManager::Toast::Style;
// How long, in milliseconds, the merge confetti overlay stays before playConfetti's timer deletes
// it.
constexpr int kConfettiMs = 3000;
// How long, in milliseconds, holdScroll keeps reapplying a position before it drops the hold.
constexpr int kHeldScrollMs = 2000;
} // namespace

// Builds the whole widget tree once and wires the hooks, notifications and scroll handling. It
// then shows the loader page and starts both the first detail load and the current-user fetch.
PRDetailView::PRDetailView(AppState &appState, const QString &repoPath, qint64 prNumber, const QString &prTitle,
                           std::function<void()> onBack, QWidget *parent)
    : QWidget(parent), m_appState(appState), m_repoPath(repoPath), m_prNumber(prNumber), m_prTitle(prTitle),
      m_onBack(std::move(onBack))
{
    setObjectName(QStringLiteral("prDetailView"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Only the row layout is made here; rebuildHeader fills it and runs again on refresh, load and
    // theme change.
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("prDetailHeader"));
    m_headerRow = new QHBoxLayout(m_header);
    m_headerRow->setContentsMargins(12, 8, 12, 8);
    m_headerRow->setSpacing(8);
    root->addWidget(m_header);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    root->addWidget(divider);

    // The pages are added in the order loader, error, loaded, and code switches between them by
    // widget, not by index.
    m_pages = new QStackedWidget(this);
    m_loader = new AnimationLoaderView(std::nullopt, 80, true, m_pages);
    m_error = new QWidget(m_pages);
    {
        auto *v = new QVBoxLayout(m_error);
        v->addStretch(1);
        auto *icon = new QLabel(m_error);
        icon->setPixmap(SymbolIcon::icon(QStringLiteral("exclamationmark.circle"), Qt::gray).pixmap(32, 32));
        v->addWidget(icon, 0, Qt::AlignHCenter);
        auto *text = new QLabel(tr("Failed to load PR details"), m_error);
        text->setObjectName(QStringLiteral("prDetailError"));
        text->setFont(CVFont::body());
        v->addWidget(text, 0, Qt::AlignHCenter);
        auto *retry = button(QStringLiteral("prDetailRetry"), tr("Retry"), tr("Retry loading"), m_error);
        // Retry is reached only from the error page, where m_detail is empty, so loadDetail shows
        // the loader again and sets m_isLoading.
        connect(retry, &QPushButton::clicked, this, &PRDetailView::loadDetail);
        v->addWidget(retry, 0, Qt::AlignHCenter);
        v->addStretch(1);
    }
    m_loaded = new QWidget(m_pages);
    {
        auto *v = new QVBoxLayout(m_loaded);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        m_tabRow = new QHBoxLayout;
        m_tabRow->setContentsMargins(12, 4, 12, 4);
        m_tabRow->setSpacing(4);
        // The tabs start with no text; applyDetail gives them their labels with counts once data
        // arrives.
        m_conversationTab = button(QStringLiteral("prTabConversation"), QString(), tr("Conversation"), m_loaded);
        m_filesTab = button(QStringLiteral("prTabFiles"), QString(), tr("Files changed"), m_loaded);
        m_conversationTab->setIcon(SymbolIcon::icon(QStringLiteral("bubble.left.and.bubble.right"), Qt::gray));
        m_filesTab->setIcon(SymbolIcon::icon(QStringLiteral("doc.on.doc"), Qt::gray));
        // The buttons are checkable but not grouped. Clicking the active tab would uncheck it, so
        // setTab sets both checked states explicitly afterwards.
        for (QPushButton *b : {m_conversationTab, m_filesTab}) {
            b->setCheckable(true);
            b->setFlat(true);
            m_tabRow->addWidget(b);
        }
        connect(m_conversationTab, &QPushButton::clicked, this, [this] { setTab(Tab::conversation); });
        connect(m_filesTab, &QPushButton::clicked, this, [this] { setTab(Tab::files); });
        m_tabRow->addStretch(1);
        v->addLayout(m_tabRow);
        auto *line = new QFrame(m_loaded);
        line->setFrameShape(QFrame::HLine);
        v->addWidget(line);
        m_tabPages = new QStackedWidget(m_loaded);
        m_scroll = new QScrollArea(m_tabPages);
        m_scroll->setObjectName(QStringLiteral("prConversationScroll"));
        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        // Made without a parent; setWidget below hands ownership to the scroll area.
        auto *content = new QWidget;
        auto *centre = new QHBoxLayout(content);
        centre->setContentsMargins(16, 16, 16, 16);
        auto *columnHost = new QWidget(content);
        // The column is capped at 820 px and aligned to the top, so a short conversation does not
        // stretch to fill the height.
        columnHost->setMaximumWidth(820);
        m_column = new QVBoxLayout(columnHost);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(12);
        centre->addWidget(columnHost, 1, Qt::AlignTop);
        m_scroll->setWidget(content);
        // The slot of the changed-files review: the review screen goes in here.
        m_filesSlot = new QWidget(m_tabPages);
        m_filesSlot->setObjectName(QStringLiteral("prFilesChangedSlot"));
        // fillFilesTab adds and removes the review view through this layout.
        auto *slotLayout = new QVBoxLayout(m_filesSlot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        m_tabPages->addWidget(m_scroll);
        m_tabPages->addWidget(m_filesSlot);
        v->addWidget(m_tabPages, 1);
    }
    for (QWidget *page : {m_loader, m_error, m_loaded})
        m_pages->addWidget(page);
    root->addWidget(m_pages, 1);

    // The timeline never talks to the service itself; each hook routes back into a method of this
    // class. Before the detail is loaded, codeLinesFor returns an empty list.
    PRTimelineView::Hooks hooks;
    hooks.codeLinesFor = [this](const PRReviewThread &thread) {
        return m_detail ? PRConversation::extractCodeContext(thread.path(), thread.line(), m_detail->files)
                        : QStringList();
    };
    hooks.onReply = [this](const PRReviewThread &t, const QString &body, auto done) { sendReply(t, body, done); };
    hooks.onToggleResolve = [this](const PRReviewThread &t, auto done) { toggleResolve(t, done); };
    hooks.onCommentAction = [this](const PRCommentAction &action) { handleCommentAction(action); };
    hooks.onSaveEdit = [this](qint64 id, const QString &body, auto done) { saveCommentEdit(id, body, done); };
    // The timeline, the body view and the composer are made once, with this as parent, and kept
    // hidden until the conversation is built.
    m_timeline = new PRTimelineView(std::move(hooks), this);
    m_timeline->hide();
    m_body = new PRBodyMarkdownView(this);
    m_body->hide();
    m_composer = composerSection();
    m_composer->hide();

    // This also fires for the notifications this view posts after a merge, close, draft change or
    // auto-merge. Those paths also call loadDetail, so two loads can run; the generation count in
    // startLoad lets only the newer one apply.
    connect(&AppNotifications::instance(), &AppNotifications::posted, this, [this](const QString &name) {
        if (name == AppNotifications::pullRequestsChanged)
            loadDetail();
    });
    rebuildHeader();
    // A theme change draws the header and the conversation again in the new colours; the tab,
    // the scroll position and a comment being typed stay.
    ThemeHooks::bind(this, m_appState.currentTheme(), [this, first = true](const AppTheme &) mutable {
        // The first call is ignored, so the header built just above is not built a second time.
        if (std::exchange(first, false))
            return;
        rebuildHeader();
        if (m_detail)
            rebuildConversation();
    });
    // The rebuilt column reaches its height over a few turns of the loop (pictures, the
    // description's page); a held position is applied once the range allows it.
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // Example: with 1500 held and a maximum of 900, nothing happens. When the maximum later grows
    // to 2000, the bar is set to 1500.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_heldScroll && maximum >= *m_heldScroll)
            bar->setValue(*m_heldScroll);
    });
    // actionTriggered comes from the user working the scroll bar, not from setValue. Any such move
    // drops the hold, so a later range change does not pull the view back.
    connect(bar, &QScrollBar::actionTriggered, this, [this] { m_heldScroll.reset(); });
    m_pages->setCurrentWidget(m_loader);
    loadDetail();
    // The current user is stamped on comments posted from here and is needed to rebuild the
    // conversation. Resolve states are reloaded once this answer arrives.
    GitHubService::fetchCurrentUser().then(MainThread::anchor(),
                                           MainThread::guarded(this, [this](const std::optional<GitHubUser> &user) {
                                               m_currentUser = user;
                                               if (m_detail)
                                                   rebuildConversation();
                                               reloadResolveStates();
                                           }));
}

PRDetailView::~PRDetailView() = default;

// The generation is bumped even for a value of zero or less, which makes every earlier timer
// stale. Example: holdScroll(800) takes generation 1 and holdScroll(0) takes 2; when the first
// timer fires it finds 1 != 2 and leaves the state alone.
void PRDetailView::holdScroll(int value)
{
    // The old range still stands until the layout runs, and the new one may dip and grow again
    // while pictures and the description settle: keep applying the position for a moment.
    const quint64 hold = ++m_holdGeneration;
    if (value <= 0) { // the top needs no holding
        m_heldScroll.reset();
        return;
    }
    m_heldScroll = value;
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // If the current range already reaches the value it is applied at once; otherwise the
    // rangeChanged handler applies it later.
    if (bar->maximum() >= value)
        bar->setValue(value);
    // Only the newest hold clears itself; an older timer firing after a newer call does nothing.
    QTimer::singleShot(kHeldScrollMs, this, [this, hold] {
        if (hold == m_holdGeneration)
            m_heldScroll.reset();
    });
}

// Every button here is made this way: it gets an object name, an accessible name (the only name
// for icon tabs with no text) and a pointing-hand cursor.
QPushButton *PRDetailView::button(const QString &objectName, const QString &text, const QString &accessible,
                                  QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setAccessibleName(accessible);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The single point where stateChanged is sent. Callers use it after any change to the busy flags,
// the detail or the tab.
void PRDetailView::emitChanged()
{
    emit stateChanged();
}

// True while any of the ten request flags is set. Each flag is cleared only in its own request's
// continuation.
bool PRDetailView::isBusy() const
{
    return m_isLoading || m_isRefreshing || m_isSendingComment || m_isMerging || m_isClosing || m_isConvertingDraft ||
           m_isMarkingReady || m_isEnablingAutoMerge || m_isUpdatingLabels || m_isSavingPR;
}

QString PRDetailView::commentText() const
{
    return m_commentEdit->toPlainText();
}

void PRDetailView::setSelectedMergeStrategy(MergeStrategy strategy)
{
    // The strategy is stored even with no detail loaded; mergePR and enableAutoMerge read it
    // later.
    m_strategy = strategy;
    if (m_detail)
        rebuildConversation();
}

// Sets the checked state of both buttons, switches the page and, for the Files tab, builds or
// updates the review before filesTabShown is sent. This way receivers of the signal find
// m_filesReview already in place.
void PRDetailView::setTab(Tab tab)
{
    m_tab = tab;
    m_conversationTab->setChecked(tab == Tab::conversation);
    m_filesTab->setChecked(tab == Tab::files);
    // The cast gives the conditional a common pointer type.
    m_tabPages->setCurrentWidget(tab == Tab::files ? m_filesSlot : static_cast<QWidget *>(m_scroll));
    if (tab == Tab::files) {
        fillFilesTab();
        emit filesTabShown(m_filesSlot);
    }
    emitChanged();
}

PRFilesChangedView *PRDetailView::filesReview() const
{
    return m_filesReview;
}

// With no detail this does nothing. A missing head sha becomes an empty commit id, which then
// matches a review built with an empty id.
void PRDetailView::fillFilesTab()
{
    if (!m_detail)
        return;
    const QString commit = m_detail->pr.headSha.value_or(QString());
    const QString title = m_detail->pr.title;
    // The same head keeps the review (its pending comments and folds); a new head is a new review.
    if (m_filesReview && m_filesReview->commitId() == commit) {
        // Keeping the same head keeps the existing view, which only receives the new title and
        // file list.
        m_filesReview->updateRequest(title, m_detail->files);
        return;
    }
    // The old view is taken out of the layout and hidden now; deleteLater leaves its destruction
    // to the event loop.
    if (m_filesReview) {
        m_filesSlot->layout()->removeWidget(m_filesReview);
        m_filesReview->hide();
        m_filesReview->deleteLater();
    }
    // The request is captured by value, so the separate review window opens with the title, files
    // and commit as they were when this view was built.
    PRReviewWindowStore::Request request{m_repoPath, m_prNumber, title, m_detail->files, commit};
    m_filesReview = new PRFilesChangedView(
        m_appState, m_repoPath, m_prNumber, title, m_detail->files, commit, true,
        [this, request] { PRReviewWindow::open(m_appState, request); }, m_filesSlot);
    m_filesSlot->layout()->addWidget(m_filesReview);
}

// The loader replaces the page only when nothing is shown yet. With data on screen, the reload
// runs behind it and no busy flag is set here.
void PRDetailView::loadDetail()
{
    if (m_repoPath.isEmpty())
        return;
    if (!m_detail) {
        m_isLoading = true;
        m_pages->setCurrentWidget(m_loader);
    }
    startLoad(false);
}

void PRDetailView::refreshDetail()
{
    // Unlike loadDetail, a refresh without a repository tells the user so.
    if (m_repoPath.isEmpty()) {
        ToastManager::shared().show(tr("Refresh unavailable"), tr("No active repository"), Style::error);
        return;
    }
    m_isRefreshing = true;
    // The header is rebuilt after m_isRefreshing is set, so it reflects the refresh in progress.
    rebuildHeader();
    startLoad(true);
}

void PRDetailView::startLoad(bool isRefresh)
{
    // Loads and refreshes share one count: only the newest started one applies its answer and
    // clears the busy marks, whichever finishes last.
    const quint64 generation = ++m_loadGeneration;
    GitHubService::fetchPRDetail(m_repoPath, m_prNumber)
        .then(MainThread::anchor(),
              MainThread::guarded(this, [this, generation, isRefresh](const std::optional<PRDetail> &detail) {
                  // A stale answer changes nothing, including the busy flags, which the newest
                  // load clears.
                  if (generation != m_loadGeneration)
                      return;
                  m_isLoading = false;
                  m_isRefreshing = false;
                  // When the fetch fails and no data is shown, the code falls through to
                  // applyDetail(nullopt) and the error page.
                  if (!detail && m_detail) {
                      // A failed reload keeps what is shown; a refresh the user asked for says so.
                      if (isRefresh)
                          ToastManager::shared().show(tr("Refresh failed"), tr("Could not fetch PR details"),
                                                      Style::error);
                      rebuildHeader();
                      emitChanged();
                      return;
                  }
                  applyDetail(detail);
              }));
    emitChanged();
}

// An empty detail shows the error page. A present one shows the loaded page, relabels the tabs,
// reapplies the current tab so the files review picks up the new files, and rebuilds the
// conversation.
void PRDetailView::applyDetail(const std::optional<PRDetail> &detail)
{
    m_detail = detail;
    if (!m_detail) {
        m_pages->setCurrentWidget(m_error);
    } else {
        m_pages->setCurrentWidget(m_loaded);
        // For example, five comments give "Conversation  5", with two spaces before the count.
        m_conversationTab->setText(QStringLiteral("%1  %2").arg(tr("Conversation")).arg(m_detail->comments.size()));
        m_filesTab->setText(QStringLiteral("%1  %2").arg(tr("Files changed")).arg(m_detail->files.size()));
        setTab(m_tab);
        rebuildConversation();
    }
    rebuildHeader();
    emitChanged();
}

// The whole map is replaced by the answer. rebuildConversation runs only if there is a detail to
// draw it into.
void PRDetailView::reloadResolveStates()
{
    if (m_repoPath.isEmpty())
        return;
    GitHubService::fetchReviewThreadStates(m_repoPath, m_prNumber)
        .then(MainThread::anchor(),
              MainThread::guarded(this, [this](const QHash<qint64, PRReviewThread::ResolveState> &states) {
                  m_resolveStates = states;
                  if (m_detail)
                      rebuildConversation();
                  emitChanged();
              }));
}

void PRDetailView::openOnSite(const QString &suffix)
{
    if (m_repoPath.isEmpty())
        return;
    // repoInfo runs on GitHubService's work pool, and the URL is built only after it answers. If
    // no repository name is found, nothing opens.
    QtConcurrent::run(GitHubService::workPool(), &GitHubService::repoInfo, m_repoPath)
        .then(MainThread::anchor(), MainThread::guarded(this, [this, suffix](const std::optional<GitHubService::RepositoryName> &repo) {
                  if (!repo)
                      return;
                  QString base = GitHubService::webBaseUrl().toString();
                  if (!base.endsWith(u'/'))
                      base += u'/';
                  const QUrl url(base + QString::fromLatin1(QUrl::toPercentEncoding(repo->owner)) + u'/' +
                                 QString::fromLatin1(QUrl::toPercentEncoding(repo->name)) + QStringLiteral("/pull/") +
                                 QString::number(m_prNumber) + suffix);
                  // Only a valid http or https URL is handed to the desktop.
                  if (url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http"))
                      QDesktopServices::openUrl(url);
              }));
}

void PRDetailView::postComment()
{
    const QString text = m_commentEdit->toPlainText().trimmed();
    // Whitespace-only text is never sent, and the trimmed text is what gets posted.
    if (m_repoPath.isEmpty() || text.isEmpty())
        return;
    m_isSendingComment = true;
    m_commentButton->setEnabled(false);
    GitHubService::addPRComment(m_repoPath, m_prNumber, text)
        .then(MainThread::anchor(), MainThread::guarded(this, [this, text](const GitHubService::PostedComment &posted) {
                  m_isSendingComment = false;
                  if (!posted.posted) {
                      // On failure the typed text stays, and the button comes back only if that
                      // text is not blank.
                      m_commentButton->setEnabled(!commentText().trimmed().isEmpty());
                      emitChanged();
                      return;
                  }
                  m_commentEdit->clear();
                  if (m_detail) {
                      // Shown at once from the reply; with no id from the service there is nothing
                      // an edit or delete could address, so it stays plain until the next load.
                      PRComment comment;
                      // Zero stands for "no id" here; later code tests comment.id for truth.
                      comment.id = posted.id.value_or(0);
                      comment.user = m_currentUser;
                      comment.body = text;
                      comment.createdAt = QDateTime::currentDateTimeUtc();
                      m_detail->comments.append(comment);
                      // An event is added only when a timeline already exists. Example of the
                      // fallback id: with no service id and six comments after the append, the id
                      // is "posted-6".
                      if (!m_detail->timeline.isEmpty()) {
                          // At the end of the timeline, which keeps its reviews and events.
                          PRTimelineEvent event;
                          event.id = comment.id ? QString::number(comment.id) : QStringLiteral("posted-%1").arg(m_detail->comments.size());
                          event.sortDate = comment.createdAt;
                          event.kind.type = PRTimelineEvent::Type::comment;
                          event.kind.id = comment.id;
                          event.kind.user = comment.user;
                          event.kind.body = text;
                          m_detail->timeline.append(event);
                      }
                      m_conversationTab->setText(
                          QStringLiteral("%1  %2").arg(tr("Conversation")).arg(m_detail->comments.size()));
                      rebuildConversation();
                  }
                  emitChanged();
              }));
    emitChanged();
}

// done is called exactly once: with false when there is no repository, otherwise with the
// service's answer. A successful reply reloads the whole detail.
void PRDetailView::sendReply(const PRReviewThread &thread, const QString &body, std::function<void(bool)> done)
{
    if (m_repoPath.isEmpty())
        return done(false);
    GitHubService::replyToReviewComment(m_repoPath, m_prNumber, thread.id, body)
        .then(MainThread::anchor(), MainThread::guarded(this, [this, done](bool ok) {
                  if (ok)
                      loadDetail();
                  done(ok);
              }));
}

void PRDetailView::toggleResolve(const PRReviewThread &thread, std::function<void()> done)
{
    // With no GraphQL thread id, done is called at once and no request is sent.
    if (!thread.graphQLThreadId)
        return done();
    // Asks for the opposite of the thread's current state. On success only the resolve states are
    // reloaded, not the whole detail.
    GitHubService::setReviewThreadResolved(*thread.graphQLThreadId, !thread.isResolved)
        .then(MainThread::anchor(), MainThread::guarded(this, [this, done](bool ok) {
                  if (ok)
                      reloadResolveStates();
                  done();
              }));
}

void PRDetailView::handleCommentAction(const PRCommentAction &action)
{
    switch (action.kind) {
    case PRCommentAction::Kind::copyLink:
        QGuiApplication::clipboard()->setText(action.text);
        ToastManager::shared().show(tr("Link copied"), std::nullopt, Style::success);
        break;
    case PRCommentAction::Kind::copyMarkdown:
        QGuiApplication::clipboard()->setText(action.text);
        ToastManager::shared().show(tr("Markdown copied"), std::nullopt, Style::success);
        break;
    case PRCommentAction::Kind::quoteReply: {
        // The quoted text replaces whatever the composer held, and the cursor is moved to its end.
        m_commentEdit->setPlainText(PRConversation::quotedReply(action.text, action.login));
        QTextCursor cursor = m_commentEdit->textCursor();
        cursor.movePosition(QTextCursor::End);
        m_commentEdit->setTextCursor(cursor);
        // The hold is dropped first; otherwise a later range change could scroll away from the
        // composer.
        m_heldScroll.reset();
        m_scroll->ensureWidgetVisible(m_composer, 0, 0);
        m_commentEdit->setFocus();
        break;
    }
    case PRCommentAction::Kind::edit:
        if (!m_detail)
            break;
        // The current body is looked up in the loaded detail; if none is found, editing starts
        // from an empty string.
        m_timeline->setEditing(action.commentId,
                               PRConversation::currentBody(*m_detail, action.commentId).value_or(QString()));
        break;
    case PRCommentAction::Kind::remove:
        deleteComment(action.commentId);
        break;
    }
    emitChanged();
}

// Mirrors sendReply: done is called once, with false when there is no repository. A failure also
// shows a toast, and success reloads the detail.
void PRDetailView::saveCommentEdit(qint64 id, const QString &body, std::function<void(bool)> done)
{
    if (m_repoPath.isEmpty())
        return done(false);
    GitHubService::editPRComment(m_repoPath, id, body)
        .then(MainThread::anchor(), MainThread::guarded(this, [this, done](bool ok) {
                  if (ok)
                      loadDetail();
                  else
                      ToastManager::shared().show(tr("Edit failed"), tr("Could not update the comment"), Style::error);
                  done(ok);
                  emitChanged();
              }));
}

// Success reloads the whole detail so the comment leaves the list; failure only shows a toast.
void PRDetailView::deleteComment(qint64 id)
{
    if (m_repoPath.isEmpty())
        return;
    GitHubService::deletePRComment(m_repoPath, id)
        .then(MainThread::anchor(), MainThread::guarded(this, [this](bool ok) {
                  if (ok)
                      loadDetail();
                  else
                      ToastManager::shared().show(tr("Delete failed"), tr("Could not delete the comment"), Style::error);
                  emitChanged();
              }));
}

// isOn means the label is set now, so it is removed; otherwise it is added. The busy flag and the
// disabled popover span both the change and the fetch that follows.
void PRDetailView::toggleLabel(const PRLabel &label, bool isOn)
{
    m_isUpdatingLabels = true;
    if (m_tagsPopover)
        m_tagsPopover->setEnabled(false);
    auto change = isOn ? GitHubService::removePRLabel(m_repoPath, m_prNumber, label.name)
                             : GitHubService::addPRLabels(m_repoPath, m_prNumber, {label.name});
    change.then(MainThread::anchor(), MainThread::guarded(this, [this, label](bool ok) {
        if (!ok) {
            ToastManager::shared().show(tr("Label update failed"), label.name, Style::error);
            m_isUpdatingLabels = false;
            if (m_tagsPopover)
                m_tagsPopover->setEnabled(true);
            emitChanged();
            return;
        }
        // This fetch goes around startLoad and m_loadGeneration. A failed fetch keeps the old
        // detail but still clears the flag and refills the popover.
        GitHubService::fetchPRDetail(m_repoPath, m_prNumber)
            .then(MainThread::anchor(), MainThread::guarded(this, [this](const std::optional<PRDetail> &detail) {
                      if (detail)
                          applyDetail(detail);
                      m_isUpdatingLabels = false;
                      if (m_tagsPopover) {
                          m_tagsPopover->setEnabled(true);
                          fillTagsPopover();
                      }
                      emitChanged();
                  }));
    }));
    emitChanged();
}

void PRDetailView::performMerge()
{
    // The head sha in the loaded detail is sent along with the merge.
    if (m_repoPath.isEmpty() || !m_detail)
        return;
    m_isMerging = true;
    m_mergeError.reset();
    // Any previous merge error is cleared and the conversation rebuilt so it shows the merge in
    // progress.
    rebuildConversation();
    GitHubService::mergePR(m_repoPath, m_prNumber, m_strategy, m_detail->pr.headSha)
        .then(MainThread::anchor(), MainThread::guarded(this, [this](const GitHubService::GhResult &result) {
                  m_isMerging = false;
                  if (result.success) {
                      AppNotifications::instance().post(AppNotifications::pullRequestsChanged);
                      playConfetti();
                      loadDetail();
                  } else {
                      // The service's error text is kept for display; if there is none, a generic
                      // one is used.
                      m_mergeError = result.error.value_or(tr("Merge failed"));
                      rebuildConversation();
                  }
                  emitChanged();
              }));
    emitChanged();
}

// An existing overlay is deleted before a new one starts. The QPointer lets the timer tell whether
// its overlay is still the current one. Example: a second merge within three seconds deletes the
// first overlay, so the first timer finds shown null and leaves the second alone.
void PRDetailView::playConfetti()
{
    delete m_confetti;
    m_confetti = new ConfettiOverlay(this);
    m_confetti->setObjectName(QStringLiteral("prMergeConfetti"));
    m_confetti->show();
    m_confetti->raise();
    QPointer<ConfettiOverlay> shown(m_confetti);
    QTimer::singleShot(kConfettiMs, this, [this, shown] {
        if (shown && shown == m_confetti) {
            m_confetti->deleteLater();
            m_confetti = nullptr;
        }
    });
}

// One flag is chosen by toDraft and set by assigning to the conditional expression; the same form
// clears it in the continuation.
void PRDetailView::convertDraft(bool toDraft)
{
    if (m_repoPath.isEmpty())
        return;
    (toDraft ? m_isConvertingDraft : m_isMarkingReady) = true;
    rebuildConversation();
    auto request = toDraft ? GitHubService::convertToDraft(m_repoPath, m_prNumber)
                                 : GitHubService::markReadyForReview(m_repoPath, m_prNumber);
    request.then(MainThread::anchor(), MainThread::guarded(this, [this, toDraft](const GitHubService::GhResult &result) {
        (toDraft ? m_isConvertingDraft : m_isMarkingReady) = false;
        if (result.success) {
            ToastManager::shared().show(toDraft ? tr("Converted to draft") : tr("Marked ready for review"),
                                        std::nullopt, Style::success);
            AppNotifications::instance().post(AppNotifications::pullRequestsChanged);
            loadDetail();
        } else {
            ToastManager::shared().show(toDraft ? tr("Convert to draft failed") : tr("Mark ready failed"),
                                        result.error.value_or(tr("Unknown error")), Style::error);
            rebuildConversation();
        }
        emitChanged();
    }));
}

// Like performMerge, this needs a loaded detail for its head sha. Success clears any shown merge
// error and reloads; failure stores a fixed message and rebuilds the conversation.
void PRDetailView::performUpdateBranch()
{
    if (m_repoPath.isEmpty() || !m_detail)
        return;
    GitHubService::updatePRBranch(m_repoPath, m_prNumber, m_detail->pr.headSha)
        .then(MainThread::anchor(), MainThread::guarded(this, [this](const GitHubService::GhResult &result) {
                  if (result.success) {
                      m_mergeError.reset();
                      loadDetail();
                  } else {
                      m_mergeError = tr("Failed to update branch");
                      rebuildConversation();
                  }
                  emitChanged();
              }));
}

// An empty or blank comment is replaced by an already-finished "posted" result, so both cases take
// the same chain. The close is sent only after the comment step finishes, and m_isClosing is
// cleared only when the close itself answers.
void PRDetailView::performClose(const QString &comment)
{
    if (m_repoPath.isEmpty())
        return;
    m_isClosing = true;
    const QString text = comment.trimmed();
    // posted is true and the id is empty, so the failure branch below is skipped.
    QFuture<GitHubService::PostedComment> commented = QtFuture::makeReadyFuture(GitHubService::PostedComment{true, {}});
    if (!text.isEmpty())
        commented = GitHubService::addPRComment(m_repoPath, m_prNumber, text);
    commented.then(MainThread::anchor(), MainThread::guarded(this, [this, text](const GitHubService::PostedComment &posted) {
        // The close goes on; a comment that did not go out is kept where the user can send it.
        if (!posted.posted) {
            ToastManager::shared().show(tr("Comment not posted"), std::nullopt, Style::error);
            m_commentEdit->setPlainText(text);
        }
        GitHubService::closePR(m_repoPath, m_prNumber)
            .then(MainThread::anchor(), MainThread::guarded(this, [this](const GitHubService::GhResult &result) {
                      m_isClosing = false;
                      if (result.success) {
                          ToastManager::shared().show(tr("Pull request closed"), std::nullopt, Style::success);
                          AppNotifications::instance().post(AppNotifications::pullRequestsChanged);
                          loadDetail();
                      } else {
                          ToastManager::shared().show(tr("Close failed"), result.error.value_or(tr("Unknown error")),
                                                      Style::error);
                      }
                      emitChanged();
                  }));
    }));
    emitChanged();
}

// The subject and body are stored in members before the request goes out. done may be empty and is
// called before the toast and the reload.
void PRDetailView::performEnableAutoMerge(const QString &subject, const QString &body, std::function<void(bool)> done)
{
    if (m_repoPath.isEmpty())
        return;
    m_isEnablingAutoMerge = true;
    m_autoMergeSubject = subject;
    m_autoMergeBody = body;
    GitHubService::enableAutoMerge(m_repoPath, m_prNumber, m_strategy, subject, body)
        .then(MainThread::anchor(), MainThread::guarded(this, [this, done](const GitHubService::GhResult &result) {
                  m_isEnablingAutoMerge = false;
                  if (done)
                      done(result.success);
                  if (result.success) {
                      ToastManager::shared().show(tr("Auto-merge enabled"), std::nullopt, Style::success);
                      AppNotifications::instance().post(AppNotifications::pullRequestsChanged);
                      loadDetail();
                  } else {
                      ToastManager::shared().show(tr("Enable auto-merge failed"),
                                                  result.error.value_or(tr("Unknown error")), Style::error);
                  }
                  emitChanged();
              }));
    emitChanged();
}

void PRDetailView::savePREdit()
{
    if (!m_prDraft || m_repoPath.isEmpty())
        return;
    // The draft takes the field contents first, and canSave then decides whether there is anything
    // to send.
    m_prDraft->title = m_titleEdit->text();
    m_prDraft->body = m_bodyEdit->toPlainText();
    if (!m_prDraft->canSave())
        return;
    m_isSavingPR = true;
    // changes() gives the title and body pair that is passed to updatePR.
    const auto [title, body] = m_prDraft->changes();
    GitHubService::updatePR(m_repoPath, m_prNumber, title, body)
        .then(MainThread::anchor(), MainThread::guarded(this, [this](const GitHubService::GhResult &result) {
                  m_isSavingPR = false;
                  if (result.success) {
                      // The draft is dropped only on success, so after a failed save the user's
                      // edits are still there to retry.
                      m_prDraft.reset();
                      loadDetail();
                  } else {
                      ToastManager::shared().show(tr("Could not save"),
                                                  result.error.value_or(tr("The pull request was not updated")),
                                                  Style::error);
                  }
                  emitChanged();
              }));
    emitChanged();
}

} // namespace corvane

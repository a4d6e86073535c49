/*
 * Holds at most one review window and the latest review request, and keeps the two in step. The
 * store keeps one optional request and signals whenever show replaces it; the window listens to
 * that signal and to the app's theme changes. open stores the request and then calls show, which
 * makes the window on first use and raises it. showRequest either reveals the empty state, updates
 * the shown review in place when the repository and id match, or deletes the old review and builds
 * a new one.
 */
#include "Views/PullRequests/PRReviewWindow.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ViewModels/AppState.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/PullRequests/PRFilesChangedView.h"

namespace corvane {

namespace {

QPointer<PRReviewWindow> &theWindow()
{
    // The QPointer clears itself when the WA_DeleteOnClose window is deleted, so the next show
    // builds a fresh window.
    static QPointer<PRReviewWindow> window;
    return window;
}

} // namespace

PRReviewWindowStore &PRReviewWindowStore::shared()
{
    // Held by a function-local static pointer, so the one store lives on for the rest of the
    // process, past any window.
    static PRReviewWindowStore *store = new PRReviewWindowStore;
    return *store;
}

void PRReviewWindowStore::show(const Request &request)
{
    // Replaces any earlier request, and the signal fires even when the new request equals the old
    // one.
    m_request = request;
    Q_EMIT requestChanged();
}

PRFilesChangedView *PRReviewWindow::review() const
{
    return m_review;
}

PRReviewWindow *PRReviewWindow::instance()
{
    return theWindow();
}

PRReviewWindow *PRReviewWindow::open(AppState &appState, const PRReviewWindowStore::Request &request)
{
    PRReviewWindowStore::shared().show(request);
    return show(appState);
}

PRReviewWindow *PRReviewWindow::show(AppState &appState)
{
    if (!theWindow()) {
        theWindow() = new PRReviewWindow(appState);
        theWindow()->setAttribute(Qt::WA_DeleteOnClose);
        theWindow()->resize(kDefaultSize);
    }
    PRReviewWindow *window = theWindow();
    // The qualification is needed: inside this class the static show(AppState &) hides
    // QWidget::show, so an unqualified call would not compile.
    window->QWidget::show();
    window->raise();
    window->activateWindow();
    return window;
}

PRReviewWindow::PRReviewWindow(AppState &appState, QWidget *parent)
    : QWidget(parent, Qt::Window), m_appState(appState)
{
    setObjectName(QStringLiteral("prReviewWindow"));
    setAccessibleName(QStringLiteral("Review"));
    setWindowTitle(QStringLiteral("Review"));
    setMinimumSize(PRFilesChangedView::kMinimumAloneSize);
    // Closing the main window quits even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("prReviewEmpty"));
    auto *stack = new QVBoxLayout(m_empty);
    stack->setSpacing(12);
    stack->addStretch(1);
    auto *symbol = new QLabel(m_empty);
    symbol->setObjectName(QStringLiteral("prReviewEmptySymbol"));
    symbol->setAlignment(Qt::AlignCenter);
    stack->addWidget(symbol);
    auto *text = new QLabel(QStringLiteral("Start a review to see it here"), m_empty);
    text->setObjectName(QStringLiteral("prReviewEmptyText"));
    text->setAlignment(Qt::AlignCenter);
    text->setFont(CVFont::body());
    stack->addWidget(text);
    stack->addStretch(1);
    layout->addWidget(m_empty);

    applyTheme();
    connect(&PRReviewWindowStore::shared(), &PRReviewWindowStore::requestChanged, this, &PRReviewWindow::showRequest);
    connect(&appState, &AppState::currentThemeChanged, this, &PRReviewWindow::applyTheme);
    // Shows a request stored before this window existed, such as the one open has just stored.
    showRequest();
}

void PRReviewWindow::applyTheme()
{
    const AppTheme &theme = m_appState.currentTheme();
    setPalette(ThemeStyle::palette(theme));
    if (auto *symbol = m_empty->findChild<QLabel *>(QStringLiteral("prReviewEmptySymbol")))
        symbol->setPixmap(SymbolIcon::icon(QStringLiteral("checklist"), theme.mutedIcon()).pixmap(40, 40));
    if (auto *text = m_empty->findChild<QLabel *>(QStringLiteral("prReviewEmptyText")))
        ThemeStyle::setTextColor(text, CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark));
}

void PRReviewWindow::showRequest()
{
    const auto &request = PRReviewWindowStore::shared().request();
    if (!request) {
        m_empty->show();
        return;
    }
    // The repository is part of the key: #7 of another repository is another review.
    const QString key = request->repoPath + u'|' + request->id();
    // Same key and a live review: only the title and files change, and the review keeps its own
    // state.
    if (m_review && key == m_shownKey) {
        m_review->updateRequest(request->prTitle, request->files);
        setWindowTitle(QStringLiteral("Reviewing ") + request->prTitle);
        return;
    }
    // Deleting a null pointer does nothing, and deleting the widget also takes it out of the
    // layout.
    delete m_review.data();
    m_shownKey = key;
    m_review = new PRFilesChangedView(m_appState, request->repoPath, request->prNumber, request->prTitle,
                                      request->files, request->commitId, false, {}, this);
    // Dismissing the review closes the window, and WA_DeleteOnClose then deletes it.
    connect(m_review, &PRFilesChangedView::dismissRequested, this, &QWidget::close);
    m_empty->hide();
    layout()->addWidget(m_review);
    m_review->show();
    setWindowTitle(QStringLiteral("Reviewing ") + request->prTitle);
}

} // namespace corvane

/*
 * Hosts the single "View as PR" window. open records the requested head and base in
 * PRPreviewStore, then creates the window or brings the existing one forward. showRequest reruns
 * when the store, the current repository, the git view model or the theme changes. It shows a
 * placeholder until a repository, a view model and a head are all present. A preview is rebuilt
 * only when the repository-and-head key changes.
 */
#include "Views/PullRequests/PullRequestWindow.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "ViewModels/PRReviewSession.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/PullRequests/PullRequestPreviewView.h"

namespace corvane {

namespace {

// A function-local static QPointer becomes null once the window is deleted on close, so the next
// open builds a fresh window.
QPointer<PullRequestWindow> &theWindow()
{
    static QPointer<PullRequestWindow> window;
    return window;
}

} // namespace

PullRequestPreviewView *PullRequestWindow::preview() const
{
    return m_preview;
}

PullRequestWindow *PullRequestWindow::instance()
{
    return theWindow();
}

PullRequestWindow *PullRequestWindow::open(AppState &appState, const QString &head, const std::optional<QString> &base)
{
    // The constructor's initial showRequest reads the store, so the request must be recorded
    // before a new window is created.
    PRPreviewStore::shared().request(head, base);
    if (!theWindow()) {
        theWindow() = new PullRequestWindow(appState);
        theWindow()->setAttribute(Qt::WA_DeleteOnClose);
        theWindow()->resize(kDefaultSize);
    }
    PullRequestWindow *window = theWindow();
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

PullRequestWindow::PullRequestWindow(AppState &appState, QWidget *parent)
    : QWidget(parent, Qt::Window), m_appState(appState)
{
    setObjectName(QStringLiteral("pullRequestWindow"));
    setAccessibleName(QStringLiteral("View as PR"));
    setWindowTitle(QStringLiteral("View as PR"));
    setMinimumSize(600, 400);
    // The window does not count toward quitting the application when the last window closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_placeholder = new QWidget(this);
    m_placeholder->setObjectName(QStringLiteral("previewPlaceholder"));
    auto *stack = new QVBoxLayout(m_placeholder);
    stack->setSpacing(12);
    stack->addStretch(1);
    auto *symbol = new QLabel(m_placeholder);
    symbol->setObjectName(QStringLiteral("previewPlaceholderSymbol"));
    symbol->setAlignment(Qt::AlignCenter);
    stack->addWidget(symbol);
    auto *text = new QLabel(QStringLiteral("Open a branch with \u201CView as PR\u201D"), m_placeholder);
    text->setObjectName(QStringLiteral("previewPlaceholderText"));
    text->setAlignment(Qt::AlignCenter);
    stack->addWidget(text);
    stack->addStretch(1);
    layout->addWidget(m_placeholder);
    applyTheme();

    connect(&PRPreviewStore::shared(), &PRPreviewStore::changed, this, &PullRequestWindow::showRequest);
    connect(&appState, &AppState::currentRepoPathChanged, this, &PullRequestWindow::showRequest);
    connect(&appState, &AppState::gitVMChanged, this, &PullRequestWindow::showRequest);
    connect(&appState, &AppState::currentThemeChanged, this, [this] {
        applyTheme();
        // Colours are taken when the preview is built: it is built anew.
        m_shownKey.clear();
        showRequest();
    });
    showRequest();
}

void PullRequestWindow::applyTheme()
{
    const AppTheme &theme = m_appState.currentTheme();
    setPalette(ThemeStyle::palette(theme));
    if (auto *symbol = m_placeholder->findChild<QLabel *>(QStringLiteral("previewPlaceholderSymbol")))
        symbol->setPixmap(SymbolIcon::icon(QStringLiteral("arrow.triangle.branch"), theme.mutedIcon()).pixmap(40, 40));
    if (auto *text = m_placeholder->findChild<QLabel *>(QStringLiteral("previewPlaceholderText")))
        ThemeStyle::setTextColor(text, CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark));
}

void PullRequestWindow::showRequest()
{
    const QString repo = m_appState.currentRepoPath();
    const std::shared_ptr<GitViewModel> git = m_appState.gitVM();
    const QString head = PRPreviewStore::shared().head();
    // Deleting through data() is a no-op when no preview exists. Otherwise the QPointer becomes
    // null once the preview is destroyed.
    if (repo.isEmpty() || !git || head.isEmpty()) {
        delete m_preview.data();
        m_shownKey.clear();
        m_placeholder->show();
        return;
    }
    // Another head or another repository restarts the comparison; a new base alone does not.
    const QString key = repo + u'\n' + head;
    // Repository and head are unchanged here, so only the branch list is passed on and the running
    // comparison is kept.
    if (m_preview && key == m_shownKey) {
        m_preview->setBranches(git->branches());
        return;
    }
    delete m_preview.data();
    m_shownKey = key;
    m_preview = new PullRequestPreviewView(m_appState, repo, head, git->branches(), PRPreviewStore::shared().base(),
                                           this);
    // The preview is the connection's context, so the connection ends when the preview is deleted.
    // This is why capturing its raw pointer works. The weak_ptr keeps the lambda from holding the
    // view model alive.
    connect(git.get(), &GitViewModel::branchesChanged, m_preview,
            [preview = m_preview.data(), git = std::weak_ptr<GitViewModel>(git)] {
                if (auto model = git.lock())
                    preview->setBranches(model->branches());
            });
    m_placeholder->hide();
    // The preview is added below the hidden placeholder in the window's vertical layout.
    layout()->addWidget(m_preview);
    m_preview->show();
}

} // namespace corvane

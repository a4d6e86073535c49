/*
 * Implements the single diff window and what it shows. Callers pass a request to DiffWindow::open,
 * which stores it in the shared DiffWindowStore and creates the window only if none exists. The
 * window listens for the store's requestChanged and builds a new sheet whenever the request's id
 * differs from the one shown. A DiffSheet runs its loader through GitService::async and, with the
 * result, replaces its loading spinner with a DiffContentView or a centred message.
 * DiffWindowChrome gives each sheet the same frame of title bar, separator line and content. A
 * theme change clears the shown id, so the current diff is rebuilt in the new colours.
 */
#include "Views/Git/DiffWindow.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ViewModels/AppState.h"
#include "Views/Components/AnimationLoaderView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ElidedLabel.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Git/DiffContentView.h"
#include "Views/Git/DiffViewModeToggle.h"
#include "Views/Git/GitColors.h"
#include "Views/Git/WorktreeDiffSheets.h"
#include "Platform/MainThread.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;

// Builds a vertically centred icon and text; when label is not null it receives the message label,
// so the caller can set the text later.
QWidget *centredMessage(const QString &symbol, const QString &text, const AppTheme &theme, QLabel **label)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setSpacing(12);
    column->addStretch(1);
    auto *icon = new QLabel(box);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(SymbolIcon::icon(symbol, theme.mutedIcon()).pixmap(40, 40));
    column->addWidget(icon);
    auto *message = new QLabel(text, box);
    message->setObjectName(QStringLiteral("diffWindowMessage"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    // Plain text, so any markup in a message or error description is shown literally.
    message->setTextFormat(Qt::PlainText);
    message->setFont(CVDesignTokens::zoomedFont(13, W::regular));
    QPalette pal = message->palette();
    pal.setColor(QPalette::WindowText, CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark));
    message->setPalette(pal);
    column->addWidget(message);
    column->addStretch(1);
    if (label)
        *label = message;
    return box;
}

QPointer<DiffWindow> &theWindow()
{
    // The QPointer turns null when the window, deleted on close, is destroyed, so the next open
    // builds a fresh one.
    static QPointer<DiffWindow> instance;
    return instance;
}

} // namespace

// ---- Frame ----

DiffWindowChrome::DiffWindowChrome(QWidget *titleBar, QWidget *trailing, QWidget *content, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("diffWindowChrome"));
    setMinimumSize(kMinimumSize);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("diffWindowTitleBar"));
    bar->setFixedHeight(44);
    ThemeStyle::setBarBackground(bar);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(8);
    // The bar and the chrome take ownership of the title, trailing and content widgets by
    // reparenting them.
    titleBar->setParent(bar);
    // An ignored horizontal policy lets the title shrink below its size hint; with a stretch of 1
    // it takes the free width while the trailing widget keeps its own size.
    titleBar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(titleBar, 1);
    row->addSpacing(8);
    trailing->setParent(bar);
    row->addWidget(trailing);
    column->addWidget(bar);
    // A one-pixel separator filled with a faint gray through the window palette role.
    auto *line = new QFrame(this);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, GitColors::withOpacity(GitColors::gray(), 0.3));
    line->setPalette(pal);
    column->addWidget(line);
    content->setParent(this);
    column->addWidget(content, 1);
}

// ---- Request and store ----

QString DiffWindowRequest::id() const
{
    // The id joins a kind prefix with the fields that identify the diff, e.g. "commitFile:" +
    // commit id + ":" + path, so equal requests give equal ids and showRequest keeps the current
    // view.
    return std::visit(
        [](const auto &r) -> QString {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, CommitFile>)
                return QStringLiteral("commitFile:") + r.target.commit.id + QLatin1Char(':') + r.target.path;
            else if constexpr (std::is_same_v<T, WorktreeFile>)
                return QStringLiteral("wtFile:") + r.worktreePath + QLatin1Char(':') + r.file.path;
            else
                return QStringLiteral("wtCommit:") + r.worktreePath + QLatin1Char(':') + r.commit.id;
        },
        value);
}

DiffWindowStore &DiffWindowStore::shared()
{
    static DiffWindowStore store;
    return store;
}

void DiffWindowStore::show(const DiffWindowRequest &request)
{
    // Replaces any earlier request and signals even when the request is the same; the window's id
    // check decides whether to rebuild.
    m_request = request;
    Q_EMIT requestChanged();
}

// ---- One diff ----

namespace {

// The file's name over "shortHash · path", the path cut in the middle when too long.
QWidget *commitFileTitle(const CommitFileTarget &target, const AppTheme &theme)
{
    auto *stack = new QWidget;
    auto *column = new QVBoxLayout(stack);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *name = new QLabel(QFileInfo(target.path).fileName());
    name->setObjectName(QStringLiteral("diffSheetTitle"));
    name->setTextFormat(Qt::PlainText);
    name->setFont(CVDesignTokens::zoomedFont(13, W::semibold));
    auto *where = new ElidedLabel(Qt::ElideMiddle);
    where->setObjectName(QStringLiteral("diffSheetSubtitle"));
    where->setFont(CVDesignTokens::zoomedFont(11, W::regular));
    where->setFullText(target.commit.shortHash + QStringLiteral(" · ") + target.path);
    QPalette pal = where->palette();
    pal.setColor(QPalette::WindowText, CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark));
    where->setPalette(pal);
    column->addWidget(name);
    column->addWidget(where);
    return stack;
}

} // namespace

DiffSheet::DiffSheet(const QString &title, const QString &fileExtension, Loader loader, const AppTheme &theme,
                     QWidget *parent, QWidget *titleContent, const QString &emptyMessage)
    : QWidget(parent), m_title(title), m_fileExtension(fileExtension), m_theme(theme)
{
    setObjectName(QStringLiteral("diffSheet"));
    // A caller's titleContent replaces the plain title label.
    QWidget *titleLabel = titleContent;
    if (!titleLabel) {
        auto *plain = new QLabel(title);
        plain->setObjectName(QStringLiteral("diffSheetTitle"));
        plain->setTextFormat(Qt::PlainText);
        plain->setFont(CVDesignTokens::zoomedFont(13, W::medium));
        titleLabel = plain;
    }
    m_toggle = new DiffViewModeToggle(theme.accentColor.color());
    m_stack = new QStackedWidget;
    // Page 0 of the stack is the spinner and page 1 the message; the diff view is added later as
    // page 2, and setCurrentIndex(1) below relies on this order.
    auto *loading = new QWidget(m_stack);
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new AnimationLoaderView(std::nullopt, 24, false, loading), 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    m_stack->addWidget(loading);
    // The message label is kept in m_message so the load result can set its text.
    m_stack->addWidget(centredMessage(QStringLiteral("doc.text.magnifyingglass"), {}, theme, &m_message));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DiffWindowChrome(titleLabel, m_toggle, m_stack, this));
    // Until the load finishes m_diffView is null; the view then takes
    // DiffViewModeToggle::current() when it is built.
    connect(m_toggle, &DiffViewModeToggle::modeChanged, this, [this](DiffViewMode mode) {
        if (m_diffView)
            m_diffView->setMode(mode);
    });
    GitService::async(std::move(loader))
        .then(MainThread::anchor(), MainThread::guarded(this, [this, emptyMessage](GitResult<QString> patch) {
                  m_loading = false;
                  // A successful but empty patch shows emptyMessage; a failed load shows the
                  // error's description instead.
                  if (patch && !patch->isEmpty()) {
                      m_diffView = new DiffContentView(*patch, m_title, m_theme, m_fileExtension,
                                                       DiffViewModeToggle::current(), false,
                                                       DiffContentView::syntaxHighlighter(), m_stack);
                      m_stack->addWidget(m_diffView);
                      m_stack->setCurrentWidget(m_diffView);
                  } else {
                      m_message->setText(patch ? emptyMessage : patch.error().description());
                      m_stack->setCurrentIndex(1);
                  }
                  // Emitted after either outcome.
                  Q_EMIT loaded();
              }));
}

QString DiffSheet::message() const
{
    return m_message->text();
}

// ---- Window ----

DiffWindow *DiffWindow::instance()
{
    return theWindow();
}

DiffWindow *DiffWindow::open(AppState &appState, const DiffWindowRequest &request)
{
    // Stored before the window is looked up: a new window reads it in its constructor, and an
    // existing one rebuilds through requestChanged.
    DiffWindowStore::shared().show(request);
    if (!theWindow()) {
        theWindow() = new DiffWindow(appState);
        // Together with the QPointer, closing the window deletes it and clears the slot.
        theWindow()->setAttribute(Qt::WA_DeleteOnClose);
        theWindow()->resize(kDefaultSize);
    }
    DiffWindow *w = theWindow();
    w->show();
    w->raise();
    // Raising and activating bring an already open window to the front as well.
    w->activateWindow();
    return w;
}

DiffWindow::DiffWindow(AppState &appState, QWidget *parent) : QWidget(parent, Qt::Window), m_appState(appState)
{
    setObjectName(QStringLiteral("diffViewerWindow"));
    setWindowTitle(QStringLiteral("Diff"));
    setMinimumSize(DiffWindowChrome::kMinimumSize);
    const AppTheme &theme = appState.currentTheme();
    setPalette(ThemeStyle::palette(theme));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_placeholder = centredMessage(QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("Open a diff to view it here"),
                                   theme, nullptr);
    m_placeholder->setParent(this);
    layout->addWidget(m_placeholder);
    connect(&DiffWindowStore::shared(), &DiffWindowStore::requestChanged, this, &DiffWindow::showRequest);
    // The diff's colours (its highlighting too) come from the theme: the shown diff is drawn anew.
    connect(&appState, &AppState::currentThemeChanged, this, [this](const AppTheme &next) {
        setPalette(ThemeStyle::palette(next));
        // Clearing the id defeats the same-diff check in showRequest, so even the current request
        // is rebuilt.
        m_shownId.clear();
        showRequest();
    });
    // Shows a request that was stored before this window was built.
    showRequest();
}

void DiffWindow::showRequest()
{
    const auto &request = DiffWindowStore::shared().request();
    // With no request the placeholder stays.
    if (!request)
        return;
    // The same diff keeps its view; another one starts over.
    if (request->id() == m_shownId && m_sheet)
        return;
    m_shownId = request->id();
    if (m_sheet)
        m_sheet->deleteLater();
    // Nothing here shows the placeholder again once a sheet has appeared.
    m_placeholder->hide();
    const AppTheme &theme = m_appState.currentTheme();
    QString title;
    std::visit(
        [&](const auto &r) {
            using T = std::decay_t<decltype(r)>;
            // Commit files use a generic DiffSheet with a loader that captures its target by
            // value; the worktree kinds have their own sheet types.
            if constexpr (std::is_same_v<T, DiffWindowRequest::CommitFile>) {
                title = QFileInfo(r.target.path).fileName();
                m_sheet = new DiffSheet(title, QFileInfo(r.target.path).suffix(),
                                        [t = r.target]() -> GitResult<QString> {
                                            return GitService::commitFileDiff(t.commit.id, t.path, t.repo);
                                        },
                                        theme, this, commitFileTitle(r.target, theme));
            } else if constexpr (std::is_same_v<T, DiffWindowRequest::WorktreeFile>) {
                title = QFileInfo(r.file.path).fileName();
                m_sheet = new WorktreeFileDiffSheet(r.worktreePath, r.file, theme, this);
            } else {
                title = r.commit.shortHash;
                m_sheet = new WorktreeCommitDiffSheet(r.worktreePath, r.commit, theme, this);
            }
        },
        request->value);
    // The new sheet is added to the layout below the hidden placeholder.
    layout()->addWidget(m_sheet);
    // The window title is the file's name, or the commit's short hash for a worktree commit.
    setWindowTitle(title);
}

} // namespace corvane

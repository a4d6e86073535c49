/*
 * Builds the main window: a sidebar and a detail column in a splitter, a toolbar with an inbox
 * button, an optional bottom terminal, and overlay layers for the command palette and the keyboard
 * cheat sheet. Changes to the application state (section, Git section, theme, zoom, repo path) and
 * posted application notifications all lead here. routeDetail keys the detail view by section and
 * replaces it only when the key changes; rebuildDetail clears the key to force a new view.
 * Replaced views and closed panels are hidden and deleted later, because the change may come from
 * one of their own signals.
 */
#include "app/ContentView.h"

#include <QAction>
#include <QScreen>
#include <QSplitter>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "Platform/AppNotifications.h"
#include "Platform/UserDefaults.h"
#include "ViewModels/AppState.h"
#include "ViewModels/ClaudeTerminalSplitViewModel.h"
#include "ViewModels/KeybindingStore.h"
#include "ViewModels/NotificationsStore.h"
#include "ViewModels/PRReviewWatcher.h"
#include "ViewModels/ToastManager.h"
#include "Views/ApprovalHUD.h"
#include "Views/Chat/SessionListView.h"
#include "Views/CockpitView.h"
#include "Views/Toolkit/CustomizeView.h"
#include "Views/ClaudeTerminalSplitView.h"
#include "Views/CommandPalette/CommandPaletteView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Components/ToastOverlay.h"
#include "Views/Git/GitContentView.h"
#include "Views/Git/GitSectionView.h"
#include "Views/Inbox/InboxToolbarButton.h"
#include "Views/Keyboard/KeyboardCheatSheetView.h"
#include "Views/Keyboard/KeyboardMonitor.h"
#include "Views/Keyboard/OverlayBackdrop.h"
#include "Views/MainToolbar.h"
#include "Views/SidebarView.h"
#include "Views/TerminalSectionView.h"
#include "Views/Notes/NotesView.h"
#include "Views/Notes/TodoBoardView.h"
#include "Views/Files/FileBrowserView.h"
#include "Views/UnavailableSectionView.h"
#include "Views/WorkHub/WorkHubView.h"
#include "Views/Usage/UsageView.h"
#include "Views/WorkflowTerminalView.h"
#include "app/MainMenus.h"
#include "Views/Feedback/FeedbackCoordinator.h"

namespace corvane {

// This delegating constructor makes its own KeybindingStore. The other constructor keeps only a
// reference, so m_ownKeybindings adopts the store here to delete it along with the window.
ContentView::ContentView(AppState &appState, QWidget *parent)
    : ContentView(appState, *new KeybindingStore(UserDefaults::standard()), parent)
{
    m_ownKeybindings.reset(&m_keybindings);
}

ContentView::ContentView(AppState &appState, KeybindingStore &keybindings, QWidget *parent)
    : QMainWindow(parent), m_appState(appState), m_keybindings(keybindings)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Corvane Lite"));
    resize(kDefaultSize);
    setMinimumSize(kMinimumSize);

    UserDefaults &defaults = UserDefaults::standard();
    // The bottom terminal's visibility and height persist in user defaults; these values seed
    // setShowTerminal at the end of the constructor.
    m_showTerminal = defaults.boolValue(kShowTerminalKey, false);
    m_terminalHeight = defaults.doubleValue(kTerminalHeightKey, kDefaultTerminalHeight);

    auto *root = new QWidget(this);
    root->setObjectName(QStringLiteral("contentRoot"));
    auto *rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);
    m_splitter = new QSplitter(Qt::Horizontal, root);
    m_splitter->setObjectName(QStringLiteral("mainSplit"));
    m_splitter->setAccessibleName(QStringLiteral("Sidebar and content"));
    // Neither pane can collapse to zero width, and a handle width of 1 gives a hairline divider.
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    m_sidebar = new SidebarView(m_appState, m_splitter);
    m_detailColumn = new QWidget(m_splitter);
    m_detailColumn->setObjectName(QStringLiteral("detailColumn"));
    auto *column = new QVBoxLayout(m_detailColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_detailArea = new QWidget(m_detailColumn);
    m_detailArea->setObjectName(QStringLiteral("detailArea"));
    m_detailLayout = new QVBoxLayout(m_detailArea);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    m_detailLayout->setSpacing(0);
    column->addWidget(m_detailArea, 1);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_detailColumn);
    // Only the detail column takes extra width when the window grows; the sidebar starts at 220 px
    // and the detail column at kDefaultSize.width() − 220.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({220, kDefaultSize.width() - 220});
    rootLayout->addWidget(m_splitter);
    setCentralWidget(root);

    m_toolbar = new MainToolbar(this);
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    addInboxAccessory();
    m_keyboardMonitor = new KeyboardMonitor(m_appState, m_keybindings, this);
    // The search chord is fixed rather than taken from the user's overrides. It posts the
    // notification that onNotification turns into setPaletteShown(true).
    m_keyboardMonitor->addFixedChord(KeyAction::searchChord(), this,
                                     [] { AppNotifications::instance().post(AppNotifications::showCommandPalette); });
    // The menus need the keyboard monitor, and the feedback coordinator needs the menus and the
    // sidebar's version label, so these three are made in this order.
    m_menus = new MainMenus(*this, m_appState, m_keybindings, *m_keyboardMonitor);
    m_feedback = new FeedbackCoordinator(*this, m_appState, *m_menus, m_sidebar->versionLabel());
    // The tooltips are set now and refreshed whenever the user's chord overrides change.
    updateChordTips();
    connect(&m_keybindings, &KeybindingStore::overridesChanged, this, &ContentView::updateChordTips);

    // Above every section view; toasts above the approval cards.
    new ApprovalHUD(m_appState, root);
    m_toastOverlay = new ToastOverlay(m_appState.currentTheme(), ToastManager::shared(), root);

    connect(&m_appState, &AppState::currentThemeChanged, this, &ContentView::applyTheme);
    connect(&m_appState, &AppState::selectedSectionChanged, this, &ContentView::routeDetail);
    connect(&m_appState, &AppState::selectedGitSectionChanged, this, &ContentView::routeDetail);
    connect(&m_appState, &AppState::currentRepoPathChanged, this, [this](const QString &path) {
        if (m_bottomTerminal)
            m_bottomTerminal->setActiveRepo(path);
    });
    connect(&AppNotifications::instance(), &AppNotifications::posted, this,
            [this](const QString &name, const QVariant &object) { onNotification(name, object); });

    // The tokens start at the current zoom before any detail view is made, and the shared tokens
    // follow every later change.
    CVDesignTokens::shared().setZoom(m_appState.zoomLevel());
    connect(&m_appState, &AppState::zoomLevelChanged, &CVDesignTokens::shared(), &CVDesignTokens::setZoom);
    connect(&m_appState, &AppState::zoomLevelChanged, this, [this](double zoom) {
        if (m_bottomTerminal)
            m_bottomTerminal->setZoom(zoom);
        // Views read the zoom-aware tokens when they are made; the native surfaces (agent
        // panes, files, shells) apply the zoom themselves.
        auto *git = qobject_cast<GitSectionView *>(m_detailView.data());
        // If the Git view rezooms its screen in place, no rebuild is needed.
        if (git && git->rezoomScreen())
            return;
        // Otherwise a Git section, or any section that is not a native surface, gets a new view so
        // that it reads the new tokens.
        if (m_appState.selectedGitSection() || !isNativeSurface(m_appState.selectedSection()))
            rebuildDetail();
    });

    // The terminal is created first so that restyle themes it along with the toolbar and overlay;
    // routeDetail then builds the first detail view, since none exists yet.
    setShowTerminal(m_showTerminal);
    restyle();
    routeDetail();
}

ContentView::~ContentView() = default;

WorkflowTerminalView *ContentView::bottomTerminal() const
{
    return m_bottomTerminal;
}

void ContentView::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The window is configured only on its first showing; later shows after a hide only restart
    // the keyboard monitor.
    if (!m_configured) {
        m_configured = true;
        configureWindow();
        // The pollers run from the first showing for the rest of the process.
        m_appState.notificationsStore()->start();
        m_appState.prReviewWatcher()->start();
    }
    // The monitor runs only while the window is shown, because hideEvent stops it.
    m_keyboardMonitor->start();
}

void ContentView::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    m_keyboardMonitor->stop();
}

// The inbox sits at the trailing end of the toolbar, once.
void ContentView::addInboxAccessory()
{
    // A second call does nothing, so the toolbar never gets two inbox buttons.
    if (m_inboxButton)
        return;
    m_inboxButton = new InboxToolbarButton(m_appState, m_toolbar);
    m_toolbar->addWidget(m_inboxButton);
    // A fixed 12 px spacer keeps the inbox off the toolbar's trailing edge.
    auto *trailing = new QWidget(m_toolbar);
    trailing->setFixedWidth(12);
    m_toolbar->addWidget(trailing);
}

void ContentView::updateChordTips()
{
    // An action may have no chord bound; its tooltip then gets an empty glyph string.
    const auto glyphs = [this](KeyAction::Kind kind) {
        const auto chord = m_keybindings.chord(KeyAction::plain(kind));
        return chord ? chord->glyphs() : QString();
    };
    m_toolbar->terminalButton()->setToolTip(
        MainToolbar::toolbarHelp(QStringLiteral("Terminal"), glyphs(KeyAction::Kind::toggleTerminal)));
    // Search always shows the fixed chord, the same one the constructor installs on the keyboard
    // monitor.
    m_toolbar->searchButton()->setToolTip(
        MainToolbar::toolbarHelp(QStringLiteral("Search"), KeyAction::searchChord().glyphs()));
}

QWidget *ContentView::commandPalette() const
{
    // Gives null while the palette is not shown; setPaletteShown assigns this pointer an
    // OverlayBackdrop.
    return m_paletteLayer ? static_cast<OverlayBackdrop *>(m_paletteLayer.data())->panel() : nullptr;
}

QWidget *ContentView::cheatSheet() const
{
    return m_cheatSheetLayer ? static_cast<OverlayBackdrop *>(m_cheatSheetLayer.data())->panel() : nullptr;
}

void ContentView::setPaletteShown(bool shown)
{
    // A request for the current state does nothing, so repeated show requests never stack palettes
    // and a repeated close never touches a null layer.
    if (shown == bool(m_paletteLayer))
        return;
    if (!shown) {
        // The layer is deleted later because the request can come from the palette's own
        // closeRequested or from the backdrop's callback. The pointer is cleared at once so the
        // layer counts as gone right away.
        m_paletteLayer->hide();
        m_paletteLayer->deleteLater();
        m_paletteLayer = nullptr;
        return;
    }
    auto *palette = new CommandPaletteView(m_appState, m_keybindings);
    connect(palette, &CommandPaletteView::closeRequested, this, [this] { setPaletteShown(false); });
    // The backdrop wraps the palette, takes the same close path when dismissed, and is parented to
    // the central widget so it covers the window's content.
    m_paletteLayer = new OverlayBackdrop(palette, 0.25, [this] { setPaletteShown(false); }, centralWidget());
    m_paletteLayer->show();
    // The cheat sheet stays above the palette.
    if (m_cheatSheetLayer)
        m_cheatSheetLayer->raise();
}

void ContentView::setCheatSheetShown(bool shown)
{
    if (shown == bool(m_cheatSheetLayer))
        return;
    if (!shown) {
        m_cheatSheetLayer->hide();
        m_cheatSheetLayer->deleteLater();
        m_cheatSheetLayer = nullptr;
        return;
    }
    auto *sheet = new KeyboardCheatSheetView(m_keybindings, [this] { setCheatSheetShown(false); },
                                             KeyboardCheatSheetView::agentInputRows());
    // Closing from the sheet's own callback and closing from the backdrop both lead here with
    // false.
    m_cheatSheetLayer = new OverlayBackdrop(sheet, 0.001, [this] { setCheatSheetShown(false); }, centralWidget());
    m_cheatSheetLayer->show();
}

void ContentView::configureWindow()
{
    // With no screen yet, the window keeps the default size and is not moved.
    const QScreen *screen = this->screen();
    if (!screen) {
        resize(kDefaultSize);
        return;
    }
    // A screen smaller than the default gets a window that fits it, and its top-left corner
    // (menus, sidebar) always stays on the screen.
    const QRect available = screen->availableGeometry();
    // Example: with a default of 1400×900 and 1280×800 available, the window becomes 1280×800, and
    // it is then raised to at least the minimum size.
    resize(kDefaultSize.boundedTo(available.size()).expandedTo(minimumSize()));
    QRect frame = frameGeometry();
    frame.moveCenter(available.center());
    // Centring can push the frame's left or top edge off the screen when the window is larger than
    // the area (say left −40 with the area at 0); max pins that corner back to the area's edge.
    move(std::max(frame.left(), available.left()), std::max(frame.top(), available.top()));
}

void ContentView::applyTheme()
{
    restyle();
    // A Git screen follows the theme inside its section; the other views read it when they are made.
    auto *git = qobject_cast<GitSectionView *>(m_detailView.data());
    // restyleScreen returns true when the Git view has restyled itself in place.
    if (git && git->restyleScreen(m_appState.currentTheme()))
        return;
    // Otherwise the view is rebuilt for any Git section and for every section except chat,
    // sessions and terminal.
    if (m_appState.selectedGitSection() || !restylesItself(m_appState.selectedSection()))
        rebuildDetail();
}

void ContentView::rebuildDetail()
{
    // With the key cleared, routeDetail's same-key check fails, so it always builds a new view for
    // the current section.
    m_detailKey.clear();
    routeDetail();
}

bool ContentView::restylesItself(SidebarSection section)
{
    // The views of these three sections restyle themselves, so applyTheme leaves them in place.
    return section == SidebarSection::chat || section == SidebarSection::sessions
        || section == SidebarSection::terminal;
}

void ContentView::restyle()
{
    const AppTheme &theme = m_appState.currentTheme();
    // The application-wide style is applied first, then the central widget, the toast overlay, the
    // toolbar, and the bottom terminal when it exists.
    ThemeStyle::applyToApplication(theme);
    ThemeStyle::setThemedBarBackground(centralWidget(), theme);
    m_toastOverlay->setTheme(theme);
    m_toolbar->setTheme(theme);
    if (m_bottomTerminal)
        m_bottomTerminal->setTheme(theme);
}

void ContentView::routeDetail()
{
    const auto git = m_appState.selectedGitSection();
    // Git sections are prefixed with "git." so their keys can never match a sidebar section with
    // the same raw value.
    const QString key = git ? QStringLiteral("git.") + rawValue(*git) : rawValue(m_appState.selectedSection());
    // The check also needs a live view: if the QPointer has gone null, a view is rebuilt even for
    // the same key.
    if (key == m_detailKey && m_detailView)
        return;
    m_detailKey = key;
    // Later: the switch may come from inside the old view (a session row, say).
    if (m_detailView) {
        m_detailLayout->removeWidget(m_detailView);
        m_detailView->hide();
        m_detailView->deleteLater();
    }
    m_detailView = makeDetailView();
    // Reparented into the detail area before being added, because makeDetailView creates views
    // without a parent.
    m_detailView->setParent(m_detailArea);
    m_detailLayout->addWidget(m_detailView);
    m_detailView->show();
}

QWidget *ContentView::makeDetailView()
{
    const AppTheme &theme = m_appState.currentTheme();
    // A selected Git section takes priority over the sidebar section.
    if (const auto git = m_appState.selectedGitSection())
        return new GitSectionView(m_appState, *git);
    switch (m_appState.selectedSection()) {
    case SidebarSection::chat:
        return new ClaudeTerminalSplitView(m_appState);
    case SidebarSection::sessions:
        // Resuming a session adds a pane to the chat split, clears any Git section and selects
        // chat. The selection change comes back through routeDetail and replaces this list view
        // while its callback may still be running, which is why that replacement is deleted later.
        return new SessionListView(m_appState, [this](const QString &repoPath, const QString &sessionId) {
            m_appState.getClaudeTerminalSplitVM()->addResumePane(repoPath, sessionId);
            m_appState.setSelectedGitSection(std::nullopt);
            m_appState.setSelectedSection(SidebarSection::chat);
        });
    case SidebarSection::terminal:
        return new TerminalSectionView(m_appState);
    case SidebarSection::files:
        return withRepoTabs(new FileBrowserView(m_appState));
    case SidebarSection::cockpit:
        return new CockpitView(m_appState);
    case SidebarSection::notes:
        return new NotesView(m_appState);
    case SidebarSection::todos:
        return new TodoBoardView(m_appState);
    case SidebarSection::workHub:
        return new WorkHubView(m_appState);
    case SidebarSection::usage:
        return new UsageView(m_appState);
    case SidebarSection::customize:
        return new CustomizeView(m_appState);
    }
    // Sections with no case above get a placeholder; theme is used only here.
    return new UnavailableSectionView(label(m_appState.selectedSection()), theme);
}

QWidget *ContentView::withRepoTabs(QWidget *content)
{
    // The file browser is shown inside the repository tabs view.
    return new GitContentView(m_appState, content);
}

void ContentView::setShowTerminal(bool show)
{
    m_showTerminal = show;
    // User defaults are written only when the stored value differs.
    if (UserDefaults::standard().boolValue(kShowTerminalKey, false) != show)
        UserDefaults::standard().setValue(kShowTerminalKey, show);
    if (show && !m_bottomTerminal) {
        // The terminal calls the offer callback whenever it needs it; the callback tells
        // agentDirectoryOffer whether the chat section is the one showing at that moment.
        m_bottomTerminal = new WorkflowTerminalView(m_appState.currentRepoPath(), m_appState.currentTheme(),
                                                    m_terminalHeight, m_appState.zoomLevel(), [this] {
                                                        return m_appState.agentDirectoryOffer(
                                                            !m_appState.selectedGitSection()
                                                            && m_appState.selectedSection() == SidebarSection::chat);
                                                    },
                                                    m_detailColumn);
        m_bottomTerminal->setObjectName(QStringLiteral("bottomTerminal"));
        // The height is kept as a double and truncated for the fixed height; 240.7, for example,
        // becomes 240.
        m_bottomTerminal->setFixedHeight(int(m_terminalHeight));
        connect(m_bottomTerminal, &WorkflowTerminalView::hideRequested, this, [this] { setShowTerminal(false); });
        // After a resize, the panel reports its new height, which is kept, persisted and applied
        // here.
        connect(m_bottomTerminal, &WorkflowTerminalView::terminalHeightChanged, this, [this](double height) {
            m_terminalHeight = height;
            UserDefaults::standard().setValue(kTerminalHeightKey, height);
            if (m_bottomTerminal)
                m_bottomTerminal->setFixedHeight(int(height));
        });
        // The terminal goes below the detail area, which has stretch 1, so the terminal keeps its
        // fixed height and the detail area takes the rest.
        static_cast<QVBoxLayout *>(m_detailColumn->layout())->addWidget(m_bottomTerminal);
        m_bottomTerminal->show();
    } else if (!show && m_bottomTerminal) {
        // Later: the panel may be hiding itself from one of its own signals.
        m_detailColumn->layout()->removeWidget(m_bottomTerminal);
        m_bottomTerminal->hide();
        m_bottomTerminal->deleteLater();
        m_bottomTerminal = nullptr;
    }
}

void ContentView::onNotification(const QString &name, const QVariant &object)
{
    if (name == AppNotifications::toggleTerminal) {
        setShowTerminal(!m_showTerminal);
    } else if (name == AppNotifications::showCommandPalette) {
        setPaletteShown(true);
    } else if (name == AppNotifications::showCheatSheet) {
        // The layer's presence decides the new state, so a second notification closes the sheet.
        setCheatSheetShown(!m_cheatSheetLayer);
    } else if (name == AppNotifications::themeChanged) {
        // The notification's payload is passed to the state unchanged.
        m_appState.applyThemeChangedNotification(object);
    } else if (name == AppNotifications::openMarkdownFile || name == AppNotifications::navigateToFile) {
        // Only a local file: any other URL is ignored.
        if (object.metaType() != QMetaType::fromType<QUrl>())
            return;
        const QUrl url = object.toUrl();
        if (url.isLocalFile())
            m_appState.openMarkdownFile(url.toLocalFile());
    }
}

} // namespace corvane

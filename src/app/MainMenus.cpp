/*
 * Builds the File, View and Help menus on the window's menu bar, and gives every item a "menu.*"
 * object name by which action() finds it later. Items for key actions come from addActionItem. It
 * records each item with its KeyAction in m_actionItems, shows the store's chord after a tab, and
 * runs the action through the dispatcher when triggered. refreshChords rewrites those titles
 * whenever the store's overrides change. The keys themselves reach the app through the key
 * monitor. The fixed chords for settings and the terminal alias are registered there next to their
 * items. The update item stays disabled until setUpdater connects it.
 */
#include "app/MainMenus.h"

#include <QAction>
#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QMainWindow>
#include <QMenuBar>

#include "Models/AppModels.h"
#include "Models/Feedback.h"
#include "Platform/AppNotifications.h"
#include "Services/LinearServiceFeedback.h"
#include "Services/UpdaterService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/KeybindingStore.h"
#include "ViewModels/KeyboardActionDispatcher.h"
#include "Views/Keyboard/KeyboardMonitor.h"
#include "Views/Keyboard/SaveTarget.h"
#include "Views/Settings/SettingsWindow.h"

namespace corvane {

namespace {

// Alt alone never takes the keyboard to the menu bar: Alt belongs to terminal programs as Meta.
class NoAltMenuBarStyle : public QProxyStyle
{
public:
    // Wraps a fresh instance of the application's current style, made by name, so the menu bar
    // keeps the look of the rest of the window.
    NoAltMenuBarStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // Returning 0 for this one hint turns off Alt-key navigation into the menu bar. Every
        // other hint goes to the wrapped style.
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QString itemText(const QString &title, const std::optional<KeyChord> &chord)
{
    // With a chord, the title "Settings…" and glyphs G give "Settings…\tG". The tab is what
    // chordText() splits on. Without a chord the title stands alone.
    return chord ? title + u'\t' + chord->glyphs() : title;
}

} // namespace

MainMenus::MainMenus(QMainWindow &window, AppState &appState, KeybindingStore &store, KeyboardMonitor &monitor)
    : QObject(&window), m_window(window), m_appState(appState), m_store(store)
{
    QMenuBar *bar = window.menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    bar->setAccessibleName(QStringLiteral("Menu bar"));
    // Parented to the bar so the style is deleted with it, since QWidget::setStyle does not take
    // ownership.
    auto *style = new NoAltMenuBarStyle;
    style->setParent(bar);
    bar->setStyle(style);
    using K = KeyAction::Kind;

    m_file = bar->addMenu(QStringLiteral("File"));
    m_file->setObjectName(QStringLiteral("menu.file"));
    m_file->setAccessibleName(QStringLiteral("File"));
    // Enabled only while the active window has a file to save (the file-editor window).
    QAction *save = addActionItem(m_file, QStringLiteral("menu.save"), KeyAction::plain(K::save));
    // SaveTarget::active() is asked anew on every focus change and before the File menu opens, so
    // the item follows whichever window holds focus.
    const auto refreshSave = [save] { save->setEnabled(bool(SaveTarget::active())); };
    refreshSave();
    // The save action is the connection's context, so the connection ends when the action is
    // destroyed.
    connect(qApp, &QApplication::focusChanged, save, refreshSave);
    connect(m_file, &QMenu::aboutToShow, save, refreshSave);
    m_file->addSeparator();
    // Ctrl+Comma: no terminal program reads it.
    const KeyChord settingsChord = KeyChord::make(QStringLiteral(","), KeyChord::ctrl);
    // Made with addItem, not addActionItem. It is not in m_actionItems, so refreshChords never
    // rewrites this fixed chord.
    QAction *settings = addItem(m_file, QStringLiteral("menu.settings"), itemText(QStringLiteral("Settings…"), settingsChord));
    // PreferencesRole and QuitRole let platforms with an application menu move these items there.
    settings->setMenuRole(QAction::PreferencesRole);
    const auto openSettings = [] { SettingsWindow::open(std::nullopt); };
    connect(settings, &QAction::triggered, this, openSettings);
    // The menu item and the fixed chord share one lambda, so both open the settings window with no
    // pane chosen.
    monitor.addFixedChord(settingsChord, this, openSettings);
    m_file->addSeparator();
    QAction *quit = addItem(m_file, QStringLiteral("menu.quit"), QStringLiteral("Quit Corvane Lite"));
    quit->setMenuRole(QAction::QuitRole);
    // Quitting closes the main window rather than quitting the application, so the window receives
    // its close event first.
    connect(quit, &QAction::triggered, &window, &QWidget::close);

    m_view = bar->addMenu(QStringLiteral("View"));
    m_view->setObjectName(QStringLiteral("menu.view"));
    m_view->setAccessibleName(QStringLiteral("View"));
    // One item per chord section, named "menu.section." plus the section's key.
    for (SidebarSection section : KeyAction::chordSections())
        addActionItem(m_view, QStringLiteral("menu.section.") + key(section), KeyAction::forSection(section));
    // The terminal section once more, under a chord no rebind moves.
    const auto showTerminal = [this] { KeyboardActionDispatcher::run(KeyAction::forSection(SidebarSection::terminal), m_appState); };
    // Made with addItem, so a rebind leaves this item's chord text unchanged.
    connect(addItem(m_view, QStringLiteral("menu.terminalAlias"),
                    itemText(QStringLiteral("Terminal"), KeyAction::terminalAliasChord())),
            &QAction::triggered, this, showTerminal);
    monitor.addFixedChord(KeyAction::terminalAliasChord(), this, showTerminal);
    m_view->addSeparator();
    addActionItem(m_view, QStringLiteral("menu.sectionPrev"), KeyAction::plain(K::sectionCyclePrev));
    addActionItem(m_view, QStringLiteral("menu.sectionNext"), KeyAction::plain(K::sectionCycleNext));
    m_view->addSeparator();
    for (GitSection section : allGitSections())
        addActionItem(m_view, QStringLiteral("menu.git.") + key(section), KeyAction::forGit(section));
    m_view->addSeparator();
    addActionItem(m_view, QStringLiteral("menu.toggleTerminal"), KeyAction::plain(K::toggleTerminal));
    addActionItem(m_view, QStringLiteral("menu.commandPalette"), KeyAction::plain(K::commandPalette));
    addActionItem(m_view, QStringLiteral("menu.cheatSheet"), KeyAction::plain(K::cheatSheet));
    m_view->addSeparator();
    addActionItem(m_view, QStringLiteral("menu.zoomIn"), KeyAction::plain(K::zoomIn));
    addActionItem(m_view, QStringLiteral("menu.zoomOut"), KeyAction::plain(K::zoomOut));
    addActionItem(m_view, QStringLiteral("menu.zoomReset"), KeyAction::plain(K::zoomReset));

    m_help = bar->addMenu(QStringLiteral("Help"));
    m_help->setObjectName(QStringLiteral("menu.help"));
    m_help->setAccessibleName(QStringLiteral("Help"));
    connect(addItem(m_help, QStringLiteral("menu.releaseNotes"), QStringLiteral("Release Notes")), &QAction::triggered,
            this, [] { AppNotifications::instance().post(AppNotifications::showReleaseNotes); });
    m_checkForUpdates = addItem(m_help, QStringLiteral("menu.checkForUpdates"), QStringLiteral("Check for Updates..."));
    // Stays disabled until setUpdater() hands in an updater.
    m_checkForUpdates->setEnabled(false);
    m_help->addSeparator();
    connect(addItem(m_help, QStringLiteral("menu.reportBug"), QStringLiteral("Report a Bug...")), &QAction::triggered,
            this, [] { AppNotifications::instance().post(AppNotifications::showFeedback, QVariant::fromValue(FeedbackType::bug)); });
    connect(addItem(m_help, QStringLiteral("menu.suggestFeature"), QStringLiteral("Suggest a Feature...")),
            &QAction::triggered, this,
            [] { AppNotifications::instance().post(AppNotifications::showFeedback, QVariant::fromValue(FeedbackType::feature)); });
    // Without a feedback address the commands have nowhere to send to.
    const auto refreshFeedback = [this] {
        const bool configured = LinearService::isFeedbackConfigured();
        // The two items are looked up by the object names set just above.
        action(QStringLiteral("menu.reportBug"))->setEnabled(configured);
        action(QStringLiteral("menu.suggestFeature"))->setEnabled(configured);
    };
    refreshFeedback();
    connect(m_help, &QMenu::aboutToShow, this, refreshFeedback);

    // Only items recorded by addActionItem follow the store. The fixed-chord items keep their
    // text.
    connect(&m_store, &KeybindingStore::overridesChanged, this, &MainMenus::refreshChords);
}

void MainMenus::setUpdater(UpdaterService &updater)
{
    // The enabled state is taken from the updater at once, then kept in step through
    // canCheckForUpdatesChanged.
    connect(m_checkForUpdates, &QAction::triggered, &updater, &UpdaterService::checkForUpdates);
    connect(&updater, &UpdaterService::canCheckForUpdatesChanged, m_checkForUpdates, &QAction::setEnabled);
    m_checkForUpdates->setEnabled(updater.canCheckForUpdates());
}

QAction *MainMenus::addItem(QMenu *menu, const QString &objectName, const QString &title)
{
    QAction *item = menu->addAction(title);
    item->setObjectName(objectName);
    return item;
}

QAction *MainMenus::addActionItem(QMenu *menu, const QString &objectName, const KeyAction &action)
{
    // The chord text is read from the store at creation. m_actionItems keeps the item with its
    // action so refreshChords can rebuild the text.
    QAction *item = addItem(menu, objectName, itemText(action.title(), m_store.chord(action)));
    m_actionItems.insert(item, action);
    // The action is captured by value, so the item always runs the action it was made for.
    connect(item, &QAction::triggered, this, [this, action] { KeyboardActionDispatcher::run(action, m_appState); });
    return item;
}

void MainMenus::refreshChords()
{
    // Asks the store again for each recorded item. If a binding is removed, itemText drops the tab
    // and the chord.
    for (auto it = m_actionItems.cbegin(); it != m_actionItems.cend(); ++it)
        it.key()->setText(itemText(it.value().title(), m_store.chord(it.value())));
}

QString MainMenus::chordText(const QAction *item)
{
    const QString text = item->text();
    // Everything after the first tab: "Zoom In\tCtrl+Shift+Plus" gives "Ctrl+Shift+Plus", and a
    // title without a tab gives an empty string.
    const qsizetype tab = text.indexOf(u'\t');
    return tab < 0 ? QString() : text.mid(tab + 1);
}

QAction *MainMenus::action(const QString &objectName) const
{
    // findChild searches recursively by default. Each menu is a child of the bar and each action a
    // child of its menu, so all three menus are covered; if names repeat, the first match is
    // returned.
    return m_window.menuBar()->findChild<QAction *>(objectName);
}

} // namespace corvane

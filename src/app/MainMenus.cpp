#include "app/MainMenus.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

#include "Models/AppModels.h"
#include "Platform/AppNotifications.h"
#include "ViewModels/AppState.h"
#include "ViewModels/KeybindingStore.h"
#include "Views/Settings/SettingsWindow.h"

namespace corvane {

namespace {

constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrlAltShift = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;

// What Shift makes of a key on a US layout.
Qt::Key usShifted(Qt::Key key)
{
    static const QHash<int, Qt::Key> table{
        {Qt::Key_1, Qt::Key_Exclam},     {Qt::Key_2, Qt::Key_At},          {Qt::Key_3, Qt::Key_NumberSign},
        {Qt::Key_4, Qt::Key_Dollar},     {Qt::Key_5, Qt::Key_Percent},     {Qt::Key_6, Qt::Key_AsciiCircum},
        {Qt::Key_7, Qt::Key_Ampersand},  {Qt::Key_8, Qt::Key_Asterisk},    {Qt::Key_9, Qt::Key_ParenLeft},
        {Qt::Key_0, Qt::Key_ParenRight}, {Qt::Key_Equal, Qt::Key_Plus},    {Qt::Key_Minus, Qt::Key_Underscore},
        {Qt::Key_Slash, Qt::Key_Question}};
    return table.value(key, key);
}

} // namespace

QList<QKeySequence> MainMenus::shiftedChords(Qt::KeyboardModifiers modifiers, Qt::Key key)
{
    QList<QKeySequence> chords{QKeySequence(QKeyCombination(modifiers, key))};
    if (const Qt::Key symbol = usShifted(key); symbol != key)
        chords.append(QKeySequence(QKeyCombination(modifiers, symbol)));
    return chords;
}

MainMenus::MainMenus(QMainWindow &window, AppState &appState) : QObject(&window), m_window(window), m_appState(appState)
{
    QMenuBar *bar = window.menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    bar->setAccessibleName(QStringLiteral("Menu bar"));

    m_file = bar->addMenu(QStringLiteral("File"));
    m_file->setObjectName(QStringLiteral("menu.file"));
    m_file->setAccessibleName(QStringLiteral("File"));
    // Save comes with the file editor, the one view that would answer it.
    // Ctrl+Comma: no terminal program reads it.
    QAction *settings = addAction(m_file, QStringLiteral("menu.settings"), QStringLiteral("Settings…"),
                                  {QKeySequence(Qt::CTRL | Qt::Key_Comma)});
    settings->setMenuRole(QAction::PreferencesRole);
    connect(settings, &QAction::triggered, this, [] { SettingsWindow::open(std::nullopt); });
    m_file->addSeparator();
    QAction *quit = addAction(m_file, QStringLiteral("menu.quit"), QStringLiteral("Quit Corvane Lite"));
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, &window, &QWidget::close);

    m_view = bar->addMenu(QStringLiteral("View"));
    m_view->setObjectName(QStringLiteral("menu.view"));
    m_view->setAccessibleName(QStringLiteral("View"));
    const auto select = [this](SidebarSection section) {
        m_appState.setSelectedGitSection(std::nullopt);
        m_appState.setSelectedSection(section);
    };
    const SidebarSection sections[] = {SidebarSection::chat,  SidebarSection::sessions, SidebarSection::cockpit,
                                       SidebarSection::notes, SidebarSection::todos,    SidebarSection::files,
                                       SidebarSection::terminal, SidebarSection::customize};
    int digit = 1;
    for (SidebarSection section : sections) {
        const auto chordKey = Qt::Key(Qt::Key_0 + digit++);
        QAction *item = addAction(m_view, QStringLiteral("menu.section.") + key(section), label(section),
                                  shiftedChords(kCtrlShift, chordKey));
        connect(item, &QAction::triggered, this, [select, section] { select(section); });
    }
    // The same as the Terminal section's item, under a chord that stays fixed.
    connect(addAction(m_view, QStringLiteral("menu.terminalAlias"), QStringLiteral("Terminal"),
                      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T)}),
            &QAction::triggered, this, [select] { select(SidebarSection::terminal); });
    m_view->addSeparator();
    connect(addAction(m_view, QStringLiteral("menu.sectionPrev"), QStringLiteral("Previous Section"),
                      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Up)}),
            &QAction::triggered, this, [this] { m_appState.cycleSection(-1); });
    connect(addAction(m_view, QStringLiteral("menu.sectionNext"), QStringLiteral("Next Section"),
                      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Down)}),
            &QAction::triggered, this, [this] { m_appState.cycleSection(1); });
    m_view->addSeparator();
    digit = 1;
    for (GitSection section : allGitSections()) {
        const auto chordKey = Qt::Key(Qt::Key_0 + digit++);
        QAction *item = addAction(m_view, QStringLiteral("menu.git.") + key(section), label(section),
                                  shiftedChords(kCtrlAltShift, chordKey));
        connect(item, &QAction::triggered, this, [this, section] { m_appState.setSelectedGitSection(section); });
    }
    m_view->addSeparator();
    connect(addAction(m_view, QStringLiteral("menu.toggleTerminal"), QStringLiteral("Toggle Terminal"),
                      {QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_T)}),
            &QAction::triggered, this, [] { AppNotifications::instance().post(AppNotifications::toggleTerminal); });
    m_view->addSeparator();
    using Zoom = KeybindingStore::ZoomCommand;
    const auto zoomChords = [](Zoom command) {
        const QKeyCombination chord = KeybindingStore::zoomChord(command);
        return shiftedChords(chord.keyboardModifiers(), chord.key());
    };
    connect(addAction(m_view, QStringLiteral("menu.zoomIn"), QStringLiteral("Zoom In"), zoomChords(Zoom::zoomIn)),
            &QAction::triggered, &m_appState, &AppState::zoomIn);
    connect(addAction(m_view, QStringLiteral("menu.zoomOut"), QStringLiteral("Zoom Out"), zoomChords(Zoom::zoomOut)),
            &QAction::triggered, &m_appState, &AppState::zoomOut);
    connect(addAction(m_view, QStringLiteral("menu.zoomReset"), QStringLiteral("Actual Size"), zoomChords(Zoom::reset)),
            &QAction::triggered, &m_appState, &AppState::resetZoom);
}

QAction *MainMenus::addAction(QMenu *menu, const QString &objectName, const QString &title,
                              const QList<QKeySequence> &chords)
{
    QAction *item = menu->addAction(title);
    item->setObjectName(objectName);
    item->setShortcuts(chords);
    return item;
}

QAction *MainMenus::action(const QString &objectName) const
{
    return m_window.menuBar()->findChild<QAction *>(objectName);
}

} // namespace corvane

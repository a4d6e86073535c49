#pragma once

#include <QHash>
#include <QObject>

#include "Models/Keyboard/KeyAction.h"

class QAction;
class QMainWindow;
class QMenu;

namespace corvane {

class AppState;
class KeybindingStore;
class KeyboardMonitor;
class UpdaterService;

// The menu bar's commands: sections, the section cycle and the Git sub-views, the bottom
// terminal, the palette, the cheat sheet, zoom, save, settings and quitting. An item shows its
// chord as text after a tab ("Zoom In\tCtrl+Shift+Plus") and follows the key-binding store; the
// keys themselves go through the key monitor, so no item holds a Qt shortcut.
class MainMenus : public QObject
{
    Q_OBJECT
public:
    MainMenus(QMainWindow &window, AppState &appState, KeybindingStore &store, KeyboardMonitor &monitor);

    QMenu *fileMenu() const { return m_file; }
    QMenu *viewMenu() const { return m_view; }
    QMenu *helpMenu() const { return m_help; }
    // "Check for Updates..." follows the updater.
    void setUpdater(UpdaterService &updater);
    // An item found by its object name ("menu.section.chat", "menu.git.changes", …).
    QAction *action(const QString &objectName) const;
    // The chord text an item shows; empty when it has none.
    static QString chordText(const QAction *item);

private:
    QAction *addItem(QMenu *menu, const QString &objectName, const QString &title);
    QAction *addActionItem(QMenu *menu, const QString &objectName, const KeyAction &action);
    void refreshChords();

    QMainWindow &m_window;
    AppState &m_appState;
    KeybindingStore &m_store;
    QMenu *m_file = nullptr;
    QMenu *m_view = nullptr;
    QMenu *m_help = nullptr;
    QAction *m_checkForUpdates = nullptr;
    QHash<QAction *, KeyAction> m_actionItems;
};

} // namespace corvane

#pragma once

#include <QObject>

class QAction;
class QMainWindow;
class QMenu;

namespace corvane {

class AppState;

// The menu bar's commands: sections and Git sub-views, the bottom terminal,
// zoom, and quitting. Items show no chord a terminal program needs (a bare
// Ctrl+letter or Ctrl+digit); the keyboard settings will set the final table.
class MainMenus : public QObject
{
    Q_OBJECT
public:
    MainMenus(QMainWindow &window, AppState &appState);

    QMenu *fileMenu() const { return m_file; }
    QMenu *viewMenu() const { return m_view; }
    // An item found by its object name ("menu.section.chat", "menu.git.changes", …).
    QAction *action(const QString &objectName) const;

private:
    QAction *addAction(QMenu *menu, const QString &objectName, const QString &title);

    QMainWindow &m_window;
    AppState &m_appState;
    QMenu *m_file = nullptr;
    QMenu *m_view = nullptr;
};

} // namespace corvane

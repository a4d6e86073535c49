#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>

class QAction;
class QMainWindow;
class QMenu;

namespace corvane {

class AppState;

// The menu bar's commands: sections, the section cycle and the Git sub-views, the bottom
// terminal, zoom, save and quitting. Chords follow the Linux table of the keyboard settings:
// none is a chord a terminal program needs (a bare Ctrl+letter or Ctrl+digit).
class MainMenus : public QObject
{
    Q_OBJECT
public:
    MainMenus(QMainWindow &window, AppState &appState);

    QMenu *fileMenu() const { return m_file; }
    QMenu *viewMenu() const { return m_view; }
    // An item found by its object name ("menu.section.chat", "menu.git.changes", …).
    QAction *action(const QString &objectName) const;

    // A chord with Shift and a digit or "=", "-", "/", in both forms a keyboard may deliver:
    // the unshifted key, and the symbol Shift gives it on a US layout ("Ctrl+Shift+1" and
    // "Ctrl+Shift+!").
    static QList<QKeySequence> shiftedChords(Qt::KeyboardModifiers modifiers, Qt::Key key);

private:
    QAction *addAction(QMenu *menu, const QString &objectName, const QString &title,
                       const QList<QKeySequence> &chords = {});

    QMainWindow &m_window;
    AppState &m_appState;
    QMenu *m_file = nullptr;
    QMenu *m_view = nullptr;
};

} // namespace corvane

#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

#include "Models/Keyboard/KeyChord.h"

class QKeyEvent;

namespace corvane {

class AppState;
class KeybindingStore;

// The one matcher of chords, an application event filter. The menu road is always on, in every
// window: the first global action with the chord, then the fixed chords. The pane road (the
// workspace and pane actions in the agent and terminal sections) runs between start() and
// stop(), which the main window calls as it is shown and hidden. A chord it takes is accepted
// on ShortcutOverride and run and consumed on KeyPress; every other key goes on untouched, and
// a key a terminal program reads stays the program's while a terminal has focus unless the
// user bound it on purpose.
class KeyboardMonitor : public QObject
{
    Q_OBJECT
public:
    KeyboardMonitor(AppState &appState, KeybindingStore &store, QObject *parent = nullptr);
    ~KeyboardMonitor() override;

    void start() { m_started = true; }
    void stop() { m_started = false; }
    bool isStarted() const { return m_started; }

    // A chord no store holds ("Terminal", the toolbar's "Search"); tried after the actions.
    void addFixedChord(const KeyChord &chord, QObject *owner, std::function<void()> run);

    // What a key event would run, if anything.
    std::function<void()> match(const QKeyEvent &event) const;

    // A line or text editor, or a spin box, has focus.
    static bool isEditingText();
    static bool terminalHasFocus();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Fixed
    {
        KeyChord chord;
        QPointer<QObject> owner;
        std::function<void()> run;
    };

    QPointer<AppState> m_appState;
    KeybindingStore &m_store;
    bool m_started = false;
    QList<Fixed> m_fixed;
};

} // namespace corvane

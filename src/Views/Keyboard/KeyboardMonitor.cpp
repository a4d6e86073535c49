/*
 * Turns key events anywhere in the application into keyboard actions, as an event filter on qApp.
 * For each candidate token of a key, match() tries three sources in order: the store's pane-scoped
 * action (only between start() and stop()), then the store's global action, then the fixed chords
 * in the order they were added. The first hit wins. eventFilter() accepts a matched chord on
 * ShortcutOverride and runs it only on KeyPress. A Save action is refused while no save target is
 * active, and a chord reserved for terminals passes through while a terminal has focus, unless the
 * user rebound that action.
 */
#include "Views/Keyboard/KeyboardMonitor.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "Platform/KeyTokens.h"
#include "Platform/Widgets/TerminalView.h"
#include "ViewModels/AppState.h"
#include "ViewModels/KeybindingStore.h"
#include "ViewModels/KeyboardActionDispatcher.h"
#include "Views/Keyboard/SaveTarget.h"

namespace corvane {

namespace {

// These actions move between panes or workspaces. They are refused while a text field has focus,
// so the field keeps keys it may use for editing.
bool isTextGuarded(const KeyAction &action)
{
    using K = KeyAction::Kind;
    return action.kind == K::focusPanePrev || action.kind == K::focusPaneNext || action.kind == K::workspacePrev
        || action.kind == K::workspaceNext;
}

} // namespace

KeyboardMonitor::KeyboardMonitor(AppState &appState, KeybindingStore &store, QObject *parent)
    : QObject(parent), m_appState(&appState), m_store(store)
{
    // A filter on qApp sees each object's events before the object does, in every window, so one
    // monitor covers the whole application.
    qApp->installEventFilter(this);
}

KeyboardMonitor::~KeyboardMonitor()
{
    // The monitor may outlive QApplication. The check avoids calling through a null qApp at
    // shutdown.
    if (qApp)
        qApp->removeEventFilter(this);
}

void KeyboardMonitor::addFixedChord(const KeyChord &chord, QObject *owner, std::function<void()> run)
{
    // Entries are tried in append order, so the first registration of a repeated chord is the one
    // that runs.
    m_fixed.append({chord, owner, std::move(run)});
}

bool KeyboardMonitor::isEditingText()
{
    // With no focus widget, every qobject_cast below yields null, so the answer is false.
    const QWidget *focus = QApplication::focusWidget();
    return qobject_cast<const QLineEdit *>(focus) || qobject_cast<const QTextEdit *>(focus)
        || qobject_cast<const QPlainTextEdit *>(focus) || qobject_cast<const QAbstractSpinBox *>(focus);
}

bool KeyboardMonitor::terminalHasFocus()
{
    return qobject_cast<const TerminalView *>(QApplication::focusWidget()) != nullptr;
}

std::function<void()> KeyboardMonitor::match(const QKeyEvent &event) const
{
    // m_appState is a QPointer. Once AppState is destroyed it reads null and no key matches.
    AppState *appState = m_appState.data();
    if (!appState)
        return {};
    // The modifier bits are computed once and paired with each candidate token below.
    const int mods = KeyTokens::modifierBits(event.modifiers());
    // One key can yield several tokens. They are tried in order, and the first token that matches
    // in any of the three sources decides the result.
    const QStringList tokens = KeyTokens::candidates(event);
    if (tokens.isEmpty())
        return {};
    const bool inTerminal = terminalHasFocus();
    // A default on a key terminal programs read leaves it to them; the user's own binding wins.
    // Save is taken only where a window has a file to save: elsewhere its chord goes on.
    const auto allowed = [this, inTerminal](const KeyAction &action, const KeyChord &chord) {
        // Save is refused when SaveTarget reports no save for the active window, so Ctrl+S reaches
        // the focused widget.
        if (action.kind == KeyAction::Kind::save && !SaveTarget::active())
            return false;
        // Blocks only when all three hold: a terminal has focus, the chord is terminal-reserved,
        // and the user has no override for the action.
        return !(inTerminal && chord.isTerminalReserved() && !m_store.hasOverride(action));
    };
    for (const QString &token : tokens) {
        const KeyChord chord = KeyChord::make(token, mods);
        // The pane road is consulted only after start(). Before that, or after stop(), only global
        // and fixed chords match.
        if (m_started) {
            if (const auto action = m_store.monitorAction(chord);
                action && KeyboardActionDispatcher::scopeIsActive(action->scope(), *appState)
                && !(isTextGuarded(*action) && isEditingText()) && allowed(*action, chord)) {
                // The action is copied into the closure, because the closure may run later, on the
                // KeyPress that follows ShortcutOverride.
                return [appState, action = *action] { KeyboardActionDispatcher::run(action, *appState); };
            }
        }
        if (const auto action = m_store.globalAction(chord); action && allowed(*action, chord))
            return [appState, action = *action] { KeyboardActionDispatcher::run(action, *appState); };
        // A fixed chord whose owner was destroyed reads a null QPointer and is skipped. Its entry
        // stays in the list.
        for (const Fixed &fixed : m_fixed) {
            if (fixed.owner && fixed.chord == chord)
                return fixed.run;
        }
    }
    return {};
}

bool KeyboardMonitor::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Widgets only: the window hands each key on to its focus widget.
    if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !watched->isWidgetType())
        return false;
    // Both event types that pass the check above are QKeyEvents.
    auto *key = static_cast<QKeyEvent *>(event);
    const std::function<void()> run = match(*key);
    if (!run)
        return false;
    // Accepting ShortcutOverride stops Qt from treating the key as a shortcut, so it comes back as
    // a KeyPress through this filter.
    event->accept();
    // match() runs for both events, but the action runs only on KeyPress, so each press runs it
    // once.
    if (type == QEvent::KeyPress)
        run();
    // Returning true consumes the event, so the focus widget never sees a key the monitor took.
    return true;
}

} // namespace corvane

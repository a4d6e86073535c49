/*
 * Routes a plain Ctrl+C to whichever diff view last claimed it, through one shared instance. claim
 * stores the owner's id, its copy callback and the window active at that moment, and installs an
 * application-wide event filter on the first claim. release by the same id clears this state and
 * removes the filter. The filter tests each shortcut override and key press with handles, which
 * needs a stored callback, exactly Control plus C, the claiming window still active, and no focus
 * that keeps its own copy. A matching event is accepted and swallowed, and the copy runs only on
 * the key press.
 */
#include "Views/Git/DiffCopyOwner.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "Platform/Widgets/TerminalView.h"
#include "Views/Git/DiffContentView.h"

namespace corvane {

DiffCopyOwner &DiffCopyOwner::shared()
{
    // Function-local static: one owner for the whole application, built on the first call.
    static DiffCopyOwner owner;
    return owner;
}

void DiffCopyOwner::claim(const QUuid &id, std::function<void()> copy)
{
    // Compared before overwriting, so a repeated claim by the same view updates its callback and
    // window without emitting currentChanged.
    const bool changed = m_current != id;
    m_current = id;
    m_copy = std::move(copy);
    // Remembered at claim time so that a later Ctrl+C typed in another window is refused by
    // handles; the QPointer reads as null once that window is destroyed.
    m_window = QApplication::activeWindow();
    // The flag keeps repeated claims from installing the filter more than once.
    if (!m_filterInstalled) {
        qApp->installEventFilter(this);
        m_filterInstalled = true;
    }
    if (changed)
        Q_EMIT currentChanged();
}

void DiffCopyOwner::release(const QUuid &id)
{
    // A late release from a view that has already lost ownership to another leaves the new owner
    // untouched.
    if (m_current != id)
        return;
    m_current.reset();
    m_copy = nullptr;
    m_window = nullptr;
    if (m_filterInstalled) {
        qApp->removeEventFilter(this);
        m_filterInstalled = false;
    }
    Q_EMIT currentChanged();
}

bool DiffCopyOwner::focusKeepsCopy(const QWidget *focus)
{
    for (const QWidget *w = focus; w; w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
            qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
            qobject_cast<const TerminalView *>(w))
            return true;
        // Only an editable combo box has a text field of its own; a plain one does not keep the
        // shortcut.
        if (const auto *combo = qobject_cast<const QComboBox *>(w); combo && combo->isEditable())
            return true;
        // A diff with characters selected copies them, like any text view.
        if (const auto *diff = qobject_cast<const DiffContentView *>(w); diff && diff->hasTextSelection())
            return true;
        // The walk stops at the top-level widget, so ancestors beyond the focus widget's window
        // never count.
        if (w->isWindow())
            break;
    }
    return false;
}

bool DiffCopyOwner::handles(const QKeyEvent *event) const
{
    if (!m_copy)
        return false;
    // Caps Lock does not reach Qt's modifiers; the keypad flag does and fails the test.
    if (event->modifiers() != Qt::ControlModifier || event->key() != Qt::Key_C)
        return false;
    QWidget *active = QApplication::activeWindow();
    // A null m_window, meaning the claiming window is gone, refuses the shortcut just as a
    // different active window does.
    if (!active || !m_window || active != m_window)
        return false;
    return !focusKeepsCopy(QApplication::focusWidget());
}

bool DiffCopyOwner::eventFilter(QObject *watched, QEvent *event)
{
    // The shortcut override comes first: accepting it keeps a menu's Ctrl+C from firing, and
    // the key press that follows runs the copy once.
    if ((event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) && watched->isWidgetType() &&
        handles(static_cast<QKeyEvent *>(event))) {
        event->accept();
        if (event->type() == QEvent::KeyPress) {
            // The callback is copied before the call, so it stays alive even if it claims or
            // releases and so replaces m_copy.
            const auto copy = m_copy;
            copy();
        }
        // Both events are consumed, so the focused widget never receives this Ctrl+C.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace corvane

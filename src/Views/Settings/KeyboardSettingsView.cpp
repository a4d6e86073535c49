/*
 * Lists every remappable action as a row under its category, with the row's chord, a Change
 * button, a reset button and a note line. The view keeps all rows in step with the store through
 * refresh, which runs after each store override signal and after each recorder step. Change starts
 * recording: setRecording stores the action, and syncRecorder installs an application-wide event
 * filter. eventFilter then takes every key, turns it into a chord and passes it to apply. apply
 * either refuses the chord with a note under the row, or ends recording and rebinds the action in
 * the store. Escape, a second click or hiding the view ends recording.
 */
#include "Views/Settings/KeyboardSettingsView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Platform/KeyTokens.h"
#include "ViewModels/KeybindingStore.h"
#include "Views/Settings/SettingsForm.h"

namespace corvane {

namespace {

// Prefix for conflict notes; the title of the action that already holds the chord is appended to
// it.
const QString kAlreadyBound = QStringLiteral("Already bound to ");

} // namespace

KeyboardSettingsView::KeyboardSettingsView(KeybindingStore &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("keyboardSettings"));
    setAccessibleName(QStringLiteral("Keyboard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm(QStringLiteral("keyboardForm"), this);
    layout->addWidget(form);

    const QList<KeyAction> actions = KeyAction::remappable();
    // The outer loop sets the order of the sections and the inner loop the order of rows inside
    // each one. A section is created only when its first matching action turns up, so a category
    // with no remappable action gets no empty section.
    for (KeyActionCategory category : allKeyActionCategories()) {
        QWidget *section = nullptr;
        for (const KeyAction &action : actions) {
            if (action.category() != category)
                continue;
            if (!section)
                section = form->addSection(rawValue(category));
            // Each Row keeps its action together with its widgets, so refresh can rewrite the
            // chord text, button text and note of every row. m_rows holds the rows in display
            // order.
            Row row{action};
            const QString id = action.id();
            auto *line = new QHBoxLayout;
            auto *title = new QLabel(action.title(), section);
            row.chord = new QLabel(section);
            row.chord->setObjectName(QStringLiteral("keyChord.") + id);
            row.chord->setAccessibleName(action.title() + QStringLiteral(" chord"));
            row.change = new QPushButton(section);
            row.change->setObjectName(QStringLiteral("keyChange.") + id);
            row.change->setAccessibleName(QStringLiteral("Change ") + action.title());
            row.reset = new QToolButton(section);
            row.reset->setObjectName(QStringLiteral("keyReset.") + id);
            row.reset->setAccessibleName(QStringLiteral("Reset ") + action.title());
            row.reset->setText(QStringLiteral("↺"));
            row.reset->setToolTip(QStringLiteral("Reset to default"));
            row.reset->setAutoRaise(true);
            line->addWidget(title);
            line->addStretch(1);
            line->addWidget(row.chord);
            line->addWidget(row.change);
            line->addWidget(row.reset);
            SettingsForm::rows(section)->addLayout(line);
            row.note = new QLabel(section);
            row.note->setObjectName(QStringLiteral("keyNote.") + id);
            row.note->setAlignment(Qt::AlignRight);
            row.note->setWordWrap(true);
            SettingsForm::rows(section)->addWidget(row.note);
            // Clicking Change on the row that is already recording passes nullopt and cancels.
            // Clicking it on any other row moves recording to that row. The last refusal message
            // is cleared either way, so it never shows on a different row.
            connect(row.change, &QPushButton::clicked, this, [this, action] {
                m_recordError.clear();
                setRecording(m_recording == action ? std::nullopt : std::optional<KeyAction>(action));
            });
            connect(row.reset, &QToolButton::clicked, this, [this, action] {
                // resetToDefault returns the action that already holds the default chord when the
                // reset cannot happen. That note stays on the row until a later reset or recording
                // of the same action succeeds, or until Reset all. refresh is called directly, so
                // the note shows even if the store announces nothing.
                if (const auto holder = m_store.resetToDefault(action))
                    m_resetErrors.insert(action.id(), kAlreadyBound + holder->title());
                else
                    m_resetErrors.remove(action.id());
                refresh();
            });
            m_rows.append(row);
        }
    }
    QWidget *last = form->addSection();
    auto *resetAll = new QPushButton(QStringLiteral("Reset all to defaults"), last);
    resetAll->setObjectName(QStringLiteral("keyResetAll"));
    resetAll->setAccessibleName(QStringLiteral("Reset all to defaults"));
    connect(resetAll, &QPushButton::clicked, this, [this] {
        // Every per-row reset error is dropped before resetting all. No refresh call follows; the
        // redraw depends on the store's overridesChanged connection.
        m_resetErrors.clear();
        m_store.resetAll();
    });
    SettingsForm::rows(last)->addWidget(resetAll, 0, Qt::AlignLeft);
    form->finish();

    // Overrides changed anywhere, not only in this view, redraw every row.
    connect(&m_store, &KeybindingStore::overridesChanged, this, &KeyboardSettingsView::refresh);
    refresh();
}

KeyboardSettingsView::~KeyboardSettingsView()
{
    // The filter sits on the application object, not on this widget, so a view destroyed
    // mid-recording must remove it itself.
    if (m_listening)
        qApp->removeEventFilter(this);
}

void KeyboardSettingsView::setRecording(std::optional<KeyAction> action)
{
    m_recording = action;
    syncRecorder();
    refresh();
}

void KeyboardSettingsView::syncRecorder()
{
    // Installed after the key monitor, so the recorder sees every key first.
    if (m_recording && !m_listening)
        qApp->installEventFilter(this);
    else if (!m_recording && m_listening)
        qApp->removeEventFilter(this);
    // m_listening mirrors whether the filter is installed. Repeated calls therefore never install
    // it twice, and never remove one that is absent.
    m_listening = m_recording.has_value();
}

void KeyboardSettingsView::apply(const KeyChord &chord)
{
    // apply is public, so outside recording it does nothing.
    if (!m_recording)
        return;
    // A key that gives no token would match every such key.
    if (chord.key.isEmpty())
        return;
    // Shift with a character is typing: bound, it would swallow every such capital in a terminal.
    if ((chord.mods & (KeyChord::ctrl | KeyChord::alt | KeyChord::super)) == 0 && chord.isCharacterKey()) {
        m_recordError = shiftRefusal;
        return refresh();
    }
    // A chord held by another action is refused with that action's name, and recording continues.
    if (const auto holder = m_store.conflict(*m_recording, chord)) {
        m_recordError = kAlreadyBound + holder->title();
        return refresh();
    }
    // The action is copied out and recording is ended before rebind. Any refresh set off by the
    // store's signal then already draws the row as not recording. A successful record also clears
    // the row's old reset error.
    m_resetErrors.remove(m_recording->id());
    const KeyAction action = *m_recording;
    m_recording.reset();
    syncRecorder();
    m_store.rebind(action, chord);
    refresh();
}

void KeyboardSettingsView::refresh()
{
    for (const Row &row : m_rows) {
        // The recording row shows "Press keys…" in orange and a Cancel button. An action with no
        // chord shows the glyphs of an empty KeyChord.
        const bool recording = m_recording == row.action;
        const std::optional<KeyChord> chord = m_store.chord(row.action);
        row.chord->setText(recording ? QStringLiteral("Press keys…") : chord.value_or(KeyChord()).glyphs());
        row.chord->setStyleSheet(recording ? QStringLiteral("color: orange;") : QString());
        row.change->setText(recording ? QStringLiteral("Cancel") : QStringLiteral("Change"));
        // Notes are chosen by priority, and the first match wins. The order is: the recorder's
        // refusal on the recording row, then a refused reset, then a clash with another action,
        // then the terminal warning, then the Super warning. Only the last two are orange; the
        // rest are red.
        QString note;
        QString colour = QStringLiteral("red");
        if (recording && !m_recordError.isEmpty()) {
            note = m_recordError;
        } else if (m_resetErrors.contains(row.action.id())) {
            note = m_resetErrors.value(row.action.id());
        } else if (const auto holder = chord ? m_store.conflict(row.action, *chord) : std::nullopt) {
            // Two rows on one chord, as a hand-edited file can leave them.
            note = kAlreadyBound + holder->title();
        } else if (chord && m_store.hasOverride(row.action) && chord->isTerminalReserved()) {
            note = terminalNote;
            colour = QStringLiteral("orange");
        } else if (chord && chord->has(KeyChord::super)) {
            note = superNote;
            colour = QStringLiteral("orange");
        }
        row.note->setText(note);
        row.note->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
        // Rows with no message hide their note, so they leave no blank line.
        row.note->setVisible(!note.isEmpty());
    }
}

void KeyboardSettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Leaving the pane ends recording. Otherwise the application-wide filter would keep taking
    // keys typed elsewhere.
    if (m_recording)
        setRecording(std::nullopt);
}

bool KeyboardSettingsView::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Only key presses and shortcut overrides aimed at widgets are handled, and only while
    // recording. Everything else passes on untouched.
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !watched->isWidgetType() || !m_recording)
        return false;
    // Every key is the recorder's while it listens.
    event->accept();
    // The override is accepted and consumed, so no shortcut fires on the chord being recorded. The
    // KeyPress that follows is what gets recorded.
    if (type == QEvent::ShortcutOverride)
        return true;
    const auto *key = static_cast<QKeyEvent *>(event);
    // Escape cancels whatever modifiers are held, so Escape itself can never be recorded.
    if (key->key() == Qt::Key_Escape) {
        setRecording(std::nullopt);
        return true;
    }
    const int mods = KeyTokens::modifierBits(key->modifiers());
    const QStringList tokens = KeyTokens::candidates(*key);
    // A key with no modifier bits, or one that yields no token, is swallowed without a note, and
    // recording goes on.
    if (mods == 0 || tokens.isEmpty())
        return true;
    // Only the first candidate token is used for the chord.
    apply(KeyChord::make(tokens.first(), mods));
    return true;
}

} // namespace corvane

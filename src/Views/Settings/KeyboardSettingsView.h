#pragma once

#include <QHash>
#include <QWidget>

#include <optional>

#include "Models/Keyboard/KeyAction.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace corvane {

class KeybindingStore;

// The "Keyboard" settings pane: every remappable action by category with its chord, a recorder
// for one action at a time, conflicts named under the row, reset one or all. Changes go to the
// store, which saves them and tells the menus, the cheat sheet and the key monitor.
class KeyboardSettingsView : public QWidget
{
    Q_OBJECT
public:
    explicit KeyboardSettingsView(KeybindingStore &store, QWidget *parent = nullptr);
    ~KeyboardSettingsView() override;

    std::optional<KeyAction> recording() const { return m_recording; }
    void setRecording(std::optional<KeyAction> action);
    // The message under the recording row; empty when none.
    QString recordError() const { return m_recordError; }
    // The recorder's answer to a chord; public for the state table's tests.
    void apply(const KeyChord &chord);

    static inline const QString terminalNote =
        QStringLiteral("Terminal programs use this key; they will not receive it while it is bound here.");
    static inline const QString superNote = QStringLiteral("The desktop may take Super chords before the app sees them.");
    static inline const QString shiftRefusal = QStringLiteral("Use Ctrl, Alt or Super with this key");

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Row
    {
        KeyAction action;
        QLabel *chord = nullptr;
        QPushButton *change = nullptr;
        QToolButton *reset = nullptr;
        QLabel *note = nullptr;
    };

    void refresh();
    void syncRecorder();

    KeybindingStore &m_store;
    QList<Row> m_rows;
    std::optional<KeyAction> m_recording;
    QString m_recordError;
    // A refused reset, shown on its row until the next change.
    QHash<QString, QString> m_resetErrors;
    bool m_listening = false;
};

} // namespace corvane

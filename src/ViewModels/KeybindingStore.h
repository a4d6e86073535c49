#pragma once

#include <QKeySequence>
#include <QObject>
#include <QString>

namespace corvane {

// The key-binding store, as far as the application uses it so far: the chords of the zoom
// commands, which the menu bar binds and the settings window names. Created once by the
// application entry. Main thread.
class KeybindingStore : public QObject
{
    Q_OBJECT
public:
    enum class ZoomCommand
    {
        zoomIn,
        zoomOut,
        reset
    };

    using QObject::QObject;

    // Ctrl+Shift with "=", "-" or "0".
    static QKeyCombination zoomChord(ZoomCommand command);
    // "Ctrl+Shift+=, Ctrl+Shift+−, and Ctrl+Shift+0": the chords as the menus show them, the
    // minus as a minus sign.
    QString zoomChordsText() const;
};

} // namespace corvane

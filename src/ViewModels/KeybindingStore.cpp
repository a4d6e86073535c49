#include "ViewModels/KeybindingStore.h"

namespace corvane {

QKeyCombination KeybindingStore::zoomChord(ZoomCommand command)
{
    constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    switch (command) {
    case ZoomCommand::zoomIn:
        return QKeyCombination(kCtrlShift, Qt::Key_Equal);
    case ZoomCommand::zoomOut:
        return QKeyCombination(kCtrlShift, Qt::Key_Minus);
    case ZoomCommand::reset:
        break;
    }
    return QKeyCombination(kCtrlShift, Qt::Key_0);
}

QString KeybindingStore::zoomChordsText() const
{
    const auto text = [](ZoomCommand command) {
        QString chord = QKeySequence(zoomChord(command)).toString(QKeySequence::NativeText);
        if (chord.endsWith(u'-'))
            chord.replace(chord.size() - 1, 1, QChar(0x2212));
        return chord;
    };
    return QStringLiteral("%1, %2, and %3")
        .arg(text(ZoomCommand::zoomIn), text(ZoomCommand::zoomOut), text(ZoomCommand::reset));
}

} // namespace corvane

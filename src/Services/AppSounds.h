#pragma once

#include <QString>

class QSoundEffect;

namespace corvane {

// The application's own short clips ("agent_waiting", "todo_reminder"), loaded once and kept.
// Main thread.
namespace AppSounds {

// Plays the clip from its start, also when it is still playing; a missing clip is silent.
void play(const QString &name);
// The loaded clip, or none when there is no such clip (nothing is remembered then, so a
// later call tries again).
QSoundEffect *sound(const QString &name);

} // namespace AppSounds

} // namespace corvane

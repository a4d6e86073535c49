/*
 * Loads short WAV clips from the compiled-in ":/sounds/" resources on first request and keeps one
 * QSoundEffect per name for the rest of the process. play() restarts the clip.
 */
#include "Services/AppSounds.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSoundEffect>
#include <QUrl>

// Resources of a static library are registered by hand, from the global namespace.
static void initSoundResources()
{
    Q_INIT_RESOURCE(sounds);
}

namespace corvane::AppSounds {

namespace {
QHash<QString, QSoundEffect *> &cache()
{
    static QHash<QString, QSoundEffect *> sounds;
    return sounds;
}
} // namespace

QSoundEffect *sound(const QString &name)
{
    // Runs on every lookup, so resources are registered before the first existence check.
    initSoundResources();
    if (QSoundEffect *cached = cache().value(name))
        return cached;
    const QString resource = QStringLiteral(":/sounds/%1.wav").arg(name);
    if (!QFile::exists(resource))
        return nullptr;
    // Parented to the application instance and never removed from the cache, so each clip is
    // created once.
    auto *effect = new QSoundEffect(QCoreApplication::instance());
    effect->setSource(QUrl(QStringLiteral("qrc") + resource));
    cache().insert(name, effect);
    return effect;
}

void play(const QString &name)
{
    if (QSoundEffect *effect = sound(name)) {
        // Stopping first restarts a clip that is still playing from its beginning.
        effect->stop();
        effect->play();
    }
}

} // namespace corvane::AppSounds

/*
 * A single QObject, parented to the application, emits requested for every path. When multimedia
 * support is built in and the path names a file, it starts one QSoundEffect per call. Each effect
 * deletes itself once it stops playing or reports an error.
 */
#include "eventsound.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>
#if TAVIK_HAVE_MULTIMEDIA
#include <QSoundEffect>
#endif

namespace tavik::ui {

EventSound &EventSound::instance()
{
    // Owned by the application object, so it goes before the sound system does.
    static EventSound *sound = new EventSound(QCoreApplication::instance());
    return *sound;
}

void EventSound::play(const QString &path)
{
    Q_EMIT requested(path);
#if TAVIK_HAVE_MULTIMEDIA
    if (!QFileInfo(path).isFile())
        return;
    auto *effect = new QSoundEffect(this);
    // Deletion is deferred because the effect is still inside its own signal when this runs.
    connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
        if (!effect->isPlaying())
            effect->deleteLater();
    });
    connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
        if (effect->status() == QSoundEffect::Error)
            effect->deleteLater();
    });
    effect->setSource(QUrl::fromLocalFile(path));
    effect->play();
#endif
}

void PlayEventSound(const QString &path)
{
    EventSound::instance().play(path);
}

} // namespace tavik::ui

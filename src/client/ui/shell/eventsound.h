// Event sounds (a new message, a plan reminder, the settings' test button):
// a wave file played asynchronously; a missing or unplayable file is ignored.
#pragma once

#include <QObject>
#include <QString>

namespace tavik::ui {

class EventSound : public QObject
{
    Q_OBJECT
public:
    // The one player of the program (it parents the sounds in flight).
    static EventSound &instance();

    void play(const QString &path);

Q_SIGNALS:
    // Each request, played or not (a missing file, no sound support).
    void requested(const QString &path);

private:
    using QObject::QObject;
};

// PlayEventSound(path): EventSound::instance().play(path).
void PlayEventSound(const QString &path);

} // namespace tavik::ui

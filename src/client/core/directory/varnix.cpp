/*
 * Derives the client's program, sound and message folder paths from one program folder, each
 * ending in exactly one '/'.
 */
#include "varnix.h"

#include <QDir>

namespace tavik {

void setFolders(Varnix &v, const QString &programFolder)
{
    QString path = QDir::cleanPath(QDir(programFolder).absolutePath());
    if (!path.endsWith(u'/'))
        path += u'/';
    v.ApplicationPath = path;
    v.SoundPath = path + QStringLiteral("Sound/");
    v.MsgPath = path + QStringLiteral("Msg/");
}

} // namespace tavik

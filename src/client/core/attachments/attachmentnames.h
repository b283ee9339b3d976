// Names of attachments: the generated name on the FTP server, the display
// name an item keeps, and the checks that keep names from outside (another
// user's item) from choosing which path is read or written.
#pragma once

#include <QDateTime>
#include <QString>

namespace tavik {

// The server name of a new attachment: the prefix ('m' or 'p') and the local
// time as "yyyymmddhhnnsszzz", 18 characters in all.
QString attachmentServerName(char prefix, const QDateTime &now = QDateTime::currentDateTime());

// TrueFileName of a chosen file: its name without the folder when that takes
// fewer than 30 GBK bytes, else the characters of its last 15 bytes (a
// double-byte character cut in two is dropped, not halved).
QString attachmentDisplayName(const QString &localPath);

// A FileName from an item may name a file in the attachment folder and
// nothing else: no folder parts, no "." or "..", no drive or stream colon,
// no control characters, no device name, at most 25 bytes.
bool isPlainAttachmentName(const QString &name);

// The name the save dialog proposes for TrueFileName: its last path part,
// with characters no file name may hold replaced by '_', no leading dots or
// trailing dots and spaces, and a device name prefixed with '_'. Falls back
// to fallback (the server name) when nothing is left.
QString safeLocalFileName(const QString &trueFileName, const QString &fallback);

// A file that opening would run rather than show: the executable bit, a
// program, script, installer or launcher by its type or its suffix.
bool wouldRunWhenOpened(const QString &path);

} // namespace tavik

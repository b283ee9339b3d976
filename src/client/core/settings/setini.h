// set.ini beside the program: the installation's defaults, section Info, in
// GBK. Read once at start-up, never written by the client.
#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QString>

namespace tavik {

struct SetIni
{
    QString Title = QStringLiteral("Tavik工作安排(高级网络版)");
    QString IP;   // forces the server host when not empty
    int Port = 0; // forces the server port when not 0
    QString Visible = QStringLiteral("是");
    QString HTTP; // web page of the login dialog
    int theH = 0; // login dialog height when above 188
    QString Skins = QStringLiteral("蓝天");

    bool visible() const { return Visible == QStringLiteral("是"); }
};

// The entries of one section of an INI text, keys in lower case (names are
// compared without case, as Windows does). Values are trimmed and lose one
// pair of enclosing quotes; the first of duplicate keys wins; lines starting
// with ';' or '#' are comments.
QHash<QString, QString> iniSection(const QString &text, const QString &section);

// GBK bytes, or UTF-8 when they start with a byte-order mark.
QString decodeIniBytes(QByteArrayView bytes);

// Missing keys keep their defaults; an integer that is not a decimal number
// also keeps its default.
SetIni parseSetIni(QByteArrayView content);

// A missing or unreadable file gives the defaults.
SetIni readSetIni(const QString &path);

} // namespace tavik

// Process-wide values of the client: connection and behaviour settings, the
// flags of the login reply, and the local folders. The directory itself
// (departments, employees, Me) lives in Directory; settings are loaded into
// this object at start-up and by the dialogs that edit them.
#pragma once

#include <QString>
#include <QtGlobal>

namespace tavik {

enum ProxyKind { pcNone = 0, pcSocks4 = 1, pcSocks4A = 2, pcSocks5 = 3, pcHTTP = 4 };

struct Varnix
{
    // Key of the saved password; a setting whose default is the historic key.
    QString DESKEY = QStringLiteral("wqtn");
    int Language = 10000;

    // Login
    QString LoginName;
    QString Password; // clear text, in memory only
    QString LoginState = QStringLiteral("联机");

    // Server and the values set.ini forces
    QString HostName;
    QString HostIP;
    int ServerPort = 0;
    QString SetHostIP;
    int SetServerPort = 0;
    bool SetVisible = true;
    QString SetHTTP;
    int theH = 0;
    QString Title = QStringLiteral("Tavik工作安排");
    QString Skins = QStringLiteral("蓝天");

    // From the login reply
    bool DayLog = false;
    bool isOnlyUp = false;
    bool IsLevel = false;
    bool ClientFtp = true;
    int Modify = 0;
    QString ftpPath;
    QString ftpFileName;

    // Behaviour
    bool PSV = true;
    bool Hint = true; // the tray item "消息提示"
    QString MsgSound = QStringLiteral("Type.wav");
    int MsgTime = 6;
    bool HintCount = false;
    bool DontPlaySound = false;
    int AutoConnectInterval = 180;
    int SendCount = 15;
    bool DontAutoConnect = false;
    bool BeginMsg = false;
    int iPosition = 0;

    // Proxy
    ProxyKind ProxyCategory = pcNone;
    QString ProxyAddress;
    int ProxyPort = 0;
    QString ProxyUsername;
    QString ProxyPassword;

    QString AppKey = QStringLiteral("\\Software\\tavik");
    QString MACNO;
    int myCount = 0;
    bool IsAutoState = false;

    // Folders, each with a trailing separator.
    QString ApplicationPath;
    QString SoundPath;
    QString MsgPath;
};

// Sets ApplicationPath to programFolder (made absolute, '/' separators, one
// trailing '/'), SoundPath to its "Sound/" and MsgPath to its "Msg/".
void setFolders(Varnix &v, const QString &programFolder);

} // namespace tavik

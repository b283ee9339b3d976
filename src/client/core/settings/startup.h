// Start-up loading of the settings into the process-wide values, as logic: the
// main window runs it when it is created and acts on the plan it returns (its
// caption, geometry, tray hint, menu checks, hot keys, and then the server
// search and the login dialog or the immediate login). Also the other writers
// of the login settings: the geometry at program end, GetInit and the values
// the login dialog stores.
#pragma once

#include "setini.h"
#include "settingsstore.h"

#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace tavik {

struct Varnix;

// Name to dotted IPv4 text; nothing when it does not resolve. Tests pass a
// table; left unset, HostToIP asks the system's resolver.
using HostResolver = std::function<std::optional<QString>(const QString &name)>;

struct WorkArea
{
    int width = 0;
    int height = 0;
};

struct WindowGeometry
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct HotKey
{
    bool enabled = false; // at least one modifier is "1"
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    int keyCode = 0;
};

struct StartupInput
{
    SetIni setIni;                      // readSetIni(ApplicationPath + "set.ini")
    QStringList arguments;              // the program's arguments, without the program itself
    QString applicationPath;            // the program's folder
    WorkArea workArea;                  // of the screen the main window starts on
    int windowHeight = 0;               // the main window's designed height
    HostResolver resolve;               // required
    std::function<QString()> machineId; // GetNetBIOSAddress; MACNO stays as it is when unset
};

struct StartupPlan
{
    QString title;    // window caption and application title
    QString trayHint; // title + " -- " + "未登录"
    QString skinFile;
    WindowGeometry geometry;
    std::array<HotKey, 2> hotKeys; // show the main window; the second hot key

    bool startServerSearch = false; // no server host known
    bool showLoginDialog = false;
    bool loginAtOnce = false; // GetInit, then SendIdentity
    // Once the search has found a server: log in at once rather than show
    // the login dialog (the account and password are known).
    bool loginAtOnceWhenFound = false;

    // Problems met on the way; loading goes on after each. A saved password
    // that is not hex gives "Error: not a Hex String" here.
    QStringList errors;
};

// The machine-wide value that overrides DESKEY, under AppKey.
inline constexpr char kDesKeyValue[] = "DesKey";

// The stored tab position as one of 0 left, 1 top, 2 right, 3 bottom: any
// value other than 1 to 3 means left.
inline int tabPosition(int stored)
{
    return stored >= 1 && stored <= 3 ? stored : 0;
}

StartupPlan loadStartup(SettingsStore &store, const StartupInput &input, Varnix &v);

// Program end: Left, Top, Width and Height under AppKey\FormStore.
bool saveGeometry(SettingsStore &store, const QString &AppKey, const WindowGeometry &geometry);

// Fills the per-user values of AppKey\LoginName\Init that are blank. False
// (nothing written) for a blank LoginName or an unwritable store.
bool GetInit(SettingsStore &store, const QString &LoginName,
             const QString &AppKey = QStringLiteral("\\Software\\tavik"));

// What the login dialog returned.
struct LoginEntry
{
    QString userName;
    QString password;
    QString state;
    bool savePassword = true;
};

// Stores the dialog's values in AppKey\Login and sets LoginName, Password and
// LoginState. A password that cannot be enciphered is not saved (SavePass
// "0"); the globals are set all the same. False with error set when the key
// cannot be opened or the password could not be saved.
bool storeLoginValues(SettingsStore &store, const LoginEntry &entry, Varnix &v, QString *error = nullptr);

} // namespace tavik

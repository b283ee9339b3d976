/*
 * Turns the stored settings and set.ini into the client's start-up state. loadStartup fills the
 * Varnix fields and returns a StartupPlan of what to show and whether to log in. saveGeometry,
 * GetInit and storeLoginValues write settings back. Each of them runs inside a settings batch, so
 * its writes reach the file together at the end. LoginValues hides a Login key that could not be
 * opened, so that key reads as empty and takes no writes.
 */
#include "startup.h"

#include "cipher.h"
#include "directory/hostaddress.h"
#include "directory/texts.h"
#include "directory/varnix.h"

namespace tavik {

namespace {

const QString kOnline = QStringLiteral("联机");

QString withSeparator(QString path)
{
    // Appends '/' unless either separator is already there; an empty path stays empty, so the
    // derived folders become relative, such as "Sound/".
    if (!path.isEmpty() && !path.endsWith(u'/') && !path.endsWith(u'\\'))
        path += u'/';
    return path;
}

std::optional<int> parseInt(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Reads the values of \Login, writing the defaults of the missing ones first.
// A key that could not be opened reads as empty and takes no defaults.
class LoginValues
{
public:
    explicit LoginValues(std::optional<SettingsKey> key) : m_key(std::move(key)) {}

    QString text(const QString &name) const { return m_key ? m_key->readString(name) : QString(); }

    // Writes the fallback only when the value is missing, not when it is empty, and then reads the
    // key back rather than returning the fallback itself.
    QString text(const QString &name, const QString &fallback)
    {
        if (m_key && !m_key->valueExists(name))
            m_key->writeString(name, fallback);
        return text(name);
    }

    int number(const QString &name, const QString &fallback)
    {
        // The fallback also covers a stored value that is not a number: a ProxyPort of "abc" gives
        // 1080.
        return parseInt(text(name, fallback)).value_or(fallback.toInt());
    }

    bool flag(const QString &name, const QString &fallback)
    {
        return text(name, fallback) == QStringLiteral("1");
    }

    std::optional<int> integer(const QString &name) const
    {
        return m_key ? m_key->readInteger(name) : std::nullopt;
    }

    void writeInteger(const QString &name, int value)
    {
        if (m_key)
            m_key->writeInteger(name, value);
    }

    void writeText(const QString &name, const QString &value)
    {
        if (m_key)
            m_key->writeString(name, value);
    }

private:
    std::optional<SettingsKey> m_key;
};

ProxyKind proxyKind(int value)
{
    // Any value outside pcNone..pcHTTP becomes pcNone.
    return value >= pcNone && value <= pcHTTP ? ProxyKind(value) : pcNone;
}

QString resolved(const HostResolver &resolve, const QString &name, const QString &otherwise)
{
    // A blank name keeps otherwise without a lookup; an injected resolver takes precedence over
    // HostToIP, and a resolver that returns nothing also keeps otherwise.
    if (name.trimmed().isEmpty())
        return otherwise;
    if (resolve)
        return resolve(name).value_or(otherwise);
    QString ip = otherwise;
    HostToIP(name, ip);
    return ip;
}

WindowGeometry initialGeometry(SettingsStore &store, const StartupInput &in, const QString &appKey)
{
    WindowGeometry g;
    g.width = 216;
    g.height = in.windowHeight;
    // Defaults: 216 wide, placed 218 from the right edge of the work area and centred vertically.
    // For example, a 1920x1080 area with height 500 gives left 1702 and top 290.
    g.left = in.workArea.width - 218;
    g.top = (in.workArea.height - g.height) / 2;
    const std::optional<SettingsKey> key =
        store.openKey(RegistryRoot::CurrentUser, appKey + QStringLiteral("\\FormStore"));
    if (!key)
        return g;
    auto apply = [&key](const char *name, int &out) {
        // Saved Left, Top and Width replace the defaults only when they parse as integers; the
        // height always comes from windowHeight, although saveGeometry stores Height.
        if (const std::optional<int> v = parseInt(key->readString(QString::fromLatin1(name))))
            out = *v;
    };
    apply("Left", g.left);
    apply("Top", g.top);
    apply("Width", g.width);
    return g;
}

HotKey hotKey(SettingsStore &store, const QString &appKey, const QString &suffix)
{
    auto read = [&](const char *name) { return RegRead(store, QString::fromLatin1(name) + suffix, appKey); };
    HotKey k;
    k.ctrl = read("Ctrl") == QStringLiteral("1");
    k.shift = read("Shift") == QStringLiteral("1");
    k.alt = read("Alt") == QStringLiteral("1");
    // Only a modifier enables a hot key; a key code alone does not.
    k.enabled = k.ctrl || k.shift || k.alt;
    // "0" in front, so that an empty value reads as key code 0.
    k.keyCode = parseInt(QStringLiteral("0") + read("Key")).value_or(0);
    return k;
}

// Runs write as one batch; true when it succeeded and the batch was written.
template <typename Write>
bool inBatch(SettingsStore &store, Write write)
{
    store.beginBatch();
    const bool ok = write();
    // endBatch is evaluated before ok, so the batch is closed even when write failed.
    return store.endBatch() && ok;
}

} // namespace

StartupPlan loadStartup(SettingsStore &store, const StartupInput &in, Varnix &v)
{
    StartupPlan plan;
    // The guard holds every write of this function, the defaults LoginValues adds included, until
    // it is destroyed at return.
    const SettingsBatch batch(store);

    // set.ini
    v.Title = in.setIni.Title;
    v.SetHostIP = in.setIni.IP;
    v.SetServerPort = in.setIni.Port;
    v.SetVisible = in.setIni.visible();
    v.SetHTTP = in.setIni.HTTP;
    v.theH = in.setIni.theH;
    v.Skins = in.setIni.Skins;

    // Folders and the machine identity
    v.ApplicationPath = withSeparator(in.applicationPath);
    v.SoundPath = v.ApplicationPath + QStringLiteral("Sound/");
    v.MsgPath = v.ApplicationPath + QStringLiteral("Msg/");
    v.MACNO = in.machineId ? in.machineId() : GetNetBIOSAddress();

    plan.title = v.Title;
    plan.trayHint = v.Title + QStringLiteral(" -- ") + lStr(0, v.Language); // "未登录"
    plan.skinFile = v.ApplicationPath + QStringLiteral("MySkins/") + v.Skins + QStringLiteral("/skin.ini");

    // Another program may have asked for closing to end the client; each start
    // puts that back, but only where the program has settings already.
    if (store.keyExists(RegistryRoot::CurrentUser, v.AppKey))
        store.openKey(RegistryRoot::CurrentUser, v.AppKey)
            ->writeString(QStringLiteral("CLose"), QStringLiteral("0"));

    plan.geometry = initialGeometry(store, in, v.AppKey);

    // DesKey is read from the machine-wide root, where RegRead opens the application key and may
    // create it; an empty value keeps the DESKEY already in v.
    const QString desKey = RegRead(store, QString::fromLatin1(kDesKeyValue), v.AppKey);
    if (!desKey.isEmpty())
        v.DESKEY = desKey;

    LoginValues login(store.openKey(RegistryRoot::CurrentUser, v.AppKey + QStringLiteral("\\Login")));
    v.LoginName = login.text(QStringLiteral("UserName"));
    // A missing Password reads as empty hex, which deciphers to an empty password without error;
    // only text that is not hex puts an error in plan.errors.
    const Outcome<QString> password = DESryStrHex(login.text(QStringLiteral("Password")), v.DESKEY);
    v.Password = password.valueOr(QString());
    if (!password)
        plan.errors << password.error();
    v.LoginState = login.text(QStringLiteral("LoginState"));
    if (v.LoginState.trimmed().isEmpty()) {
        login.writeText(QStringLiteral("LoginState"), kOnline);
        v.LoginState = kOnline;
    }
    // Each of these three is on unless the stored text is exactly "0", so a missing value means
    // on.
    v.Hint = login.text(QStringLiteral("Hint")) != QStringLiteral("0");
    v.HintCount = login.text(QStringLiteral("HintOut")) != QStringLiteral("0");
    v.PSV = login.text(QStringLiteral("PSV")) != QStringLiteral("0");
    v.HostName = login.text(QStringLiteral("HostName"));
    // A set.ini IP replaces the saved HostName before it is resolved.
    if (!v.SetHostIP.isEmpty())
        v.HostName = v.SetHostIP;
    v.HostIP = resolved(in.resolve, v.HostName, v.HostIP);
    v.iPosition = login.integer(QStringLiteral("Position")).value_or(0);
    v.ProxyCategory = proxyKind(login.number(QStringLiteral("ProxyCategory"), QStringLiteral("0")));
    // Kept as typed: a proxy given by name is resolved when connecting.
    v.ProxyAddress = login.text(QStringLiteral("ProxyAddress"));
    v.ProxyPort = login.number(QStringLiteral("ProxyPort"), QStringLiteral("1080"));
    v.ProxyUsername = login.text(QStringLiteral("ProxyUsername"));
    v.ProxyPassword = login.text(QStringLiteral("ProxyPassword"));
    v.ServerPort = login.number(QStringLiteral("ServerPort"), QStringLiteral("0"));
    if (v.SetServerPort != 0)
        v.ServerPort = v.SetServerPort;
    v.MsgSound = login.text(QStringLiteral("MsgSound"), QStringLiteral("Type.wav"));
    // A missing MsgSound is written as Type.wav; one stored blank becomes Type.wav in memory only.
    if (v.MsgSound.trimmed().isEmpty())
        v.MsgSound = QStringLiteral("Type.wav");
    v.MsgTime = login.integer(QStringLiteral("MsgTime")).value_or(0);
    // Both a missing value and a stored 0 become 6 and are written back.
    if (v.MsgTime == 0) {
        login.writeInteger(QStringLiteral("MsgTime"), 6);
        v.MsgTime = 6;
    }
    v.DontPlaySound = login.flag(QStringLiteral("DontPlaySound"), QStringLiteral("0"));
    v.AutoConnectInterval = login.number(QStringLiteral("AutoConnectInterval"), QStringLiteral("180"));
    v.DontAutoConnect = login.flag(QStringLiteral("DontAutoConnect"), QStringLiteral("0"));

    const bool noHost = v.HostName.trimmed().isEmpty();
    plan.startServerSearch = noHost;

    // The first two arguments replace the saved name and password for this run; they are not
    // stored.
    const bool credentialsGiven = in.arguments.size() >= 2;
    if (credentialsGiven) {
        v.LoginName = in.arguments.at(0);
        v.Password = in.arguments.at(1);
    }
    const bool savedPassword = login.text(QStringLiteral("SavePass")) == QStringLiteral("1");
    // A saved password that could not be read is asked for again rather than
    // sent empty.
    const bool passwordLost = !password && !credentialsGiven;
    // The dialog is shown when there is no saved password and no arguments, no user name, no host,
    // or a saved password that could not be read. loginAtOnceWhenFound is the same test without
    // the host condition. For example, a saved password and a name but no host give
    // showLoginDialog true, loginAtOnce false and loginAtOnceWhenFound true.
    plan.showLoginDialog =
        (!savedPassword && !credentialsGiven) || v.LoginName.isEmpty() || noHost || passwordLost;
    plan.loginAtOnce = !plan.showLoginDialog;
    plan.loginAtOnceWhenFound =
        !((!savedPassword && !credentialsGiven) || v.LoginName.isEmpty() || passwordLost);

    // Index 0 reads the value names without a suffix (Ctrl, Key); index 1 reads the names ending
    // in 1 (Ctrl1, Key1).
    plan.hotKeys[0] = hotKey(store, v.AppKey, QString());
    plan.hotKeys[1] = hotKey(store, v.AppKey, QStringLiteral("1"));
    return plan;
}

bool saveGeometry(SettingsStore &store, const QString &AppKey, const WindowGeometry &geometry)
{
    return inBatch(store, [&] {
        std::optional<SettingsKey> key =
            store.openKey(RegistryRoot::CurrentUser, AppKey + QStringLiteral("\\FormStore"));
        return key && key->writeString(QStringLiteral("Left"), QString::number(geometry.left)) &&
               key->writeString(QStringLiteral("Top"), QString::number(geometry.top)) &&
               key->writeString(QStringLiteral("Width"), QString::number(geometry.width)) &&
               key->writeString(QStringLiteral("Height"), QString::number(geometry.height));
    });
}

bool GetInit(SettingsStore &store, const QString &LoginName, const QString &AppKey)
{
    if (LoginName.trimmed().isEmpty())
        return false;
    // The account name is one key, whatever characters it holds.
    QString name = LoginName;
    // A backslash would split the name into nested keys; '/' is escaped by the store, so the whole
    // name stays one key.
    name.replace(u'\\', u'/');
    return inBatch(store, [&] {
        std::optional<SettingsKey> key =
            store.openKey(RegistryRoot::CurrentUser, AppKey + u'\\' + name + QStringLiteral("\\Init"));
        if (!key)
            return false;
        bool ok = true;
        auto fill = [&](const char *value, const char *fallback) {
            const QString n = QString::fromLatin1(value);
            // Only blank values are filled. Every write is attempted, and ok records whether any
            // of them failed.
            if (key->readString(n).trimmed().isEmpty())
                ok = key->writeString(n, QString::fromLatin1(fallback)) && ok;
        };
        fill("ViewStyle", "Tree");
        fill("HiddenState", "0");
        fill("AutoLeave", "1");
        fill("AutoBusy", "1");
        return ok;
    });
}

bool storeLoginValues(SettingsStore &store, const LoginEntry &entry, Varnix &v, QString *error)
{
    const QString userName = entry.userName.trimmed();
    const QString password = entry.password.trimmed();
    const QString state = entry.state.trimmed();
    v.LoginName = userName;
    v.Password = password;
    v.LoginState = state;

    // When the password is not to be saved, cipher stays a failure with empty text, so SavePass is
    // written as 0 and Password as empty.
    Outcome<QString> cipher = Outcome<QString>::failure(QString());
    if (entry.savePassword)
        cipher = EncryStrHex(password, v.DESKEY);
    const bool written = inBatch(store, [&] {
        std::optional<SettingsKey> key =
            store.openKey(RegistryRoot::CurrentUser, v.AppKey + QStringLiteral("\\Login"));
        if (!key)
            return false;
        bool ok = key->writeString(QStringLiteral("UserName"), userName);
        // Each write comes before && ok, so all four are attempted after a failure. SavePass is 1
        // only when enciphering succeeded.
        ok = key->writeString(QStringLiteral("SavePass"),
                              cipher ? QStringLiteral("1") : QStringLiteral("0")) &&
             ok;
        ok = key->writeString(QStringLiteral("Password"), cipher.valueOr(QString())) && ok;
        // Without a saved password the stored state is kOnline, while v.LoginState keeps the
        // chosen state.
        return key->writeString(QStringLiteral("LoginState"), cipher ? state : kOnline) && ok;
    });
    if (error) {
        if (!written)
            *error = QStringLiteral("settings cannot be written");
        else if (entry.savePassword && !cipher)
            *error = cipher.error();
    }
    // False when the key could not be written, and also when a password to be saved could not be
    // enciphered, though the other values were written then.
    return written && (cipher || !entry.savePassword);
}

} // namespace tavik

// Start-up loading of the settings, the geometry saved at program end, the
// per-user defaults and the values the login dialog stores.
#include "directory/varnix.h"
#include "settings/cipher.h"
#include "settings/startup.h"

#include <QHash>
#include <QTemporaryDir>
#include <QTest>

using namespace tavik;
using namespace Qt::StringLiterals;

namespace {

const QString kApp = QStringLiteral("\\Software\\tavik");
// Key that loadStartup fills with defaults and that storeLoginValues writes to.
const QString kLogin = QStringLiteral("\\Software\\tavik\\Login");

// Names the tests may resolve; everything else fails, as an unknown name
// would. Literal addresses resolve to themselves.
struct FakeResolver
{
    // Collects every name passed to the resolver, in order and with repeats, so a test can prove
    // that no lookup took place.
    QStringList asked;
    // The returned function captures this, so the resolver must outlive every StartupInput built
    // from it. Each test keeps its resolver on the stack across all of its loadStartup calls.
    HostResolver function()
    {
        return [this](const QString &name) -> std::optional<QString> {
            asked << name;
            // Built once and shared by every call of every resolver instance.
            static const QHash<QString, QString> table = {
                {QStringLiteral("server.local"), QStringLiteral("127.0.0.7")},
                {QStringLiteral("proxy.local"), QStringLiteral("127.0.0.8")},
            };
            if (table.contains(name))
                return table.value(name);
            if (name.startsWith(QStringLiteral("127.")))
                return name;
            return std::nullopt;
        };
    }
};

// Fixed inputs so the tests can compute expected results. The application path yields the skin and
// sound paths, the 1920x1040 work area and 600 height yield the default geometry, and the machine
// id lambda yields MACNO.
StartupInput makeInput(FakeResolver &resolver, const QStringList &arguments = {}, const SetIni &ini = {})
{
    StartupInput in;
    in.setIni = ini;
    in.arguments = arguments;
    in.applicationPath = QStringLiteral("/opt/tavik");
    in.workArea = {1920, 1040};
    in.windowHeight = 600;
    in.resolve = resolver.function();
    in.machineId = [] { return QStringLiteral("A1B2C3D4E5F6"); };
    return in;
}

// Dereferences what openKey returns without checking it. Tests call this before any loadStartup,
// when the Login key holds nothing yet.
SettingsKey loginKey(SettingsStore &store)
{
    return *store.openKey(RegistryRoot::CurrentUser, kLogin);
}

} // namespace

// Every slot runs against an empty store in its own temporary directory, created by init.
class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void firstStartWritesDefaults();
    void setIniOverridesEveryStart();
    void loginDecision_data();
    void loginDecision();
    void savedPasswordRoundTrip();
    void passwordNotSaved();
    void desKeySetting();
    void badSavedHex();
    void msgTime_data();
    void msgTime();
    void storedValues();
    void geometry();
    void hotKeys();
    void getInitFillsBlanks();

private:
    // Declared before m_store, so on destruction the store goes first, while its directory still
    // exists.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsStore> m_store;
};

void TestStartup::init()
{
    // Drops the previous store before the previous directory is replaced, for the same reason as
    // the member order.
    m_store.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<SettingsStore>(m_dir->path());
}

// Start with nothing stored, no arguments and no set.ini. Checks the exact values written, that
// nothing else is written, and the resulting plan and Varnix fields.
void TestStartup::firstStartWritesDefaults()
{
    FakeResolver resolver;
    Varnix v;
    const StartupPlan plan = loadStartup(*m_store, makeInput(resolver), v);

    SettingsKey login = loginKey(*m_store);
    // Sorted because the test does not rely on the order in which valueNames lists the names.
    QStringList names = login.valueNames();
    names.sort();
    // Exactly nine defaults are written. HostName, UserName, Password and SavePass are absent, so
    // on a first start loading never invents them.
    QCOMPARE(names,
             (QStringList{u"AutoConnectInterval"_s, u"DontAutoConnect"_s, u"DontPlaySound"_s, u"LoginState"_s,
                          u"MsgSound"_s, u"MsgTime"_s, u"ProxyCategory"_s, u"ProxyPort"_s, u"ServerPort"_s}));
    const QList<std::pair<QString, QString>> expected = {
        {u"LoginState"_s, QStringLiteral("联机")},
        {u"ProxyCategory"_s, u"0"_s},
        {u"ProxyPort"_s, u"1080"_s},
        {u"ServerPort"_s, u"0"_s},
        {u"MsgSound"_s, u"Type.wav"_s},
        {u"DontPlaySound"_s, u"0"_s},
        {u"AutoConnectInterval"_s, u"180"_s},
        {u"DontAutoConnect"_s, u"0"_s},
    };
    for (const auto &[name, value] : expected)
        QCOMPARE(login.readString(name), value);
    QCOMPARE(login.readInteger(QStringLiteral("MsgTime")), std::optional<int>(6));
    {
        // A separate store on the same directory sees the same number of values, so the defaults
        // were persisted and not merely held in memory.
        SettingsStore onDisk(m_dir->path());
        QCOMPARE(loginKey(onDisk).valueNames().size(), names.size());
    }

    // Nothing else: no CLose (the program had no key yet), an empty FormStore,
    // no machine-wide values.
    QCOMPARE(m_store->openKey(RegistryRoot::CurrentUser, kApp)->valueNames(), QStringList());
    QCOMPARE(m_store->openKey(RegistryRoot::CurrentUser, kApp + QStringLiteral("\\FormStore"))->valueNames(),
             QStringList());
    QCOMPARE(m_store->openKey(RegistryRoot::LocalMachine, kApp)->valueNames(), QStringList());
    // Only FormStore and Login exist as subkeys after a first start; no per-account key is made
    // yet.
    QStringList keys = m_store->openKey(RegistryRoot::CurrentUser, kApp)->subKeys();
    keys.sort();
    QCOMPARE(keys, (QStringList{u"FormStore"_s, u"Login"_s}));

    // No host is stored, so loading asks for a server search and the login dialog instead of
    // logging in at once.
    QVERIFY(plan.startServerSearch);
    QVERIFY(plan.showLoginDialog);
    QVERIFY(!plan.loginAtOnce);
    QCOMPARE(plan.errors, QStringList());
    QCOMPARE(resolver.asked, QStringList()); // a blank host is never resolved

    QCOMPARE(plan.title, QStringLiteral("Tavik工作安排(高级网络版)"));
    QCOMPARE(plan.trayHint, QStringLiteral("Tavik工作安排(高级网络版) -- 未登录"));
    // Both paths are derived from applicationPath "/opt/tavik". SoundPath keeps a trailing slash
    // so a file name can be appended directly.
    QCOMPARE(plan.skinFile, QStringLiteral("/opt/tavik/MySkins/蓝天/skin.ini"));
    QCOMPARE(v.SoundPath, QStringLiteral("/opt/tavik/Sound/"));
    QCOMPARE(v.MACNO, QStringLiteral("A1B2C3D4E5F6"));
    QCOMPARE(v.LoginState, QStringLiteral("联机"));
    QCOMPARE(v.ProxyCategory, pcNone);
    QCOMPARE(v.ProxyPort, 1080);
    QCOMPARE(v.MsgTime, 6);
    QCOMPARE(v.AutoConnectInterval, 180);
    QVERIFY(v.HintCount && v.PSV && v.Hint && !v.DontPlaySound && !v.DontAutoConnect);
    // Default cipher key used when no kDesKeyValue is stored under kApp; desKeySetting covers the
    // override.
    QCOMPARE(v.DESKEY, QStringLiteral("wqtn"));
    // No Ctrl, Alt or Shift values exist, so neither hot key is enabled.
    QVERIFY(!plan.hotKeys[0].enabled && !plan.hotKeys[1].enabled);

    // The second start finds the key and resets CLose; it leaves the user's
    // values alone.
    loginKey(*m_store).writeString(QStringLiteral("ProxyPort"), QStringLiteral("8080"));
    m_store->openKey(RegistryRoot::CurrentUser, kApp)
        ->writeString(QStringLiteral("CLose"), QStringLiteral("1"));
    // A new Varnix, so the 8080 checked below can only come from the store.
    Varnix again;
    loadStartup(*m_store, makeInput(resolver), again);
    QCOMPARE(m_store->openKey(RegistryRoot::CurrentUser, kApp)->readString(QStringLiteral("CLose")),
             QStringLiteral("0"));
    QCOMPARE(again.ProxyPort, 8080);
}

// Shows that set.ini values replace the stored host and port in memory on each start, while the
// stored values stay untouched.
void TestStartup::setIniOverridesEveryStart()
{
    FakeResolver resolver;
    SettingsKey login = loginKey(*m_store);
    login.writeString(QStringLiteral("HostName"), QStringLiteral("server.local"));
    login.writeString(QStringLiteral("ServerPort"), QStringLiteral("9000"));
    {
        Varnix v;
        loadStartup(*m_store, makeInput(resolver), v);
        QCOMPARE(v.HostName, QStringLiteral("server.local"));
        // HostIP is the resolved form of HostName, here through the fake table entry for
        // "server.local".
        QCOMPARE(v.HostIP, QStringLiteral("127.0.0.7"));
        QCOMPARE(v.ServerPort, 9000);
    }
    SetIni ini;
    ini.IP = QStringLiteral("127.0.0.9");
    ini.Port = 8010;
    // Loaded twice to show the override applies on every start and is not written back; otherwise
    // the second round would find changed values.
    for (int start = 0; start < 2; ++start) {
        Varnix v;
        const StartupPlan plan = loadStartup(*m_store, makeInput(resolver, {}, ini), v);
        QCOMPARE(v.SetHostIP, QStringLiteral("127.0.0.9"));
        QCOMPARE(v.HostName, QStringLiteral("127.0.0.9"));
        QCOMPARE(v.HostIP, QStringLiteral("127.0.0.9"));
        QCOMPARE(v.ServerPort, 8010);
        // set.ini supplies a host, so no server search is planned.
        QVERIFY(!plan.startServerSearch);
        // The registry keeps its own values.
        QCOMPARE(login.readString(QStringLiteral("HostName")), QStringLiteral("server.local"));
        QCOMPARE(login.readString(QStringLiteral("ServerPort")), QStringLiteral("9000"));
    }
    // An unknown name leaves HostIP empty; the port 0 of set.ini does not override.
    login.writeString(QStringLiteral("HostName"), QStringLiteral("nowhere.invalid"));
    Varnix v;
    // makeInput's default SetIni is used, so HostName and ServerPort come from the registry again.
    loadStartup(*m_store, makeInput(resolver), v);
    QCOMPARE(v.HostName, QStringLiteral("nowhere.invalid"));
    QCOMPARE(v.HostIP, QString());
    QCOMPARE(v.ServerPort, 9000);
}

void TestStartup::loginDecision_data()
{
    QTest::addColumn<QString>("savePass");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("atOnce");
    QTest::addColumn<QString>("loginName");
    // Once a search has found a server (no host stored).
    QTest::addColumn<bool>("atOnceWhenFound");

    // A literal 127.x address, which the fake resolver returns as itself.
    const QString host = QStringLiteral("127.0.0.1");
    const QStringList two{QStringLiteral("li"), QStringLiteral("pw")};
    QTest::newRow("saved password") << u"1"_s << u"zhang"_s << host << QStringList() << true << u"zhang"_s
                                    << true;
    QTest::newRow("two arguments, SavePass 0")
        << u"0"_s << u"zhang"_s << host << two << true << u"li"_s << true;
    QTest::newRow("two arguments, nothing saved") << u""_s << u""_s << host << two << true << u"li"_s << true;
    QTest::newRow("three arguments") << u"0"_s << u""_s << host << (two + QStringList{u"x"_s}) << true
                                     << u"li"_s << true;
    // A single argument is ignored: the stored user name stays and nothing logs in at once.
    QTest::newRow("one argument") << u"0"_s << u"zhang"_s << host << QStringList{u"li"_s} << false
                                  << u"zhang"_s << false;
    QTest::newRow("SavePass 0") << u"0"_s << u"zhang"_s << host << QStringList() << false << u"zhang"_s
                                << false;
    QTest::newRow("SavePass missing")
        << u""_s << u"zhang"_s << host << QStringList() << false << u"zhang"_s << false;
    QTest::newRow("no account name") << u"1"_s << u""_s << host << QStringList() << false << u""_s << false;
    // Like "no host" but the host is two spaces: it is trimmed to empty and treated as missing.
    // The rows differ in atOnceWhenFound because here there are no arguments.
    QTest::newRow("no host") << u"1"_s << u"zhang"_s << u""_s << two << false << u"li"_s << true;
    QTest::newRow("blank host") << u"1"_s << u"zhang"_s << u"  "_s << QStringList() << false << u"zhang"_s
                                << true;
    QTest::newRow("no host, nothing saved")
        << u""_s << u"zhang"_s << u""_s << QStringList() << false << u"zhang"_s << false;
}

void TestStartup::loginDecision()
{
    QFETCH(QString, savePass);
    QFETCH(QString, userName);
    QFETCH(QString, host);
    QFETCH(QStringList, arguments);
    QFETCH(bool, atOnce);
    QFETCH(QString, loginName);
    QFETCH(bool, atOnceWhenFound);

    SettingsKey login = loginKey(*m_store);
    if (!savePass.isEmpty())
        login.writeString(QStringLiteral("SavePass"), savePass);
    login.writeString(QStringLiteral("UserName"), userName);
    login.writeString(QStringLiteral("HostName"), host);
    login.writeString(QStringLiteral("Password"), QStringLiteral("1EC00156BA29E0DF")); // "saved" under "wqtn"

    FakeResolver resolver;
    Varnix v;
    const StartupPlan plan = loadStartup(*m_store, makeInput(resolver, arguments), v);
    QCOMPARE(plan.loginAtOnce, atOnce);
    // The dialog is shown exactly when the program does not log in at once.
    QCOMPARE(plan.showLoginDialog, !atOnce);
    // A search starts exactly when the trimmed host is empty, whatever the other columns hold.
    QCOMPARE(plan.startServerSearch, host.trimmed().isEmpty());
    QCOMPARE(plan.loginAtOnceWhenFound, atOnceWhenFound);
    QCOMPARE(v.LoginName, loginName);
    QCOMPARE(v.Password, arguments.size() >= 2 ? QStringLiteral("pw") : QStringLiteral("saved"));
}

// storeLoginValues trims the name, password and state before storing them and setting the Varnix.
// The final true asks for the password to be kept, enciphered as hex. A later loadStartup
// deciphers it again.
void TestStartup::savedPasswordRoundTrip()
{
    Varnix dialog;
    QString error;
    const LoginEntry entry{QStringLiteral("  zhang "), QStringLiteral(" 秘密pw1 "), QStringLiteral("忙碌 "),
                           true};
    // error receives the reason only when the call fails, and QVERIFY2 prints it.
    QVERIFY2(storeLoginValues(*m_store, entry, dialog, &error), qPrintable(error));
    QCOMPARE(dialog.LoginName, QStringLiteral("zhang"));
    QCOMPARE(dialog.Password, QStringLiteral("秘密pw1"));
    QCOMPARE(dialog.LoginState, QStringLiteral("忙碌"));

    SettingsKey login = loginKey(*m_store);
    QCOMPARE(login.readString(QStringLiteral("UserName")), QStringLiteral("zhang"));
    QCOMPARE(login.readString(QStringLiteral("SavePass")), QStringLiteral("1"));
    QCOMPARE(login.readString(QStringLiteral("LoginState")), QStringLiteral("忙碌"));
    const QString stored = login.readString(QStringLiteral("Password"));
    // DES-ECB, key "wqtn" and four zero bytes, over C3D8C3DC70773100 (the 7
    // GBK bytes and one zero byte of padding).
    QCOMPARE(stored, QStringLiteral("FF66A014D53919CE"));

    // The same SavePass "1" and user name, plus a host, let the next start log in at once with the
    // deciphered password.
    login.writeString(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
    FakeResolver resolver;
    Varnix v;
    const StartupPlan plan = loadStartup(*m_store, makeInput(resolver), v);
    QCOMPARE(v.LoginName, QStringLiteral("zhang"));
    QCOMPARE(v.Password, QStringLiteral("秘密pw1"));
    QCOMPARE(v.LoginState, QStringLiteral("忙碌"));
    QVERIFY(plan.loginAtOnce);
}

// Saving with false after saving with true sets SavePass to "0", empties Password and stores the
// default state "联机" instead of the typed "离开". The Varnix still receives what was typed.
void TestStartup::passwordNotSaved()
{
    Varnix dialog;
    QVERIFY(storeLoginValues(
        *m_store, {QStringLiteral("zhang"), QStringLiteral("pw"), QStringLiteral("离开"), true}, dialog));
    // The error pointer is optional; these calls pass none.
    QVERIFY(storeLoginValues(
        *m_store, {QStringLiteral("zhang"), QStringLiteral("pw"), QStringLiteral("离开"), false}, dialog));
    SettingsKey login = loginKey(*m_store);
    QCOMPARE(login.readString(QStringLiteral("SavePass")), QStringLiteral("0"));
    QCOMPARE(login.readString(QStringLiteral("Password")), QString());
    QCOMPARE(login.readString(QStringLiteral("LoginState")), QStringLiteral("联机"));
    // The globals still carry what was typed, for this login.
    QCOMPARE(dialog.Password, QStringLiteral("pw"));
    QCOMPARE(dialog.LoginState, QStringLiteral("离开"));

    // A password that cannot be enciphered is not saved, and says why.
    QString error;
    // A password ending in a NUL character is refused with a fixed message; the empty third field
    // gives an empty state.
    QVERIFY(!storeLoginValues(*m_store, {QStringLiteral("zhang"), QStringLiteral("pw") + QChar(0), {}, true},
                              dialog, &error));
    QCOMPARE(error, QStringLiteral("Error: the last char is NULL char."));
    // SavePass stays "0", so the refused call did not switch it to "1".
    QCOMPARE(login.readString(QStringLiteral("SavePass")), QStringLiteral("0"));
}

// A key stored under kDesKeyValue in kApp replaces "wqtn" in DESKEY, and the password is
// enciphered and later deciphered under that key.
void TestStartup::desKeySetting()
{
    QVERIFY(RegWrite(*m_store, QString::fromLatin1(kDesKeyValue), QStringLiteral("site-key"), kApp));
    FakeResolver resolver;
    Varnix v;
    loadStartup(*m_store, makeInput(resolver), v);
    QCOMPARE(v.DESKEY, QStringLiteral("site-key"));
    // Called with the Varnix whose DESKEY was just loaded as "site-key".
    QVERIFY(storeLoginValues(*m_store, {QStringLiteral("zhang"), QStringLiteral("secret"), {}, true}, v));
    // Under the site's key, not under "wqtn" (which gives 09736F9B20A7E499).
    QCOMPARE(loginKey(*m_store).readString(QStringLiteral("Password")), QStringLiteral("07BAD278034C60B0"));

    // A new load deciphers with the key still in the store, getting back the plain "secret".
    Varnix again;
    loadStartup(*m_store, makeInput(resolver), again);
    QCOMPARE(again.Password, QStringLiteral("secret"));
}

// "12G4" is not valid hex, so deciphering fails. The error is collected in plan.errors instead of
// stopping the load.
void TestStartup::badSavedHex()
{
    SettingsKey login = loginKey(*m_store);
    login.writeString(QStringLiteral("UserName"), QStringLiteral("zhang"));
    login.writeString(QStringLiteral("SavePass"), QStringLiteral("1"));
    login.writeString(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
    login.writeString(QStringLiteral("Password"), QStringLiteral("12G4"));
    FakeResolver resolver;
    Varnix v;
    const StartupPlan plan = loadStartup(*m_store, makeInput(resolver), v);
    QCOMPARE(plan.errors, QStringList{QStringLiteral("Error: not a Hex String")});
    QCOMPARE(v.Password, QString());
    // Loading went on: the later values are read and their defaults written,
    // and the user is asked for the password instead of logging in without one.
    QCOMPARE(v.HostName, QStringLiteral("127.0.0.1"));
    QCOMPARE(login.readInteger(QStringLiteral("MsgTime")), std::optional<int>(6));
    QVERIFY(plan.showLoginDialog);
    QVERIFY(!plan.loginAtOnce);
    // Credentials on the command line make the saved password irrelevant.
    Varnix w;
    // Two arguments supply the password, so the unreadable saved one does not block logging in at
    // once.
    QVERIFY(loadStartup(*m_store, makeInput(resolver, {QStringLiteral("li"), QStringLiteral("pw")}), w)
                .loginAtOnce);
}

// stored: an invalid QVariant writes nothing, an int is written as an integer and anything else as
// a string. Missing, zero and unreadable values all become 6, and 6 is written back; 9 is kept.
void TestStartup::msgTime_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("written");
    QTest::newRow("missing") << QVariant() << 6 << 6;
    QTest::newRow("zero") << QVariant(0) << 6 << 6;
    QTest::newRow("unreadable") << QVariant(QStringLiteral("abc")) << 6 << 6;
    QTest::newRow("set") << QVariant(9) << 9 << 9;
}

void TestStartup::msgTime()
{
    QFETCH(QVariant, stored);
    QFETCH(int, seconds);
    QFETCH(int, written);
    SettingsKey login = loginKey(*m_store);
    // The QVariant type chooses how the value is stored, so the "unreadable" row really stores the
    // string "abc".
    if (stored.typeId() == QMetaType::Int)
        login.writeInteger(QStringLiteral("MsgTime"), stored.toInt());
    else if (stored.isValid())
        login.writeString(QStringLiteral("MsgTime"), stored.toString());
    FakeResolver resolver;
    Varnix v;
    loadStartup(*m_store, makeInput(resolver), v);
    QCOMPARE(v.MsgTime, seconds);
    // The value after loading is always an integer, even when a string was stored, so loading
    // rewrites the value it settled on.
    QCOMPARE(login.readInteger(QStringLiteral("MsgTime")), std::optional<int>(written));
}

// Every value is set away from its default, and Position is written as an integer. Loading must
// take each one over.
void TestStartup::storedValues()
{
    SettingsKey login = loginKey(*m_store);
    const QList<std::pair<QString, QString>> values = {
        {u"Hint"_s, u"0"_s},
        {u"HintOut"_s, u"0"_s},
        {u"PSV"_s, u"0"_s},
        {u"ProxyCategory"_s, u"3"_s},
        {u"ProxyAddress"_s, u"proxy.local"_s},
        {u"ProxyPort"_s, u"1081"_s},
        {u"ProxyUsername"_s, u"u"_s},
        {u"ProxyPassword"_s, u"p"_s},
        {u"MsgSound"_s, u"Ding.wav"_s},
        {u"DontPlaySound"_s, u"1"_s},
        {u"AutoConnectInterval"_s, u"60"_s},
        {u"DontAutoConnect"_s, u"1"_s},
    };
    for (const auto &[name, value] : values)
        login.writeString(name, value);
    login.writeInteger(QStringLiteral("Position"), 2);
    FakeResolver resolver;
    Varnix v;
    loadStartup(*m_store, makeInput(resolver), v);
    // Hint, HintOut and PSV at "0" together switch off Hint, HintCount and PSV.
    QVERIFY(!v.Hint && !v.HintCount && !v.PSV);
    // Stored category "3" reads as pcSocks5.
    QCOMPARE(v.ProxyCategory, pcSocks5);
    QCOMPARE(v.ProxyAddress, QStringLiteral("proxy.local")); // resolved only to connect
    QCOMPARE(v.ProxyPort, 1081);
    QCOMPARE(v.ProxyUsername, QStringLiteral("u"));
    QCOMPARE(v.ProxyPassword, QStringLiteral("p"));
    QCOMPARE(v.MsgSound, QStringLiteral("Ding.wav"));
    QVERIFY(v.DontPlaySound && v.DontAutoConnect);
    QCOMPARE(v.AutoConnectInterval, 60);
    QCOMPARE(v.iPosition, 2);

    // Values that are not numbers, or out of range, fall back to the defaults;
    // an address that does not resolve is kept as written.
    login.writeString(QStringLiteral("ProxyCategory"), QStringLiteral("9"));
    login.writeString(QStringLiteral("ProxyPort"), QStringLiteral("abc"));
    login.writeString(QStringLiteral("ProxyAddress"), QStringLiteral("nowhere.invalid"));
    login.writeString(QStringLiteral("Position"), QStringLiteral("left"));
    Varnix w;
    loadStartup(*m_store, makeInput(resolver), w);
    QCOMPARE(w.ProxyCategory, pcNone);
    QCOMPARE(w.ProxyPort, 1080);
    QCOMPARE(w.ProxyAddress, QStringLiteral("nowhere.invalid"));
    QCOMPARE(w.iPosition, 0);
}

// With no FormStore values, the window sits at the right edge of the 1920x1040 work area: left
// 1920-218 = 1702, top (1040-600)/2 = 220, width 216.
void TestStartup::geometry()
{
    FakeResolver resolver;
    Varnix v;
    // At the right edge of the work area, centred vertically.
    WindowGeometry g = loadStartup(*m_store, makeInput(resolver), v).geometry;
    QCOMPARE(g.left, 1920 - 218);
    QCOMPARE(g.top, (1040 - 600) / 2);
    QCOMPARE(g.width, 216);

    SettingsKey form = *m_store->openKey(RegistryRoot::CurrentUser, kApp + QStringLiteral("\\FormStore"));
    form.writeString(QStringLiteral("Left"), QStringLiteral("10"));
    // A blank Top falls back to the default 220 while Left and Width are taken; each value falls
    // back on its own.
    form.writeString(QStringLiteral("Top"), QStringLiteral(" "));
    form.writeString(QStringLiteral("Width"), QStringLiteral("300"));
    g = loadStartup(*m_store, makeInput(resolver), v).geometry;
    QCOMPARE(g.left, 10);
    QCOMPARE(g.top, 220);
    QCOMPARE(g.width, 300);

    // The struct is left, top, width, height. A negative left is stored and read back unchanged.
    QVERIFY(saveGeometry(*m_store, kApp, {-5, 40, 250, 700}));
    QCOMPARE(form.readString(QStringLiteral("Height")), QStringLiteral("700"));
    g = loadStartup(*m_store, makeInput(resolver), v).geometry;
    QCOMPARE(g.left, -5);
    QCOMPARE(g.top, 40);
    QCOMPARE(g.width, 250);
    QCOMPARE(g.height, 600); // the height is stored, not read back
}

// Two hot keys are read from kApp: the first from Ctrl, Alt, Shift and Key, the second from the
// same names ending in 1. A key is enabled when any of its modifiers is "1", and a missing
// modifier counts as off.
void TestStartup::hotKeys()
{
    RegWrite(*m_store, QStringLiteral("Ctrl"), QStringLiteral("1"), kApp);
    RegWrite(*m_store, QStringLiteral("Alt"), QStringLiteral("1"), kApp);
    RegWrite(*m_store, QStringLiteral("Key"), QStringLiteral("65"), kApp);
    RegWrite(*m_store, QStringLiteral("Shift1"), QStringLiteral("0"), kApp);
    RegWrite(*m_store, QStringLiteral("Key1"), QStringLiteral("112"), kApp);
    FakeResolver resolver;
    Varnix v;
    StartupPlan plan = loadStartup(*m_store, makeInput(resolver), v);
    QVERIFY(plan.hotKeys[0].enabled);
    QVERIFY(plan.hotKeys[0].ctrl && plan.hotKeys[0].alt && !plan.hotKeys[0].shift);
    QCOMPARE(plan.hotKeys[0].keyCode, 65);
    QVERIFY(!plan.hotKeys[1].enabled); // no modifier is "1"
    // The key code is read even when the key is disabled.
    QCOMPARE(plan.hotKeys[1].keyCode, 112);

    RegWrite(*m_store, QStringLiteral("Shift1"), QStringLiteral("1"), kApp);
    RegWrite(*m_store, QStringLiteral("Key"), QString(), kApp);
    // A negative code does not come through as -3; it ends as 0.
    RegWrite(*m_store, QStringLiteral("Key1"), QStringLiteral("-3"), kApp);
    // Shift1 "1" alone is enough to enable the second hot key.
    plan = loadStartup(*m_store, makeInput(resolver), v);
    QCOMPARE(plan.hotKeys[0].keyCode, 0); // empty reads as "0"
    QVERIFY(plan.hotKeys[1].enabled);
    QCOMPARE(plan.hotKeys[1].keyCode, 0); // "0-3" is no number
}

// GetInit fills kApp\<account>\Init. Non-blank values are kept, blank ones such as " " get their
// default, and missing ones are written. It returns false for a blank account name.
void TestStartup::getInitFillsBlanks()
{
    const QString key = kApp + QStringLiteral("\\张三\\Init");
    SettingsKey init = *m_store->openKey(RegistryRoot::CurrentUser, key);
    init.writeString(QStringLiteral("ViewStyle"), QStringLiteral("List"));
    init.writeString(QStringLiteral("HiddenState"), QStringLiteral("1"));
    init.writeString(QStringLiteral("AutoLeave"), QStringLiteral(" "));
    QVERIFY(GetInit(*m_store, QStringLiteral("张三")));
    QCOMPARE(init.readString(QStringLiteral("ViewStyle")), QStringLiteral("List"));
    QCOMPARE(init.readString(QStringLiteral("HiddenState")), QStringLiteral("1"));
    QCOMPARE(init.readString(QStringLiteral("AutoLeave")), QStringLiteral("1"));
    // AutoBusy was never written, so its default "1" comes from GetInit.
    QCOMPARE(init.readString(QStringLiteral("AutoBusy")), QStringLiteral("1"));

    // An account with no key at all gets every default; here ViewStyle "Tree" and HiddenState "0".
    QVERIFY(GetInit(*m_store, QStringLiteral("li")));
    SettingsKey fresh =
        *m_store->openKey(RegistryRoot::CurrentUser, kApp + QStringLiteral("\\li\\Init"), false);
    QCOMPARE(fresh.readString(QStringLiteral("ViewStyle")), QStringLiteral("Tree"));
    QCOMPARE(fresh.readString(QStringLiteral("HiddenState")), QStringLiteral("0"));

    // An account name is one key: separators in it do not reach other keys.
    QVERIFY(GetInit(*m_store, QStringLiteral("a\\Login")));
    QVERIFY(!m_store->keyExists(RegistryRoot::CurrentUser, kApp + QStringLiteral("\\a")));
    // A name of only spaces is treated as blank: it is refused, and no Init key directly under
    // kApp is created.
    QVERIFY(!GetInit(*m_store, QStringLiteral("  ")));
    QVERIFY(!m_store->keyExists(RegistryRoot::CurrentUser, kApp + QStringLiteral("\\Init")));
}

// Runs the slots with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"

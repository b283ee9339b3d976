// The registry layer over INI files: keys, values, listing, persistence and
// the owner-only user file.
#include "settings/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace tavik;

namespace {
// A key path in registry form with a leading backslash, used under the CurrentUser root.
const QString kLogin = QStringLiteral("\\Software\\tavik\\Login");
// A key used through RegWrite and RegRead; rootsAreSeparate shows that these go to a root other
// than CurrentUser.
const QString kApp = QStringLiteral("\\Software\\tavik");

// A disk that is full for files beyond maxBytes, for this process and as long
// as the object lives: writes past the limit fail with EFBIG, for root too.
class FileSizeLimit
{
public:
    // m_ok ends up true only if both getrlimit and setrlimit succeed; if getrlimit fails,
    // setrlimit is not called at all.
    explicit FileSizeLimit(rlim_t maxBytes)
    {
        m_ok = getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN); // the write fails instead of ending the process
        rlimit limited = m_old;
        // Only the soft limit is lowered and the hard limit is kept, so the destructor can raise
        // it again without privilege.
        limited.rlim_cur = maxBytes;
        m_ok = m_ok && setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    // The size limit is lifted before the old SIGXFSZ handler comes back, so no later write can
    // raise the signal under the default handler.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // Callers must check this before relying on writes failing.
    bool ok() const { return m_ok; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_ok = false;
};

// An unreadable file gives a marker text rather than an empty array, so comparing it with real
// contents fails instead of matching by chance.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

} // namespace

// Every slot uses a subfolder of its own inside m_dir, so no slot sees the files of another.
class TestSettingsStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultDirectoryFollowsEnvironment();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void integers();
    void createOnOpen();
    void listing();
    void rootsAreSeparate();
    void userFileIsOwnerOnly();
    void deleting();
    void batch();
    void keysWithoutJunkLines();
    void folderThatCannotBeMade();
    void fullDiskKeepsTheFile();

private:
    // Made once for the test object and removed together with it, so its subfolders outlive single
    // slots.
    QTemporaryDir m_dir;
};

void TestSettingsStore::defaultDirectoryFollowsEnvironment()
{
    const QString redirected = qEnvironmentVariable("TAVIK_CONFIG_DIR");
    // The variable must be set by whatever starts the test; the store's default folder then
    // follows it.
    QVERIFY2(!redirected.isEmpty(), "the test runner sets TAVIK_CONFIG_DIR");
    QCOMPARE(SettingsStore::defaultDirectory(), redirected);
    SettingsStore store;
    QCOMPARE(QFileInfo(store.userFile()).absolutePath(), QDir(redirected).absolutePath());
    QVERIFY(store.userFile() != store.machineFile());
    // Writing a value is what creates user.ini in the redirected folder.
    QVERIFY(store.openKey(RegistryRoot::CurrentUser, kLogin)
                ->writeString(QStringLiteral("UserName"), QStringLiteral("x")));
    QVERIFY(QFile::exists(QDir(redirected).filePath(QStringLiteral("user.ini"))));
}

void TestSettingsStore::valuesRoundTrip_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << kLogin << QStringLiteral("UserName") << QStringLiteral("zhang");
    QTest::newRow("chinese value") << kLogin << QStringLiteral("LoginState") << QStringLiteral("联机");
    QTest::newRow("chinese key and name")
        << QStringLiteral("\\Software\\tavik\\张三\\Init") << QStringLiteral("分组") << QStringLiteral("是");
    // Slash, backslash and a percent escape each carry meaning in INI keys or in the key path; the
    // row checks that they come back unchanged in both the key and the name.
    QTest::newRow("separators in names")
        << QStringLiteral("\\Software\\tavik\\a/b") << QStringLiteral("c\\d/e%2F") << QStringLiteral("x");
    QTest::newRow("ini specials") << kLogin << QStringLiteral("Weird")
                                  << QStringLiteral("a, b; c = \"d\" @e [f] #g \\n");
    // QSettings reads values starting with @ as special types, so this text must be stored so that
    // it reads back as plain text.
    QTest::newRow("leading at") << kLogin << QStringLiteral("At") << QStringLiteral("@Invalid()");
    QTest::newRow("spaces kept") << kLogin << QStringLiteral("Spaces") << QStringLiteral("  two  ");
    QTest::newRow("empty") << kLogin << QStringLiteral("Password") << QString();
}

void TestSettingsStore::valuesRoundTrip()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(QString, value);
    // All rows share this folder, so each row runs with the values of the earlier rows already in
    // the file; the checks only concern the row's own name.
    const QString dir = m_dir.filePath(QStringLiteral("roundtrip"));
    {
        // The inner scope destroys the store before the reload, so the values must reach the file
        // by then.
        SettingsStore store(dir);
        std::optional<SettingsKey> k = store.openKey(RegistryRoot::CurrentUser, key);
        QVERIFY(k);
        QVERIFY(k->writeString(name, value));
        QCOMPARE(k->readString(name), value);
    }
    // A fresh store reads the file back.
    SettingsStore again(dir);
    // false opens without creating, so the key has to come back from the file.
    std::optional<SettingsKey> k = again.openKey(RegistryRoot::CurrentUser, key, false);
    QVERIFY(k);
    QVERIFY(k->valueExists(name));
    QCOMPARE(k->readString(name), value);
    QVERIFY(k->valueNames().contains(name));
    // path() gives back the key exactly as it was passed, Chinese characters and slashes included.
    QCOMPARE(k->path(), key);
}

void TestSettingsStore::integers()
{
    SettingsStore store(m_dir.filePath(QStringLiteral("integers")));
    SettingsKey k = *store.openKey(RegistryRoot::CurrentUser, kLogin);
    QVERIFY(k.writeInteger(QStringLiteral("MsgTime"), 6));
    QCOMPARE(k.readInteger(QStringLiteral("MsgTime")), std::optional<int>(6));
    // Integers are stored as decimal text, so readString sees "6".
    QCOMPARE(k.readString(QStringLiteral("MsgTime")), QStringLiteral("6"));
    QVERIFY(k.writeInteger(QStringLiteral("Position"), -3));
    QCOMPARE(k.readInteger(QStringLiteral("Position")), std::optional<int>(-3));
    // Decimal texts read as integers; anything else does not.
    k.writeString(QStringLiteral("ProxyPort"), QStringLiteral("1080"));
    QCOMPARE(k.readInteger(QStringLiteral("ProxyPort")), std::optional<int>(1080));
    k.writeString(QStringLiteral("ProxyPort"), QStringLiteral("abc"));
    // Text that is not a number gives nullopt rather than 0, so a bad or missing value can be told
    // apart from zero.
    QCOMPARE(k.readInteger(QStringLiteral("ProxyPort")), std::nullopt);
    k.writeString(QStringLiteral("ProxyPort"), QStringLiteral("0x10"));
    // Only decimal text counts: "0x10" is rejected rather than read as 16.
    QCOMPARE(k.readInteger(QStringLiteral("ProxyPort")), std::nullopt);
    QCOMPARE(k.readInteger(QStringLiteral("Missing")), std::nullopt);
    QCOMPARE(k.readString(QStringLiteral("Missing")), QString());
    QVERIFY(!k.valueExists(QStringLiteral("Missing")));
}

void TestSettingsStore::createOnOpen()
{
    const QString dir = m_dir.filePath(QStringLiteral("create"));
    {
        SettingsStore store(dir);
        QVERIFY(!store.keyExists(RegistryRoot::CurrentUser, QStringLiteral("\\Software\\tavik")));
        QVERIFY(
            !store.openKey(RegistryRoot::CurrentUser, QStringLiteral("\\Software\\tavik\\FormStore"), false));
        QVERIFY(store.openKey(RegistryRoot::CurrentUser, QStringLiteral("\\Software\\tavik\\FormStore")));
    }
    // An empty key stays in existence, and so do its parents.
    SettingsStore store(dir);
    QVERIFY(store.keyExists(RegistryRoot::CurrentUser, QStringLiteral("\\Software\\tavik\\FormStore")));
    // The leading backslash is optional; both forms name the same key.
    QVERIFY(store.keyExists(RegistryRoot::CurrentUser, QStringLiteral("Software\\tavik")));
    QVERIFY(!store.keyExists(RegistryRoot::CurrentUser, QStringLiteral("\\Software\\tavik\\Login")));
    // Keys under LocalMachine are kept apart from the CurrentUser tree.
    QVERIFY(!store.keyExists(RegistryRoot::LocalMachine, QStringLiteral("\\Software\\tavik")));
    SettingsKey formStore =
        *store.openKey(RegistryRoot::CurrentUser, QStringLiteral("\\Software\\tavik\\FormStore"));
    QCOMPARE(formStore.valueNames(), QStringList());
}

void TestSettingsStore::listing()
{
    SettingsStore store(m_dir.filePath(QStringLiteral("listing")));
    const QString base = QStringLiteral("\\Software\\tavik\\zhang\\Groups");
    SettingsKey groups = *store.openKey(RegistryRoot::CurrentUser, base);
    QCOMPARE(groups.subKeys(), QStringList());
    QCOMPARE(groups.valueNames(), QStringList());
    groups.writeString(QStringLiteral("销售部"), QStringLiteral("1,2,3"));
    groups.writeString(QStringLiteral("Team/A"), QStringLiteral("4"));
    // Opening a key with the default create flag makes an empty subkey without writing any value.
    store.openKey(RegistryRoot::CurrentUser, base + QStringLiteral("\\项目组"));
    store.openKey(RegistryRoot::CurrentUser, base + QStringLiteral("\\Empty"));
    store.openKey(RegistryRoot::CurrentUser, base + QStringLiteral("\\项目组\\Deeper"))
        ->writeString(QStringLiteral("x"), QStringLiteral("y"));

    QStringList names = groups.valueNames();
    names.sort();
    // A slash inside a value name does not make a subkey: Team/A stays one value of groups.
    QCOMPARE(names, (QStringList{QStringLiteral("Team/A"), QStringLiteral("销售部")}));
    QStringList keys = groups.subKeys();
    keys.sort();
    // subKeys lists only direct children, so Deeper under 项目组 is left out here.
    QCOMPARE(keys, (QStringList{QStringLiteral("Empty"), QStringLiteral("项目组")}));
    QCOMPARE(store.openKey(RegistryRoot::CurrentUser, base + QStringLiteral("\\项目组"))->subKeys(),
             QStringList{QStringLiteral("Deeper")});
    QCOMPARE(groups.readString(QStringLiteral("销售部")), QStringLiteral("1,2,3"));
}

void TestSettingsStore::rootsAreSeparate()
{
    const QString dir = m_dir.filePath(QStringLiteral("roots"));
    SettingsStore store(dir);
    const QString key = QStringLiteral("\\Software\\tavik");
    QCOMPARE(RegRead(store, QStringLiteral("Ctrl"), key), QString());
    QVERIFY(RegWrite(store, QStringLiteral("Ctrl"), QStringLiteral("1"), key));
    QCOMPARE(RegRead(store, QStringLiteral("Ctrl"), key), QStringLiteral("1"));
    // A value written through RegWrite is not visible under CurrentUser at the same path.
    QCOMPARE(store.openKey(RegistryRoot::CurrentUser, key)->readString(QStringLiteral("Ctrl")), QString());
    SettingsStore again(dir);
    QCOMPARE(RegRead(again, QStringLiteral("Ctrl"), key), QStringLiteral("1"));
}

void TestSettingsStore::userFileIsOwnerOnly()
{
    const QString dir = m_dir.filePath(QStringLiteral("perms"));
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                        QFileDevice::WriteOther | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    {
        SettingsStore store(dir);
        store.openKey(RegistryRoot::CurrentUser, kLogin)
            ->writeString(QStringLiteral("Password"), QStringLiteral("AB"));
        // After the first write, neither group nor other users have any permission bit on the user
        // file.
        QCOMPARE(QFile::permissions(store.userFile()) & others, QFileDevice::Permissions());
        QVERIFY((QFile::permissions(store.userFile()) & ownerOnly) == ownerOnly);
        // Rewriting the file (QSettings replaces it atomically) keeps it private.
        store.openKey(RegistryRoot::CurrentUser, kLogin)
            ->writeString(QStringLiteral("Password"), QStringLiteral("CD"));
        QCOMPARE(QFile::permissions(store.userFile()) & others, QFileDevice::Permissions());
        // The folder that holds the file is private as well.
        QCOMPARE(QFile::permissions(dir) & others, QFileDevice::Permissions());
    }
    // A file left readable by others (an older copy, say) is made private again.
    const QString file = QDir(dir).filePath(QStringLiteral("user.ini"));
    // The permissions are loosened directly on disk, outside the store.
    QVERIFY(QFile::setPermissions(file, ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    SettingsStore store(dir);
    // Constructing the store alone makes the file private again, before any read or write.
    QCOMPARE(QFile::permissions(file) & others, QFileDevice::Permissions());
    QCOMPARE(store.openKey(RegistryRoot::CurrentUser, kLogin)->readString(QStringLiteral("Password")),
             QStringLiteral("CD"));
}

void TestSettingsStore::deleting()
{
    SettingsStore store(m_dir.filePath(QStringLiteral("delete")));
    SettingsKey k = *store.openKey(RegistryRoot::CurrentUser, kLogin);
    k.writeString(QStringLiteral("A"), QStringLiteral("1"));
    k.writeString(QStringLiteral("B"), QStringLiteral("2"));
    QVERIFY(k.deleteValue(QStringLiteral("A")));
    QCOMPARE(k.valueNames(), QStringList{QStringLiteral("B")});
    // Deleting the key takes its remaining values with it.
    QVERIFY(store.deleteKey(RegistryRoot::CurrentUser, kLogin));
    QVERIFY(!store.keyExists(RegistryRoot::CurrentUser, kLogin));
    // The old SettingsKey handle then reads empty text rather than a value that no longer exists.
    QCOMPARE(k.readString(QStringLiteral("B")), QString());
}

void TestSettingsStore::batch()
{
    const QString dir = m_dir.filePath(QStringLiteral("batch"));
    SettingsStore store(dir);
    {
        // While the batch lives, writes are held in memory; they reach the file when it is
        // destroyed.
        const SettingsBatch batch(store);
        SettingsKey k = *store.openKey(RegistryRoot::CurrentUser, kLogin);
        QVERIFY(k.writeString(QStringLiteral("A"), QStringLiteral("1")));
        QVERIFY(RegWrite(store, QStringLiteral("Key"), QStringLiteral("65"),
                         QStringLiteral("\\Software\\tavik")));
        // Reads inside the batch already see the values that are still waiting to be written.
        QCOMPARE(k.readString(QStringLiteral("A")), QStringLiteral("1"));
        // Not on disk yet.
        QFile file(store.userFile());
        // The test requires the user file to exist already while the batch is open, but it holds
        // no Login key yet.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("Login"));
    }
    // A second store on the same folder sees both values, so ending the batch wrote them out.
    SettingsStore other(dir);
    QCOMPARE(other.openKey(RegistryRoot::CurrentUser, kLogin, false)->readString(QStringLiteral("A")),
             QStringLiteral("1"));
    QCOMPARE(RegRead(other, QStringLiteral("Key"), QStringLiteral("\\Software\\tavik")),
             QStringLiteral("65"));
    // The file written at the end of the batch is also kept private.
    QCOMPARE(QFile::permissions(store.userFile()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
}

// Keys that hold values or subkeys leave no marker line in the file; an
// empty key still exists after the file is read again; a file with marker
// lines from earlier versions reads as before.
void TestSettingsStore::keysWithoutJunkLines()
{
    const QString dir = m_dir.filePath(QStringLiteral("junk"));
    const QString group = QStringLiteral("\\Software\\tavik\\u22\\Group\\好友");
    const QString empty = QStringLiteral("\\Software\\tavik\\Empty");
    {
        SettingsStore store(dir);
        store.openKey(RegistryRoot::CurrentUser, kLogin)
            ->writeString(QStringLiteral("UserName"), QStringLiteral("u22"));
        SettingsKey friends = *store.openKey(RegistryRoot::CurrentUser, group);
        friends.writeString(QStringLiteral("40"), QStringLiteral("u40"));
        QFile file(store.userFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A marker would show up as a name ending in "key=", as in the older file below; a key
        // that holds values must have none.
        QVERIFY2(!file.readAll().contains("key="), "a key with values carries no marker");

        // This key gets no value, so it is the one case that needs a marker to survive a reload.
        QVERIFY(store.openKey(RegistryRoot::CurrentUser, empty));
        // The group emptied by deleting its value, and Login's parent after
        // Login is deleted, stay as keys.
        QVERIFY(friends.deleteValue(QStringLiteral("40")));
        QVERIFY(store.deleteKey(RegistryRoot::CurrentUser, kLogin));
        // Deleting u22 also removes Group and 好友 beneath it.
        QVERIFY(store.deleteKey(RegistryRoot::CurrentUser, QStringLiteral("\\Software\\tavik\\u22")));
    }
    SettingsStore again(dir);
    QVERIFY(again.keyExists(RegistryRoot::CurrentUser, empty));
    QVERIFY(!again.keyExists(RegistryRoot::CurrentUser, group));
    QVERIFY(!again.keyExists(RegistryRoot::CurrentUser, kLogin));
    // Deleting a child key leaves its parent in place.
    QVERIFY(again.keyExists(RegistryRoot::CurrentUser, QStringLiteral("\\Software\\tavik")));
    QVERIFY(again.openKey(RegistryRoot::CurrentUser, empty, false)->valueNames().isEmpty());
    // A value written into the empty key takes its marker away.
    again.openKey(RegistryRoot::CurrentUser, empty, false)
        ->writeString(QStringLiteral("A"), QStringLiteral("1"));
    QFile file(again.userFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Once the key holds a value, the escaped marker name appears nowhere in the file.
    QCOMPARE(text.count("%25key="), 0);

    // An older file, a marker in every key.
    const QString old = m_dir.filePath(QStringLiteral("old"));
    QVERIFY(QDir().mkpath(old));
    QFile ini(old + QStringLiteral("/user.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Each level of the older file carries a marker line; those lines must be taken as key
    // markers, not as value names.
    ini.write("[Software]\n%25key=\ntavik\\%25key=\ntavik\\Login\\%25key=\ntavik\\Login\\UserName=u7\n");
    ini.close();
    SettingsStore reader(old);
    auto login = reader.openKey(RegistryRoot::CurrentUser, kLogin, false);
    QVERIFY(login);
    // The markers are not listed as values, so only UserName is left.
    QCOMPARE(login->valueNames(), QStringList{QStringLiteral("UserName")});
    QCOMPARE(login->readString(QStringLiteral("UserName")), QStringLiteral("u7"));
}

// The folder cannot be made (its parent is a file; no permission stops root,
// this does): every write fails and says so once, and the values live on in
// memory for this run.
void TestSettingsStore::folderThatCannotBeMade()
{
    const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // A folder cannot be made inside a regular file, whatever the process privileges, so every
    // write here must fail.
    const QString folder = blocker + QStringLiteral("/tavik");
    SettingsStore store(folder);
    // folder() reports the configured path even though it does not exist on disk.
    QCOMPARE(store.folder(), folder);
    QStringList told;
    // The handler collects the folder path that each failure report carries, so the number of
    // reports can be counted.
    store.setWriteFailureHandler([&told](const QString &f) { told << f; });

    std::optional<SettingsKey> login = store.openKey(RegistryRoot::CurrentUser, kLogin);
    QVERIFY(login);
    // Opening with create already tries to write and fails; the report is made at that point.
    QCOMPARE(told, QStringList{folder});
    // writeFailed stays set from then on.
    QVERIFY(store.writeFailed());
    QVERIFY(!login->writeString(QStringLiteral("UserName"), QStringLiteral("zhang")));
    QVERIFY(!login->writeInteger(QStringLiteral("MsgTime"), 9));
    QVERIFY(!RegWrite(store, QStringLiteral("Key"), QStringLiteral("36"), kApp));
    {
        // Ending the batch also fails to write, without a second report.
        SettingsBatch batch(store);
        login->writeString(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
    }
    QVERIFY(!login->deleteValue(QStringLiteral("MsgTime")));
    QCOMPARE(told, QStringList{folder}); // once, whatever failed after

    QCOMPARE(login->readString(QStringLiteral("UserName")), QStringLiteral("zhang"));
    QCOMPARE(login->readString(QStringLiteral("HostName")), QStringLiteral("127.0.0.1"));
    QVERIFY(!login->valueExists(QStringLiteral("MsgTime")));
    QCOMPARE(RegRead(store, QStringLiteral("Key"), kApp), QStringLiteral("36"));
    QVERIFY(store.keyExists(RegistryRoot::CurrentUser, kLogin));
    // Nothing at all was created on disk.
    QVERIFY(!QFileInfo::exists(folder));
}

// The disk fills up: the write fails and says so, the file keeps every value
// it had, and this run goes on with the new values in memory.
void TestSettingsStore::fullDiskKeepsTheFile()
{
    const QString folder = m_dir.filePath(QStringLiteral("full"));
    {
        SettingsStore before(folder);
        SettingsKey login = *before.openKey(RegistryRoot::CurrentUser, kLogin);
        QVERIFY(login.writeString(QStringLiteral("UserName"), QStringLiteral("zhang")));
        QVERIFY(login.writeString(QStringLiteral("HostName"), QStringLiteral("127.0.0.1")));
    }
    const QString file = folder + QStringLiteral("/user.ini");
    const QByteArray before = readAll(file);
    QVERIFY(before.contains("UserName=zhang"));

    SettingsStore store(folder);
    QStringList told;
    store.setWriteFailureHandler([&told](const QString &f) { told << f; });
    SettingsKey login = *store.openKey(RegistryRoot::CurrentUser, kLogin);
    {
        // The limit is the current file size plus 16 bytes, so any rewrite that grows the file by
        // more than 16 bytes fails.
        FileSizeLimit full(rlim_t(before.size() + 16));
        QVERIFY(full.ok());
        // About 4096 extra bytes are far beyond the 16 bytes of headroom, so this write fails.
        QVERIFY(!login.writeString(QStringLiteral("Skin"), QString(4096, u'x')));
        // This fails too although "li" is shorter than "zhang": the 4096-character Skin value is
        // still in memory, so the rewritten file would still be too large.
        QVERIFY(!login.writeString(QStringLiteral("UserName"), QStringLiteral("li")));
        // Two failures give one report.
        QCOMPARE(told, QStringList{folder});
        QCOMPARE(login.readString(QStringLiteral("UserName")), QStringLiteral("li"));
        QCOMPARE(login.readString(QStringLiteral("HostName")), QStringLiteral("127.0.0.1"));
        // What the next start would find: the file as it was, and no half-written copy.
        QCOMPARE(readAll(file), before);
        // Only the two store files are left; the failed rewrite left no temporary file in the
        // folder.
        QCOMPARE(QDir(folder).entryList(QDir::Files),
                 (QStringList{QStringLiteral("machine.ini"), QStringLiteral("user.ini")}));
    }
}

// Generates main() for a test that does not create a GUI application object.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"

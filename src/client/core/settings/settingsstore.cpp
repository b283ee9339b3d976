#include "settingsstore.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace tavik {

namespace {

// INI files cannot hold an empty group, but a registry key exists until it is
// deleted, values or not. A key with neither values nor subkeys holds this
// value (and only such a key: it goes when the first value or subkey comes);
// escapeName never yields it, so it never collides with a real value and is
// never listed.
const QString kKeyMarker = QStringLiteral("%key");

// QSettings splits names at '/' and '\\'; the registry allows '/' in key names
// and both in value names. Those characters (and '%', to stay reversible) are
// percent-encoded inside one name.
QString escapeName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        if (c == u'%')
            out += QStringLiteral("%25");
        else if (c == u'/')
            out += QStringLiteral("%2F");
        else if (c == u'\\')
            out += QStringLiteral("%5C");
        else
            out += c;
    }
    return out;
}

QString unescapeName(const QString &name)
{
    QString out = name;
    out.replace(QStringLiteral("%2F"), QStringLiteral("/"));
    out.replace(QStringLiteral("%5C"), QStringLiteral("\\"));
    out.replace(QStringLiteral("%25"), QStringLiteral("%"));
    return out;
}

QStringList keySegments(const QString &key)
{
    QStringList segments;
    const QStringList parts = key.split(u'\\', Qt::SkipEmptyParts);
    for (const QString &part : parts)
        segments << escapeName(part);
    return segments;
}

QString groupOf(const QString &key)
{
    return keySegments(key).join(u'/');
}

QString entry(const QString &group, const QString &escapedName)
{
    return group.isEmpty() ? escapedName : group + u'/' + escapedName;
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The file exists before QSettings first writes it: QSettings then keeps the
// permissions it finds instead of creating the file world-readable.
void prepareFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly);
    else if (file.permissions() & ~(kOwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser))
        file.setPermissions(kOwnerOnly);
}

} // namespace

QString SettingsKey::path() const
{
    QString out;
    for (const QString &segment : m_group.split(u'/', Qt::SkipEmptyParts))
        out += u'\\' + unescapeName(segment);
    return out.isEmpty() ? QStringLiteral("\\") : out;
}

bool SettingsKey::valueExists(const QString &name) const
{
    m_store->refresh(m_root);
    QSettings &s = m_store->settings(m_root);
    return s.contains(entry(m_group, escapeName(name)));
}

QString SettingsKey::readString(const QString &name) const
{
    m_store->refresh(m_root);
    QSettings &s = m_store->settings(m_root);
    const QVariant v = s.value(entry(m_group, escapeName(name)));
    // A hand-edited INI line with commas comes back as a list.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(u',');
    return v.toString();
}

std::optional<int> SettingsKey::readInteger(const QString &name) const
{
    bool ok = false;
    const int value = readString(name).trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

bool SettingsKey::writeString(const QString &name, const QString &value)
{
    m_store->dropMarker(m_root, m_group);
    m_store->settings(m_root).setValue(entry(m_group, escapeName(name)), value);
    return m_store->commit(m_root);
}

bool SettingsKey::writeInteger(const QString &name, int value)
{
    m_store->dropMarker(m_root, m_group);
    m_store->settings(m_root).setValue(entry(m_group, escapeName(name)), value);
    return m_store->commit(m_root);
}

bool SettingsKey::deleteValue(const QString &name)
{
    m_store->settings(m_root).remove(entry(m_group, escapeName(name)));
    m_store->keepKey(m_root, m_group);
    return m_store->commit(m_root);
}

QStringList SettingsKey::subKeys() const
{
    m_store->refresh(m_root);
    QSettings &s = m_store->settings(m_root);
    s.beginGroup(m_group);
    QStringList names = s.childGroups();
    s.endGroup();
    for (QString &n : names)
        n = unescapeName(n);
    return names;
}

QStringList SettingsKey::valueNames() const
{
    m_store->refresh(m_root);
    QSettings &s = m_store->settings(m_root);
    s.beginGroup(m_group);
    QStringList names = s.childKeys();
    s.endGroup();
    names.removeAll(kKeyMarker);
    for (QString &n : names)
        n = unescapeName(n);
    return names;
}

SettingsStore::SettingsStore()
{
#ifdef Q_OS_WIN
    if (qEnvironmentVariableIsEmpty("TAVIK_CONFIG_DIR")) {
        // Without a marker: the registry has empty keys of its own.
        m_user = std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER"), QSettings::NativeFormat);
        m_machine =
            std::make_unique<QSettings>(QStringLiteral("HKEY_LOCAL_MACHINE"), QSettings::NativeFormat);
        return;
    }
#endif
    openFiles(defaultDirectory());
}

SettingsStore::SettingsStore(const QString &directory)
{
    openFiles(directory);
}

void SettingsStore::openFiles(const QString &directory)
{
    QDir dir(directory);
    if (!dir.exists() && dir.mkpath(QStringLiteral("."))) {
        QFile::setPermissions(dir.absolutePath(), kOwnerOnly | QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                      QFileDevice::WriteUser | QFileDevice::ExeUser);
    }
    m_folder = dir.absolutePath();
    m_userFile = dir.absoluteFilePath(QStringLiteral("user.ini"));
    m_machineFile = dir.absoluteFilePath(QStringLiteral("machine.ini"));
    prepareFile(m_userFile);
    prepareFile(m_machineFile);
    m_user = std::make_unique<QSettings>(m_userFile, QSettings::IniFormat);
    m_machine = std::make_unique<QSettings>(m_machineFile, QSettings::IniFormat);
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::defaultDirectory()
{
    const QString redirected = qEnvironmentVariable("TAVIK_CONFIG_DIR");
    if (!redirected.isEmpty())
        return redirected;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/tavik");
}

QSettings &SettingsStore::settings(RegistryRoot root) const
{
    return root == RegistryRoot::CurrentUser ? *m_user : *m_machine;
}

void SettingsStore::refresh(RegistryRoot root) const
{
    // Other programs may have changed the file (CLose, for one). Inside a
    // batch this would write the batch early.
    if (m_batch == 0)
        settings(root).sync();
}

bool SettingsStore::endBatch()
{
    if (m_batch == 0 || --m_batch > 0)
        return true;
    const bool user = commit(RegistryRoot::CurrentUser);
    return commit(RegistryRoot::LocalMachine) && user;
}

bool SettingsStore::commit(RegistryRoot root)
{
    QSettings &s = settings(root);
    if (m_batch > 0)
        return s.status() == QSettings::NoError;
    s.sync();
    ++m_writes[root == RegistryRoot::CurrentUser ? 0 : 1];
    const QString file = root == RegistryRoot::CurrentUser ? m_userFile : m_machineFile;
    if (!file.isEmpty() &&
        (QFile::permissions(file) & ~(kOwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)))
        QFile::setPermissions(file, kOwnerOnly);
    // QSettings keeps the first error: after one failed write every later
    // one reports failure too, while the values live on in memory.
    if (s.status() == QSettings::NoError)
        return true;
    reportWriteFailure();
    return false;
}

void SettingsStore::reportWriteFailure()
{
    if (m_writeFailed)
        return;
    m_writeFailed = true;
    qWarning("tavik: the settings could not be written to %s", qPrintable(m_folder));
    if (m_onWriteFailure)
        m_onWriteFailure(m_folder);
}

bool SettingsStore::keyExists(RegistryRoot root, const QString &key) const
{
    return groupExists(root, keySegments(key));
}

bool SettingsStore::groupExists(RegistryRoot root, QStringList segments) const
{
    if (segments.isEmpty())
        return true;
    const QString last = segments.takeLast();
    refresh(root);
    QSettings &s = settings(root);
    s.beginGroup(segments.join(u'/'));
    const bool found = s.childGroups().contains(last);
    s.endGroup();
    return found;
}

std::optional<SettingsKey> SettingsStore::openKey(RegistryRoot root, const QString &key, bool canCreate)
{
    if (keyExists(root, key))
        return SettingsKey(this, root, groupOf(key));
    if (!canCreate)
        return std::nullopt;
    if (usesMarker()) {
        // The new key is empty: it holds the marker. Its parents now have a
        // subkey, so a parent that was empty loses its marker. A folder that
        // cannot be written keeps the key in memory (commit reports it).
        const QStringList segments = keySegments(key);
        for (qsizetype i = 1; i < segments.size(); ++i)
            dropMarker(root, segments.first(i).join(u'/'));
        settings(root).setValue(entry(segments.join(u'/'), kKeyMarker), QString());
        commit(root);
    } else if (!settings(root).isWritable()) {
        return std::nullopt;
    }
    return SettingsKey(this, root, groupOf(key));
}

bool SettingsStore::deleteKey(RegistryRoot root, const QString &key)
{
    const QString group = groupOf(key);
    if (group.isEmpty())
        return false;
    settings(root).remove(group);
    const qsizetype slash = group.lastIndexOf(u'/');
    if (slash > 0)
        keepKey(root, group.left(slash)); // the parent stays, even when now empty
    return commit(root);
}

void SettingsStore::keepKey(RegistryRoot root, const QString &group)
{
    if (!usesMarker() || group.isEmpty())
        return;
    QSettings &s = settings(root);
    s.beginGroup(group);
    const bool empty = s.childKeys().isEmpty() && s.childGroups().isEmpty();
    s.endGroup();
    if (empty)
        s.setValue(entry(group, kKeyMarker), QString());
}

void SettingsStore::dropMarker(RegistryRoot root, const QString &group)
{
    if (!usesMarker() || group.isEmpty())
        return;
    QSettings &s = settings(root);
    const QString marker = entry(group, kKeyMarker);
    if (s.contains(marker))
        s.remove(marker);
}

QString RegRead(SettingsStore &store, const QString &name, const QString &key)
{
    const std::optional<SettingsKey> k = store.openKey(RegistryRoot::LocalMachine, key);
    return k ? k->readString(name) : QString();
}

bool RegWrite(SettingsStore &store, const QString &name, const QString &value, const QString &key)
{
    std::optional<SettingsKey> k = store.openKey(RegistryRoot::LocalMachine, key);
    return k && k->writeString(name, value);
}

} // namespace tavik

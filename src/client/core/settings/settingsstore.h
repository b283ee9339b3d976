// The client's registry: two roots (current user, local machine) holding keys
// written as registry paths ("\\Software\\tavik\\Login") with text and integer
// values. Windows keeps them in the real registry; elsewhere each root is an
// INI file in the configuration folder:
//   TAVIK_CONFIG_DIR when set, else $XDG_CONFIG_HOME/tavik (~/.config/tavik)
//   user.ini     the current user's root (owner-only: it holds the saved password)
//   machine.ini  the machine-wide root (hot keys, DesKey)
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace tavik {

enum class RegistryRoot { CurrentUser, LocalMachine };

class SettingsStore;

// An opened key. Cheap to copy; valid while its store lives. Writes reach the
// file (or registry) before they return.
class SettingsKey
{
public:
    RegistryRoot root() const { return m_root; }
    QString path() const; // registry form, "\\Software\\tavik\\Login"

    bool valueExists(const QString &name) const;
    // Empty when missing.
    QString readString(const QString &name) const;
    // Nothing when missing or not a decimal integer.
    std::optional<int> readInteger(const QString &name) const;

    // False when the store could not be written.
    bool writeString(const QString &name, const QString &value);
    bool writeInteger(const QString &name, int value);
    bool deleteValue(const QString &name);

    QStringList subKeys() const;
    QStringList valueNames() const;

private:
    friend class SettingsStore;
    SettingsKey(SettingsStore *store, RegistryRoot root, QString group)
        : m_store(store), m_root(root), m_group(std::move(group))
    {}
    SettingsStore *m_store;
    RegistryRoot m_root;
    QString m_group; // QSettings form, "Software/tavik/Login"
};

class SettingsStore
{
public:
    // The configuration folder named above.
    SettingsStore();
    // Both roots as INI files in directory (also on Windows; used by tests).
    explicit SettingsStore(const QString &directory);
    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    static QString defaultDirectory();
    // Empty when the roots are the Windows registry.
    QString userFile() const { return m_userFile; }
    QString machineFile() const { return m_machineFile; }

    // Opens key, creating it (and its parents) when missing and canCreate is
    // set. Nothing when the key is missing and may not be created, or when it
    // would have to be created in a registry root that cannot be written. In
    // a folder that cannot be written the key is created all the same and
    // lives in memory for this run, as every value written there does.
    std::optional<SettingsKey> openKey(RegistryRoot root, const QString &key, bool canCreate = true);
    bool keyExists(RegistryRoot root, const QString &key) const;
    bool deleteKey(RegistryRoot root, const QString &key);

    // Writes between beginBatch and the matching endBatch reach the file at
    // the end, in one go (each write on its own costs a file replacement);
    // reads inside see them. endBatch reports whether everything was written.
    void beginBatch() { ++m_batch; }
    bool endBatch();

    // How many times the file of root was written (tests count them).
    int fileWrites(RegistryRoot root) const { return m_writes[root == RegistryRoot::CurrentUser ? 0 : 1]; }

    // Called once, at the first write that does not reach the disk (a folder
    // that cannot be written, a full disk), with the folder of the files. The
    // values stay in memory for this run; the files keep what they had.
    using WriteFailureHandler = std::function<void(const QString &folder)>;
    void setWriteFailureHandler(WriteFailureHandler handler) { m_onWriteFailure = std::move(handler); }
    bool writeFailed() const { return m_writeFailed; }
    // The folder of the INI files; empty when the roots are the Windows registry.
    QString folder() const { return m_folder; }

private:
    friend class SettingsKey;
    void refresh(RegistryRoot root) const;
    void openFiles(const QString &directory);
    QSettings &settings(RegistryRoot root) const;
    bool groupExists(RegistryRoot root, QStringList segments) const;
    bool commit(RegistryRoot root);
    void reportWriteFailure();
    bool usesMarker() const { return !m_userFile.isEmpty(); }
    // Only a key with neither values nor subkeys carries the marker.
    void keepKey(RegistryRoot root, const QString &group);
    void dropMarker(RegistryRoot root, const QString &group);

    std::unique_ptr<QSettings> m_user;
    std::unique_ptr<QSettings> m_machine;
    QString m_userFile;
    QString m_machineFile;
    QString m_folder;
    WriteFailureHandler m_onWriteFailure;
    bool m_writeFailed = false;
    int m_batch = 0;
    int m_writes[2] = {0, 0};
};

class SettingsBatch
{
public:
    explicit SettingsBatch(SettingsStore &store) : m_store(store) { m_store.beginBatch(); }
    ~SettingsBatch() { m_store.endBatch(); }
    SettingsBatch(const SettingsBatch &) = delete;
    SettingsBatch &operator=(const SettingsBatch &) = delete;

private:
    SettingsStore &m_store;
};

// Value of the machine-wide key (opened, and created when missing); empty when
// the key cannot be opened.
QString RegRead(SettingsStore &store, const QString &name, const QString &key);
// Writes a text value in the machine-wide key, creating the key when missing.
bool RegWrite(SettingsStore &store, const QString &name, const QString &value, const QString &key);

} // namespace tavik

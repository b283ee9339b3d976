// The system settings dialog ("系统设置"): alert time, sound, reconnection,
// autostart, tab position, server and proxy, the two hot keys and the
// automatic message reader. Some controls take effect at once; the rest are
// checked and stored by "确定".
#pragma once

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace tavik {
class SettingsStore;
struct Varnix;
} // namespace tavik

namespace tavik::ui {

class TSystemSetForm : public QDialog
{
    Q_OBJECT
public:
    // What the dialog asks of the rest of the client.
    struct Hooks
    {
        std::function<void()> applyHotKeys; // from the stored machine-wide values
        std::function<bool()> loggedIn;     // the log-out command is enabled
        std::function<void()> logout;       // as "注销(N)"
        std::function<void()> relogin;      // stop reconnecting, disable login, log in again
        std::function<std::optional<QString>(const QString &)> resolve; // host to dotted address
        std::function<void(int)> setTabPosition;                        // 0 left, 1 top, 2 right, 3 bottom
        QString programPath;                                            // for the autostart entry
    };

    TSystemSetForm(Varnix &v, SettingsStore &store, Hooks hooks, QWidget *parent = nullptr);

    // Fills every control from the settings (what showing the dialog does).
    void loadFields();
    // "确定": false (dialog stays) when a check failed and was reported.
    bool confirm();
    // The login dialog's confirm without showing: every field loaded first so
    // that nothing stored is lost, then host and port as held in memory.
    // Shows nothing: a refusal comes back as its text (empty when stored).
    QString silentConfirm();

    // Controls, by their names.
    QSpinBox *EMsgTime;
    QCheckBox *cbOut;
    QLineEdit *EDMsgSound;
    QPushButton *btChooseSound;
    QPushButton *btPlaySound;
    QCheckBox *CBDontPlaySound;
    QLineEdit *EDAutoConnectInterval;
    QCheckBox *CBDontAutoConnect;
    QCheckBox *CBAutoRun;
    QComboBox *cbPosition;
    QLineEdit *EDHostName;
    QLineEdit *EDServerPort;
    QComboBox *CBProxyCategory;
    QLineEdit *EDProxyAddress;
    QLineEdit *EDProxyPort;
    QLineEdit *EDProxyUsername;
    QLineEdit *EDProxyPassword;
    QCheckBox *hkCtrl[2];
    QCheckBox *hkShift[2];
    QCheckBox *hkAlt[2];
    QComboBox *hkKey[2];
    QTabWidget *pages;
    QWidget *serverPage;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildBasicPage();
    void buildServerPage();
    void buildHotKeyPage();
    void soundRule();
    void proxyKindRule(int kind);
    void chooseSound();
    void playSound();
    QString loginKey() const;
    bool fail(const QString &text);

    Varnix &m_v;
    SettingsStore &m_store;
    Hooks m_hooks;
    bool m_loading = false;
    bool m_silent = false;
    QString m_refusal;
};

} // namespace tavik::ui

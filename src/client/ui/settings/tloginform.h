// The login dialog ("任务提示登录"): account name and password before a
// manual login. What it returns is stored by the caller (storeLoginValues).
#pragma once

#include "settings/startup.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tavik {
class SettingsStore;
struct Varnix;
} // namespace tavik

namespace tavik::ui {

class TLoginForm : public QDialog
{
    Q_OBJECT
public:
    struct Hooks
    {
        // The settings dialog's confirm run without showing it.
        // Returns the refusal's text when a stored value was refused.
        std::function<QString()> silentSettingsConfirm;
        // Shows the settings dialog modally; true when it closed with OK.
        std::function<bool()> openSettings;
        // "取消": ends the program.
        std::function<void()> terminate;
    };

    TLoginForm(Varnix &v, SettingsStore &store, Hooks hooks, QWidget *parent = nullptr);

    LoginEntry entry() const;

    QLineEdit *EDUserName;
    QLineEdit *EDPassword;
    QComboBox *CBState;
    QCheckBox *CBSavePass;
    QPushButton *BtSettings;
    QPushButton *BtLogin;
    QPushButton *BtCancel;
    QLabel *webPanel;

    // "登录".
    void loginClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Varnix &m_v;
    SettingsStore &m_store;
    Hooks m_hooks;
    bool m_settingsOpen = false;
    QString m_refusal; // shown over this dialog once it is on screen
};

} // namespace tavik::ui

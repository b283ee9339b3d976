/*
 * Builds the login dialog, checks that a user name, a password and a server are given, and hands
 * the typed values to the caller through entry() once it is accepted. The constructor runs the
 * settings check silently and keeps any refusal; showEvent sizes the dialog, shows the web link,
 * reads the save-password choice and then posts that refusal over the visible dialog. Key presses
 * in the password field pass through eventFilter, which limits input and sends Enter to
 * loginClick. The save-password box is written to the store on each click.
 */
#include "tloginform.h"

#include "accessibility/accessiblenames.h"
#include "directory/varnix.h"
#include "messages.h"
#include "settings/settingsstore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace tavik::ui {

TLoginForm::TLoginForm(Varnix &v, SettingsStore &store, Hooks hooks, QWidget *parent)
    : QDialog(parent), m_v(v), m_store(store), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("TLoginForm"));
    setWindowTitle(QStringLiteral("任务提示登录"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    EDUserName = new QLineEdit(this);
    EDUserName->setObjectName(QStringLiteral("EDUserName"));
    EDPassword = new QLineEdit(this);
    EDPassword->setObjectName(QStringLiteral("EDPassword"));
    EDPassword->setEchoMode(QLineEdit::Password);
    CBState = new QComboBox(this);
    CBState->addItems({QStringLiteral("联机"), QStringLiteral("忙碌"), QStringLiteral("马上回来"),
                       QStringLiteral("离开"), QStringLiteral("接听电话"), QStringLiteral("外出就餐"),
                       QStringLiteral("参加会议"), QStringLiteral("显示为脱机")});
    // The status box stays on its first item, disabled and hidden; nothing in this file changes
    // it, so entry() reports that item's text.
    CBState->setCurrentIndex(0);
    CBState->setEnabled(false);
    auto *stateLabel = new QLabel(QStringLiteral("登录状态:"), this);
    auto *userLabel = new QLabel(QStringLiteral("用户名:"), this);
    nameByLabel(userLabel, EDUserName);
    auto *passwordLabel = new QLabel(QStringLiteral("密码:"), this);
    nameByLabel(passwordLabel, EDPassword);
    nameByLabel(stateLabel, CBState);
    grid->addWidget(userLabel, 0, 0);
    grid->addWidget(EDUserName, 0, 1);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(EDPassword, 1, 1);
    grid->addWidget(stateLabel, 2, 0);
    grid->addWidget(CBState, 2, 1);
    CBState->setVisible(false);
    stateLabel->setVisible(false);
    layout->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    CBSavePass = new QCheckBox(QStringLiteral("保存密码"), this);
    // Checked by default; showEvent replaces this with the stored choice whenever the login key
    // opens.
    CBSavePass->setChecked(true);
    BtSettings = new QPushButton(QStringLiteral("系统设置"), this);
    BtLogin = new QPushButton(QStringLiteral("登录"), this);
    BtCancel = new QPushButton(QStringLiteral("取消"), this);
    // With no auto-default buttons, Enter goes to the one default button rather than to whichever
    // button has focus.
    for (QPushButton *b : {BtSettings, BtLogin, BtCancel})
        b->setAutoDefault(false);
    // Enter anywhere in the dialog logs in, Escape closes it.
    BtLogin->setDefault(true);
    buttons->addWidget(CBSavePass);
    buttons->addStretch(1);
    buttons->addWidget(BtSettings);
    buttons->addWidget(BtLogin);
    buttons->addWidget(BtCancel);
    layout->addLayout(buttons);
    // The installation's web page: opened in the system browser, never
    // loaded inside the client.
    webPanel = new QLabel(this);
    webPanel->setAccessibleName(QStringLiteral("网页"));
    webPanel->setOpenExternalLinks(true);
    webPanel->setVisible(false);
    layout->addWidget(webPanel);
    resize(382, 154);

    // Lets eventFilter see the password field's keys before the line edit does.
    EDPassword->installEventFilter(this);
    // clicked fires only for user clicks, unlike toggled, so the setChecked in showEvent writes
    // nothing back.
    connect(CBSavePass, &QCheckBox::clicked, this, [this](bool on) {
        if (auto key = m_store.openKey(RegistryRoot::CurrentUser, m_v.AppKey + QStringLiteral("\\Login")))
            key->writeString(QStringLiteral("SavePass"), on ? QStringLiteral("1") : QStringLiteral("0"));
    });
    connect(BtLogin, &QPushButton::clicked, this, &TLoginForm::loginClick);
    connect(BtSettings, &QPushButton::clicked, this, [this] {
        // Keeps a second settings dialog from opening while openSettings is still running.
        if (m_settingsOpen || !m_hooks.openSettings)
            return;
        m_settingsOpen = true;
        m_hooks.openSettings();
        m_settingsOpen = false;
    });
    // Cancel also ends the program through the terminate hook; Escape reaches QDialog::reject
    // alone and does not call it.
    connect(BtCancel, &QPushButton::clicked, this, [this] {
        reject();
        if (m_hooks.terminate)
            m_hooks.terminate();
    });

    // Runs once at construction, before the dialog is shown; the text waits in m_refusal for
    // showEvent.
    if (m_hooks.silentSettingsConfirm)
        m_refusal = m_hooks.silentSettingsConfirm();
}

void TLoginForm::showEvent(QShowEvent *event)
{
    // Height becomes the larger of 188 and m_v.theH, e.g. theH 150 gives 188; the width stays.
    resize(width(), qMax(188, m_v.theH));
    if (!m_v.SetHTTP.trimmed().isEmpty()) {
        // Escaped so the address is shown as text inside the link rather than read as markup.
        const QString url = m_v.SetHTTP.trimmed().toHtmlEscaped();
        webPanel->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(url));
        webPanel->setVisible(true);
    }
    if (auto key = m_store.openKey(RegistryRoot::CurrentUser, m_v.AppKey + QStringLiteral("\\Login")))
        CBSavePass->setChecked(key->readString(QStringLiteral("SavePass")) != QStringLiteral("0"));
    QDialog::showEvent(event);
    // A stored setting the check refused is told over this dialog, never
    // in a box of its own before any window is up.
    if (!m_refusal.isEmpty()) {
        // Posted so the box opens once the dialog is on screen; std::exchange empties m_refusal,
        // so later shows do not repeat it.
        QTimer::singleShot(0, this, [this] {
            const QString text = std::exchange(m_refusal, QString());
            showMessage(this, QMessageBox::Information, CaptionHint, text);
        });
    }
}

namespace {

// Keys refused at the length limit: those that would add a character (and
// Enter, which would log in with the over-long password). Moving, deleting,
// Tab and lone modifiers pass.
bool addsText(const QKeyEvent *key)
{
    // Return, Enter and paste count as adding even with modifiers, so they are tested before the
    // modifier check turns down Ctrl, Alt and Meta combinations.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->matches(QKeySequence::Paste))
        return true;
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key->text();
    // Only the first character of the key's text decides: a printable one adds, a control
    // character such as Backspace's does not.
    return !text.isEmpty() && text.at(0).isPrint();
}

} // namespace

bool TLoginForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == EDPassword && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // A key that adds text is swallowed, with the warning, only when more than 20 characters
        // are already there, so the field can reach 21.
        if (EDPassword->text().size() > 20 && addsText(key)) {
            showMessage(this, QMessageBox::Warning, CaptionWarning,
                        QStringLiteral("您所输入的密码过长，密码应在20字符以内，请检查您的输入！"));
            return true;
        }
        // With text present, Enter logs in here and is swallowed so the default button does not
        // run loginClick again; with an empty field it falls through to the default button, which
        // reports the missing password.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !EDPassword->text().isEmpty()) {
            loginClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TLoginForm::loginClick()
{
    if (EDUserName->text().trimmed().isEmpty()) {
        showMessage(this, QMessageBox::Information, CaptionHint, QStringLiteral("请输入用户名！"));
        return;
    }
    if (EDPassword->text().trimmed().isEmpty()) {
        showMessage(this, QMessageBox::Information, CaptionHint, QStringLiteral("请输入密码！"));
        return;
    }
    // A server needs both a non-blank host name and a non-zero port; then the dialog closes with
    // accept and the caller reads entry().
    if (!m_v.HostName.trimmed().isEmpty() && m_v.ServerPort != 0) {
        accept();
        return;
    }
    showMessage(this, QMessageBox::Information, CaptionHint, QStringLiteral("请输入服务器IP地址！"));
    // Without a server the settings dialog is offered; accepting it accepts the login too, without
    // checking the server again.
    if (m_hooks.openSettings && m_hooks.openSettings())
        accept();
}

LoginEntry TLoginForm::entry() const
{
    LoginEntry e;
    // Every text value is trimmed, as the checks in loginClick trimmed them.
    e.userName = EDUserName->text().trimmed();
    e.password = EDPassword->text().trimmed();
    e.state = CBState->currentText().trimmed();
    e.savePassword = CBSavePass->isChecked();
    return e;
}

} // namespace tavik::ui

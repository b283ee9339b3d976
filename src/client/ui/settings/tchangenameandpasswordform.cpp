/*
 * Lets the logged-in user send a new display name and, if wanted, a new password, then waits in
 * nested event loops until the user record shows the requested name. The constructor builds the
 * fields and registers the form in g_open. showEvent fills the name and locks fields by
 * m_v.Modify. BTOKClick and runChange check the input, send through Hooks::send and poll
 * Hooks::me. While m_waiting is set, reject and closeEvent refuse to close the dialog, and the
 * destructor puts back the saved name if the form dies mid-wait.
 */
#include "tchangenameandpasswordform.h"

#include "directory/varnix.h"
#include "messages.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace tavik::ui {

namespace {
// The most recently constructed form still alive; the destructor clears it only when it still
// points to itself, so a newer form stays registered.
QPointer<TChangeNameAndPasswordForm> g_open;
}

TChangeNameAndPasswordForm::TChangeNameAndPasswordForm(Varnix &v, Hooks hooks, QWidget *parent)
    : QDialog(parent), m_v(v), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("TChangeNameAndPasswordForm"));
    setWindowTitle(QStringLiteral("更改密码"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Closing deletes the form, after which current() returns null.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QFormLayout;
    EDName = new QLineEdit(this);
    EDName->setMaxLength(40);
    top->addRow(QStringLiteral("用户名"), EDName);
    layout->addLayout(top);
    auto *group = new QGroupBox(this);
    auto *form = new QFormLayout(group);
    EDOldPassword = new QLineEdit(group);
    EDPassword = new QLineEdit(group);
    EDConfirmPassword = new QLineEdit(group);
    for (QLineEdit *e : {EDOldPassword, EDPassword, EDConfirmPassword}) {
        e->setMaxLength(20);
        e->setEchoMode(QLineEdit::Password);
    }
    form->addRow(QStringLiteral("原密码"), EDOldPassword);
    form->addRow(QStringLiteral("新密码"), EDPassword);
    form->addRow(QStringLiteral("确认密码"), EDConfirmPassword);
    form->addRow(new QLabel(QStringLiteral("注：以上内容为空表示不修改密码"), group));
    layout->addWidget(group);
    auto *buttons = new QHBoxLayout;
    BTOK = new QPushButton(QStringLiteral("更新"), this);
    BTCancel = new QPushButton(QStringLiteral("关闭"), this);
    buttons->addStretch(1);
    buttons->addWidget(BTOK);
    buttons->addWidget(BTCancel);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // An edit to any of the four fields enables the update button; locked fields take no input and
    // so never trigger it.
    for (QLineEdit *e : {EDName, EDOldPassword, EDPassword, EDConfirmPassword})
        connect(e, &QLineEdit::textChanged, this, [this] { BTOK->setEnabled(true); });
    connect(BTOK, &QPushButton::clicked, this, &TChangeNameAndPasswordForm::BTOKClick);
    connect(BTCancel, &QPushButton::clicked, this, &QDialog::close);
    g_open = this;
}

TChangeNameAndPasswordForm::~TChangeNameAndPasswordForm()
{
    // The explicit clear matters because QPointer nulls itself only once the QObject part is
    // destroyed, after this body has run.
    if (g_open == this)
        g_open = nullptr;
    // Destroyed in the middle of a wait (the program ends): the placeholder
    // must not stay as the user's name.
    if (m_waiting && m_hooks.me)
        if (Employee *me = m_hooks.me(); me && me->Name == QStringLiteral("正在更新呢称..."))
            me->Name = m_oldName;
}

TChangeNameAndPasswordForm *TChangeNameAndPasswordForm::current()
{
    return g_open;
}

// Escape and other rejects are ignored during the wait, as in closeEvent, so the user cannot end
// the dialog while runChange polls.
void TChangeNameAndPasswordForm::reject()
{
    if (!m_waiting)
        QDialog::reject();
}

void TChangeNameAndPasswordForm::closeEvent(QCloseEvent *event)
{
    if (m_waiting) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TChangeNameAndPasswordForm::showEvent(QShowEvent *event)
{
    // Restoring a minimised window keeps what the user typed.
    if (event->spontaneous()) {
        QDialog::showEvent(event);
        return;
    }
    // Only a show asked for by the program reloads the name; with no hook or no user the name
    // field is emptied.
    const Employee *me = m_hooks.me ? m_hooks.me() : nullptr;
    EDName->setText(me ? me->Name : QString());
    m_shownName = EDName->text();
    // A locked field refuses input from every source: disabled for the
    // keyboard and the mouse, read-only for the rest, and ignored when sent.
    const bool nameOpen = m_v.Modify != 1 && m_v.Modify != 3;
    EDName->setEnabled(nameOpen);
    EDName->setReadOnly(!nameOpen);
    const bool passwordsOpen = m_v.Modify != 2 && m_v.Modify != 3;
    for (QLineEdit *e : {EDOldPassword, EDPassword, EDConfirmPassword}) {
        e->setEnabled(passwordsOpen);
        e->setReadOnly(!passwordsOpen);
    }
    // Disabled after setText, whose textChanged had just enabled it, so the button stays off until
    // the user edits a field.
    BTOK->setEnabled(false);
    QDialog::showEvent(event);
}

void TChangeNameAndPasswordForm::BTOKClick()
{
    // With both kinds of field locked, the change is refused before any check.
    if (m_v.Modify == 3) {
        showMessage(this, QMessageBox::Information, CaptionHint, QStringLiteral("系统禁止更改用户密码!!"));
        return;
    }
    runChange();
}

void TChangeNameAndPasswordForm::runChange()
{
    // What a locked field holds is never sent: the name stays as shown, the
    // passwords count as empty.
    const auto typed = [](const QLineEdit *e) { return e->isEnabled() ? e->text().trimmed() : QString(); };
    // With the name locked, the name captured in showEvent is sent, trimmed.
    const QString name = EDName->isEnabled() ? EDName->text().trimmed() : m_shownName.trimmed();
    const QString oldPass = typed(EDOldPassword);
    const QString newPass = typed(EDPassword);
    const QString confirm = typed(EDConfirmPassword);
    if (name.isEmpty()) {
        showMessage(this, QMessageBox::Information, CaptionHint, QStringLiteral("呢称不能为空！"));
        return;
    }
    // Only all three password fields empty, locked ones counting as empty, make a name-only
    // change; filling any one brings in all three checks, e.g. a new password with an empty old
    // one fails the comparison unless m_v.Password is empty too.
    const bool nameOnly = oldPass.isEmpty() && newPass.isEmpty() && confirm.isEmpty();
    if (!nameOnly) {
        if (oldPass != m_v.Password) {
            showMessage(this, QMessageBox::Information, CaptionHint, QStringLiteral("原密码输入错误！"));
            return;
        }
        if (newPass.isEmpty()) {
            showMessage(this, QMessageBox::Information, CaptionHint, QStringLiteral("密码不能为空！"));
            return;
        }
        if (confirm != newPass) {
            showMessage(this, QMessageBox::Information, CaptionHint,
                        QStringLiteral("两次输入的密码不一致！"));
            return;
        }
    }
    // Puts the buttons back for another attempt after a send failure or a timeout.
    const auto restoreButtons = [this] {
        BTOK->setText(QStringLiteral("更新"));
        BTOK->setEnabled(true);
        BTCancel->setEnabled(true);
    };
    BTOK->setText(QStringLiteral("正在更新..."));
    BTOK->setEnabled(false);
    BTCancel->setEnabled(false);

    Employee *me = m_hooks.me ? m_hooks.me() : nullptr;
    TCBChangeNameAndPassword r;
    r.ID = me ? me->ID : 0;
    r.Name = name;
    r.Password = nameOnly ? QString() : newPass;
    // With no user, no send hook, or a send that returns false, nothing is waited for.
    if (!me || !m_hooks.send || !m_hooks.send(r)) {
        showMessage(this, QMessageBox::Critical, CaptionError, QStringLiteral("更改呢称/密码失败！"));
        restoreButtons();
        return;
    }
    const QString oldName = me->Name;
    m_oldName = oldName;
    // The placeholder lets success be told apart: only a later write of exactly the requested name
    // ends the wait, even when that name equals the old one.
    me->Name = QStringLiteral("正在更新呢称...");
    // Tells the loop below whether the form was deleted while its nested event loop ran.
    QPointer<TChangeNameAndPasswordForm> self(this);
    m_waiting = true;
    // With the defaults, 200 tries of 30 ms give about 6000 ms before the timeout message; the
    // first check comes before any wait.
    for (int i = 0; i < m_hooks.tries; ++i) {
        // A logout while waiting frees the block: ask for Me afresh each time.
        me = m_hooks.me();
        // A vanished user ends the polling early and falls through to the timeout message.
        if (!me)
            break;
        if (me->Name == name) {
            // Cleared before close(), which closeEvent would otherwise refuse.
            m_waiting = false;
            // m_v.Password follows only a password change, so the next change's old-password check
            // uses the new one.
            if (!r.Password.isEmpty())
                m_v.Password = r.Password;
            showMessage(this, QMessageBox::Information, CaptionHint, QStringLiteral("更改呢称/密码成功！"));
            BTOK->setText(QStringLiteral("更新"));
            BTOK->setEnabled(false);
            BTCancel->setEnabled(true);
            // Through WA_DeleteOnClose this deletes the form.
            close();
            return;
        }
        // A nested loop keeps the application handling events between checks, including whatever
        // rewrites the user's name.
        QEventLoop wait;
        QTimer::singleShot(m_hooks.intervalMs, &wait, &QEventLoop::quit);
        wait.exec();
        // The form died during the wait; its destructor has already put back m_oldName, so no
        // member may be touched now.
        if (!self)
            return;
    }
    m_waiting = false;
    // The local copy of the old name goes into whatever user record is current now.
    if (Employee *now = m_hooks.me())
        now->Name = oldName;
    showMessage(this, QMessageBox::Critical, CaptionError, QStringLiteral("更改呢称/密码失败（超时）！"));
    restoreButtons();
}

} // namespace tavik::ui

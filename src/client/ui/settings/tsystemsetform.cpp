/*
 * Shows and stores the client settings: message box time and sound, reconnecting, autostart, tab
 * position, server and proxy, and the two hot keys. The constructor builds three pages and fills
 * them through loadFields, which runs again on every show the program asks for; m_loading keeps
 * the hot key handlers from writing while it fills them. A few fields write through at once (the
 * message time into m_v, the popup choice and the hot keys into the store), while confirm checks
 * the server, proxy and reconnect fields and only then writes them to m_v and the login key.
 * silentConfirm runs the same confirm without a window and returns the refusal text that fail
 * kept.
 */
#include "tsystemsetform.h"

#include "accessibility/accessiblenames.h"
#include "directory/varnix.h"
#include "messages.h"
#include "platform/autostart.h"
#include "platform/keytable.h"
#include "settings/settingsstore.h"
#include "settings/startup.h"
#include "shell/eventsound.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtGlobal>

namespace tavik::ui {

namespace {

// Store value names for the two hot key rows: the ctrl, shift and alt boxes in that order, then
// the key box at index 3.
const QString kHotKeyNames[2][4] = {
    {QStringLiteral("Ctrl"), QStringLiteral("Shift"), QStringLiteral("Alt"), QStringLiteral("Key")},
    {QStringLiteral("Ctrl1"), QStringLiteral("Shift1"), QStringLiteral("Alt1"), QStringLiteral("Key1")}};

// Parses the trimmed text as a whole integer without a range check, e.g. " 8080 " gives 8080, "-5"
// gives -5 for the caller's range test, and "" or "80a" give nothing.
std::optional<int> portNumber(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

} // namespace

TSystemSetForm::TSystemSetForm(Varnix &v, SettingsStore &store, Hooks hooks, QWidget *parent)
    : QDialog(parent), m_v(v), m_store(store), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("TSystemSetForm"));
    setWindowTitle(QStringLiteral("系统设置"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *layout = new QVBoxLayout(this);
    pages = new QTabWidget(this);
    layout->addWidget(pages);
    buildBasicPage();
    buildServerPage();
    buildHotKeyPage();
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("BtOK"));
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("BtCancel"));
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // OK closes only when confirm accepts every field; a refusal leaves the dialog open with its
    // message shown.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (confirm())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Filled once here so silentConfirm works on a dialog that was never shown.
    loadFields();
}

void TSystemSetForm::buildBasicPage()
{
    auto *page = new QWidget(pages);
    auto *form = new QFormLayout(page);
    auto *timeRow = new QHBoxLayout;
    EMsgTime = new QSpinBox(page);
    EMsgTime->setObjectName(QStringLiteral("EMsgTime"));
    // Range 1 to 100 seconds; loadFields clamps the stored value into it, e.g. 0 becomes 1.
    EMsgTime->setRange(1, 100);
    // Set before the valueChanged connection below, so this default never reaches m_v.MsgTime.
    EMsgTime->setValue(6);
    EMsgTime->findChild<QLineEdit *>()->setReadOnly(true); // typing blocked; the arrows only
    timeRow->addWidget(EMsgTime);
    timeRow->addWidget(new QLabel(QStringLiteral("秒"), page));
    timeRow->addStretch(1);
    addLabelledRow(form, QStringLiteral("提示框   时长 "), timeRow, EMsgTime);
    cbOut = new QCheckBox(QStringLiteral("短信到达弹出窗口"), page);
    form->addRow(cbOut);
    auto *soundRow = new QHBoxLayout;
    EDMsgSound = new QLineEdit(page);
    EDMsgSound->setReadOnly(true);
    btChooseSound = new QPushButton(QStringLiteral("..."), page);
    nameField(btChooseSound, QStringLiteral("选择声音文件"));
    btPlaySound = new QPushButton(QStringLiteral("播放"), page);
    soundRow->addWidget(EDMsgSound, 1);
    soundRow->addWidget(btChooseSound);
    soundRow->addWidget(btPlaySound);
    addLabelledRow(form, QStringLiteral("短信提示声音 "), soundRow, EDMsgSound);
    CBDontPlaySound = new QCheckBox(QStringLiteral("有短信到达时不播放提示声音"), page);
    form->addRow(CBDontPlaySound);
    auto *intervalRow = new QHBoxLayout;
    EDAutoConnectInterval = new QLineEdit(page);
    EDAutoConnectInterval->setMaxLength(5);
    intervalRow->addWidget(EDAutoConnectInterval);
    intervalRow->addWidget(new QLabel(QStringLiteral("秒"), page));
    addLabelledRow(form, QStringLiteral("自动连接时间 "), intervalRow, EDAutoConnectInterval);
    CBDontAutoConnect = new QCheckBox(QStringLiteral("系统断线后不进行自动连接"), page);
    form->addRow(CBDontAutoConnect);
    CBAutoRun = new QCheckBox(QStringLiteral("开机自动启动"), page);
    form->addRow(CBAutoRun);
    cbPosition = new QComboBox(page);
    cbPosition->addItems(
        {QStringLiteral("左边"), QStringLiteral("顶部"), QStringLiteral("右边"), QStringLiteral("下面")});
    form->addRow(QStringLiteral("窗口位置"), cbPosition);
    pages->addTab(page, QStringLiteral("基本信息"));

    // Writes m_v.MsgTime on every change, also during loadFields and before OK, and Cancel does
    // not undo it; confirm stores the box's value in the login key.
    connect(EMsgTime, &QSpinBox::valueChanged, this, [this](int value) { m_v.MsgTime = value; });
    // clicked fires for user clicks only, so loadFields' setChecked writes nothing.
    connect(cbOut, &QCheckBox::clicked, this, [this](bool on) {
        // Only into an existing login key; read at the next start.
        if (auto key = m_store.openKey(RegistryRoot::CurrentUser, loginKey(), false))
            key->writeString(QStringLiteral("HintOut"), on ? QStringLiteral("1") : QStringLiteral("0"));
    });
    connect(CBDontPlaySound, &QCheckBox::toggled, this, &TSystemSetForm::soundRule);
    connect(CBAutoRun, &QCheckBox::toggled, this, &TSystemSetForm::soundRule);
    // Turning reconnecting off locks its interval, which confirm then neither checks nor changes.
    connect(CBDontAutoConnect, &QCheckBox::toggled, this,
            [this](bool on) { EDAutoConnectInterval->setEnabled(!on); });
    connect(btChooseSound, &QPushButton::clicked, this, &TSystemSetForm::chooseSound);
    connect(btPlaySound, &QPushButton::clicked, this, &TSystemSetForm::playSound);
}

void TSystemSetForm::buildServerPage()
{
    serverPage = new QWidget(pages);
    auto *layout = new QVBoxLayout(serverPage);
    auto *form = new QFormLayout;
    EDHostName = new QLineEdit(serverPage);
    EDServerPort = new QLineEdit(serverPage);
    EDServerPort->setMaxLength(5);
    CBProxyCategory = new QComboBox(serverPage);
    CBProxyCategory->addItems({QStringLiteral("不使用代理服务器"), QStringLiteral("使用Socks4代理"),
                               QStringLiteral("使用Socks4A代理"), QStringLiteral("使用Socks5代理"),
                               QStringLiteral("使用HTTP代理")});
    // Each label is tied to its field through nameByLabel so the field is announced by that
    // caption.
    for (auto [caption, field] : {std::pair<QString, QWidget *>{QStringLiteral("服务器 "), EDHostName},
                                  {QStringLiteral("端口 "), EDServerPort},
                                  {QStringLiteral("代理类型 "), CBProxyCategory}}) {
        auto *label = new QLabel(caption, serverPage);
        nameByLabel(label, field);
        form->addRow(label, field);
    }
    layout->addLayout(form);
    auto *group = new QGroupBox(QStringLiteral("代理服务器信息"), serverPage);
    group->setObjectName(QStringLiteral("ProxyGroup"));
    auto *proxy = new QFormLayout(group);
    EDProxyAddress = new QLineEdit(group);
    EDProxyPort = new QLineEdit(group);
    EDProxyUsername = new QLineEdit(group);
    EDProxyPassword = new QLineEdit(group); // shown in clear, as it is stored
    for (auto [caption, field] :
         {std::pair<QString, QWidget *>{QStringLiteral("代理服务器:"), EDProxyAddress},
          {QStringLiteral("端口:"), EDProxyPort},
          {QStringLiteral("用户名:"), EDProxyUsername},
          {QStringLiteral("用户密码:"), EDProxyPassword}}) {
        auto *label = new QLabel(caption, group);
        nameByLabel(label, field);
        proxy->addRow(label, field);
    }
    layout->addWidget(group);
    pages->addTab(serverPage, QStringLiteral("服务器设置"));
    // Every change of proxy kind resets the proxy port; see proxyKindRule.
    connect(CBProxyCategory, &QComboBox::currentIndexChanged, this, &TSystemSetForm::proxyKindRule);
}

void TSystemSetForm::buildHotKeyPage()
{
    auto *page = new QWidget(pages);
    auto *grid = new QGridLayout(page);
    const QString titles[2] = {QStringLiteral("快捷弹出 "), QStringLiteral("激活")};
    QStringList keys;
    // The list index is what the key box, the store and keyIndexFromStored share.
    for (int i = 0; i < platform::kHotKeyCount; ++i)
        keys << platform::keyNameForIndex(i);
    for (int row = 0; row < 2; ++row) {
        auto *rowLabel = new QLabel(titles[row], page);
        grid->addWidget(rowLabel, row, 0);
        hkCtrl[row] = new QCheckBox(QStringLiteral("ctrl"), page);
        hkShift[row] = new QCheckBox(QStringLiteral("shift"), page);
        hkAlt[row] = new QCheckBox(QStringLiteral("alt"), page);
        hkKey[row] = new QComboBox(page);
        hkKey[row]->addItems(keys);
        // Two rows of the same boxes: each is named with its row.
        nameByLabel(rowLabel, hkKey[row]);
        const QString rowName = accessibleCaption(titles[row]);
        for (QCheckBox *box : {hkCtrl[row], hkShift[row], hkAlt[row]})
            nameField(box, rowName + QLatin1Char(' ') + box->text());
        grid->addWidget(hkCtrl[row], row, 1);
        grid->addWidget(hkShift[row], row, 2);
        grid->addWidget(hkAlt[row], row, 3);
        grid->addWidget(hkKey[row], row, 4);
        const QString *names = kHotKeyNames[row];
        QCheckBox *boxes[3] = {hkCtrl[row], hkShift[row], hkAlt[row]};
        for (int b = 0; b < 3; ++b) {
            // Each box captures its own value name; a toggle writes "1" or "0" at once, outside OK
            // and Cancel, except while loadFields sets it.
            connect(boxes[b], &QCheckBox::toggled, this, [this, name = names[b]](bool on) {
                if (!m_loading)
                    RegWrite(m_store, name, on ? QStringLiteral("1") : QStringLiteral("0"), m_v.AppKey);
            });
        }
        // The key is stored as its list index.
        connect(hkKey[row], &QComboBox::currentIndexChanged, this, [this, name = names[3]](int index) {
            if (!m_loading)
                RegWrite(m_store, name, QString::number(index), m_v.AppKey);
        });
    }
    pages->addTab(page, QStringLiteral("快捷键"));
}

QString TSystemSetForm::loginKey() const
{
    return m_v.AppKey + QStringLiteral("\\Login");
}

void TSystemSetForm::soundRule()
{
    // The three sound controls follow only the don't-play box.
    const bool on = !CBDontPlaySound->isChecked();
    EDMsgSound->setEnabled(on);
    btChooseSound->setEnabled(on);
    btPlaySound->setEnabled(on);
}

void TSystemSetForm::proxyKindRule(int kind)
{
    // Index 0, the no-proxy item, locks all four proxy fields.
    for (QWidget *w : {EDProxyAddress, EDProxyPort, EDProxyUsername, EDProxyPassword})
        w->setEnabled(kind != 0);
    // The port is overwritten on each change: the HTTP item at index 4 gets 808, every other kind
    // 1080, so a typed port is replaced when the kind changes.
    EDProxyPort->setText(kind == 4 ? QStringLiteral("808") : QStringLiteral("1080"));
}

void TSystemSetForm::loadFields()
{
    // Held for the whole fill so the hot key handlers do not write back values just read.
    m_loading = true;
    // The server page leaves the dialog when it is not allowed: a hidden tab
    // would still be offered to screen readers.
    const int serverAt = pages->indexOf(serverPage);
    // Keeps the tab list in step with m_v.SetVisible both ways; removeTab leaves serverPage alive,
    // and reinsertion puts it back as the second tab.
    if (!m_v.SetVisible && serverAt >= 0)
        pages->removeTab(serverAt);
    else if (m_v.SetVisible && serverAt < 0)
        pages->insertTab(1, serverPage, QStringLiteral("服务器设置"));
    EDHostName->setText(m_v.HostName);
    // A stored port of 0 is shown as 3627; any other port as it is.
    EDServerPort->setText(m_v.ServerPort == 0 ? QStringLiteral("3627") : QString::number(m_v.ServerPort));
    // Clamped so an out-of-range stored kind picks a valid item, e.g. 7 gives 4.
    const int kind = qBound(0, int(m_v.ProxyCategory), 4);
    CBProxyCategory->setCurrentIndex(kind);
    // Called directly too because setCurrentIndex emits nothing when the index does not change;
    // the stored proxy port is set after it, replacing the default port it wrote.
    proxyKindRule(kind);
    EDProxyAddress->setText(m_v.ProxyAddress);
    EDProxyPort->setText(QString::number(m_v.ProxyPort));
    EDProxyUsername->setText(m_v.ProxyUsername);
    EDProxyPassword->setText(m_v.ProxyPassword);
    CBAutoRun->setChecked(platform::isAutoStart(m_hooks.programPath));
    // The field shows the full path, SoundPath joined with the stored file name; confirm keeps
    // only the file name again.
    EDMsgSound->setText(m_v.SoundPath + m_v.MsgSound);
    CBDontPlaySound->setChecked(m_v.DontPlaySound);
    soundRule();
    cbPosition->setCurrentIndex(tabPosition(m_v.iPosition));
    EDAutoConnectInterval->setText(QString::number(m_v.AutoConnectInterval));
    EMsgTime->setValue(qBound(1, m_v.MsgTime, 100));
    CBDontAutoConnect->setChecked(m_v.DontAutoConnect);
    // Set directly as well, since setChecked emits toggled only when the state changes.
    EDAutoConnectInterval->setEnabled(!m_v.DontAutoConnect);
    for (int row = 0; row < 2; ++row) {
        const QString *names = kHotKeyNames[row];
        hkCtrl[row]->setChecked(RegRead(m_store, names[0], m_v.AppKey) == QStringLiteral("1"));
        hkShift[row]->setChecked(RegRead(m_store, names[1], m_v.AppKey) == QStringLiteral("1"));
        hkAlt[row]->setChecked(RegRead(m_store, names[2], m_v.AppKey) == QStringLiteral("1"));
        const int index = platform::keyIndexFromStored(RegRead(m_store, names[3], m_v.AppKey));
        // An unknown or out-of-range stored key falls back to the first item.
        hkKey[row]->setCurrentIndex(index >= 0 && index < platform::kHotKeyCount ? index : 0);
    }
    QString hintOut;
    if (auto key = m_store.openKey(RegistryRoot::CurrentUser, loginKey(), false))
        hintOut = key->readString(QStringLiteral("HintOut"));
    // Any value but "0", the empty text of a missing key included, checks the box.
    cbOut->setChecked(hintOut != QStringLiteral("0"));
    m_loading = false;
}

void TSystemSetForm::showEvent(QShowEvent *event)
{
    // Restoring a minimised window keeps its state.
    if (event->spontaneous()) {
        QDialog::showEvent(event);
        return;
    }
    loadFields();
    QDialog::showEvent(event);
}

bool TSystemSetForm::fail(const QString &text)
{
    // In silent mode the text is kept for silentConfirm instead of shown; either way false comes
    // back, so callers can write return fail(...).
    if (m_silent)
        m_refusal = text;
    else
        showMessage(this, QMessageBox::Information, CaptionHint, text);
    return false;
}

bool TSystemSetForm::confirm()
{
    // Hot keys are applied before any check, so they take effect even when a later field is
    // refused.
    if (m_hooks.applyHotKeys)
        m_hooks.applyHotKeys();

    const QString host = EDHostName->text().trimmed();
    if (host.isEmpty())
        return fail(QStringLiteral("请输入服务器地址！"));
    const auto port = portNumber(EDServerPort->text());
    if (!port)
        return fail(QStringLiteral("端口号必须为数字！"));
    // Example: 0 and 40000 fail this test, 1 and 32767 pass.
    if (*port < 1 || *port > 32767)
        return fail(QStringLiteral("端口号必须为大于0且小于32768的数字！"));
    const int kind = CBProxyCategory->currentIndex();
    // Parsed even without a proxy; an unparsable port becomes 0 in m_v below.
    std::optional<int> proxyPort = portNumber(EDProxyPort->text());
    if (kind != 0) {
        if (EDProxyAddress->text().trimmed().isEmpty())
            return fail(QStringLiteral("请输入代理服务器地址！"));
        if (!proxyPort)
            return fail(QStringLiteral("代理服务器端口号必须为数字！"));
        if (*proxyPort < 1 || *proxyPort > 32767)
            return fail(QStringLiteral("代理服务器端口号必须为大于0且小于32768的数字！"));
    }
    std::optional<int> interval = portNumber(EDAutoConnectInterval->text());
    const bool reconnect = !CBDontAutoConnect->isChecked();
    // With reconnecting off, the interval field may hold anything.
    if (reconnect) {
        if (!interval)
            return fail(QStringLiteral("自动连接时间必须为数字！"));
        if (*interval <= 0)
            return fail(QStringLiteral("自动连接时间必须为大于0的数字！"));
    }

    // Autostart is applied before the settings are stored, and also when the login key below
    // cannot be opened.
    platform::setAutoStart(CBAutoRun->isChecked(), m_hooks.programPath);

    bool serverChanged = false;
    // When the login key cannot be opened, neither m_v nor the store changes here, serverChanged
    // stays false and confirm still returns true.
    if (auto key = m_store.openKey(RegistryRoot::CurrentUser, loginKey())) {
        // Compared before the new values overwrite m_v: only a changed host or port counts, proxy
        // changes do not.
        serverChanged = host != m_v.HostName || *port != m_v.ServerPort;
        m_v.HostName = host;
        m_v.ServerPort = *port;
        m_v.ProxyCategory = ProxyKind(kind);
        m_v.ProxyAddress = EDProxyAddress->text().trimmed();
        m_v.ProxyPort = proxyPort.value_or(0);
        m_v.ProxyUsername = EDProxyUsername->text().trimmed();
        m_v.ProxyPassword = EDProxyPassword->text().trimmed();
        // Only the file name is kept; loadFields joins it to SoundPath again.
        m_v.MsgSound = QFileInfo(EDMsgSound->text()).fileName();
        m_v.DontPlaySound = CBDontPlaySound->isChecked();
        // With reconnecting off, the old interval is kept and written back unchanged.
        if (reconnect)
            m_v.AutoConnectInterval = *interval;
        m_v.DontAutoConnect = !reconnect;
        key->writeString(QStringLiteral("HostName"), m_v.HostName);
        key->writeString(QStringLiteral("ServerPort"), QString::number(m_v.ServerPort));
        key->writeString(QStringLiteral("ProxyCategory"), QString::number(kind));
        key->writeString(QStringLiteral("ProxyAddress"), m_v.ProxyAddress);
        // Stored as the field's text, so it can differ from m_v.ProxyPort, which holds 0 for an
        // unparsable port.
        key->writeString(QStringLiteral("ProxyPort"), EDProxyPort->text().trimmed());
        key->writeString(QStringLiteral("ProxyUsername"), m_v.ProxyUsername);
        key->writeString(QStringLiteral("ProxyPassword"), m_v.ProxyPassword);
        m_v.iPosition = cbPosition->currentIndex();
        key->writeInteger(QStringLiteral("Position"), m_v.iPosition);
        if (m_hooks.setTabPosition)
            m_hooks.setTabPosition(m_v.iPosition);
        key->writeInteger(QStringLiteral("MsgTime"), EMsgTime->value());
        key->writeString(QStringLiteral("MsgSound"), m_v.MsgSound);
        key->writeString(QStringLiteral("DontPlaySound"),
                         m_v.DontPlaySound ? QStringLiteral("1") : QStringLiteral("0"));
        key->writeString(QStringLiteral("AutoConnectInterval"), QString::number(m_v.AutoConnectInterval));
        key->writeString(QStringLiteral("DontAutoConnect"),
                         m_v.DontAutoConnect ? QStringLiteral("1") : QStringLiteral("0"));
        if (m_hooks.resolve) {
            // A host that does not resolve leaves the previous m_v.HostIP.
            if (const auto ip = m_hooks.resolve(m_v.HostName))
                m_v.HostIP = *ip;
        }
    }

    // Only a session already logged in is logged out; the dialog hides first, and the question box
    // is parented to the hidden dialog.
    if (serverChanged && m_hooks.loggedIn && m_hooks.loggedIn()) {
        hide();
        if (m_hooks.logout)
            m_hooks.logout();
        const auto answer =
            showMessage(this, QMessageBox::Question, CaptionHint,
                        QStringLiteral("服务器信息已改动，当前登录已注销，是否使用当前的帐号自动重新登录？"),
                        QMessageBox::Yes | QMessageBox::No);
        // No, or a NoButton from a box whose parent went during the logout, leaves the user logged
        // out.
        if (answer == QMessageBox::Yes && m_hooks.relogin)
            m_hooks.relogin();
    }
    return true;
}

QString TSystemSetForm::silentConfirm()
{
    // loadFields refills every field, then host and port are copied as stored: a stored port of 0
    // shows as "0", not 3627, and the range check refuses it.
    loadFields();
    EDHostName->setText(m_v.HostName);
    EDServerPort->setText(QString::number(m_v.ServerPort));
    m_silent = true;
    // Cleared first so an earlier refusal cannot come back from a run that fails without one.
    m_refusal.clear();
    const bool ok = confirm();
    m_silent = false;
    // Empty on success, in which case confirm has also written every field back to m_v and the
    // store.
    return ok ? QString() : m_refusal;
}

void TSystemSetForm::chooseSound()
{
    const QString file =
        QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("声音文件(*.wav)"));
    if (file.isEmpty())
        return;
    // The sound folder is created if missing, since QFile::copy does not create folders.
    QDir().mkpath(m_v.SoundPath);
    const QString target = m_v.SoundPath + QFileInfo(file).fileName();
    // Copies only when the chosen file is not already the target, because removing the target
    // would then delete the chosen file; the remove is there because QFile::copy does not replace
    // an existing file.
    if (QFileInfo(file).absoluteFilePath() != QFileInfo(target).absoluteFilePath()) {
        QFile::remove(target);
        QFile::copy(file, target);
    }
    // The field shows the copy's full path.
    EDMsgSound->setText(target);
}

void TSystemSetForm::playSound()
{
    // Plays whatever path the field holds, a newly copied file included, before OK.
    PlayEventSound(EDMsgSound->text());
}

} // namespace tavik::ui

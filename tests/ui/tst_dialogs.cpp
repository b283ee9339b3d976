// The login, password-change and settings dialogs, offscreen, with the
// message boxes recorded instead of shown.
#include "directory/varnix.h"
#include "platform/autostart.h"
#include "settings/messages.h"
#include "settings/settingsstore.h"
#include "settings/tchangenameandpasswordform.h"
#include "settings/tloginform.h"
#include "settings/tsystemsetform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>

using namespace tavik;
using namespace tavik::ui;

namespace {

// One intercepted message box, recorded as caption and text in the order it would have been shown.
struct Shown
{
    QString caption;
    QString text;
};

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        // The variable is set before any dialog is built, and it points at the same temporary
        // directory the store uses.
        qputenv("TAVIK_CONFIG_DIR", m_tmp->path().toUtf8());
        m_store = std::make_unique<SettingsStore>(m_tmp->path());
        m_v = Varnix{};
        m_v.HostName = QStringLiteral("127.0.0.1");
        m_v.ServerPort = 3627;
        m_shown.clear();
        m_answer = QMessageBox::No;
        m_shownParents.clear();
        // The message handler stands in for message boxes. It records caption, text and parent and
        // returns m_answer without showing anything, so a slot never blocks on a box.
        setMessageHandler([this](QWidget *parent, QMessageBox::Icon, const QString &caption,
                                 const QString &text, QMessageBox::StandardButtons) {
            m_shown.append({caption, text});
            m_shownParents.append(parent);
            return m_answer;
        });
        m_loggedIn = false;
        m_logouts = 0;
        m_relogins = 0;
    }
    // Uninstalls the handler, so a lambda that captured this is not left behind after the slot.
    void cleanup() { setMessageHandler(nullptr); }

    // ---- settings dialog

    void settingsValidation_data()
    {
        // The fields are set as text, so each row can feed non-numbers and blanks through the
        // dialog's own checks.
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("proxyKind");
        QTest::addColumn<QString>("proxyAddress");
        QTest::addColumn<QString>("proxyPort");
        QTest::addColumn<bool>("dontReconnect");
        QTest::addColumn<QString>("interval");
        // An empty message means confirm must accept the form and show no box.
        QTest::addColumn<QString>("message"); // empty: accepted
        const QString ok;
        QTest::newRow("all fine") << "127.0.0.1"
                                  << "3627" << 0 << ""
                                  << "" << false << "180" << ok;
        QTest::newRow("blank host") << "  "
                                    << "3627" << 0 << ""
                                    << "" << false << "180" << QStringLiteral("请输入服务器地址！");
        QTest::newRow("port text") << "h"
                                   << "x1" << 0 << ""
                                   << "" << false << "180" << QStringLiteral("端口号必须为数字！");
        // The port has to be a number from 1 to 32767. 32768 and 0 are refused, and 32767 is the
        // highest value accepted.
        QTest::newRow("port 32768") << "h"
                                    << "32768" << 0 << ""
                                    << "" << false << "180"
                                    << QStringLiteral("端口号必须为大于0且小于32768的数字！");
        QTest::newRow("port 0") << "h"
                                << "0" << 0 << ""
                                << "" << false << "180"
                                << QStringLiteral("端口号必须为大于0且小于32768的数字！");
        QTest::newRow("port 32767") << "h"
                                    << "32767" << 0 << ""
                                    << "" << false << "180" << ok;
        // Proxy kind 0 means no proxy, so its address and port are never checked and the port "zz"
        // passes.
        QTest::newRow("no proxy: proxy fields unchecked") << "h"
                                                          << "1" << 0 << ""
                                                          << "zz" << false << "9" << ok;
        // Kind 3 with only a space as address: the address is trimmed before the blank check.
        QTest::newRow("proxy without address")
            << "h"
            << "1" << 3 << " "
            << "1080" << false << "9" << QStringLiteral("请输入代理服务器地址！");
        QTest::newRow("proxy port text")
            << "h"
            << "1" << 1 << "127.0.0.1"
            << "p" << false << "9" << QStringLiteral("代理服务器端口号必须为数字！");
        QTest::newRow("proxy port 40000")
            << "h"
            << "1" << 4 << "127.0.0.1"
            << "40000" << false << "9" << QStringLiteral("代理服务器端口号必须为大于0且小于32768的数字！");
        QTest::newRow("interval text") << "h"
                                       << "1" << 0 << ""
                                       << "" << false << "abc" << QStringLiteral("自动连接时间必须为数字！");
        QTest::newRow("interval 0") << "h"
                                    << "1" << 0 << ""
                                    << "" << false << "0"
                                    << QStringLiteral("自动连接时间必须为大于0的数字！");
        // The interval is checked only when automatic reconnection is on. With CBDontAutoConnect
        // set, "abc" passes.
        QTest::newRow("interval ignored without reconnect") << "h"
                                                            << "1" << 0 << ""
                                                            << "" << true << "abc" << ok;
    }
    void settingsValidation()
    {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(int, proxyKind);
        QFETCH(QString, proxyAddress);
        QFETCH(QString, proxyPort);
        QFETCH(bool, dontReconnect);
        QFETCH(QString, interval);
        QFETCH(QString, message);
        TSystemSetForm f(m_v, *m_store, hooks());
        f.EDHostName->setText(host);
        f.EDServerPort->setText(port);
        f.CBProxyCategory->setCurrentIndex(proxyKind);
        f.EDProxyAddress->setText(proxyAddress);
        f.EDProxyPort->setText(proxyPort);
        f.CBDontAutoConnect->setChecked(dontReconnect);
        f.EDAutoConnectInterval->setText(interval);
        // confirm validates the fields in order and stops at the first failure, with one box
        // titled 提示 and nothing written. On success it updates m_v and the Login key.
        const bool accepted = f.confirm();
        QCOMPARE(accepted, message.isEmpty());
        if (message.isEmpty()) {
            QVERIFY(m_shown.isEmpty());
            // The host is stored trimmed, while the port is written back as the text that was
            // entered.
            QCOMPARE(m_v.HostName, host.trimmed());
            QCOMPARE(login(QStringLiteral("ServerPort")), port);
        } else {
            QCOMPARE(m_shown.size(), 1);
            QCOMPARE(m_shown.first().caption, QStringLiteral("提示"));
            QCOMPARE(m_shown.first().text, message);
            QCOMPARE(login(QStringLiteral("HostName")), QString()); // nothing stored
        }
    }

    void settingsShowsStoredValues()
    {
        // A stored port of 0 shows as 3627. Every other stored value here switches a field off or
        // hides a tab when the form opens.
        m_v.ServerPort = 0;
        m_v.ProxyCategory = pcSocks5;
        m_v.ProxyPort = 1090;
        m_v.DontAutoConnect = true;
        m_v.DontPlaySound = true;
        m_v.SetVisible = false;
        TSystemSetForm f(m_v, *m_store, hooks());
        QCOMPARE(f.EDServerPort->text(), QStringLiteral("3627"));
        // socks5's own default would be 1080, but a stored proxy port is shown instead.
        QCOMPARE(f.EDProxyPort->text(), QStringLiteral("1090")); // the stored port wins over the rule
        QVERIFY(f.EDProxyAddress->isEnabled());
        QVERIFY(!f.EDAutoConnectInterval->isEnabled());
        QVERIFY(!f.EDMsgSound->isEnabled());
        QVERIFY(!f.btPlaySound->isEnabled());
        QVERIFY(!f.pages->isTabVisible(f.pages->indexOf(f.serverPage)));
        // The hot-key combo has 61 entries, and index 36 reads vkZ. immediateEffects relies on
        // that same index.
        QCOMPARE(f.hkKey[0]->count(), 61);
        QCOMPARE(f.hkKey[0]->itemText(36), QStringLiteral("vkZ"));
    }

    void proxyKindRule_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("http") << 4 << "808" << true;
        QTest::newRow("socks4") << 1 << "1080" << true;
        QTest::newRow("socks4a") << 2 << "1080" << true;
        QTest::newRow("socks5") << 3 << "1080" << true;
        QTest::newRow("none") << 0 << "1080" << false;
    }
    void proxyKindRule()
    {
        QFETCH(int, kind);
        QFETCH(QString, port);
        QFETCH(bool, enabled);
        // The form opens on a kind different from the row's, so setCurrentIndex really changes the
        // value and the kind's handler runs. Row 3 (socks5) starts from pcSocks4, and every other
        // row starts from pcSocks5.
        m_v.ProxyCategory = kind == 3 ? pcSocks4 : pcSocks5; // start elsewhere so that the change fires
        m_v.ProxyAddress = QStringLiteral("proxy.example");
        TSystemSetForm f(m_v, *m_store, hooks());
        f.CBProxyCategory->setCurrentIndex(kind);
        // The chosen kind sets its default port: 808 for http (4) and 1080 for the three socks
        // kinds. Choosing none (0) disables the proxy fields but leaves the address text as it
        // was.
        QCOMPARE(f.EDProxyPort->text(), port);
        QCOMPARE(f.EDProxyAddress->isEnabled(), enabled);
        QCOMPARE(f.EDProxyUsername->isEnabled(), enabled);
        QCOMPARE(f.EDProxyAddress->text(), QStringLiteral("proxy.example")); // kept when disabled
    }

    void immediateEffects()
    {
        TSystemSetForm f(m_v, *m_store, hooks());
        // MsgTime reaches m_v as soon as the spin box changes, without confirm.
        f.EMsgTime->setValue(20);
        QCOMPARE(m_v.MsgTime, 20);
        f.hkCtrl[1]->setChecked(true);
        f.hkKey[1]->setCurrentIndex(36);
        // Hot-key controls are written to the store under m_v.AppKey straight away: Ctrl1 as "1"
        // and Key1 as the combo index "36".
        QCOMPARE(RegRead(*m_store, QStringLiteral("Ctrl1"), m_v.AppKey), QStringLiteral("1"));
        QCOMPARE(RegRead(*m_store, QStringLiteral("Key1"), m_v.AppKey), QStringLiteral("36"));
        // HintOut only into an existing login key. Nothing stored shows as checked.
        QVERIFY(f.cbOut->isChecked());
        f.cbOut->click();
        QVERIFY(!f.cbOut->isChecked());
        QVERIFY(!m_store->keyExists(RegistryRoot::CurrentUser, QStringLiteral("\\Software\\tavik\\Login")));
        m_store->openKey(RegistryRoot::CurrentUser, QStringLiteral("\\Software\\tavik\\Login"));
        // Once the key exists, each click writes the new state, first "1" and then "0".
        f.cbOut->click();
        QCOMPARE(login(QStringLiteral("HintOut")), QStringLiteral("1"));
        f.cbOut->click();
        QCOMPARE(login(QStringLiteral("HintOut")), QStringLiteral("0"));
        f.CBDontPlaySound->setChecked(true);
        QVERIFY(!f.btChooseSound->isEnabled());
        f.CBDontAutoConnect->setChecked(true);
        QVERIFY(!f.EDAutoConnectInterval->isEnabled());
        // Rejecting keeps the MsgTime already applied to m_v, but nothing of it reaches the Login
        // key.
        f.reject();
        QCOMPARE(m_v.MsgTime, 20); // cancelled, still in force for this run
        QCOMPARE(login(QStringLiteral("MsgTime")), QString());
    }

    void okStoresAndAppliesHotKeys()
    {
        int applied = 0;
        int tabPosition = -1;
        auto h = hooks();
        // The hooks count how often hot keys are applied and record the tab position passed on
        // confirm.
        h.applyHotKeys = [&applied] { ++applied; };
        h.setTabPosition = [&tabPosition](int p) { tabPosition = p; };
        TSystemSetForm f(m_v, *m_store, h);
        // Index 3 of the proxy combo is pcSocks5, saved as "3", and it brings the default port
        // 1080 with it. The address is saved trimmed.
        f.cbPosition->setCurrentIndex(2);
        f.CBProxyCategory->setCurrentIndex(3);
        f.EDProxyAddress->setText(QStringLiteral(" 127.0.0.9 "));
        f.EDProxyUsername->setText(QStringLiteral("bob"));
        f.CBAutoRun->setChecked(true);
        QVERIFY(f.confirm());
        QCOMPARE(applied, 1);
        QCOMPARE(tabPosition, 2);
        QCOMPARE(m_v.iPosition, 2);
        QCOMPARE(m_v.ProxyCategory, pcSocks5);
        QCOMPARE(m_v.ProxyAddress, QStringLiteral("127.0.0.9"));
        QCOMPARE(login(QStringLiteral("ProxyCategory")), QStringLiteral("3"));
        QCOMPARE(login(QStringLiteral("ProxyPort")), QStringLiteral("1080"));
        QCOMPARE(login(QStringLiteral("ProxyUsername")), QStringLiteral("bob"));
        QCOMPARE(login(QStringLiteral("DontAutoConnect")), QStringLiteral("0"));
        // CBAutoRun registers programPath from the hooks for autostart during confirm.
        QVERIFY(platform::isAutoStart(QStringLiteral("/opt/tavik/tavik-client")));
        // Only the proxy changed: no logout while logged in.
        QCOMPARE(m_logouts, 0);
    }

    // Restoring the minimised settings dialog keeps the edits.
    void settingsRestoringKeepsEdits()
    {
        // A spontaneous QShowEvent sent straight to event() stands in for a restore from
        // minimised: edits survive. A real hide and show reloads the fields from m_v, back to
        // 127.0.0.1.
        TSystemSetForm f(m_v, *m_store, hooks());
        f.show();
        f.EDHostName->setText(QStringLiteral("10.0.0.1"));
        QShowEvent restored;
        QSpontaneKeyEvent::setSpontaneous(&restored);
        static_cast<QObject &>(f).event(&restored);
        QCOMPARE(f.EDHostName->text(), QStringLiteral("10.0.0.1"));
        f.hide();
        f.show();
        QCOMPARE(f.EDHostName->text(), QStringLiteral("127.0.0.1"));
    }

    void storedTabPosition_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("index");
        QTest::newRow("left") << 0 << 0;
        QTest::newRow("top") << 1 << 1;
        QTest::newRow("right") << 2 << 2;
        QTest::newRow("bottom") << 3 << 3;
        QTest::newRow("4 is anything else") << 4 << 0;
        QTest::newRow("negative") << -3 << 0;
    }
    void storedTabPosition()
    {
        QFETCH(int, stored);
        QFETCH(int, index);
        // Stored positions 0 to 3 select the same combo index. Any other value, such as 4 or -3,
        // falls back to index 0 (左边).
        m_v.iPosition = stored;
        TSystemSetForm f(m_v, *m_store, hooks());
        // loadFields is called explicitly so the stored position is read into the combo.
        f.loadFields();
        QCOMPARE(f.cbPosition->currentIndex(), index);
        QCOMPARE(f.cbPosition->currentText(), (QStringList{QStringLiteral("左边"), QStringLiteral("顶部"),
                                                           QStringLiteral("右边"), QStringLiteral("下面")})
                                                  .at(index));
    }

    void serverChangeWhileLoggedIn_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("relogins");
        QTest::newRow("yes") << int(QMessageBox::Yes) << 1;
        QTest::newRow("no") << int(QMessageBox::No) << 0;
    }
    void serverChangeWhileLoggedIn()
    {
        QFETCH(int, answer);
        QFETCH(int, relogins);
        // Logged in and with the port changed, confirm logs out once whatever the answer. It then
        // asks one question, and only Yes through m_answer calls relogin.
        m_loggedIn = true;
        m_answer = QMessageBox::StandardButton(answer);
        TSystemSetForm f(m_v, *m_store, hooks());
        f.EDServerPort->setText(QStringLiteral("3628"));
        QVERIFY(f.confirm());
        QCOMPARE(m_logouts, 1);
        QCOMPARE(m_relogins, relogins);
        QCOMPARE(m_shown.size(), 1);
        QCOMPARE(m_shown.first().text,
                 QStringLiteral("服务器信息已改动，当前登录已注销，是否使用当前的帐号自动重新登录？"));
    }

    // ---- login dialog

    void silentConfirmKeepsStoredProxy()
    {
        // Constructing TLoginForm runs the silentSettingsConfirm hook, here a throwaway
        // TSystemSetForm. It writes the stored values to the Login key without any box, with
        // pcHTTP saved as "4".
        m_v.ProxyCategory = pcHTTP;
        m_v.ProxyAddress = QStringLiteral("127.0.0.8");
        m_v.ProxyPort = 3128;
        m_v.ProxyUsername = QStringLiteral("u");
        TLoginForm form(m_v, *m_store, loginHooks());
        QVERIFY(m_shown.isEmpty());
        QCOMPARE(login(QStringLiteral("ProxyCategory")), QStringLiteral("4"));
        QCOMPARE(login(QStringLiteral("ProxyAddress")), QStringLiteral("127.0.0.8"));
        QCOMPARE(login(QStringLiteral("ProxyPort")), QStringLiteral("3128"));
        QCOMPARE(login(QStringLiteral("ProxyUsername")), QStringLiteral("u"));
        QCOMPARE(login(QStringLiteral("HostName")), QStringLiteral("127.0.0.1"));
    }

    // A proxy given by name stays a name through every confirm: only the
    // server's address is resolved and kept beside its name.
    void proxyNameStaysAName()
    {
        m_v.ProxyCategory = pcSocks5;
        m_v.ProxyAddress = QStringLiteral("proxy.example");
        m_v.ProxyPort = 1080;
        m_v.HostName = QStringLiteral("server.example");
        auto h = hooks();
        h.resolve = [](const QString &name) {
            return name.endsWith(QStringLiteral(".example"))
                       ? std::optional<QString>(QStringLiteral("127.0.0.8"))
                       : std::optional<QString>(name);
        };
        // silentConfirm returns an empty QString on success. The resolved address goes only to
        // HostIP, while ProxyAddress keeps the name in both m_v and the store.
        QCOMPARE(TSystemSetForm(m_v, *m_store, h).silentConfirm(), QString());
        QCOMPARE(m_v.ProxyAddress, QStringLiteral("proxy.example"));
        QCOMPARE(m_v.HostIP, QStringLiteral("127.0.0.8"));
        QCOMPARE(login(QStringLiteral("ProxyAddress")), QStringLiteral("proxy.example"));
        // A second form opened from the same m_v shows the name, and confirming it still keeps the
        // name.
        TSystemSetForm f(m_v, *m_store, h);
        QCOMPARE(f.EDProxyAddress->text(), QStringLiteral("proxy.example"));
        QVERIFY(f.confirm());
        QCOMPARE(m_v.ProxyAddress, QStringLiteral("proxy.example"));
        QCOMPARE(login(QStringLiteral("ProxyAddress")), QStringLiteral("proxy.example"));
    }

    // A stored value the check refuses is told over the login dialog once it
    // shows, never in a box without a window; nothing is stored.
    void silentConfirmRefusals_data()
    {
        // Each row holds one stored value that the check refuses. 40000 lies outside 1 to 32767.
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("message");
        QTest::newRow("no host") << QString() << 3627 << QStringLiteral("请输入服务器地址！");
        QTest::newRow("port of the system's range")
            << QStringLiteral("127.0.0.1") << 40000 << QStringLiteral("端口号必须为大于0且小于32768的数字！");
    }
    void silentConfirmRefusals()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, message);
        m_v.HostName = host;
        m_v.ServerPort = port;
        TLoginForm form(m_v, *m_store, loginHooks());
        // Nothing is shown and nothing is stored while the form is only constructed.
        QVERIFY(m_shown.isEmpty());
        QCOMPARE(login(QStringLiteral("ServerPort")), QString());
        form.show();
        // The refusal arrives through the event loop once the form is visible, so QTRY waits for
        // it. The box's parent must be the login form.
        QTRY_COMPARE(m_shown.size(), 1);
        QCOMPARE(m_shown.first().text, message);
        QCOMPARE(m_shownParents.first(), &form);
    }

    void loginChecks_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("settingsOk");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("ok") << "u1"
                            << "p"
                            << "127.0.0.1" << 3627 << false << QStringList() << true;
        QTest::newRow("no user") << " "
                                 << "p"
                                 << "h" << 1 << false << QStringList{QStringLiteral("请输入用户名！")}
                                 << false;
        QTest::newRow("no password") << "u1"
                                     << "  "
                                     << "h" << 1 << false << QStringList{QStringLiteral("请输入密码！")}
                                     << false;
        QTest::newRow("no port, settings cancelled")
            << "u1"
            << "p"
            << "h" << 0 << false << QStringList{QStringLiteral("请输入服务器IP地址！")} << false;
        QTest::newRow("no host, settings confirmed")
            << "u1"
            << "p"
            << "" << 1 << true << QStringList{QStringLiteral("请输入服务器IP地址！")} << true;
    }
    void loginChecks()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(bool, settingsOk);
        QFETCH(QStringList, messages);
        QFETCH(bool, accepted);
        auto h = loginHooks();
        // With the silent confirm set to null, construction does nothing with settings, so the
        // host and port given below are the ones loginClick reads.
        h.silentSettingsConfirm = nullptr;
        int settingsOpened = 0;
        h.openSettings = [&] {
            ++settingsOpened;
            return settingsOk;
        };
        TLoginForm form(m_v, *m_store, h);
        m_v.HostName = host;
        m_v.ServerPort = port;
        form.EDUserName->setText(user);
        form.EDPassword->setText(password);
        form.loginClick();
        QStringList texts;
        for (const Shown &s : m_shown)
            texts << s.text;
        QCOMPARE(texts, messages);
        QCOMPARE(form.result() == QDialog::Accepted, accepted);
        // Settings must be opened exactly when the server-address message appears, and never
        // otherwise.
        QCOMPARE(settingsOpened, messages.contains(QStringLiteral("请输入服务器IP地址！")) ? 1 : 0);
        // entry() hands back what was typed, for use after acceptance.
        if (accepted)
            QCOMPARE(form.entry().userName, user);
    }

    void passwordOf21Characters()
    {
        TLoginForm form(m_v, *m_store, loginHooks());
        form.show();
        form.EDPassword->setFocus();
        // Typing may reach 21 characters without a warning. The next key that would add one is
        // refused with a single box titled 警告, and the length stays 21.
        QTest::keyClicks(form.EDPassword, QString(21, u'a'));
        QCOMPARE(form.EDPassword->text().size(), 21);
        QVERIFY(m_shown.isEmpty());
        QTest::keyClick(form.EDPassword, Qt::Key_B);
        QCOMPARE(form.EDPassword->text().size(), 21);
        QCOMPARE(m_shown.size(), 1);
        QCOMPARE(m_shown.first().caption, QStringLiteral("警告"));
        QCOMPARE(m_shown.first().text,
                 QStringLiteral("您所输入的密码过长，密码应在20字符以内，请检查您的输入！"));
        form.EDUserName->setText(QStringLiteral("u1"));
        // Return at 21 characters is refused with a second box, and the form stays open. The user
        // name has already been filled, so the password is the only reason.
        QTest::keyClick(form.EDPassword, Qt::Key_Return); // refused too
        QCOMPARE(m_shown.size(), 2);
        QVERIFY(form.isVisible());
        // Keys that add nothing pass at the limit.
        for (Qt::Key k :
             {Qt::Key_Left, Qt::Key_Home, Qt::Key_End, Qt::Key_Delete, Qt::Key_Shift, Qt::Key_Control})
            QTest::keyClick(form.EDPassword, k);
        QTest::keyClick(form.EDPassword, Qt::Key_A, Qt::ControlModifier); // select all
        QCOMPARE(form.EDPassword->selectedText().size(), 21);
        QTest::keyClick(form.EDPassword, Qt::Key_End);
        QTest::keyClick(form.EDPassword, Qt::Key_Backspace);
        QCOMPARE(form.EDPassword->text().size(), 20);
        QCOMPARE(m_shown.size(), 2);
        form.EDPassword->setText(QStringLiteral("short"));
        // With a short password, and with host and port from init, Return accepts the form.
        QTest::keyClick(form.EDPassword, Qt::Key_Return);
        QCOMPARE(form.result(), int(QDialog::Accepted));
    }

    void savePasswordAndCancel()
    {
        auto h = loginHooks();
        int terminated = 0;
        h.terminate = [&terminated] { ++terminated; };
        TLoginForm form(m_v, *m_store, h);
        form.show();
        // With nothing stored, the box starts checked. A click writes SavePass "0" immediately,
        // and the next real show reads that stored choice back.
        QVERIFY(form.CBSavePass->isChecked());
        form.CBSavePass->click();
        QCOMPARE(login(QStringLiteral("SavePass")), QStringLiteral("0"));
        form.hide();
        form.show(); // shows the stored choice
        QVERIFY(!form.CBSavePass->isChecked());
        // CBState stays hidden, but its current text is still 联机.
        QVERIFY(!form.CBState->isVisible());
        QCOMPARE(form.CBState->currentText(), QStringLiteral("联机"));
        form.BtCancel->click();
        // Cancel calls the terminate hook exactly once.
        QCOMPARE(terminated, 1);
    }

    // ---- password change

    void changeWindowLocks_data()
    {
        // The rows treat 1 as the lock on the name and 2 as the lock on both password fields, and
        // 3 as both locks at once.
        QTest::addColumn<int>("modify");
        QTest::addColumn<bool>("name");
        QTest::addColumn<bool>("passwords");
        QTest::newRow("0") << 0 << true << true;
        QTest::newRow("1 name locked") << 1 << false << true;
        QTest::newRow("2 passwords locked") << 2 << true << false;
        QTest::newRow("3 both locked") << 3 << false << false;
    }
    void changeWindowLocks()
    {
        QFETCH(int, modify);
        QFETCH(bool, name);
        QFETCH(bool, passwords);
        m_v.Modify = modify;
        Employee me;
        me.Name = QStringLiteral("张三");
        // Allocated on the heap because the window deletes itself on close. current() is expected
        // to return nullptr once it is gone, which happens through the event loop, hence QTRY.
        auto *f = new TChangeNameAndPasswordForm(m_v, changeHooks(&me));
        f->show();
        QCOMPARE(f->windowTitle(), QStringLiteral("更改密码"));
        QCOMPARE(f->EDName->text(), QStringLiteral("张三"));
        QCOMPARE(f->EDName->isEnabled(), name);
        QCOMPARE(f->EDPassword->isEnabled(), passwords);
        QCOMPARE(f->EDConfirmPassword->isEnabled(), passwords);
        // OK stays disabled until something is edited. Changing the name enables it.
        QVERIFY(!f->BTOK->isEnabled());
        if (name) {
            f->EDName->setText(QStringLiteral("李四"));
            QVERIFY(f->BTOK->isEnabled());
        }
        f->close();
        QTRY_COMPARE(TChangeNameAndPasswordForm::current(), nullptr);
    }

    void changeChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("message");
        // Each row fails exactly one check, and the checks run in this order: blank name, old
        // password against m_v.Password, empty new password, then a mismatch. The mismatch is
        // case-sensitive, so "Abc" and "abc" differ.
        QTest::newRow("empty name") << " "
                                    << ""
                                    << ""
                                    << "" << QStringLiteral("呢称不能为空！");
        QTest::newRow("wrong old") << "n"
                                   << "bad"
                                   << "x"
                                   << "x" << QStringLiteral("原密码输入错误！");
        QTest::newRow("empty new") << "n"
                                   << "secret"
                                   << ""
                                   << "" << QStringLiteral("密码不能为空！");
        QTest::newRow("mismatch") << "n"
                                  << "secret"
                                  << "Abc"
                                  << "abc" << QStringLiteral("两次输入的密码不一致！");
    }
    void changeChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, old);
        QFETCH(QString, fresh);
        QFETCH(QString, confirm);
        QFETCH(QString, message);
        m_v.Password = QStringLiteral("secret");
        Employee me;
        me.Name = QStringLiteral("张三");
        int sent = 0;
        auto h = changeHooks(&me);
        // send counts its calls. A refused form must not reach it.
        h.send = [&sent](const TCBChangeNameAndPassword &) { return ++sent > 0; };
        TChangeNameAndPasswordForm f(m_v, h);
        // The form lives on the stack, so delete-on-close is turned off. Without that, closing
        // would delete a stack object.
        f.setAttribute(Qt::WA_DeleteOnClose, false);
        f.show();
        f.EDName->setText(name);
        f.EDOldPassword->setText(old);
        f.EDPassword->setText(fresh);
        f.EDConfirmPassword->setText(confirm);
        f.BTOKClick();
        QCOMPARE(m_shown.size(), 1);
        QCOMPARE(m_shown.first().text, message);
        QCOMPARE(sent, 0);
        QCOMPARE(me.Name, QStringLiteral("张三"));
    }

    void changeNameOnlySucceedsOnTheNotice()
    {
        m_v.Password = QStringLiteral("secret");
        Employee me;
        me.ID = 7;
        me.Name = QStringLiteral("张三");
        TCBChangeNameAndPassword sent;
        auto h = changeHooks(&me);
        // send records the request and then, 60 ms later, changes me.Name, which is what BTOKClick
        // waits for. The default 200 tries of 5 ms give about 1000 ms.
        h.send = [&](const TCBChangeNameAndPassword &r) {
            sent = r;
            // The server's notice arrives a little later.
            QTimer::singleShot(60, this, [&me] { me.Name = QStringLiteral("李四"); });
            return true;
        };
        auto *f = new TChangeNameAndPasswordForm(m_v, h);
        QPointer<TChangeNameAndPasswordForm> alive(f);
        f->show();
        f->EDName->setText(QStringLiteral(" 李四 "));
        // BTOKClick returns only after the wait, running the event loop so the timer can fire. The
        // name is sent trimmed, and with no old password the Password field is empty and
        // m_v.Password is unchanged.
        f->BTOKClick();
        QCOMPARE(sent.ID, 7);
        QCOMPARE(sent.Name, QStringLiteral("李四"));
        QCOMPARE(sent.Password, QString());
        QCOMPARE(m_v.Password, QStringLiteral("secret"));
        QCOMPARE(m_shown.last().text, QStringLiteral("更改呢称/密码成功！"));
        // After success the window closes and deletes itself.
        QTRY_VERIFY(!alive);
    }

    // The title bar's close and Escape during the wait leave the window open;
    // the server's answer is applied, the new password kept.
    void changeWindowStaysWhileWaiting()
    {
        m_v.Password = QStringLiteral("secret");
        Employee me;
        me.ID = 7;
        me.Name = QStringLiteral("张三");
        auto *f = new TChangeNameAndPasswordForm(m_v, changeHooks(&me));
        QPointer<TChangeNameAndPasswordForm> alive(f);
        bool closedWhileWaiting = false;
        f->show();
        f->EDName->setText(QStringLiteral("李四"));
        f->EDOldPassword->setText(QStringLiteral("secret"));
        f->EDPassword->setText(QStringLiteral("new"));
        f->EDConfirmPassword->setText(QStringLiteral("new"));
        // While the wait runs: try to close the window both ways, then let the
        // notice arrive.
        QTimer::singleShot(0, this, [&] {
            // A zero-delay timer fires inside BTOKClick's wait. Both close() and Escape must leave
            // the window open, and then the name change ends the wait.
            QVERIFY(f->isWaiting());
            QVERIFY(!f->close());
            QTest::keyClick(f, Qt::Key_Escape);
            closedWhileWaiting = !alive || !f->isVisible();
            me.Name = QStringLiteral("李四");
        });
        f->BTOKClick();
        QVERIFY(!closedWhileWaiting);
        // The new password is taken into m_v only after the name matched.
        QCOMPARE(m_v.Password, QStringLiteral("new"));
        QCOMPARE(m_shown.last().text, QStringLiteral("更改呢称/密码成功！"));
        QTRY_VERIFY(!alive);
    }

    // Restoring the minimised window keeps what was typed; a real show reads
    // the name afresh.
    void restoringKeepsEdits()
    {
        Employee me;
        me.Name = QStringLiteral("张三");
        // The same restore-versus-show rule as the settings dialog: a spontaneous show keeps edits
        // and leaves OK enabled, while a real show reads the name again from the hook.
        TChangeNameAndPasswordForm f(m_v, changeHooks(&me));
        f.setAttribute(Qt::WA_DeleteOnClose, false);
        f.show();
        f.EDName->setText(QStringLiteral("李四"));
        QShowEvent restored;
        QSpontaneKeyEvent::setSpontaneous(&restored);
        static_cast<QObject &>(f).event(&restored);
        QCOMPARE(f.EDName->text(), QStringLiteral("李四"));
        QVERIFY(f.BTOK->isEnabled());
        f.hide();
        f.show();
        QCOMPARE(f.EDName->text(), QStringLiteral("张三"));
    }

    void changeTimesOutWhenOnlyOthersChange()
    {
        m_v.Password = QStringLiteral("secret");
        Employee me;
        me.ID = 7;
        me.Name = QStringLiteral("张三");
        Employee other;
        other.ID = 8;
        auto h = changeHooks(&me);
        // Five tries of 10 ms give about 50 ms. The wait watches me's name only, so other's change
        // at 5 ms does not end it.
        h.tries = 5;
        h.intervalMs = 10;
        h.send = [&](const TCBChangeNameAndPassword &) {
            QTimer::singleShot(5, this, [&other] { other.Name = QStringLiteral("李四"); });
            return true;
        };
        TChangeNameAndPasswordForm f(m_v, h);
        f.setAttribute(Qt::WA_DeleteOnClose, false);
        f.show();
        f.EDName->setText(QStringLiteral("李四"));
        f.EDOldPassword->setText(QStringLiteral("secret"));
        f.EDPassword->setText(QStringLiteral("new"));
        f.EDConfirmPassword->setText(QStringLiteral("new"));
        f.BTOKClick();
        // On timeout a box titled 错误 appears, nothing changes, and OK is enabled again with the
        // text 更新.
        QCOMPARE(m_shown.last().caption, QStringLiteral("错误"));
        QCOMPARE(m_shown.last().text, QStringLiteral("更改呢称/密码失败（超时）！"));
        QCOMPARE(me.Name, QStringLiteral("张三"));
        QCOMPARE(m_v.Password, QStringLiteral("secret"));
        QVERIFY(f.BTOK->isEnabled());
        QCOMPARE(f.BTOK->text(), QStringLiteral("更新"));
    }

    void changeRefusedWhenEverythingLocked()
    {
        m_v.Modify = 3;
        Employee me;
        TChangeNameAndPasswordForm f(m_v, changeHooks(&me));
        f.setAttribute(Qt::WA_DeleteOnClose, false);
        // With both locks set, OK is refused with its message without the form being shown.
        f.BTOKClick();
        QCOMPARE(m_shown.last().text, QStringLiteral("系统禁止更改用户密码!!"));
    }

private:
    TSystemSetForm::Hooks hooks()
    {
        TSystemSetForm::Hooks h;
        // loggedIn, logout and relogin read and count the test's fields. resolve returns its
        // input, so no name lookup happens.
        h.loggedIn = [this] { return m_loggedIn; };
        h.logout = [this] { ++m_logouts; };
        h.relogin = [this] { ++m_relogins; };
        h.resolve = [](const QString &name) { return std::optional<QString>(name); };
        h.programPath = QStringLiteral("/opt/tavik/tavik-client");
        return h;
    }
    TLoginForm::Hooks loginHooks()
    {
        TLoginForm::Hooks h;
        // Every login form runs its silent check through a fresh TSystemSetForm on the same m_v
        // and store.
        h.silentSettingsConfirm = [this] { return TSystemSetForm(m_v, *m_store, hooks()).silentConfirm(); };
        // Returning false stands for the settings dialog being cancelled.
        h.openSettings = [] { return false; };
        h.terminate = [] {};
        return h;
    }
    TChangeNameAndPasswordForm::Hooks changeHooks(Employee *me)
    {
        TChangeNameAndPasswordForm::Hooks h;
        h.me = [me] { return me; };
        h.send = [](const TCBChangeNameAndPassword &) { return true; };
        // About one second of waiting for the notice, in 200 tries of 5 ms.
        h.tries = 200;
        h.intervalMs = 5;
        return h;
    }
    // Opens the Login key without creating it (the false argument). A missing key reads as an
    // empty QString, which the keyExists check in immediateEffects relies on.
    QString login(const QString &name)
    {
        auto key =
            m_store->openKey(RegistryRoot::CurrentUser, QStringLiteral("\\Software\\tavik\\Login"), false);
        return key ? key->readString(name) : QString();
    }

    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<SettingsStore> m_store;
    Varnix m_v;
    QList<Shown> m_shown;
    // Kept in step with m_shown: entry i is the parent of box i.
    QList<QWidget *> m_shownParents;
    // What the handler returns for every box. serverChangeWhileLoggedIn sets it per row.
    QMessageBox::StandardButton m_answer = QMessageBox::No;
    bool m_loggedIn = false;
    int m_logouts = 0;
    int m_relogins = 0;
};

// The dialogs need a QApplication, unlike the model tests, which use QTEST_GUILESS_MAIN.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"

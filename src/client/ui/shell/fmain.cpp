/*
 * Builds the main window in code. The actions come first so the tray and the "文件" button can share
 * one menu; then comes the vertical stack of top panel, login panel, page tabs, bulletin strip and
 * the thin activity bar. Page tabs are removed and reinserted rather than hidden, and reinsertion
 * restores the Page enum order. closeRequested settles a close: a true answer quits the
 * application, otherwise the window goes to the tray or is minimised. An event filter on the top
 * panel and the state label moves the window while the mouse drags over them.
 */
#include "fmain.h"

#include "activitygauge.h"

#include "tray.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavik::ui {

TFMain::TFMain(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TFMain"));
    setMinimumSize(158, 322);
    resize(216, 560);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // buildCommands must run first: buildLayout hands m_helpMenu to the help button, and the tray
    // below takes m_fileMenu as its menu.
    buildCommands();
    buildLayout();
    m_tray = new Tray(this);
    // Hiding to the tray starts on only when the desktop offers a tray; otherwise hideToTray
    // minimises.
    m_hidesToTray = m_tray->hasSystemTray();
    m_tray->setMenu(m_fileMenu);
    connect(m_tray, &Tray::doubleClicked, this, &TFMain::activateFromTray);
    // A tray double click and "打开主窗口(&O)" bring the window back by the same path.
    connect(m_cmd.MOpen, &QAction::triggered, this, &TFMain::activateFromTray);
}

TFMain::~TFMain() = default;

void TFMain::buildCommands()
{
    m_fileMenu = new QMenu(this);
    m_fileMenu->setObjectName(QStringLiteral("PopupMenu1"));
    m_fileMenu->setWindowTitle(QStringLiteral("文件")); // the menu's name for screen readers
    // Each action is created inside the file menu and named after its field.
    auto add = [this](QAction *&slot, const char *name, const QString &text) {
        slot = m_fileMenu->addAction(text);
        slot->setObjectName(QString::fromLatin1(name));
    };
    add(m_cmd.MOpen, "MOpen", QStringLiteral("打开主窗口(&O)"));
    // MOpen is the default item but stays hidden until hideToTray shows it.
    m_fileMenu->setDefaultAction(m_cmd.MOpen);
    m_cmd.MOpen->setVisible(false);
    add(m_cmd.MConnect, "MConnect", QStringLiteral("登录(&I)"));
    add(m_cmd.MSystemSet, "MSystemSet", QStringLiteral("系统设置(&C)..."));
    add(m_cmd.MDisconnect, "MDisconnect", QStringLiteral("注销(N)"));
    add(m_cmd.MFindServer, "MFindServer", QStringLiteral("查找服务器"));
    add(m_cmd.MChangePass, "MChangePass", QStringLiteral("更改密码"));
    add(m_cmd.MUserDetail, "MUserDetail", QStringLiteral("查看详细资料(&C)"));
    add(m_cmd.MHint, "MHint", QStringLiteral("消息提示"));
    // MHint and MPSV are checkable and both start checked.
    m_cmd.MHint->setCheckable(true);
    m_cmd.MHint->setChecked(true);
    add(m_cmd.MPSV, "MPSV", QStringLiteral("ftp被动模式"));
    m_cmd.MPSV->setCheckable(true);
    m_cmd.MPSV->setChecked(true);
    m_fileMenu->addSeparator();
    add(m_cmd.MBoardSend, "MBoardSend", QStringLiteral("公告发送"));
    add(m_cmd.MBoardQuery, "MBoardQuery", QStringLiteral("公告查询"));
    add(m_cmd.MMsgSend, "MMsgSend", QStringLiteral("消息发送"));
    add(m_cmd.MRecvHistory, "MRecvHistory", QStringLiteral("接收信息记录(&B)..."));
    add(m_cmd.MSendHistory, "MSendHistory", QStringLiteral("发送信息记录"));
    m_fileMenu->addSeparator();
    add(m_cmd.MPlanSend, "MPlanSend", QStringLiteral("工作安排"));
    add(m_cmd.MPlanQuery, "MPlanQuery", QStringLiteral("工作查询"));
    add(m_cmd.MPlanStatus, "MPlanStatus", QStringLiteral("工作状态统计"));
    add(m_cmd.MPlanQuality, "MPlanQuality", QStringLiteral("工作质量统计"));
    add(m_cmd.MPlanMove, "MPlanMove", QStringLiteral("工作移交"));
    m_fileMenu->addSeparator();
    add(m_cmd.MLogSend, "MLogSend", QStringLiteral("工作报告录入"));
    add(m_cmd.MLogQuery, "MLogQuery", QStringLiteral("工作报告查询"));
    add(m_cmd.MWorkSend, "MWorkSend", QStringLiteral("工作日记录入"));
    add(m_cmd.MWorkQuery, "MWorkQuery", QStringLiteral("工作日记查询"));
    m_fileMenu->addSeparator();
    add(m_cmd.MAbout, "MAbout", QStringLiteral("关于"));
    m_cmd.MAbout->setVisible(false);
    add(m_cmd.MExit, "MExit", QStringLiteral("退出(&X)"));
    // MExit only emits exitRequested and does not quit here, unlike a close answered with
    // terminate.
    connect(m_cmd.MExit, &QAction::triggered, this, &TFMain::exitRequested);

    // Logged out at start: the commands that need a login wait for it.
    for (QAction *a : {m_cmd.MDisconnect, m_cmd.MUserDetail, m_cmd.MBoardSend, m_cmd.MBoardQuery,
                       m_cmd.MMsgSend, m_cmd.MRecvHistory, m_cmd.MSendHistory, m_cmd.MPlanSend,
                       m_cmd.MPlanQuery, m_cmd.MPlanStatus, m_cmd.MPlanQuality, m_cmd.MPlanMove,
                       m_cmd.MLogSend, m_cmd.MLogQuery, m_cmd.MWorkSend, m_cmd.MWorkQuery})
        a->setEnabled(false);

    // These three items belong to the Help button, which starts hidden, and nothing is connected
    // to them here.
    m_helpMenu = new QMenu(this);
    m_helpMenu->addAction(QStringLiteral("使用帮助"))->setObjectName(QStringLiteral("MHelp"));
    m_helpMenu->addAction(QStringLiteral("在线升级"))->setObjectName(QStringLiteral("MUpdate"));
    m_helpMenu->addAction(QStringLiteral("关于我们"))->setObjectName(QStringLiteral("MAboutUs"));
}

void TFMain::buildLayout()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    m_topPanel = new QFrame(this);
    m_topPanel->setObjectName(QStringLiteral("TopPanel"));
    auto *top = new QVBoxLayout(m_topPanel);
    top->setContentsMargins(4, 2, 4, 2);
    top->setSpacing(2);
    auto *menuRow = new QHBoxLayout;
    // "文件" reads as a label but is a button: reachable by Alt+F, by Tab and
    // by a screen reader's press action.
    m_fileLabel = new QToolButton(m_topPanel);
    m_fileLabel->setObjectName(QStringLiteral("LblFile"));
    m_fileLabel->setText(QStringLiteral("文件"));
    m_fileLabel->setAutoRaise(true);
    m_fileLabel->setCursor(Qt::PointingHandCursor);
    // Alt+F clicks the button, which pops up the file menu just under it at fileMenuPosition.
    m_fileLabel->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F));
    m_fileLabel->setToolTip(QStringLiteral("文件 (Alt+F)"));
    connect(m_fileLabel, &QToolButton::clicked, this, [this] { m_fileMenu->popup(fileMenuPosition()); });
    menuRow->addWidget(m_fileLabel);
    m_helpButton = new QToolButton(m_topPanel);
    m_helpButton->setText(QStringLiteral("Help"));
    m_helpButton->setMenu(m_helpMenu);
    m_helpButton->setPopupMode(QToolButton::InstantPopup);
    m_helpButton->setVisible(false);
    menuRow->addWidget(m_helpButton);
    menuRow->addStretch(1);
    top->addLayout(menuRow);
    m_topPanel->setAccessibleName(QStringLiteral("顶部面板"));
    m_lblMyState = new QLabel(QStringLiteral("未登录"), m_topPanel);
    m_lblMyState->setTextFormat(Qt::PlainText); // the directory's name and title, never markup
    m_lblMyState->setObjectName(QStringLiteral("LblMyState"));
    top->addWidget(m_lblMyState);
    // The header keeps its height; the room below goes to the pages, or
    // stays empty while nobody is logged in.
    m_topPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    root->addWidget(m_topPanel);

    // The login panel stacks the login text, its gauge and the cancel button between stretches of
    // 1 above and 2 below, so the group sits about a third of the way down; it starts hidden.
    m_pbLogin = new QFrame(this);
    m_pbLogin->setObjectName(QStringLiteral("PBLogin"));
    auto *login = new QVBoxLayout(m_pbLogin);
    m_lblLoging = new QLabel(m_pbLogin);
    m_lblLoging->setObjectName(QStringLiteral("LblLoging"));
    m_lblLoging->setAlignment(Qt::AlignCenter);
    m_gauge = new QProgressBar(m_pbLogin);
    m_gauge->setObjectName(QStringLiteral("Gauge"));
    m_gauge->setAccessibleName(QStringLiteral("登录进度"));
    m_gauge->setTextVisible(false);
    m_gauge->setMaximumHeight(10);
    // Drawn as a link, but a button: Tab, Space and a screen reader press it.
    m_lblCancelLogin = new QPushButton(QStringLiteral("取消登录"), m_pbLogin);
    m_lblCancelLogin->setObjectName(QStringLiteral("LblCancelLogin"));
    m_lblCancelLogin->setFlat(true);
    m_lblCancelLogin->setCursor(Qt::PointingHandCursor);
    QFont link = m_lblCancelLogin->font();
    link.setUnderline(true);
    m_lblCancelLogin->setFont(link);
    // The button text takes the palette's link colour and the underlined font set above, so the
    // flat button looks like a hyperlink.
    QPalette linkPalette = m_lblCancelLogin->palette();
    linkPalette.setColor(QPalette::ButtonText, linkPalette.color(QPalette::Link));
    m_lblCancelLogin->setPalette(linkPalette);
    login->addStretch(1);
    login->addWidget(m_lblLoging);
    login->addWidget(m_gauge);
    login->addWidget(m_lblCancelLogin, 0, Qt::AlignHCenter);
    login->addStretch(2);
    m_pbLogin->setVisible(false);
    // Stretch 1 here and on the page control: whichever of the two is visible takes the spare
    // height.
    root->addWidget(m_pbLogin, 1);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    m_pages->setTabPosition(QTabWidget::West);
    m_pageTitles[PageMyWork] = QStringLiteral("我的工作");
    m_pageTitles[PageMySend] = QStringLiteral("我发布的工作");
    m_pageTitles[PageDept] = QStringLiteral("部门工作");
    m_pageTitles[PageLog] = QStringLiteral("工作报告");
    m_pageTitles[PageDiary] = QStringLiteral("工作日记");
    m_pageTitles[PageWeb] = QStringLiteral("网签");
    // Every page gets an empty, margin-free vertical layout for its content and is marked shown;
    // PageWeb is then taken out again.
    for (int p = 0; p < PageCount; ++p) {
        m_pageWidgets[p] = new QWidget(m_pages);
        auto *l = new QVBoxLayout(m_pageWidgets[p]);
        l->setContentsMargins(0, 0, 0, 0);
        m_pages->addTab(m_pageWidgets[p], m_pageTitles[p]);
        m_pageShown[p] = true;
    }
    setPageVisible(PageWeb, false);
    // The page control is the "main tree": shown only while logged in.
    m_pages->setVisible(false);
    root->addWidget(m_pages, 1);

    // The bulletin strip: the bulletins subsystem puts its list in here.
    m_bulletins = new QWidget(this);
    m_bulletins->setObjectName(QStringLiteral("BulletinStrip"));
    auto *strip = new QVBoxLayout(m_bulletins);
    strip->setContentsMargins(0, 0, 0, 0);
    m_bulletins->setVisible(false);
    root->addWidget(m_bulletins);

    m_gauge1 = new QProgressBar(this);
    m_gauge1->setObjectName(QStringLiteral("Gauge1"));
    m_gauge1->setAccessibleName(QStringLiteral("查询进度"));
    m_gauge1->setTextVisible(false);
    m_gauge1->setMaximumHeight(4);
    m_gauge1->setValue(0);
    m_gauge1->setVisible(false); // shown while a query's answer or a transfer runs
    // From here m_activity sets this bar's range, value and visibility.
    m_activity = new ActivityGauge(m_gauge1, this);
    root->addWidget(m_gauge1);
    root->addStretch(0);

    // These filters let the window be dragged by the header or the state label; see eventFilter.
    m_topPanel->installEventFilter(this);
    m_lblMyState->installEventFilter(this);
}

void TFMain::setPageVisible(Page p, bool visible)
{
    // A hidden page leaves the page control altogether: a hidden tab would
    // still be offered to screen readers and could be pressed.
    m_pageShown[p] = visible;
    const int at = m_pages->indexOf(m_pageWidgets[p]);
    if (!visible) {
        if (at >= 0)
            m_pages->removeTab(at);
        return;
    }
    // Already a tab, so repeated calls insert no duplicate.
    if (at >= 0)
        return;
    // The insert position counts the earlier pages now present. With PageMyWork and PageDept shown
    // and PageMySend hidden, showing PageLog inserts at 2, after PageDept.
    int before = 0;
    for (int q = 0; q < p; ++q)
        before += m_pages->indexOf(m_pageWidgets[q]) >= 0 ? 1 : 0;
    m_pages->insertTab(before, m_pageWidgets[p], m_pageTitles[p]);
}

bool TFMain::isPageVisible(Page p) const
{
    return m_pageShown[p];
}

QPoint TFMain::fileMenuPosition() const
{
    // The point is in the button's own coordinates: 4 pixels left of its left edge and 2 below its
    // bottom, mapped to the screen.
    return m_fileLabel->mapToGlobal(QPoint(-4, m_fileLabel->height() + 2));
}

void TFMain::hideToTray()
{
    // Without a tray, a hidden window could not be reopened, so it is minimised instead.
    if (!m_hidesToTray) {
        showMinimized();
        return;
    }
    hide();
    m_cmd.MOpen->setVisible(true);
}

void TFMain::activateFromTray()
{
    // The menu item goes even when a step below fails.
    m_cmd.MOpen->setVisible(false);
    // show alone does not clear the minimised state, so a minimised window is restored first.
    if (isMinimized())
        showNormal();
    show();
    // Raising and activating bring the window in front of others and give it focus.
    raise();
    activateWindow();
}

void TFMain::closeEvent(QCloseEvent *event)
{
    // terminate starts false, so if no slot sets it the window only hides.
    bool terminate = false;
    Q_EMIT closeRequested(&terminate);
    if (terminate) {
        event->accept();
        // The close is accepted before quitting so the window actually closes.
        QApplication::quit();
        return;
    }
    // Ignoring the close keeps the window alive; hideToTray then sends it to the tray or minimises
    // it.
    event->ignore();
    hideToTray();
}

void TFMain::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // resized is emitted after the base handler, so listeners see the new size.
    Q_EMIT resized();
}

bool TFMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_topPanel || watched == m_lblMyState) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            m_dragging = true;
            // A press only records the start point; returning false lets the panel and the label
            // still get every mouse event.
            m_dragStart = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            return false;
        case QEvent::MouseMove:
            if (m_dragging) {
                const QPoint now = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
                // Each move shifts the window by the distance since the last event and resets the
                // start. A cursor going from (100,50) to (103,48) moves the window 3 right and 2
                // up.
                move(pos() + (now - m_dragStart));
                m_dragStart = now;
            }
            return false;
        case QEvent::MouseButtonRelease:
            // A release ends the drag, so later moves without a press do nothing.
            m_dragging = false;
            return false;
        default:
            break;
        }
    }
    // Other objects and events go to the base filter unchanged.
    return QWidget::eventFilter(watched, event);
}

} // namespace tavik::ui

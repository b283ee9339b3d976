// The main window: a narrow window at the right edge of the screen with the
// top panel ("文件" menu, dragging), the own-state label, the page control
// with the contact and work trees, the bulletin strip and the login progress
// panel. It lives in the tray: closing only hides it unless CLose is "1".
#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolButton;
class QFrame;

namespace tavik::ui {

class ActivityGauge;
class Tray;

class TFMain : public QWidget
{
    Q_OBJECT
public:
    explicit TFMain(QWidget *parent = nullptr);
    ~TFMain() override;

    // The file menu (the tray's menu and the "文件" label's), in its order.
    struct Commands
    {
        QAction *MOpen = nullptr;        // "打开主窗口(&O)"
        QAction *MConnect = nullptr;     // "登录(&I)" / "取消登录(&I)"
        QAction *MSystemSet = nullptr;   // "系统设置(&C)..."
        QAction *MDisconnect = nullptr;  // "注销(N)"
        QAction *MFindServer = nullptr;  // "查找服务器"
        QAction *MChangePass = nullptr;  // "更改密码"
        QAction *MUserDetail = nullptr;  // "查看详细资料(&C)"
        QAction *MHint = nullptr;        // "消息提示"
        QAction *MPSV = nullptr;         // "ftp被动模式"
        QAction *MBoardSend = nullptr;   // "公告发送"
        QAction *MBoardQuery = nullptr;  // "公告查询"
        QAction *MMsgSend = nullptr;     // "消息发送"
        QAction *MRecvHistory = nullptr; // "接收信息记录(&B)..."
        QAction *MSendHistory = nullptr; // "发送信息记录"
        QAction *MPlanSend = nullptr;    // "工作安排"
        QAction *MPlanQuery = nullptr;   // "工作查询"
        QAction *MPlanStatus = nullptr;  // "工作状态统计"
        QAction *MPlanQuality = nullptr; // "工作质量统计"
        QAction *MPlanMove = nullptr;    // "工作移交"
        QAction *MLogSend = nullptr;     // "工作报告录入"
        QAction *MLogQuery = nullptr;    // "工作报告查询"
        QAction *MWorkSend = nullptr;    // "工作日记录入"
        QAction *MWorkQuery = nullptr;   // "工作日记查询"
        QAction *MAbout = nullptr;       // "关于" (hidden)
        QAction *MExit = nullptr;        // "退出(&X)"
    };
    const Commands &commands() const { return m_cmd; }
    QMenu *fileMenu() const { return m_fileMenu; }
    Tray *tray() const { return m_tray; }

    enum Page { PageMyWork, PageMySend, PageDept, PageLog, PageDiary, PageWeb, PageCount };
    QTabWidget *pages() const { return m_pages; }
    QWidget *page(Page p) const { return m_pageWidgets[p]; }
    // Shown or hidden tabs (the page control keeps them in their order).
    void setPageVisible(Page p, bool visible);
    bool isPageVisible(Page p) const;

    QLabel *stateLabel() const { return m_lblMyState; }
    QFrame *loginPanel() const { return m_pbLogin; }
    QLabel *loginLabel() const { return m_lblLoging; }
    QPushButton *cancelLoginButton() const { return m_lblCancelLogin; }
    QProgressBar *loginGauge() const { return m_gauge; }
    // Gauge1: query answers and attachment transfers show through activity().
    QProgressBar *queryGauge() const { return m_gauge1; }
    ActivityGauge *activity() const { return m_activity; }
    // An empty area with a vertical layout under the pages, hidden until a
    // subsystem fills and shows it.
    QWidget *bulletinStrip() const { return m_bulletins; }

    // Hides into the tray (the window and its taskbar button go, the menu item
    // "打开主窗口(&O)" appears). Without a system tray there would be no way
    // back: the window is minimised instead.
    void hideToTray();
    // Whether closing hides into the tray (true when the desktop has one).
    void setHidesToTray(bool on) { m_hidesToTray = on; }
    bool hidesToTray() const { return m_hidesToTray; }
    // Shows the window, brings it to the front and hides "打开主窗口(&O)".
    void activateFromTray();

    // The file menu's position under the "文件" label: its lower left corner,
    // 4 pixels left and 2 down.
    QPoint fileMenuPosition() const;

Q_SIGNALS:
    // closeEvent asks whether CLose is "1"; the answer decides hide or quit.
    void closeRequested(bool *terminate);
    void exitRequested();
    void resized();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildCommands();
    void buildLayout();

    Commands m_cmd;
    QMenu *m_fileMenu = nullptr;
    QMenu *m_helpMenu = nullptr;
    Tray *m_tray = nullptr;
    bool m_hidesToTray = false;

    QFrame *m_topPanel = nullptr;
    QToolButton *m_fileLabel = nullptr;
    QToolButton *m_helpButton = nullptr;
    QLabel *m_lblMyState = nullptr;
    QTabWidget *m_pages = nullptr;
    QWidget *m_pageWidgets[PageCount] = {};
    QString m_pageTitles[PageCount];
    bool m_pageShown[PageCount] = {};
    QWidget *m_bulletins = nullptr;
    QFrame *m_pbLogin = nullptr;
    QProgressBar *m_gauge = nullptr;
    QLabel *m_lblLoging = nullptr;
    QPushButton *m_lblCancelLogin = nullptr;
    QProgressBar *m_gauge1 = nullptr;
    ActivityGauge *m_activity = nullptr;

    // Dragging by the top panel or the state label.
    bool m_dragging = false;
    QPoint m_dragStart;
};

} // namespace tavik::ui

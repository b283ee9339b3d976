// The alert pop-up: one small borderless window for the whole program that
// slides up out of the lower right corner of the screen's work area, stays
// MsgTime seconds and slides back down. Plan reminders and bulletin notices
// raise it through ShowAlert; a new alert replaces the one on screen. It
// never takes the focus and never shows in the taskbar. Clicking its text
// asks the server for the plan it is about.
#pragma once

#include "alert/alert.h"
#include "alert/alertcycle.h"

#include <QTimer>
#include <QWidget>

class QLabel;

namespace tavik {
class Session;
struct Varnix;
} // namespace tavik

namespace tavik::ui {

class TMsgForm : public QWidget, public AlertSink
{
    Q_OBJECT
public:
    static constexpr int Width = 183;
    static constexpr int Height = 125;

    TMsgForm(Varnix &vars, Session &session, QWidget *parent = nullptr);
    ~TMsgForm() override;

    void ShowAlert(const QString &title, const QString &info, MsgKind kind, qint32 planId) override;

    // One step of the slide cycle; the timer calls it (tests may too).
    void step();
    // Parks the pop-up out of sight and ends its cycle (clicking it does this).
    void closeAlert();

    const AlertCycle &cycle() const { return m_cycle; }
    const QTimer &timer() const { return m_timer; }
    qint32 Planid() const { return m_planId; }
    MsgKind kind() const { return m_kind; }
    QLabel *lblTitle() const { return m_lblTitle; }
    QLabel *lblMsg() const { return m_lblMsg; }

Q_SIGNALS:
    // The text was clicked with a plan id; the request is already sent.
    void planRequested(qint32 planId);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QRect workArea() const;
    void place();
    void schedule(int ms);
    void lblMsgClick();

    Varnix &m_v;
    Session &m_session;
    AlertCycle m_cycle;
    QTimer m_timer;
    bool m_beginMsg = true; // BeginMsg: alerts are shown until the program ends
    qint32 m_planId = 0;
    MsgKind m_kind = mkInfo;

    QLabel *m_lblTitle;
    QLabel *m_lblMsg;
    QLabel *m_image1;
    QLabel *m_image2;
};

} // namespace tavik::ui

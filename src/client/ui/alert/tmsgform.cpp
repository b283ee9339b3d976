/*
 * Builds the alert pop-up's fixed layout in code and drives its slide with a single-shot timer and
 * an AlertCycle. ShowAlert fills the labels, asks the cycle for its first delay and places the
 * window. Each timeout runs step, which moves the window to the cycle's new top, hides it once the
 * cycle stops and rearms the timer with the delay the cycle returns. The cycle is given the work
 * area's bottom before every show and step, so it follows a work area that changes between steps.
 * A click on the window closes it, while a click on the message text sends a plan request instead.
 */
#include "tmsgform.h"

#include "accessibility/clickablelabel.h"
#include "directory/varnix.h"
#include "session/session.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>

namespace tavik::ui {

namespace {

// 16769217 as the program has always written it (blue, green, red from the top byte down).
const QColor kBackground(0xC1, 0xE0, 0xFF);

// Standard style icon at 32 x 32; every kind other than mkError gets the information icon.
QPixmap kindIcon(const QStyle *style, MsgKind kind)
{
    const auto sp = kind == mkError ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxInformation;
    return style->standardIcon(sp).pixmap(32, 32);
}

// The close glyph in the top right corner, 16 x 15.
QPixmap closeGlyph()
{
    QPixmap p(16, 15);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(0x40, 0x50, 0x70), 1.6));
    g.drawLine(QPointF(4, 3.5), QPointF(12, 11.5));
    g.drawLine(QPointF(12, 3.5), QPointF(4, 11.5));
    return p;
}

} // namespace

// The window flags make a frameless tool window that stays on top and does not accept focus.
TMsgForm::TMsgForm(Varnix &vars, Session &session, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint),
      m_v(vars), m_session(session), m_cycle(0, Height), m_lblTitle(new QLabel(this)),
      m_lblMsg(new QLabel(this)), m_image1(new QLabel(this)), m_image2(new QLabel(this))
{
    setObjectName(QStringLiteral("MsgForm"));
    // Showing without activation leaves the keyboard focus in whatever window the user is working
    // in when an alert appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(Width, Height);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    // Titles and lines come from other users (plans, bulletins): text, never markup.
    m_lblTitle->setTextFormat(Qt::PlainText);
    m_lblMsg->setTextFormat(Qt::PlainText);
    m_lblTitle->setObjectName(QStringLiteral("lblTitle"));
    m_lblTitle->setGeometry(48, 12, 121, 25);
    QFont bold = m_lblTitle->font();
    bold.setBold(true);
    m_lblTitle->setFont(bold);

    m_lblMsg->setObjectName(QStringLiteral("lblMsg"));
    m_lblMsg->setGeometry(10, 41, 164, 56);
    m_lblMsg->setWordWrap(true);
    m_lblMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont underlined = m_lblMsg->font();
    underlined.setUnderline(true);
    m_lblMsg->setFont(underlined);
    m_lblMsg->setCursor(Qt::PointingHandCursor);
    // The window filters lblMsg's mouse events itself, so a click on the text never reaches
    // mouseReleaseEvent and does not close the pop-up; the synthetic press and release from
    // clickLabel pass through this same filter, so Enter, Space and a reader's press reach
    // lblMsgClick as well.
    m_lblMsg->installEventFilter(this);
    makeLabelClickable(m_lblMsg, LabelClick::Single);

    m_image1->setObjectName(QStringLiteral("Image1"));
    m_image1->setGeometry(8, 5, 32, 32);
    m_image1->setPixmap(kindIcon(style(), mkInfo));
    m_image1->setAccessibleName(QStringLiteral("提示"));

    m_image2->setObjectName(QStringLiteral("Image2"));
    // The close glyph sits 3 pixels from the top and right edges: x = 183 - 16 - 3 = 164.
    m_image2->setGeometry(Width - 16 - 3, 3, 16, 15);
    m_image2->setPixmap(closeGlyph());
    m_image2->setAccessibleName(QStringLiteral("关闭"));

    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TMsgForm::step);

    // The cycle starts closed against the current work area's bottom, so place parks the window
    // there before any alert.
    m_cycle.setWorkBottom(workArea().bottom() + 1);
    m_cycle.close();
    place();
}

TMsgForm::~TMsgForm()
{
    m_beginMsg = false;
    m_timer.stop();
}

QRect TMsgForm::workArea() const
{
    // Falls back to a 1024 x 768 area at the origin when there is no primary screen.
    if (QScreen *s = QGuiApplication::primaryScreen())
        return s->availableGeometry();
    return QRect(0, 0, 1024, 768);
}

void TMsgForm::place()
{
    const QRect area = workArea();
    // Right-aligned 3 pixels in from the work area's right edge: with right = 1919, x = 1920 - 183
    // - 3 = 1734; the vertical position comes only from the cycle.
    move(area.right() + 1 - Width - 3, m_cycle.top());
}

void TMsgForm::ShowAlert(const QString &title, const QString &info, MsgKind kind, qint32 planId)
{
    // Once m_beginMsg is cleared, alerts are dropped silently.
    if (!m_beginMsg)
        return;
    m_planId = planId;
    // Any kind other than mkError is stored as mkInfo, so kind() and the icon only ever see these
    // two.
    m_kind = kind == mkError ? mkError : mkInfo;
    m_lblMsg->setText(info);
    // The accessible names follow the text, so a reader announces the new alert's content.
    m_lblMsg->setAccessibleName(info);
    m_lblTitle->setText(title);
    m_lblTitle->setAccessibleName(title);
    m_image1->setPixmap(kindIcon(style(), m_kind));
    m_image1->setAccessibleName(m_kind == mkError ? QStringLiteral("错误") : QStringLiteral("提示"));

    m_cycle.setWorkBottom(workArea().bottom() + 1);
    // MsgTime goes to the cycle, which returns the delay before the first step; schedule treats a
    // negative delay as stop.
    const int first = m_cycle.show(m_v.MsgTime);
    place();
    if (!isVisible())
        show(); // without activation (WA_ShowWithoutActivating)
    raise();
    schedule(first);
}

void TMsgForm::schedule(int ms)
{
    // A negative delay stops the timer instead of arming it; otherwise the single-shot timer calls
    // step once after ms milliseconds.
    if (ms < 0) {
        m_timer.stop();
        return;
    }
    m_timer.start(ms);
}

void TMsgForm::step()
{
    m_cycle.setWorkBottom(workArea().bottom() + 1);
    const int next = m_cycle.step();
    place();
    // The window is hidden once the cycle no longer runs, and the returned delay decides whether
    // another step follows.
    if (!m_cycle.running())
        hide();
    schedule(next);
}

void TMsgForm::closeAlert()
{
    m_cycle.close();
    // Stopping the timer keeps a pending step from moving the window again after it is parked.
    m_timer.stop();
    place();
    hide();
}

void TMsgForm::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press keeps it from reaching a parent and makes this window receive the
    // matching release.
    event->accept();
}

// Only a left release inside the window closes it, so pressing and dragging off the window
// cancels, as with a button.
void TMsgForm::mouseReleaseEvent(QMouseEvent *event)
{
    // The pop-up, its title, its icon and the close glyph all close it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        closeAlert();
}

bool TMsgForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_lblMsg) {
        // The press is swallowed so that the click is decided on release alone, inside the label's
        // rect.
        if (event->type() == QEvent::MouseButtonPress)
            return true;
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *e = static_cast<QMouseEvent *>(event);
            if (e->button() == Qt::LeftButton && m_lblMsg->rect().contains(e->position().toPoint()))
                lblMsgClick();
            // Every release on the text is consumed, click or not, so it never reaches the
            // window's close handling.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TMsgForm::lblMsgClick()
{
    // The text is the one link of the pop-up; the pop-up stays.
    if (m_planId <= 0)
        return;
    // A plan record with only its id set asks the server for that plan; the signal is emitted
    // after the request has gone out.
    TCBPlan r;
    r.id = m_planId;
    m_session.send(skPlanInfo, r);
    Q_EMIT planRequested(m_planId);
}

} // namespace tavik::ui

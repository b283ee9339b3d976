/*
 * Drives the tray icon: the chosen presence image, the hint, the context menu, the double click
 * and balloons. While flashing, a repeating timer swaps the shown image between the message icon
 * and the chosen index, so m_index holds what was chosen and m_shown holds what is on screen. A
 * balloon goes to the system tray when it can show messages; otherwise it goes to a frameless
 * top-most note at the bottom right of the primary screen, which a single-shot timer hides. Every
 * balloon is stored as the last one and announced through balloonShown, whichever path showed it.
 */
#include "tray.h"

#include "icons.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

namespace tavik::ui {

namespace {

// None reaches NoIcon by leaving the switch; Error maps to Qt's Critical.
QSystemTrayIcon::MessageIcon trayMessageIcon(BalloonIcon icon)
{
    switch (icon) {
    case BalloonIcon::Information:
        return QSystemTrayIcon::Information;
    case BalloonIcon::Warning:
        return QSystemTrayIcon::Warning;
    case BalloonIcon::Error:
        return QSystemTrayIcon::Critical;
    case BalloonIcon::None:
        break;
    }
    return QSystemTrayIcon::NoIcon;
}

// None and Information both give the information pixmap, but present() hides the icon label for
// None.
QStyle::StandardPixmap standardIcon(BalloonIcon icon)
{
    switch (icon) {
    case BalloonIcon::Warning:
        return QStyle::SP_MessageBoxWarning;
    case BalloonIcon::Error:
        return QStyle::SP_MessageBoxCritical;
    default:
        return QStyle::SP_MessageBoxInformation;
    }
}

// The balloon's stand-in: a frameless note that never takes the focus.
class BalloonWindow : public QFrame
{
public:
    // Tool, frameless, on top and refusing focus, together with WA_ShowWithoutActivating, so that
    // showing the note does not take the keyboard from the window in use.
    BalloonWindow()
        : QFrame(nullptr,
                 Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    {
        setObjectName(QStringLiteral("BalloonWindow"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFrameShape(QFrame::Box);
        setStyleSheet(QStringLiteral("#BalloonWindow { background: #ffffe1; border: 1px solid #767676; }"));
        auto *row = new QHBoxLayout(this);
        m_icon = new QLabel(this);
        row->addWidget(m_icon, 0, Qt::AlignTop);
        auto *column = new QVBoxLayout;
        m_title = new QLabel(this);
        m_title->setObjectName(QStringLiteral("BalloonTitle"));
        QFont bold = m_title->font();
        bold.setBold(true);
        m_title->setFont(bold);
        m_text = new QLabel(this);
        // The server's refusal text and the directory's names: text, never markup.
        m_title->setTextFormat(Qt::PlainText);
        m_text->setTextFormat(Qt::PlainText);
        m_text->setObjectName(QStringLiteral("BalloonText"));
        m_text->setWordWrap(true);
        column->addWidget(m_title);
        column->addWidget(m_text);
        row->addLayout(column, 1);
        // With a fixed width, wrapped text makes the note taller; adjustSize in present() then
        // sets the height.
        setFixedWidth(280);
    }

    void present(const Balloon &b)
    {
        m_title->setText(b.title);
        m_text->setText(b.text);
        // Screen readers announce the note by its title and text.
        setWindowTitle(b.title);
        setAccessibleDescription(b.text);
        m_icon->setVisible(b.icon != BalloonIcon::None);
        m_icon->setPixmap(style()->standardIcon(standardIcon(b.icon)).pixmap(32, 32));
        adjustSize();
        // Places the note 8 pixels in from the right and bottom of the available area, which
        // leaves out taskbars; without a primary screen it keeps its last position.
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.right() - width() - 8, area.bottom() - height() - 8);
        }
        show();
        raise();
    }

private:
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_text;
};

} // namespace

Tray::Tray(QObject *parent, int cycleMs)
    : QObject(parent), m_cycle(new QTimer(this)), m_balloonTimer(new QTimer(this))
{
    m_cycle->setInterval(cycleMs);
    // Each tick alternates between the message icon and the chosen index, so at 400 ms each image
    // stays on screen for 400 ms.
    connect(m_cycle, &QTimer::timeout, this,
            [this] { showIcon(m_shown == kTrayMessageIcon ? m_index : kTrayMessageIcon); });
    m_balloonTimer->setSingleShot(true);
    // The note is hidden rather than deleted, so the next balloon reuses it; the QPointer is null
    // if the note has been destroyed.
    connect(m_balloonTimer, &QTimer::timeout, this, [this] {
        if (m_balloonWindow)
            m_balloonWindow->hide();
    });

    // Without a system tray m_tray stays null and each method checks it, so the index and the hint
    // are still kept in members and balloons use the note.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(this);
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
            if (r == QSystemTrayIcon::DoubleClick)
                Q_EMIT doubleClicked();
        });
        m_tray->setIcon(trayIcon(0));
        m_tray->show();
    }
}

// The note has no parent, so the tray deletes it itself; if it is already gone the QPointer is
// null, and deleting null does nothing.
Tray::~Tray()
{
    delete m_balloonWindow;
}

void Tray::setMenu(QMenu *menu)
{
    if (m_tray)
        m_tray->setContextMenu(menu);
}

void Tray::setIconIndex(int index)
{
    // Out-of-range indices fall back to 0, so both -1 and kTrayIconCount give 0.
    m_index = (index >= 0 && index < kTrayIconCount) ? index : 0;
    // While flashing, the index is only stored; the next tick or setFlashing(false) puts it on
    // screen.
    if (!isFlashing())
        showIcon(m_index);
}

void Tray::showIcon(int index)
{
    m_shown = index;
    if (m_tray)
        m_tray->setIcon(trayIcon(index));
}

void Tray::setHint(const QString &hint)
{
    m_hint = hint;
    if (m_tray)
        m_tray->setToolTip(hint);
}

void Tray::setFlashing(bool on)
{
    // The flashing state is the cycle timer's activity, so a repeated call with the same value
    // neither restarts the timer nor changes the shown image.
    if (on == isFlashing())
        return;
    if (on) {
        m_cycle->start();
    } else {
        m_cycle->stop();
        // Stopping may leave the message icon on screen mid-cycle, so the chosen image is restored
        // explicitly.
        showIcon(m_index);
    }
}

bool Tray::isFlashing() const
{
    return m_cycle->isActive();
}

void Tray::showBalloon(const QString &title, const QString &text, BalloonIcon icon, int seconds)
{
    m_last = Balloon{title, text, icon, seconds};
    // Both paths take seconds converted to milliseconds, for example 5 becomes 5000.
    if (m_tray && QSystemTrayIcon::supportsMessages()) {
        m_tray->showMessage(title, text, trayMessageIcon(icon), seconds * 1000);
    } else {
        if (!m_balloonWindow)
            m_balloonWindow = new BalloonWindow;
        // In this file m_balloonWindow is only ever set to a BalloonWindow, so the downcast holds.
        static_cast<BalloonWindow *>(m_balloonWindow.data())->present(m_last);
        m_balloonTimer->start(seconds * 1000);
    }
    Q_EMIT balloonShown(m_last);
}

// The note is created on demand, so this stays null until a balloon has needed it; that includes a
// tray that exists but cannot show messages.
QWidget *Tray::balloonWindow() const
{
    return m_balloonWindow;
}

} // namespace tavik::ui

// The tray icon with its presence image, hint, menu, double click, balloons
// and the icon cycling of a waiting message. Where the desktop has no tray,
// balloons appear in a small transient window at the corner of the screen so
// that they still reach the user.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QMenu;
class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace tavik::ui {

enum class BalloonIcon { None, Information, Warning, Error };

struct Balloon
{
    QString title;
    QString text;
    BalloonIcon icon = BalloonIcon::None;
    int seconds = 0;
};

class Tray : public QObject
{
    Q_OBJECT
public:
    // cycleMs is the interval of the icon cycling.
    explicit Tray(QObject *parent = nullptr, int cycleMs = 400);
    ~Tray() override;

    void setMenu(QMenu *menu);

    void setIconIndex(int index);
    int iconIndex() const { return m_index; }
    // The image on show right now (differs from iconIndex while cycling).
    int shownIconIndex() const { return m_shown; }

    void setHint(const QString &hint);
    QString hint() const { return m_hint; }

    void setFlashing(bool on);
    bool isFlashing() const;

    void showBalloon(const QString &title, const QString &text, BalloonIcon icon, int seconds);
    Balloon lastBalloon() const { return m_last; }

    bool hasSystemTray() const { return m_tray != nullptr; }
    // The stand-in window for balloons; null while a system tray exists.
    QWidget *balloonWindow() const;

Q_SIGNALS:
    void doubleClicked();
    void balloonShown(const tavik::ui::Balloon &balloon);

private:
    void showIcon(int index);

    QSystemTrayIcon *m_tray = nullptr;
    QPointer<QWidget> m_balloonWindow;
    QTimer *m_cycle;
    QTimer *m_balloonTimer;
    int m_index = 0;
    int m_shown = 0;
    QString m_hint;
    Balloon m_last;
};

} // namespace tavik::ui

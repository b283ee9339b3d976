// Presence states: how a person's state text is shown in the trees, the own
// state in the main window and the tray, the server's state changes, the
// own state sent back, and the automatic return from "离开".
#pragma once

#include "protocol/protocol.h"

#include <QObject>
#include <QString>

#include <functional>

class QEvent;

namespace tavik {

class Directory;
class Session;
struct Varnix;

namespace presence {

inline const QString Online = QStringLiteral("联机");
inline const QString Away = QStringLiteral("离开");
inline const QString AppearOffline = QStringLiteral("显示为脱机");
inline const QString Disconnected = QStringLiteral("断开");

// Image of a person node (letter case ignored).
int nodeImageIndex(const QString &state);
// True when the node shows the job title instead of the state in brackets.
bool nodeShowsToolTips(const QString &state);
// "显示为脱机" and "断开": the node belongs under the offline root.
bool isOffline(const QString &state);
// Name + "(" + job title or state + ")".
QString personNodeText(const Employee &e);
// Tray icon for the own state (exact comparison); 0 when nobody is logged in.
int trayIconIndex(const Employee *me);
QString stateLabelText(const Employee *me);
QString trayHintText(const QString &title, const Employee *me);
// The own-state label fitted to its width: while tooWide says the text does
// not fit, the name loses whole characters from its end and the label
// becomes the rest + " ...(" + state + ")".
QString fitStateLabel(const Employee &me, const std::function<bool(const QString &)> &tooWide);

} // namespace presence

class Presence : public QObject
{
    Q_OBJECT
public:
    Presence(Session &session, Directory &directory, Varnix &vars, QObject *parent = nullptr);

    // skStateChanged from the server.
    void ProcessCBStateChanged(const TCBStateChanged &r);
    // Refreshes the own-state display: the session's state label, the tray hint and icon.
    void UpdateMyState();
    // Sends the own new state; the display follows the server's answer. A
    // failed send reports "更改状态失败！" and logs out.
    bool ChangeMyState(const QString &state, bool isAuto);

    QString trayHint() const { return m_trayHint; }
    int trayIcon() const { return m_trayIcon; }

    // The shell tells whether a text is wider than the state label.
    void setLabelTooWide(std::function<bool(const QString &)> tooWide) { m_tooWide = std::move(tooWide); }
    // What the shell reads off an input event (events are read here through
    // their type only): the mouse button it carries and its time stamp.
    struct InputInfo
    {
        Qt::MouseButton button = Qt::NoButton;
        quint64 timestamp = 0; // 0: unknown
    };
    void setInputOf(std::function<InputInfo(const QEvent *)> inputOf) { m_inputOf = std::move(inputOf); }

    // Installed on the application: a key press, a mouse move or a right or
    // middle button press ends an automatic "离开".
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    // A person's State changed: their tree nodes (and the picker's) update.
    void personStateChanged(tavik::Employee *employee);
    void myDisplayChanged();
    void errorMessage(const QString &caption, const QString &text);

private:
    Session &m_session;
    Directory &m_dir;
    Varnix &m_vars;
    QString m_trayHint;
    int m_trayIcon = 0;
    std::function<bool(const QString &)> m_tooWide;
    std::function<InputInfo(const QEvent *)> m_inputOf;
    // The last input that asked to come back: the same input reaches the
    // filter once per object it passes through.
    int m_lastType = 0;
    quint64 m_lastStamp = 0;
    const QEvent *m_lastEvent = nullptr;
};

} // namespace tavik

/*
 * Maps presence states to tree images, tray icons and labels, and keeps the logged-in user's
 * presence in step with the server. Presence listens for skStateChanged records. Each record
 * updates the employee block in Directory, and when that block is Me, UpdateMyState refreshes the
 * tray hint, tray icon and state label. ChangeMyState only sends the request; the shown state
 * changes when the server's record comes back. While automatic state is on, eventFilter watches
 * input and, while Me is away, asks to go back online once per distinct input.
 */
#include "presence.h"

#include "directory.h"
#include "protocol/gbk.h"
#include "session/session.h"
#include "varnix.h"

#include <QEvent>

namespace tavik {
namespace presence {
namespace {

// A state's text with its image index in the tree and its tray icon index.
struct Shown
{
    const char16_t *state;
    int image;
    int tray;
};

// clang-format off
constexpr Shown Table[] = {
    {u"联机", 7, 1},
    {u"忙碌", 9, 3},
    {u"马上回来", 8, 2},
    {u"离开", 8, 2},
    {u"接听电话", 9, 3},
    {u"外出就餐", 8, 2},
    {u"参加会议", 9, 3},
    {u"显示为脱机", 6, 4},
    {u"断开", 6, 0},
};
// clang-format on

const Shown *find(const QString &state, Qt::CaseSensitivity cs)
{
    for (const Shown &s : Table) {
        if (state.compare(QStringView(s.state), cs) == 0)
            return &s;
    }
    return nullptr;
}

} // namespace

int nodeImageIndex(const QString &state)
{
    const Shown *s = find(state, Qt::CaseInsensitive);
    // Unknown states get image 8, the image of the 马上回来 and 离开 rows.
    return s ? s->image : 8;
}

bool nodeShowsToolTips(const QString &state)
{
    // For these states the node shows ToolTips instead of the state text.
    return state.compare(Online, Qt::CaseInsensitive) == 0 || isOffline(state);
}

bool isOffline(const QString &state)
{
    return state.compare(AppearOffline, Qt::CaseInsensitive) == 0 ||
           state.compare(Disconnected, Qt::CaseInsensitive) == 0;
}

QString personNodeText(const Employee &e)
{
    // The record capacities (name 40, title 30, state 20 bytes) keep the text
    // within the bounds the node texts always had.
    return e.Name + QLatin1Char('(') + (nodeShowsToolTips(e.State) ? e.ToolTips : e.State) + QLatin1Char(')');
}

int trayIconIndex(const Employee *me)
{
    if (!me)
        return 0;
    // The match here is case sensitive, unlike nodeImageIndex; a state with no matching row gets
    // tray icon 2.
    const Shown *s = find(me->State, Qt::CaseSensitive);
    return s ? s->tray : 2;
}

QString stateLabelText(const Employee *me)
{
    if (!me)
        return QStringLiteral("未登录");
    return me->Name + QLatin1Char('(') + me->ToolTips + QLatin1Char(')');
}

QString trayHintText(const QString &title, const Employee *me)
{
    if (!me)
        return title + QStringLiteral(" -- 未登录");
    return title + QStringLiteral(" -- ") + me->Name + QLatin1Char('(') + me->State + QLatin1Char(')');
}

QString fitStateLabel(const Employee &me, const std::function<bool(const QString &)> &tooWide)
{
    QString label = stateLabelText(&me);
    if (!tooWide)
        return label;
    const int nameBytes = gbk::byteLength(me.Name);
    // Each pass cuts one more byte from the name until the label fits or a single byte would be
    // left. For a 6-byte name the heads tried are 5, 4, 3, 2 and 1 bytes, and the last label is
    // returned even if still too wide.
    for (int i = 1; tooWide(label) && i < nameBytes; ++i) {
        // The first (length - i) bytes of the name, never half a character.
        const QByteArray head = gbk::encode(me.Name, nameBytes - i);
        // The shortened form shows State, while the full label shows ToolTips.
        label = gbk::decode(head) + QStringLiteral(" ...(") + me.State + QLatin1Char(')');
    }
    return label;
}

} // namespace presence

Presence::Presence(Session &session, Directory &directory, Varnix &vars, QObject *parent)
    : QObject(parent), m_session(session), m_dir(directory), m_vars(vars)
{
    // The handler captures this, so it runs against this object for every state record the session
    // receives.
    session.on<TCBStateChanged>(skStateChanged,
                                [this](const TCBStateChanged &r) { ProcessCBStateChanged(r); });
    m_trayHint = presence::trayHintText(m_vars.Title, nullptr);
}

void Presence::ProcessCBStateChanged(const TCBStateChanged &r)
{
    Employee *e = m_dir.FindEmployeeByID(r.ID);
    // Records for ids not in the directory are ignored.
    if (!e)
        return;
    e->State = r.State;
    // A disconnected colleague has no address any more: the details window
    // shows none rather than the last one.
    if (e->State.compare(presence::Disconnected, Qt::CaseInsensitive) == 0) {
        e->LocalIP.clear();
        e->LocalPort = 0;
        e->IP.clear();
        e->Port = 0;
    }
    Q_EMIT personStateChanged(e);
    if (e == m_dir.Me) {
        // Forgetting the last input lets the next sign of life after a confirmed change ask again.
        m_lastType = 0;
        m_lastStamp = 0;
        m_lastEvent = nullptr;
        m_vars.IsAutoState = r.IsAutoState;
        UpdateMyState();
    }
}

void Presence::UpdateMyState()
{
    const Employee *me = m_dir.Me;
    m_trayHint = presence::trayHintText(m_vars.Title, me);
    m_trayIcon = presence::trayIconIndex(me);
    // Without Me the plain not-logged-in text is used and no fitting is tried.
    m_session.setStateLabel(me ? presence::fitStateLabel(*me, m_tooWide) : presence::stateLabelText(nullptr));
    Q_EMIT myDisplayChanged();
}

bool Presence::ChangeMyState(const QString &state, bool isAuto)
{
    const Employee *me = m_dir.Me;
    if (!me)
        return false;
    TCBStateChanged r;
    r.ID = me->ID;
    r.State = state;
    r.IsAutoState = isAuto;
    // A failed send shows the error and then logs the session out, so the caller gets false with
    // the session ended.
    if (!m_session.send(skStateChanged, r)) {
        Q_EMIT errorMessage(QStringLiteral("错误"), QStringLiteral("更改状态失败！"));
        m_session.ClientLogout();
        return false;
    }
    return true;
}

bool Presence::eventFilter(QObject *watched, QEvent *event)
{
    if (m_vars.IsAutoState && m_dir.Me) {
        bool active = false;
        // m_inputOf supplies the button and timestamp of the event; without it a default InputInfo
        // is used.
        const InputInfo input = m_inputOf ? m_inputOf(event) : InputInfo{};
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseMove:
            active = true;
            break;
        case QEvent::MouseButtonPress:
            // Only right and middle presses count as activity; a left press does not.
            active = input.button == Qt::RightButton || input.button == Qt::MiddleButton;
            break;
        default:
            break;
        }
        if (active && m_dir.Me->State.compare(presence::Away, Qt::CaseInsensitive) == 0) {
            // Until the server confirms, every new sign of life asks again;
            // the same input seen by another object does not.
            const bool same = input.timestamp != 0
                                  ? (m_lastType == int(event->type()) && m_lastStamp == input.timestamp)
                                  : m_lastEvent == event;
            if (!same) {
                m_lastType = int(event->type());
                m_lastStamp = input.timestamp;
                m_lastEvent = event;
                ChangeMyState(presence::Online, false);
            }
        }
    }
    // The event always goes on to the base filter; this filter only observes input.
    return QObject::eventFilter(watched, event);
}

} // namespace tavik

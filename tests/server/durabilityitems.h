// Work items as the kill -9 cases of tst_durability send them and find them
// again: who sends each kind, who is told about it, and where a fresh login
// (or the database itself) shows what was stored.
#pragma once

#include "itemsfixture.h"
#include "probe.h"

#include "support/testclient.h"

#include "protocol/daynumber.h"
#include "protocol/gbk.h"

#include <QMultiMap>

#include <functional>
#include <utility>

namespace tavik::test {

// The long text a client sends before an item, under the item's provisional id.
inline QByteArray longText(const QString &title)
{
    return gbk::encode(QString(QStringLiteral("正文：") + title));
}

inline void sendLongText(TestClient &c, qint32 owner, qint32 provisionalId, const QString &title)
{
    TCBText t;
    t.id = provisionalId;
    t.TypeID = owner;
    t.Seq = 1;
    t.Content = longText(title);
    t.Length = qint32(t.Content.size());
    c.send(skUpdateText, t);
}

// The stored text idc as a reader gets it; empty when there is none.
inline QByteArray storedText(TestClient &c, qint32 idc)
{
    TCBTextList ask;
    ask.IDList = QString::number(idc);
    c.send(skTextInfo, ask);
    const auto got = taken<TCBText>(c, skUpdateText);
    return got.size() == 1 ? got.first().Content : QByteArray();
}

// The long text of an item, asked for as the client does: the full record
// (kind answered with Full) for the item's id, then the text it names.
template <codec::RecordType Ask, codec::RecordType Full>
QByteArray itemText(TestClient &c, quint8 kind, qint32 Ask::*idField, qint32 id)
{
    Ask ask;
    ask.*idField = id;
    c.send(kind, ask);
    const auto full = taken<Full>(c, kind);
    return full.size() == 1 ? storedText(c, full.first().IDC) : QByteArray();
}

// Who and what the demo directory names, from a login.
struct Names
{
    QHash<QString, qint32> people, departments;
    explicit Names(const TestClient::Login &login)
    {
        for (const auto &e : login.employees)
            people.insert(e.EmployeeData.LoginName, e.EmployeeData.ID);
        for (const auto &b : login.branches)
            departments.insert(b.BranchData.Name, b.BranchData.ID);
    }
};

// One kind of work item as the kill cases send and find it.
struct ItemKind
{
    QString sender;
    QString witness; // told about each stored item (may be the sender)
    QString owner;   // finds the items at a fresh login after the restart
    quint8 tellKind = 0;
    std::function<void(TestClient &, const Names &, int i, const QString &title)> send;
    // Title and id of the item a tell is about.
    std::function<std::pair<QString, qint32>(const Received &)> tell;
    // Every stored item, title to id, as owner (logged in afresh) finds it.
    std::function<QMultiMap<QString, qint32>(TestClient &owner, Probe &db)> stored;
    // The long text of a stored item, for the kinds that have one.
    std::function<QByteArray(TestClient &owner, qint32 id)> text;
};

enum Kind { Report, Diary, Bulletin, MessageOnline, MessageOffline };

template <codec::RecordType Sub, typename Field>
QMultiMap<QString, qint32> listedAtLogin(TestClient &c, quint8 kind, Field Sub::*id)
{
    QMultiMap<QString, qint32> out;
    for (const Sub &s : taken<Sub>(c, kind))
        out.insert(s.Title, s.*id);
    return out;
}

inline ItemKind itemKind(Kind kind)
{
    ItemKind k;
    switch (kind) {
    case Report:
        k.sender = k.witness = k.owner = QStringLiteral("yangmin");
        k.tellKind = skLog;
        k.send = [](TestClient &c, const Names &, int i, const QString &title) {
            sendLongText(c, 2, -(i + 1), title);
            TCBLog l;
            l.Title = title;
            l.Content = title;
            l.Length = 20;
            l.LogDate = daynumber::fromDate(QDate::currentDate());
            l.IDC = -(i + 1);
            c.send(skLog, l);
        };
        k.tell = [](const Received &r) {
            const auto s = r.as<TCBLogSub>();
            return std::pair(s.Title, s.Logid);
        };
        k.stored = [](TestClient &c, Probe &) { return listedAtLogin(c, skLog, &TCBLogSub::Logid); };
        k.text = [](TestClient &c, qint32 id) {
            return itemText<TCBLog, TCBLog>(c, skLogInfo, &TCBLog::Logid, id);
        };
        break;
    case Diary:
        k.sender = k.witness = k.owner = QStringLiteral("yangmin");
        k.tellKind = skWork;
        k.send = [](TestClient &c, const Names &, int, const QString &title) {
            TCBWork w;
            w.Title = title;
            w.Content = longText(title);
            w.Length = qint32(w.Content.size());
            w.TypeID = 1; // personal: the author alone
            w.WorkDate = daynumber::fromDate(QDate::currentDate());
            c.send(skWork, w);
        };
        k.tell = [](const Received &r) {
            const auto s = r.as<TCBWorkSub>();
            return std::pair(s.Title, s.Workid);
        };
        k.stored = [](TestClient &c, Probe &) { return listedAtLogin(c, skWork, &TCBWorkSub::Workid); };
        break;
    case Bulletin:
        k.sender = k.witness = k.owner = QStringLiteral("wangfang");
        k.tellKind = skBoardMSG;
        k.send = [](TestClient &c, const Names &, int i, const QString &title) {
            sendLongText(c, 3, -(i + 1), title);
            TCBBoardMSG b;
            b.Title = title;
            b.Content = title;
            b.Length = 20;
            b.TypeID = 0; // everybody
            b.theWeek = -1;
            b.theDay = 7;
            b.HintDate = daynumber::fromDateTime(QDateTime::currentDateTime());
            b.IDC = -(i + 1);
            c.send(skSendBoardMsg, b);
        };
        k.tell = [](const Received &r) {
            const auto s = r.as<TCBBoardSub>();
            return std::pair(s.Title, s.id);
        };
        k.stored = [](TestClient &c, Probe &) { return listedAtLogin(c, skBoardMSG, &TCBBoardSub::id); };
        k.text = [](TestClient &c, qint32 id) {
            return itemText<TCBBoardSub, TCBBoardMSG>(c, skBoardInfo, &TCBBoardSub::id, id);
        };
        break;
    case MessageOnline:
    case MessageOffline:
        k.tellKind = skMsg;
        k.tell = [](const Received &r) {
            const auto m = r.as<TCBMsg>();
            return std::pair(m.Title, m.id);
        };
        if (kind == MessageOnline) {
            // Person to person, both online: nothing is owed, so the
            // database itself is looked at.
            k.sender = QStringLiteral("yangmin");
            k.witness = k.owner = QStringLiteral("lina");
            k.send = [](TestClient &c, const Names &names, int, const QString &title) {
                TCBMsg m;
                m.Title = title;
                m.Content = QStringLiteral("你好 ") + title;
                m.TypeID = 1;
                m.toObj = names.people.value(QStringLiteral("lina"));
                c.send(skSendMsg, m);
            };
            k.stored = [](TestClient &, Probe &db) { return db.messages(); };
        } else {
            // To 开发组: chenjing is online and sees each message as it is
            // delivered; zhaolei is offline and is owed it.
            k.sender = QStringLiteral("lina");
            k.witness = QStringLiteral("chenjing");
            k.owner = QStringLiteral("zhaolei");
            k.send = [](TestClient &c, const Names &names, int, const QString &title) {
                TCBMsg m;
                m.Title = title;
                m.Content = QStringLiteral("通知 ") + title;
                m.TypeID = 3;
                m.toObj = names.departments.value(QStringLiteral("开发组"));
                c.send(skSendMsg, m);
            };
            k.stored = [](TestClient &c, Probe &) {
                QMultiMap<QString, qint32> out;
                for (const TCBMsg &m : taken<TCBMsg>(c, skMsg)) {
                    if (m.SendTicket != 0) // kept deliveries ask for an acknowledgement
                        out.insert(m.Title, m.id);
                }
                return out;
            };
        }
        break;
    }
    return k;
}

// Refuses to store work items whose title starts with "refused", as a full
// disk would: the server must then tell nobody about them.
inline const QString Refused = QStringLiteral("refused");

inline bool installRefusals(Probe &db)
{
    for (const char *table : {"reports", "diary", "bulletins", "messages"}) {
        const QString t = QString::fromLatin1(table);
        if (!db.exec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE INSERT ON %1 WHEN NEW.title LIKE '%2%' "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                         .arg(t, Refused)))
            return false;
    }
    return true;
}

} // namespace tavik::test

// Work reports: skLog (a new report, or the author's change while it is not
// scored), skUpdateLog (a leader's review), skDelLog, skLogInfo, skQueryLog,
// and the reports by and to a user at login. The author of a report is the
// logged-in user, whatever the record says.
#include "handlers.h"
#include "items.h"
#include "texts.h"

#include "server/server.h"
#include "server/session.h"

#include "protocol/daynumber.h"

#include <QLoggingCategory>

// Refusals are logged at info level and storage failures at warning level.
Q_LOGGING_CATEGORY(lcReports, "tavik.server.reports")

namespace tavik::server {

namespace {

// Takes the log by value and fills UserName from the account's login name, not its display name. A
// missing account or department leaves the fields as they came.
TCBLog withNames(const Directory &directory, TCBLog log)
{
    if (const AccountRow *a = directory.account(log.UserID))
        log.UserName = a->loginName;
    if (const DepartmentRow *d = directory.department(log.DeptID))
        log.DeptName = d->name;
    return log;
}

// The short list entry: it copies ids, dates, type, score and reviewer name, and leaves out the
// report's texts.
TCBLogSub summary(const TCBLog &l)
{
    TCBLogSub s;
    s.Logid = l.Logid;
    s.ToID = l.ToID;
    s.Title = l.Title;
    s.UserID = l.UserID;
    s.UserName = l.UserName;
    s.CreateDate = l.CreateDate;
    s.LogDate = l.LogDate;
    s.WeekSeq = l.WeekSeq;
    s.TypeID = l.TypeID;
    s.DeptID = l.DeptID;
    s.DeptName = l.DeptName;
    s.Inte = l.Inte;
    s.SayName = l.SayName;
    return s;
}

// Everyone a report concerns: its author, its recipient and its reviewer.
QList<qint32> concerned(const ReportRow &row)
{
    // The author always comes first. Non-positive and duplicate ids are dropped. Example: author
    // 5, ToID 5 and reviewer 0 give [5].
    QList<qint32> ids{row.log.UserID};
    for (qint32 id : {row.log.ToID, row.reviewerId}) {
        if (id > 0 && !ids.contains(id))
            ids << id;
    }
    return ids;
}

void tellConcerned(Server &server, const ReportRow &row, const QByteArray &p)
{
    for (qint32 id : concerned(row))
        server.sendTo(id, p);
}

void tellSummary(Server &server, const ReportRow &row)
{
    tellConcerned(server, row, packet(skLog, summary(withNames(server.directory(), row.log))));
}

bool mayRead(const Directory &directory, const AccountRow &viewer, const ReportRow &row)
{
    // Besides the people concerned, anyone whose scope covers the report's department may read it.
    return concerned(row).contains(viewer.id) || items::inScope(directory, viewer, row.log.DeptID);
}

// Only the author changes or deletes a report, and only until it is scored.
bool mayChange(qint32 userId, const ReportRow &row)
{
    // Inte 0 means not scored. onUpdateLog refuses a score of 0, so once a report is reviewed its
    // author can no longer change it.
    return row.log.UserID == userId && row.log.Inte == 0;
}

std::optional<ReportRow> reportOf(Server &server, qint32 id)
{
    return server.storage().reports().get(id);
}

// The fields an author writes, taken from the record; the rest is the
// server's.
void takeAuthorFields(TCBLog &to, const TCBLog &from)
{
    to.Title = from.Title;
    to.Content = from.Content;
    to.Length = qMax(0, from.Length);
    to.SumUp = from.SumUp;
    to.NextStep = from.NextStep;
    // An implausible LogDate becomes today. The week number always follows the final LogDate.
    to.LogDate = items::plausibleDay(from.LogDate) ? from.LogDate : daynumber::fromDate(QDate::currentDate());
    to.WeekSeq = daynumber::toDate(to.LogDate).weekNumber();
    // A type outside 0 to 4 becomes 0.
    to.TypeID = (from.TypeID >= 0 && from.TypeID <= 4) ? from.TypeID : 0;
    to.TrueFileName = from.TrueFileName;
    to.FileName = from.FileName;
    to.FileSize = from.FileSize;
    // IDC is the server's: the text bound to the report when it was stored.
}

void onLog(Session &s, const TCBLog &r)
{
    if (!s.requireLogin())
        return;
    Server &server = s.server();
    const Directory &directory = server.directory();
    const AccountRow *me = items::activeAccount(directory, s.userId());
    if (!me || r.Title.trimmed().isEmpty())
        return;
    ReportStore &store = server.storage().reports();

    // Logid 0 asks for a new report; any other Logid asks for a change to an existing one.
    if (r.Logid == 0) {
        ReportRow row;
        TCBLog &l = row.log;
        takeAuthorFields(l, r);
        l.UserID = me->id;
        l.DeptID = me->branchId;
        l.CreateDate = items::now();
        // A chosen recipient counts only while their account is active. Otherwise the author's
        // default superior gets the report, and seltype records that no choice was used.
        const AccountRow *chosen = r.seltype ? items::activeAccount(directory, r.ToID) : nullptr;
        l.seltype = chosen != nullptr;
        l.ToID = chosen ? chosen->id : items::defaultSuperior(directory, me->id);
        // The content text the client sent just before, under the report's
        // provisional IDC, becomes the report's own.
        const bool ok = items::insertWithText(
            server.storage(), me->id, TextOfReport, r.IDC, [&] { return store.insert(l); },
            [&](qint32 id, qint32 textId) {
                l.Logid = id;
                l.IDC = textId;
                return store.updateByAuthor(l);
            });
        if (!ok) {
            qCWarning(lcReports) << "could not store a report of user" << me->id;
            return;
        }
        tellSummary(server, row);
        return;
    }

    auto row = store.get(r.Logid);
    if (!row)
        return;
    if (!mayChange(me->id, *row)) {
        qCInfo(lcReports) << "user" << me->id << "may not change report" << r.Logid;
        return;
    }
    // A change keeps the stored author, department, creation date and text id.
    takeAuthorFields(row->log, r);
    if (!store.updateByAuthor(row->log))
        return;
    tellSummary(server, *row);
}

void onUpdateLog(Session &s, const TCBLog &r)
{
    if (!s.requireLogin())
        return;
    Server &server = s.server();
    const AccountRow *me = items::activeAccount(server.directory(), s.userId());
    // Leaders review, their own reports included.
    if (!me || me->levelId != 3) {
        qCInfo(lcReports) << "user" << s.userId() << "may not review reports";
        return;
    }
    ReportStore &store = server.storage().reports();
    auto row = store.get(r.Logid);
    // A review needs a non-blank comment and a nonzero score.
    if (!row || r.ReText.trimmed().isEmpty() || r.Inte == 0)
        return;
    // The stored review is mirrored into the local row so that the summary shows the score and the
    // reviewer.
    if (!store.review(row->log.Logid, r.ReText, r.Inte, me->loginName, me->id))
        return;
    row->log.ReText = r.ReText;
    row->log.Inte = r.Inte;
    row->log.SayName = me->loginName;
    row->reviewerId = me->id;
    tellSummary(server, *row);
}

void onDelLog(Session &s, const TCBLog &r)
{
    if (!s.requireLogin())
        return;
    Server &server = s.server();
    ReportStore &store = server.storage().reports();
    const auto row = store.get(r.Logid);
    if (!row)
        return;
    if (!mayChange(s.userId(), *row)) {
        qCInfo(lcReports) << "user" << s.userId() << "may not delete report" << r.Logid;
        return;
    }
    Storage &st = server.storage();
    // The report and its texts go together or not at all; on failure nobody is told.
    if (!st.database().transaction([&] {
            return store.remove(row->log.Logid) && st.texts().removeItem(TextOfReport, row->log.Logid);
        }))
        return;
    // The deletion notice carries only the report's id and its author.
    TCBLog gone;
    gone.Logid = row->log.Logid;
    gone.UserID = row->log.UserID;
    tellConcerned(server, *row, packet(skDelLog, gone));
}

void onLogInfo(Session &s, const TCBLog &r)
{
    if (!s.requireLogin())
        return;
    Server &server = s.server();
    const AccountRow *me = server.directory().account(s.userId());
    const auto row = server.storage().reports().get(r.Logid);
    if (!me || !row || !mayRead(server.directory(), *me, *row))
        return;
    s.post(packet(skLogInfo, withNames(server.directory(), row->log)));
}

void onQueryLog(Session &s, const TCBLog &q)
{
    if (!s.requireLogin())
        return;
    Server &server = s.server();
    const Directory &directory = server.directory();
    const AccountRow *me = directory.account(s.userId());
    if (!me)
        return;
    ReportQuery query;
    query.reach = items::reachOf(*me);
    // A negative TypeID means any type, and WeekSeq 0 means any week.
    query.logDates = items::querySpan(q.LogDate, q.CreateDate);
    if (q.TypeID >= 0)
        query.typeId = q.TypeID;
    if (q.WeekSeq != 0)
        query.weekSeq = q.WeekSeq;
    query.title = items::condition(q.Title);
    query.content = items::condition(q.Content);
    query.sumUp = items::condition(q.SumUp);
    query.nextStep = items::condition(q.NextStep);
    query.userName = items::condition(q.UserName);
    query.deptName = items::condition(q.DeptName);
    QList<ReportRow> rows;
    // One row more than the limit is asked for, so that a cut answer can be told from one that
    // fits exactly.
    if (!server.storage().reports().find(query, items::MaxAnswerRows + 1, &rows))
        return;
    if (rows.size() > items::MaxAnswerRows) {
        qCInfo(lcReports) << "report query of user" << me->id << "cut at" << items::MaxAnswerRows << "rows";
        rows.resize(items::MaxAnswerRows);
    }
    QList<TCBLog> hits;
    hits.reserve(rows.size());
    for (const ReportRow &row : std::as_const(rows))
        hits << withNames(directory, row.log);
    items::sendNumbered(s, skQueryLog, hits, &TCBSendQuryLog::LogData);
}

void sendAtLogin(Session &s)
{
    Server &server = s.server();
    QList<ReportRow> rows;
    // A failed query sends nothing at login.
    if (!server.storage().reports().byOrTo(s.userId(), &rows))
        return;
    items::sendList(s, skLog, rows, [&](const ReportRow &row) {
        return std::optional(summary(withNames(server.directory(), row.log)));
    });
}

} // namespace

void registerReportHandlers(Registry &registry)
{
    registry.handlers.on<TCBLog>(skLog, &onLog);
    registry.handlers.on<TCBLog>(skUpdateLog, &onUpdateLog);
    registry.handlers.on<TCBLog>(skDelLog, &onDelLog);
    registry.handlers.on<TCBLog>(skLogInfo, &onLogInfo);
    registry.handlers.on<TCBLog>(skQueryLog, &onQueryLog);
    registry.afterLogin.push_back(&sendAtLogin);
    // Report texts may be read by anyone who may read the report, and written only by its author
    // until it is scored.
    texts::setAccess(TextOfReport, texts::itemAccess(&reportOf, &mayRead, &mayChange));
}

} // namespace tavik::server

/*
 * Holds the protocol's one table of packet kinds, with lookups by kind value, by name, and by
 * direction for the record a kind carries and that record's size. The table is built once on first
 * use. Its constructor derives a value index and one size array per direction from the kind list,
 * so each lookup after that is an array index or a short linear scan. allRecords lists every
 * record type, including some that no kind carries directly, for lookup by name.
 */
#include "protocol.h"

#include <array>

namespace tavik {
namespace {

// Shorthand used in both lists to take the address of a record's descriptor.
template <class R>
const RecordInfo *rec()
{
    return &recordInfo<R>();
}

// byValue and the two size arrays are indexed by the kind byte, so any quint8 is a valid index and
// no bounds check is needed.
struct Table
{
    std::array<KindInfo, 44> kinds;
    // Per direction: record size by kind value, -1 when not accepted.
    std::array<int, 256> sizeFromClient;
    std::array<int, 256> sizeFromServer;
    std::array<const KindInfo *, 256> byValue;

    Table()
        : kinds{{
              // clang-format off
              {skLogin, "skLogin", true, rec<TCBLogin>(), false, nullptr, false},
              {skStateChanged, "skStateChanged", true, rec<TCBStateChanged>(), true, rec<TCBStateChanged>(), false},
              {skLoginResult, "skLoginResult", false, nullptr, true, rec<TCBLoginResult>(), false},
              {skSendBranch, "skSendBranch", false, nullptr, true, rec<TCBSendBranch>(), false},
              {skSendEmployee, "skSendEmployee", false, nullptr, true, rec<TCBSendEmployee>(), false},
              {skOnlineCheck, "skOnlineCheck", true, rec<TCBOnLineCheck>(), true, nullptr, false},
              {skHoDay, "skHoDay", true, rec<TCBHo>(), true, rec<TCBHo>(), false},
              {skSendBoardMsg, "skSendBoardMsg", true, rec<TCBBoardMSG>(), false, nullptr, false},
              {skBoardMSG, "skBoardMSG", false, nullptr, true, rec<TCBBoardSub>(), false},
              {skChangeNameAndPassword, "skChangeNameAndPassword", true, rec<TCBChangeNameAndPassword>(), false, nullptr, false},
              {skNameAndPasswordChanged, "skNameAndPasswordChanged", false, nullptr, true, rec<TCBNameAndPasswordChanged>(), false},
              {skMsg, "skMsg", false, nullptr, true, rec<TCBMsg>(), false},
              {skDelMsg, "skDelMsg", true, rec<TCBDelMsg>(), false, nullptr, false},
              {skSendPlan, "skSendPlan", true, rec<TCBPlan>(), true, rec<TCBPlan>(), false},
              {skPlanInfo, "skPlanInfo", true, rec<TCBPlan>(), true, rec<TCBPlan>(), false},
              {skUpdatePlan, "skUpdatePlan", true, rec<TCBPlan>(), true, rec<TCBPlan>(), false},
              {skSendOverPlan, "skSendOverPlan", false, nullptr, true, rec<TCBPlan>(), false},
              {skMySendPlan, "skMySendPlan", false, nullptr, true, rec<TCBPlan>(), false},
              {skQueryPlan, "skQueryPlan", true, rec<TCBQueryPlan>(), true, rec<TCBSendQury>(), false},
              {skSendMsg, "skSendMsg", true, rec<TCBMsg>(), false, nullptr, false},
              {skLog, "skLog", true, rec<TCBLog>(), true, rec<TCBLogSub>(), false},
              {skDelLog, "skDelLog", true, rec<TCBLog>(), true, rec<TCBLog>(), false},
              {skQueryLog, "skQueryLog", true, rec<TCBLog>(), true, rec<TCBSendQuryLog>(), false},
              {skDelPlan, "skDelPlan", true, rec<TCBPlan>(), true, rec<TCBPlan>(), false},
              {skBoardInfo, "skBoardInfo", true, rec<TCBBoardSub>(), true, rec<TCBBoardMSG>(), false},
              {skQueryStatus, "skQueryStatus", false, nullptr, true, rec<TCBSendQuryStatus>(), false},
              {skQueryQuality, "skQueryQuality", false, nullptr, true, rec<TCBSendQuryQuality>(), false},
              {skQueryCon, "skQueryCon", true, rec<TCBQueryCon>(), false, nullptr, false},
              {skBuildFile, "skBuildFile", false, nullptr, true, rec<TCBUpdateFile>(), true},
              {skUpdateFile, "skUpdateFile", false, nullptr, true, rec<TCBSendFile>(), true},
              {skServer, "skServer", true, nullptr, true, nullptr, true},
              {skUpdateLog, "skUpdateLog", true, rec<TCBLog>(), false, nullptr, false},
              {skLogInfo, "skLogInfo", true, rec<TCBLog>(), true, rec<TCBLog>(), false},
              {skDelBoard, "skDelBoard", true, rec<TCBBoardMSG>(), true, rec<TCBBoardMSG>(), false},
              {skDeptPlan, "skDeptPlan", true, nullptr, false, nullptr, false},
              {skBoardCon, "skBoardCon", true, rec<TCBBoardCon>(), false, nullptr, false},
              {skQueryBoard, "skQueryBoard", false, nullptr, true, rec<TCBSendQuryBoard>(), false},
              {skWork, "skWork", true, rec<TCBWork>(), true, rec<TCBWorkSub>(), false},
              {skWorkInfo, "skWorkInfo", true, rec<TCBWork>(), true, rec<TCBWork>(), false},
              {skDelWork, "skDelWork", true, rec<TCBWork>(), true, rec<TCBWork>(), false},
              {skQueryWork, "skQueryWork", true, rec<TCBWork>(), true, rec<TCBSendQuryWork>(), false},
              {skUpdateText, "skUpdateText", true, rec<TCBText>(), true, rec<TCBText>(), false},
              {skTextInfo, "skTextInfo", true, rec<TCBTextList>(), false, nullptr, false},
              {skMove, "skMove", true, rec<TCBMove>(), false, nullptr, false},
              // clang-format on
          }}
    {
        // -1 marks a kind not accepted in that direction. A kind that is sent with no record gets
        // 0, meaning the kind byte travels alone.
        sizeFromClient.fill(-1);
        sizeFromServer.fill(-1);
        byValue.fill(nullptr);
        for (const KindInfo &k : kinds) {
            // Pointers into kinds stay valid because the Table lives in a function-local static
            // that is never copied or moved. If two entries shared a value, the later one would
            // win.
            byValue[k.value] = &k;
            // Datagram kinds are indexed by value but stay at -1 in both size arrays, so
            // recordSize refuses them even though recordOf still returns their records.
            if (k.datagram)
                continue;
            if (k.clientSends)
                sizeFromClient[k.value] = k.fromClient ? k.fromClient->size : 0;
            if (k.serverSends)
                sizeFromServer[k.value] = k.fromServer ? k.fromServer->size : 0;
        }
    }
};

const Table &table()
{
    // Built on the first call; C++ runs this initialization once, even with concurrent callers.
    static const Table t;
    return t;
}

} // namespace

// A view over the static table, valid for the life of the program.
std::span<const KindInfo> allKinds()
{
    return table().kinds;
}

const KindInfo *kindInfo(quint8 kind)
{
    // nullptr for any byte that no kind uses.
    return table().byValue[kind];
}

const KindInfo *kindByName(QAnyStringView name)
{
    for (const KindInfo &k : table().kinds) {
        // Exact, case-sensitive comparison; the scan returns the first match among the 44 entries.
        if (QAnyStringView::compare(name, QLatin1String(k.name)) == 0)
            return &k;
    }
    return nullptr;
}

std::span<const RecordInfo *const> allRecords()
{
    // Includes records that no kind carries directly, such as Branch, Employee, TCBStatus and
    // TCBQuality, so recordByName finds them too.
    static const std::array<const RecordInfo *, 36> records{
        rec<TCBLogin>(),
        rec<TCBLoginResult>(),
        rec<Branch>(),
        rec<Employee>(),
        rec<TCBSendBranch>(),
        rec<TCBSendEmployee>(),
        rec<TCBStateChanged>(),
        rec<TCBOnLineCheck>(),
        rec<TCBHo>(),
        rec<TCBChangeNameAndPassword>(),
        rec<TCBNameAndPasswordChanged>(),
        rec<TCBPlan>(),
        rec<TCBMove>(),
        rec<TCBLog>(),
        rec<TCBLogSub>(),
        rec<TCBText>(),
        rec<TCBTextList>(),
        rec<TCBWork>(),
        rec<TCBWorkSub>(),
        rec<TCBBoardSub>(),
        rec<TCBBoardMSG>(),
        rec<TCBBoardCon>(),
        rec<TCBMsg>(),
        rec<TCBDelMsg>(),
        rec<TCBQueryPlan>(),
        rec<TCBSendQury>(),
        rec<TCBSendQuryLog>(),
        rec<TCBSendQuryWork>(),
        rec<TCBSendQuryBoard>(),
        rec<TCBQueryCon>(),
        rec<TCBStatus>(),
        rec<TCBQuality>(),
        rec<TCBSendQuryStatus>(),
        rec<TCBSendQuryQuality>(),
        rec<TCBUpdateFile>(),
        rec<TCBSendFile>(),
    };
    return records;
}

const RecordInfo *recordByName(QAnyStringView name)
{
    for (const RecordInfo *r : allRecords()) {
        // Linear and case-sensitive, returning the first descriptor whose name matches.
        if (QAnyStringView::compare(name, QLatin1String(r->name)) == 0)
            return r;
    }
    return nullptr;
}

int recordSize(Direction from, quint8 kind)
{
    const Table &t = table();
    // Gives -1 for an unknown kind, a kind not sent in this direction or a datagram kind, and 0
    // when only the kind byte travels. Otherwise it gives the record's byte count.
    return from == Direction::FromClient ? t.sizeFromClient[kind] : t.sizeFromServer[kind];
}

const RecordInfo *recordOf(Direction from, quint8 kind)
{
    const KindInfo *k = kindInfo(kind);
    if (!k)
        return nullptr;
    // Unlike recordSize, this reads the kind entry directly and does not consult the sending flags
    // or the datagram flag. A nullptr here therefore means only that the entry names no record for
    // this direction.
    return from == Direction::FromClient ? k->fromClient : k->fromServer;
}

} // namespace tavik

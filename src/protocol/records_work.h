// Records of work items: plans, handover, reports, long texts, diary entries,
// bulletins, messages, queries and their answers, client update blocks.
#pragma once

#include "codec.h"

namespace tavik {

struct TCBPlan
{
    qint32 id = 0;
    qint32 FromID = 0;
    qint32 ToID = 0;
    QString DeptName;
    QString ToName;
    QString FromName;
    double CreateDate = 0;
    double BeginDate = 0;
    double PlanDate = 0;
    double EndDate = 0;
    QString Title;
    QString PlanText;
    QString DoText;
    QString CheckText;
    QString ActionText;
    QString ReText;
    qint32 Inte = 0;
    // TheDay, DayHours and OverDay are unsigned 32-bit values here, while TCBHo and TCBQueryPlan
    // carry TheDay and DayHours as qint32.
    quint32 TheDay = 0;
    quint32 DayHours = 0;
    quint32 OverDay = 0;
    qint32 Quality = 0;
    qint32 Status = 0;
    qint32 TypeID = 0;
    qint32 Process = 0;
    qint32 priority = 0;
    // isNew is one byte at 1564. TrueFileName follows at 1565 with no gap, and FileName (25 at
    // 1596, ending at 1621) leaves 1622..1623 before FileSize at 1624.
    bool isNew = false;
    QString TrueFileName;
    QString FileName;
    qint32 FileSize = 0;
    qint32 PID = 0;
    qint32 SID = 0;
    qint32 IDP = 0;
    qint32 IDD = 0;
    qint32 IDC = 0;
    qint32 IDA = 0;
    qint32 IDL = 0;
};
TAVIK_RECORD(TCBPlan, 1656,                                         //
             field<&TCBPlan::id>("id", 0),                          //
             field<&TCBPlan::FromID>("FromID", 4),                  //
             field<&TCBPlan::ToID>("ToID", 8),                      //
             str<&TCBPlan::DeptName>("DeptName", 12, 50),           //
             str<&TCBPlan::ToName>("ToName", 63, 20),               //
             str<&TCBPlan::FromName>("FromName", 84, 20),           //
             field<&TCBPlan::CreateDate>("CreateDate", 112),        //
             field<&TCBPlan::BeginDate>("BeginDate", 120),          //
             field<&TCBPlan::PlanDate>("PlanDate", 128),            //
             field<&TCBPlan::EndDate>("EndDate", 136),              //
             str<&TCBPlan::Title>("Title", 144, 100),               //
             str<&TCBPlan::PlanText>("PlanText", 245, 255),         //
             str<&TCBPlan::DoText>("DoText", 501, 255),             //
             str<&TCBPlan::CheckText>("CheckText", 757, 255),       //
             str<&TCBPlan::ActionText>("ActionText", 1013, 255),    //
             str<&TCBPlan::ReText>("ReText", 1269, 255),            //
             field<&TCBPlan::Inte>("Inte", 1528),                   //
             field<&TCBPlan::TheDay>("TheDay", 1532),               //
             field<&TCBPlan::DayHours>("DayHours", 1536),           //
             field<&TCBPlan::OverDay>("OverDay", 1540),             //
             field<&TCBPlan::Quality>("Quality", 1544),             //
             field<&TCBPlan::Status>("Status", 1548),               //
             field<&TCBPlan::TypeID>("TypeID", 1552),               //
             field<&TCBPlan::Process>("Process", 1556),             //
             field<&TCBPlan::priority>("priority", 1560),           //
             field<&TCBPlan::isNew>("isNew", 1564),                 //
             str<&TCBPlan::TrueFileName>("TrueFileName", 1565, 30), //
             str<&TCBPlan::FileName>("FileName", 1596, 25),         //
             field<&TCBPlan::FileSize>("FileSize", 1624),           //
             field<&TCBPlan::PID>("PID", 1628),                     //
             field<&TCBPlan::SID>("SID", 1632),                     //
             field<&TCBPlan::IDP>("IDP", 1636),                     //
             field<&TCBPlan::IDD>("IDD", 1640),                     //
             field<&TCBPlan::IDC>("IDC", 1644),                     //
             field<&TCBPlan::IDA>("IDA", 1648),                     //
             field<&TCBPlan::IDL>("IDL", 1652));

struct TCBMove
{
    qint32 FromID = 0;
    qint32 ToID = 0;
    qint32 TypeID = 0;
};
// Three 32-bit fields and no strings give 12 bytes with no unused byte.
TAVIK_RECORD(TCBMove, 12,                          //
             field<&TCBMove::FromID>("FromID", 0), //
             field<&TCBMove::ToID>("ToID", 4),     //
             field<&TCBMove::TypeID>("TypeID", 8));

struct TCBLog
{
    qint32 Logid = 0;
    bool seltype = false;
    qint32 ToID = 0;
    QString Title;
    QString Content;
    qint32 IDC = 0;
    qint32 Length = 0;
    QString SumUp;
    qint32 UserID = 0;
    QString UserName;
    double CreateDate = 0;
    double LogDate = 0;
    qint32 WeekSeq = 0;
    qint32 TypeID = 0;
    QString NextStep;
    qint32 DeptID = 0;
    QString DeptName;
    QString ReText;
    qint32 Inte = 0;
    QString SayName;
    QString TrueFileName;
    QString FileName;
    qint32 FileSize = 0;
};
// seltype takes one byte at 4, and 5..7 belong to no field. Content (255 at 113) ends at 368, so
// IDC sits at 372. UserName ends at 660, and CreateDate waits for 664, the next multiple of eight.
// FileName (25 at 1312) ends at 1337, so FileSize is at 1340 and the record is 1344 bytes.
TAVIK_RECORD(TCBLog, 1344,                                         //
             field<&TCBLog::Logid>("Logid", 0),                    //
             field<&TCBLog::seltype>("seltype", 4),                //
             field<&TCBLog::ToID>("ToID", 8),                      //
             str<&TCBLog::Title>("Title", 12, 100),                //
             str<&TCBLog::Content>("Content", 113, 255),           //
             field<&TCBLog::IDC>("IDC", 372),                      //
             field<&TCBLog::Length>("Length", 376),                //
             str<&TCBLog::SumUp>("SumUp", 380, 255),               //
             field<&TCBLog::UserID>("UserID", 636),                //
             str<&TCBLog::UserName>("UserName", 640, 20),          //
             field<&TCBLog::CreateDate>("CreateDate", 664),        //
             field<&TCBLog::LogDate>("LogDate", 672),              //
             field<&TCBLog::WeekSeq>("WeekSeq", 680),              //
             field<&TCBLog::TypeID>("TypeID", 684),                //
             str<&TCBLog::NextStep>("NextStep", 688, 255),         //
             field<&TCBLog::DeptID>("DeptID", 944),                //
             str<&TCBLog::DeptName>("DeptName", 948, 50),          //
             str<&TCBLog::ReText>("ReText", 999, 255),             //
             field<&TCBLog::Inte>("Inte", 1256),                   //
             str<&TCBLog::SayName>("SayName", 1260, 20),           //
             str<&TCBLog::TrueFileName>("TrueFileName", 1281, 30), //
             str<&TCBLog::FileName>("FileName", 1312, 25),         //
             field<&TCBLog::FileSize>("FileSize", 1340));

struct TCBLogSub
{
    qint32 Logid = 0;
    qint32 ToID = 0;
    QString Title;
    qint32 UserID = 0;
    QString UserName;
    double CreateDate = 0;
    double LogDate = 0;
    qint32 WeekSeq = 0;
    qint32 TypeID = 0;
    qint32 DeptID = 0;
    QString DeptName;
    qint32 Inte = 0;
    QString SayName;
};
TAVIK_RECORD(TCBLogSub, 256,                                   //
             field<&TCBLogSub::Logid>("Logid", 0),             //
             field<&TCBLogSub::ToID>("ToID", 4),               //
             str<&TCBLogSub::Title>("Title", 8, 100),          //
             field<&TCBLogSub::UserID>("UserID", 112),         //
             str<&TCBLogSub::UserName>("UserName", 116, 20),   //
             field<&TCBLogSub::CreateDate>("CreateDate", 144), //
             field<&TCBLogSub::LogDate>("LogDate", 152),       //
             field<&TCBLogSub::WeekSeq>("WeekSeq", 160),       //
             field<&TCBLogSub::TypeID>("TypeID", 164),         //
             field<&TCBLogSub::DeptID>("DeptID", 168),         //
             str<&TCBLogSub::DeptName>("DeptName", 172, 50),   //
             field<&TCBLogSub::Inte>("Inte", 224),             //
             str<&TCBLogSub::SayName>("SayName", 228, 20));

// Content is a QByteArray because it is declared with bytes, which takes exactly its stated size
// with no extra length byte, unlike str.
struct TCBText
{
    qint32 id = 0;
    qint32 fromID = 0;
    // SendTicket is a double here, while TCBMsg carries SendTicket as a quint32.
    double SendTicket = 0;
    qint32 TypeID = 0;
    qint32 Length = 0;
    qint32 Seq = 0;
    qint32 PID = 0;
    QString Title;
    QByteArray Content; // at most 1800 bytes; Length may say more
};
// The fourth argument of bytes, 20, is the offset of Length in this record, just as 1108 and 8 are
// in TCBWork and TCBSendFile. Content fills exactly 1800 bytes, 133..1932, and 1933..1935 belong
// to no field. The resulting 1936 equals MaxRecordSize in protocol.h.
TAVIK_RECORD(TCBText, 1936,                                //
             field<&TCBText::id>("id", 0),                 //
             field<&TCBText::fromID>("fromID", 4),         //
             field<&TCBText::SendTicket>("SendTicket", 8), //
             field<&TCBText::TypeID>("TypeID", 16),        //
             field<&TCBText::Length>("Length", 20),        //
             field<&TCBText::Seq>("Seq", 24),              //
             field<&TCBText::PID>("PID", 28),              //
             str<&TCBText::Title>("Title", 32, 100),       //
             bytes<&TCBText::Content>("Content", 133, 1800, 20));

struct TCBTextList
{
    QString IDList;
};
// One str of 100 plus its extra byte gives 101, the only record size in this file that is not a
// multiple of four.
TAVIK_RECORD(TCBTextList, 101, str<&TCBTextList::IDList>("IDList", 0, 100));

struct TCBWork
{
    qint32 Workid = 0;
    QString Title;
    QByteArray Content; // at most 1000 bytes
    qint32 Length = 0;
    qint32 UserID = 0;
    QString UserName;
    double CreateDate = 0;
    double WorkDate = 0;
    qint32 TypeID = 0;
    qint32 DeptID = 0;
    QString Remark;
    QString TrueFileName;
    QString FileName;
    qint32 FileSize = 0;
};
// Content is bytes, not str, so it fills exactly 105..1104. That leaves 1105..1107 in no field
// before Length at 1108, which is the offset the fourth argument names. UserName ends at 1136 and
// CreateDate begins at 1144. Remark (255 at 1168) ends at 1423, and TrueFileName starts right
// after it at 1424.
TAVIK_RECORD(TCBWork, 1488,                                         //
             field<&TCBWork::Workid>("Workid", 0),                  //
             str<&TCBWork::Title>("Title", 4, 100),                 //
             bytes<&TCBWork::Content>("Content", 105, 1000, 1108),  //
             field<&TCBWork::Length>("Length", 1108),               //
             field<&TCBWork::UserID>("UserID", 1112),               //
             str<&TCBWork::UserName>("UserName", 1116, 20),         //
             field<&TCBWork::CreateDate>("CreateDate", 1144),       //
             field<&TCBWork::WorkDate>("WorkDate", 1152),           //
             field<&TCBWork::TypeID>("TypeID", 1160),               //
             field<&TCBWork::DeptID>("DeptID", 1164),               //
             str<&TCBWork::Remark>("Remark", 1168, 255),            //
             str<&TCBWork::TrueFileName>("TrueFileName", 1424, 30), //
             str<&TCBWork::FileName>("FileName", 1455, 25),         //
             field<&TCBWork::FileSize>("FileSize", 1484));

struct TCBWorkSub
{
    qint32 Workid = 0;
    QString Title;
    qint32 UserID = 0;
    QString UserName;
    double CreateDate = 0;
    double WorkDate = 0;
    qint32 TypeID = 0;
    qint32 DeptID = 0;
};
// Title covers 4..104, which leaves 105..107 before UserID at 108. UserName (20 at 112) ends at
// 132, and CreateDate sits at 136, the next multiple of eight. DeptID ends the record at byte 159.
TAVIK_RECORD(TCBWorkSub, 160,                                   //
             field<&TCBWorkSub::Workid>("Workid", 0),           //
             str<&TCBWorkSub::Title>("Title", 4, 100),          //
             field<&TCBWorkSub::UserID>("UserID", 108),         //
             str<&TCBWorkSub::UserName>("UserName", 112, 20),   //
             field<&TCBWorkSub::CreateDate>("CreateDate", 136), //
             field<&TCBWorkSub::WorkDate>("WorkDate", 144),     //
             field<&TCBWorkSub::TypeID>("TypeID", 152),         //
             field<&TCBWorkSub::DeptID>("DeptID", 156));

struct TCBBoardSub
{
    qint32 id = 0;
    qint32 FromID = 0;
    QString FromName;
    QString WhoName;
    double CreateDate = 0;
    double HintDate = 0;
    QString Title;
    qint32 TypeID = 0;
    qint32 theWeek = 0;
    qint32 theDay = 0;
    QString ToList;
};
// Through Title (0..212) these offsets match TCBBoardMSG exactly. After that they part: TypeID is
// at 216 here, while Content is at 213 there. WhoName ends at 89, so 90..95 precede CreateDate at
// 96. ToList (255 at 228) ends at 483, and 484..487 belong to no field.
TAVIK_RECORD(TCBBoardSub, 488,                                  //
             field<&TCBBoardSub::id>("id", 0),                  //
             field<&TCBBoardSub::FromID>("FromID", 4),          //
             str<&TCBBoardSub::FromName>("FromName", 8, 40),    //
             str<&TCBBoardSub::WhoName>("WhoName", 49, 40),     //
             field<&TCBBoardSub::CreateDate>("CreateDate", 96), //
             field<&TCBBoardSub::HintDate>("HintDate", 104),    //
             str<&TCBBoardSub::Title>("Title", 112, 100),       //
             field<&TCBBoardSub::TypeID>("TypeID", 216),        //
             field<&TCBBoardSub::theWeek>("theWeek", 220),      //
             field<&TCBBoardSub::theDay>("theDay", 224),        //
             str<&TCBBoardSub::ToList>("ToList", 228, 255));

struct TCBBoardMSG
{
    qint32 id = 0;
    qint32 FromID = 0;
    QString FromName;
    QString WhoName;
    double CreateDate = 0;
    double HintDate = 0;
    QString Title;
    QString Content;
    qint32 IDC = 0;
    qint32 TypeID = 0;
    qint32 Length = 0;
    qint32 theWeek = 0;
    qint32 theDay = 0;
    QString ToList;
    QString TrueFileName;
    QString FileName;
    qint32 FileSize = 0;
};
// FileSize fills 808..811 and 812..815 belong to no field. Every record in this file that holds a
// double or a 64-bit integer has a size divisible by eight, here 816. Content (255 at 213) ends at
// 468, so IDC sits at 472. ToList ends at 747 and TrueFileName starts at 748.
TAVIK_RECORD(TCBBoardMSG, 816,                                         //
             field<&TCBBoardMSG::id>("id", 0),                         //
             field<&TCBBoardMSG::FromID>("FromID", 4),                 //
             str<&TCBBoardMSG::FromName>("FromName", 8, 40),           //
             str<&TCBBoardMSG::WhoName>("WhoName", 49, 40),            //
             field<&TCBBoardMSG::CreateDate>("CreateDate", 96),        //
             field<&TCBBoardMSG::HintDate>("HintDate", 104),           //
             str<&TCBBoardMSG::Title>("Title", 112, 100),              //
             str<&TCBBoardMSG::Content>("Content", 213, 255),          //
             field<&TCBBoardMSG::IDC>("IDC", 472),                     //
             field<&TCBBoardMSG::TypeID>("TypeID", 476),               //
             field<&TCBBoardMSG::Length>("Length", 480),               //
             field<&TCBBoardMSG::theWeek>("theWeek", 484),             //
             field<&TCBBoardMSG::theDay>("theDay", 488),               //
             str<&TCBBoardMSG::ToList>("ToList", 492, 255),            //
             str<&TCBBoardMSG::TrueFileName>("TrueFileName", 748, 30), //
             str<&TCBBoardMSG::FileName>("FileName", 779, 25),         //
             field<&TCBBoardMSG::FileSize>("FileSize", 808));

struct TCBBoardCon
{
    QString FromName;
    QString WhoName;
    double BeginDate1 = 0;
    double BeginDate2 = 0;
    QString Title;
};
// WhoName (40 at 41) ends at 81, so 82..87 precede BeginDate1 at 88. Title ends at 204, and
// 205..207 belong to no field.
TAVIK_RECORD(TCBBoardCon, 208,                                  //
             str<&TCBBoardCon::FromName>("FromName", 0, 40),    //
             str<&TCBBoardCon::WhoName>("WhoName", 41, 40),     //
             field<&TCBBoardCon::BeginDate1>("BeginDate1", 88), //
             field<&TCBBoardCon::BeginDate2>("BeginDate2", 96), //
             str<&TCBBoardCon::Title>("Title", 104, 100));

struct TCBMsg
{
    qint32 id = 0;
    QString FromObj;
    qint32 toObj = 0;
    double SendDateTime = 0;
    quint32 SendTicket = 0;
    QString Title;
    QString Content;
    qint32 TypeID = 0;
    qint32 isRead = 0;
    qint32 Planid = 0;
    qint32 Logid = 0;
    QString TrueFileName;
    QString FileName;
    qint32 FileSize = 0;
};
// FromObj is a 40-character str (4..44), while toObj is a qint32 at 48. SendDateTime is at 56, so
// 52..55 belong to no field, and SendTicket follows at 64 as a 32-bit value. Content ends at 424
// and TypeID waits for 428. FileSize at 504 leaves 508..511 before the 512 size.
TAVIK_RECORD(TCBMsg, 512,                                         //
             field<&TCBMsg::id>("id", 0),                         //
             str<&TCBMsg::FromObj>("FromObj", 4, 40),             //
             field<&TCBMsg::toObj>("toObj", 48),                  //
             field<&TCBMsg::SendDateTime>("SendDateTime", 56),    //
             field<&TCBMsg::SendTicket>("SendTicket", 64),        //
             str<&TCBMsg::Title>("Title", 68, 100),               //
             str<&TCBMsg::Content>("Content", 169, 255),          //
             field<&TCBMsg::TypeID>("TypeID", 428),               //
             field<&TCBMsg::isRead>("isRead", 432),               //
             field<&TCBMsg::Planid>("Planid", 436),               //
             field<&TCBMsg::Logid>("Logid", 440),                 //
             str<&TCBMsg::TrueFileName>("TrueFileName", 444, 30), //
             str<&TCBMsg::FileName>("FileName", 475, 25),         //
             field<&TCBMsg::FileSize>("FileSize", 504));

struct TCBDelMsg
{
    qint32 id = 0;
    qint32 TypeID = 0;
};
// Two 32-bit fields give 8 bytes with no unused byte.
TAVIK_RECORD(TCBDelMsg, 8,                   //
             field<&TCBDelMsg::id>("id", 0), //
             field<&TCBDelMsg::TypeID>("TypeID", 4));

struct TCBQueryPlan
{
    QString ToName;
    QString Title;
    QString FromName;
    QString FromDeptName;
    QString ToDeptName;
    QString PlanText;
    QString DoText;
    QString CheckText;
    QString ActionText;
    double BeginDate1 = 0;
    double BeginDate2 = 0;
    double PlanDate1 = 0;
    double PlanDate2 = 0;
    double EndDate1 = 0;
    double EndDate2 = 0;
    qint32 TheDay = 0;
    qint32 DayHours = 0;
    // The OverDay and Ahead limits come as Begin/End pairs of qint32 at 328..343.
    qint32 OverDayBegin = 0;
    qint32 OverDayEnd = 0;
    qint32 AheadBegin = 0;
    qint32 AheadEnd = 0;
    qint32 Quality = 0;
    qint32 Status = 0;
    qint32 priority = 0;
};
// Every text criterion is a str, and together they pack 0..268 with no unused byte. Title and the
// four plan texts hold 20 characters here, against 100 and 255 in TCBPlan. Bytes 269..271 precede
// BeginDate1 at 272, the six doubles fill 272..319, and 356..359 follow priority to reach 360.
TAVIK_RECORD(TCBQueryPlan, 360,                                        //
             str<&TCBQueryPlan::ToName>("ToName", 0, 20),              //
             str<&TCBQueryPlan::Title>("Title", 21, 20),               //
             str<&TCBQueryPlan::FromName>("FromName", 42, 20),         //
             str<&TCBQueryPlan::FromDeptName>("FromDeptName", 63, 60), //
             str<&TCBQueryPlan::ToDeptName>("ToDeptName", 124, 60),    //
             str<&TCBQueryPlan::PlanText>("PlanText", 185, 20),        //
             str<&TCBQueryPlan::DoText>("DoText", 206, 20),            //
             str<&TCBQueryPlan::CheckText>("CheckText", 227, 20),      //
             str<&TCBQueryPlan::ActionText>("ActionText", 248, 20),    //
             field<&TCBQueryPlan::BeginDate1>("BeginDate1", 272),      //
             field<&TCBQueryPlan::BeginDate2>("BeginDate2", 280),      //
             field<&TCBQueryPlan::PlanDate1>("PlanDate1", 288),        //
             field<&TCBQueryPlan::PlanDate2>("PlanDate2", 296),        //
             field<&TCBQueryPlan::EndDate1>("EndDate1", 304),          //
             field<&TCBQueryPlan::EndDate2>("EndDate2", 312),          //
             field<&TCBQueryPlan::TheDay>("TheDay", 320),              //
             field<&TCBQueryPlan::DayHours>("DayHours", 324),          //
             field<&TCBQueryPlan::OverDayBegin>("OverDayBegin", 328),  //
             field<&TCBQueryPlan::OverDayEnd>("OverDayEnd", 332),      //
             field<&TCBQueryPlan::AheadBegin>("AheadBegin", 336),      //
             field<&TCBQueryPlan::AheadEnd>("AheadEnd", 340),          //
             field<&TCBQueryPlan::Quality>("Quality", 344),            //
             field<&TCBQueryPlan::Status>("Status", 348),              //
             field<&TCBQueryPlan::priority>("priority", 352));

struct TCBQueryCon
{
    QString DeptName;
    QString UserName;
    double BeginDate1 = 0;
    double BeginDate2 = 0;
    qint32 typeID = 0;
};
// UserName (20 at 61) ends at 81, which leaves 82..87 before BeginDate1 at 88. typeID fills
// 104..107, and 108..111 belong to no field.
TAVIK_RECORD(TCBQueryCon, 112,                                  //
             str<&TCBQueryCon::DeptName>("DeptName", 0, 60),    //
             str<&TCBQueryCon::UserName>("UserName", 61, 20),   //
             field<&TCBQueryCon::BeginDate1>("BeginDate1", 88), //
             field<&TCBQueryCon::BeginDate2>("BeginDate2", 96), //
             field<&TCBQueryCon::typeID>("typeID", 104));

struct TCBStatus
{
    qint32 DeptID = 0;
    QString DeptName;
    qint32 toID = 0;
    QString toName;
    double BeginDate = 0;
    qint32 nodo = 0;
    qint32 doing = 0;
    qint32 done = 0;
    qint32 stop = 0;
    qint32 allCount = 0;
    qint32 OverCount = 0;
    qint32 OverWaitCount = 0;
};
// protocol.h lists this as a nested-only record; here it is embedded at offset 8 of
// TCBSendQuryStatus. DeptName (60 at 4) ends at 64, so toID is at 68. toName ends at 92, and
// BeginDate sits at 96. Bytes 132..135 follow OverWaitCount and belong to no field.
TAVIK_RECORD(TCBStatus, 136,                                 //
             field<&TCBStatus::DeptID>("DeptID", 0),         //
             str<&TCBStatus::DeptName>("DeptName", 4, 60),   //
             field<&TCBStatus::toID>("toID", 68),            //
             str<&TCBStatus::toName>("toName", 72, 20),      //
             field<&TCBStatus::BeginDate>("BeginDate", 96),  //
             field<&TCBStatus::nodo>("nodo", 104),           //
             field<&TCBStatus::doing>("doing", 108),         //
             field<&TCBStatus::done>("done", 112),           //
             field<&TCBStatus::stop>("stop", 116),           //
             field<&TCBStatus::allCount>("allCount", 120),   //
             field<&TCBStatus::OverCount>("OverCount", 124), //
             field<&TCBStatus::OverWaitCount>("OverWaitCount", 128));

struct TCBQuality
{
    qint32 DeptID = 0;
    QString DeptName;
    qint32 toID = 0;
    QString toName;
    double BeginDate = 0;
    qint32 Quality0 = 0;
    qint32 Quality1 = 0;
    qint32 Quality2 = 0;
    qint32 Quality3 = 0;
    qint32 Quality4 = 0;
    qint32 Quality5 = 0;
    qint32 Quality6 = 0;
    qint32 allCount = 0;
    qint32 allInte = 0;
};
// This record shares TCBStatus's layout through BeginDate (0..103). From 104 come the seven
// Quality counters, then allCount at 132 and allInte at 136, with 140..143 in no field.
TAVIK_RECORD(TCBQuality, 144,                                //
             field<&TCBQuality::DeptID>("DeptID", 0),        //
             str<&TCBQuality::DeptName>("DeptName", 4, 60),  //
             field<&TCBQuality::toID>("toID", 68),           //
             str<&TCBQuality::toName>("toName", 72, 20),     //
             field<&TCBQuality::BeginDate>("BeginDate", 96), //
             field<&TCBQuality::Quality0>("Quality0", 104),  //
             field<&TCBQuality::Quality1>("Quality1", 108),  //
             field<&TCBQuality::Quality2>("Quality2", 112),  //
             field<&TCBQuality::Quality3>("Quality3", 116),  //
             field<&TCBQuality::Quality4>("Quality4", 120),  //
             field<&TCBQuality::Quality5>("Quality5", 124),  //
             field<&TCBQuality::Quality6>("Quality6", 128),  //
             field<&TCBQuality::allCount>("allCount", 132),  //
             field<&TCBQuality::allInte>("allInte", 136));

// Query answers: Current (from 1), Count, one result.
struct TCBSendQury
{
    qint32 Current = 0;
    qint32 Count = 0;
    TCBPlan PlanData;
};
// Each answer puts Current at 0 and Count at 4 and embeds the whole result record at 8, so its
// size is 8 more than that record's. Here that is 1656 + 8 = 1664, and the five that follow are
// 1352, 1496, 496, 144 and 152. Offset 8 keeps the doubles of the embedded record on multiples of
// eight.
TAVIK_RECORD(TCBSendQury, 1664,                          //
             field<&TCBSendQury::Current>("Current", 0), //
             field<&TCBSendQury::Count>("Count", 4),     //
             field<&TCBSendQury::PlanData>("PlanData", 8));

struct TCBSendQuryLog
{
    qint32 Current = 0;
    qint32 Count = 0;
    TCBLog LogData;
};
TAVIK_RECORD(TCBSendQuryLog, 1352,                          //
             field<&TCBSendQuryLog::Current>("Current", 0), //
             field<&TCBSendQuryLog::Count>("Count", 4),     //
             field<&TCBSendQuryLog::LogData>("LogData", 8));

struct TCBSendQuryWork
{
    qint32 Current = 0;
    qint32 Count = 0;
    TCBWork WorkData;
};
TAVIK_RECORD(TCBSendQuryWork, 1496,                          //
             field<&TCBSendQuryWork::Current>("Current", 0), //
             field<&TCBSendQuryWork::Count>("Count", 4),     //
             field<&TCBSendQuryWork::WorkData>("WorkData", 8));

struct TCBSendQuryBoard
{
    qint32 Current = 0;
    qint32 Count = 0;
    // The board answer embeds TCBBoardSub, not TCBBoardMSG, so it carries no Content or file
    // fields.
    TCBBoardSub CBBoardSub;
};
TAVIK_RECORD(TCBSendQuryBoard, 496,                           //
             field<&TCBSendQuryBoard::Current>("Current", 0), //
             field<&TCBSendQuryBoard::Count>("Count", 4),     //
             field<&TCBSendQuryBoard::CBBoardSub>("CBBoardSub", 8));

struct TCBSendQuryStatus
{
    qint32 Current = 0;
    qint32 Count = 0;
    TCBStatus CBStatus;
};
TAVIK_RECORD(TCBSendQuryStatus, 144,                           //
             field<&TCBSendQuryStatus::Current>("Current", 0), //
             field<&TCBSendQuryStatus::Count>("Count", 4),     //
             field<&TCBSendQuryStatus::CBStatus>("CBStatus", 8));

struct TCBSendQuryQuality
{
    qint32 Current = 0;
    qint32 Count = 0;
    TCBQuality CBQuality;
};
TAVIK_RECORD(TCBSendQuryQuality, 152,                           //
             field<&TCBSendQuryQuality::Current>("Current", 0), //
             field<&TCBSendQuryQuality::Count>("Count", 4),     //
             field<&TCBSendQuryQuality::CBQuality>("CBQuality", 8));

struct TCBUpdateFile
{
    // These are qint64 values, unlike the qint32 FileSize of TCBPlan, TCBLog, TCBWork, TCBBoardMSG
    // and TCBMsg.
    qint64 FileSize = 0;
    qint64 CurentSize = 0;
    qint32 Length = 0;
};
// The two 64-bit sizes sit at 0 and 8 and Length at 16..19. Bytes 20..23 belong to no field, so
// the size is 24.
TAVIK_RECORD(TCBUpdateFile, 24,                                  //
             field<&TCBUpdateFile::FileSize>("FileSize", 0),     //
             field<&TCBUpdateFile::CurentSize>("CurentSize", 8), //
             field<&TCBUpdateFile::Length>("Length", 16));

struct TCBSendFile
{
    qint64 CurentSize = 0;
    qint32 Length = 0;
    quint8 IsAccepted = 0;
    QByteArray Buf; // at most 1025 bytes
};
// CurentSize fills 0..7, Length 8..11, IsAccepted the byte at 12, and Buf exactly 13..1037. The
// fourth argument, 8, is Length's offset. Bytes 1038..1039 belong to no field.
TAVIK_RECORD(TCBSendFile, 1040,                                 //
             field<&TCBSendFile::CurentSize>("CurentSize", 0),  //
             field<&TCBSendFile::Length>("Length", 8),          //
             field<&TCBSendFile::IsAccepted>("IsAccepted", 12), //
             bytes<&TCBSendFile::Buf>("Buf", 13, 1025, 8));

} // namespace tavik

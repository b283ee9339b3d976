// Records of the connection itself: login, directory, presence, heartbeat,
// name and password change, working days.
#pragma once

#include "codec.h"

namespace tavik {

struct TCBLogin
{
    QString LoginName;
    QString Password;
    QString State;
    QString LocalIP;
    qint32 LocalPort = 0;
    QString MACNO;
    // kinds.h defines Ver (34) as the value sent in this field.
    qint32 Version = 0;
};
// Each str field takes one byte more than its length, as the offsets show: LoginName (20 at 0)
// ends at 20 and Password starts at 21. Integers sit on multiples of four, so LocalIP (15 at 63,
// last byte 78) leaves byte 79 in no field before LocalPort at 80. MACNO (30 at 84) ends at 114
// and Version fills 116..119, which gives the 120 bytes.
TAVIK_RECORD(TCBLogin, 120,                                 //
             str<&TCBLogin::LoginName>("LoginName", 0, 20), //
             str<&TCBLogin::Password>("Password", 21, 20),  //
             str<&TCBLogin::State>("State", 42, 20),        //
             str<&TCBLogin::LocalIP>("LocalIP", 63, 15),    //
             field<&TCBLogin::LocalPort>("LocalPort", 80),  //
             str<&TCBLogin::MACNO>("MACNO", 84, 30),        //
             field<&TCBLogin::Version>("Version", 116));

struct TCBLoginResult
{
    bool DayLog = false;
    bool IsLogin = false;
    bool Flag = false; // carried, no meaning known
    bool isOnlyUp = false;
    bool ServerFtp = false;
    bool ClientFtp = false;
    bool IsLevel = false;
    qint32 Modify = 0;
    QString Result;
    QString URL;
    QString UserName;
    QString Password;
    qint32 fptPort = 0;
    QString ftpIP;
    QString ftpPath;
};
// The seven bools take one byte each at 0..6, and byte 7 belongs to no field so that Modify lands
// on 8. URL (255 at 93) covers 93..348, so UserName starts at 349. After Password (370..390),
// fptPort sits at 392. ftpPath (255 at 497) ends at 752, which leaves 753..755 before the 756
// size.
TAVIK_RECORD(TCBLoginResult, 756,                                 //
             field<&TCBLoginResult::DayLog>("DayLog", 0),         //
             field<&TCBLoginResult::IsLogin>("IsLogin", 1),       //
             field<&TCBLoginResult::Flag>("Flag", 2),             //
             field<&TCBLoginResult::isOnlyUp>("isOnlyUp", 3),     //
             field<&TCBLoginResult::ServerFtp>("ServerFtp", 4),   //
             field<&TCBLoginResult::ClientFtp>("ClientFtp", 5),   //
             field<&TCBLoginResult::IsLevel>("IsLevel", 6),       //
             field<&TCBLoginResult::Modify>("Modify", 8),         //
             str<&TCBLoginResult::Result>("Result", 12, 80),      //
             str<&TCBLoginResult::URL>("URL", 93, 255),           //
             str<&TCBLoginResult::UserName>("UserName", 349, 20), //
             str<&TCBLoginResult::Password>("Password", 370, 20), //
             field<&TCBLoginResult::fptPort>("fptPort", 392),     //
             str<&TCBLoginResult::ftpIP>("ftpIP", 396, 100),      //
             str<&TCBLoginResult::ftpPath>("ftpPath", 497, 255));

// Refusal texts of the login reply. Only ServerStopped is recognised by the
// client; the others are what our server sends.
inline const QString ServerStopped = QStringLiteral("服务器已停止！");
inline const QString PasswordError = QStringLiteral("用户名或密码错误！");
inline const QString SameUserJustLogin = QStringLiteral("该用户已经登录！");
inline const QString UserIsDeleted = QStringLiteral("该用户已被删除！");
inline const QString NeedNewVersion = QStringLiteral("客户端版本过旧，请升级！");

// A department. Node is a pointer on the sender's side and means nothing here.
struct Branch
{
    qint32 ID = 0;
    qint32 ParentID = 0;
    QString Name;
    qint32 Position = 0;
};
// Name (60 at 8) covers 8..68, so 69..71 belong to no field before Position at 72. The pointer
// entry at 76 has no struct member, and the 80-byte size shows that it occupies four bytes.
TAVIK_RECORD(Branch, 80,                               //
             field<&Branch::ID>("ID", 0),              //
             field<&Branch::ParentID>("ParentID", 4),  //
             str<&Branch::Name>("Name", 8, 60),        //
             field<&Branch::Position>("Position", 72), //
             pointer<Branch>("Node", 76));

// A person.
struct Employee
{
    qint32 ID = 0;
    qint32 BranchID = 0;
    qint32 seq = 0;
    qint32 getMsgCount = 0;
    QString LoginName;
    QString Password;
    QString Name;
    QString Sex;
    QString State;
    QString ToolTips;
    QString Mobile;
    bool IsLock = false;
    quint32 LockLong = 0;
    qint32 LevelID = 0;
    qint32 SendID = 0;
    qint32 BoardID = 0;
    bool IsMe = false;
    QString LocalIP;
    qint32 LocalPort = 0;
    QString IP;
    qint32 Port = 0;
    QString MACNO;
    qint32 OrderSeq = 0;
    qint32 OutDept = 0;
    quint32 LastActive = 0;
    qint32 Position = 0;
};
// Sex has length 1 but still takes two bytes, 99..100, so State starts at 101. IsLock is one byte
// at 174 and 175 is unused before LockLong at 176. IsMe at 192 is followed directly by LocalIP at
// 193, since strings need no alignment. LocalIP ends at 208, so LocalPort waits for 212. The two
// four-byte pointer entries at 284 and 288 end the record at 292.
TAVIK_RECORD(Employee, 292,                                    //
             field<&Employee::ID>("ID", 0),                    //
             field<&Employee::BranchID>("BranchID", 4),        //
             field<&Employee::seq>("seq", 8),                  //
             field<&Employee::getMsgCount>("getMsgCount", 12), //
             str<&Employee::LoginName>("LoginName", 16, 20),   //
             str<&Employee::Password>("Password", 37, 20),     //
             str<&Employee::Name>("Name", 58, 40),             //
             str<&Employee::Sex>("Sex", 99, 1),                //
             str<&Employee::State>("State", 101, 20),          //
             str<&Employee::ToolTips>("ToolTips", 122, 30),    //
             str<&Employee::Mobile>("Mobile", 153, 20),        //
             field<&Employee::IsLock>("IsLock", 174),          //
             field<&Employee::LockLong>("LockLong", 176),      //
             field<&Employee::LevelID>("LevelID", 180),        //
             field<&Employee::SendID>("SendID", 184),          //
             field<&Employee::BoardID>("BoardID", 188),        //
             field<&Employee::IsMe>("IsMe", 192),              //
             str<&Employee::LocalIP>("LocalIP", 193, 15),      //
             field<&Employee::LocalPort>("LocalPort", 212),    //
             str<&Employee::IP>("IP", 216, 15),                //
             field<&Employee::Port>("Port", 232),              //
             str<&Employee::MACNO>("MACNO", 236, 30),          //
             field<&Employee::OrderSeq>("OrderSeq", 268),      //
             field<&Employee::OutDept>("OutDept", 272),        //
             field<&Employee::LastActive>("LastActive", 276),  //
             field<&Employee::Position>("Position", 280),      //
             pointer<Employee>("Node", 284),                   //
             pointer<Employee>("AThread", 288));

struct TCBSendBranch
{
    qint32 Current = 0;
    qint32 Count = 0;
    Branch BranchData;
};
// BranchData embeds a whole Branch record at offset 8, so the size is 8 + 80 = 88. TCBSendEmployee
// below works the same way: 8 + 292 = 300.
TAVIK_RECORD(TCBSendBranch, 88,                            //
             field<&TCBSendBranch::Current>("Current", 0), //
             field<&TCBSendBranch::Count>("Count", 4),     //
             field<&TCBSendBranch::BranchData>("BranchData", 8));

struct TCBSendEmployee
{
    qint32 Current = 0;
    qint32 Count = 0;
    Employee EmployeeData;
};
TAVIK_RECORD(TCBSendEmployee, 300,                           //
             field<&TCBSendEmployee::Current>("Current", 0), //
             field<&TCBSendEmployee::Count>("Count", 4),     //
             field<&TCBSendEmployee::EmployeeData>("EmployeeData", 8));

struct TCBStateChanged
{
    qint32 ID = 0;
    QString State;
    bool IsAutoState = false;
};
// State (20 at 4) covers 4..24, and the bool follows directly at 25. Bytes 26..27 belong to no
// field, and the size is 28.
TAVIK_RECORD(TCBStateChanged, 28,                          //
             field<&TCBStateChanged::ID>("ID", 0),         //
             str<&TCBStateChanged::State>("State", 4, 20), //
             field<&TCBStateChanged::IsAutoState>("IsAutoState", 25));

struct TCBOnLineCheck
{
    qint32 Seq = 0;
};
TAVIK_RECORD(TCBOnLineCheck, 4, field<&TCBOnLineCheck::Seq>("Seq", 0));

struct TCBHo
{
    qint32 TheDay = 0;
    qint32 DayHours = 0;
    double BeginDate = 0;
};
// After the two 32-bit fields, BeginDate is a double filling 8..15.
TAVIK_RECORD(TCBHo, 16,                              //
             field<&TCBHo::TheDay>("TheDay", 0),     //
             field<&TCBHo::DayHours>("DayHours", 4), //
             field<&TCBHo::BeginDate>("BeginDate", 8));

struct TCBChangeNameAndPassword
{
    qint32 ID = 0;
    QString Name;
    QString Password;
};
// Name (40 at 4) ends at 44 and Password (20 at 45) ends at 65, so 66..67 belong to no field.
TAVIK_RECORD(TCBChangeNameAndPassword, 68,                        //
             field<&TCBChangeNameAndPassword::ID>("ID", 0),       //
             str<&TCBChangeNameAndPassword::Name>("Name", 4, 40), //
             str<&TCBChangeNameAndPassword::Password>("Password", 45, 20));

struct TCBNameAndPasswordChanged
{
    qint32 ID = 0;
    QString Name;
};
// Name ends at 44, so 45..47 belong to no field and the size is 48.
TAVIK_RECORD(TCBNameAndPasswordChanged, 48,                  //
             field<&TCBNameAndPasswordChanged::ID>("ID", 0), //
             str<&TCBNameAndPasswordChanged::Name>("Name", 4, 40));

} // namespace tavik

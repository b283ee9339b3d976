// Packet kinds: one byte in front of every record on the connection.
#pragma once

#include <QtGlobal>

namespace tavik {

// Protocol version sent in TCBLogin.Version.
inline constexpr qint32 Ver = 34;
// One block of a file sent during a client update.
inline constexpr int FilePackSize = 1280;

// clang-format off
inline constexpr quint8 skLogin                  = 0x01;
// PacketReader::next reads one of these values as the first byte of each packet and passes it to
// recordSize. That call gives the length of the record behind the byte, or -1, in which case only
// this byte is consumed and handed out as Dropped.
inline constexpr quint8 skStateChanged           = 0x02;
inline constexpr quint8 skLoginResult            = 0x03;
inline constexpr quint8 skSendBranch             = 0x04;
inline constexpr quint8 skSendEmployee           = 0x05;
inline constexpr quint8 skOnlineCheck            = 0x06;
// No constant here takes a value from 0x07 to 0x22; the numbering resumes at 0x23.
inline constexpr quint8 skHoDay                  = 0x23;
inline constexpr quint8 skSendBoardMsg           = 0x24;
inline constexpr quint8 skBoardMSG               = 0x25;
inline constexpr quint8 skChangeNameAndPassword  = 0x26;
inline constexpr quint8 skNameAndPasswordChanged = 0x27;
// 0x28 is skipped: skNameAndPasswordChanged is 0x27 and skMsg is 0x29.
inline constexpr quint8 skMsg                    = 0x29;
inline constexpr quint8 skDelMsg                 = 0x2A;
inline constexpr quint8 skSendPlan               = 0x2B;
inline constexpr quint8 skPlanInfo               = 0x2C;
inline constexpr quint8 skUpdatePlan             = 0x2D;
inline constexpr quint8 skSendOverPlan           = 0x2E;
inline constexpr quint8 skMySendPlan             = 0x2F;
inline constexpr quint8 skQueryPlan              = 0x30;
// skSendMsg (0x31) and skMsg (0x29) are distinct kinds despite the similar names, as are
// skSendBoardMsg (0x24) and skBoardMSG (0x25), so match on the value and not the name.
inline constexpr quint8 skSendMsg                = 0x31;
inline constexpr quint8 skLog                    = 0x32;
inline constexpr quint8 skDelLog                 = 0x33;
inline constexpr quint8 skQueryLog               = 0x34;
inline constexpr quint8 skDelPlan                = 0x35;
inline constexpr quint8 skBoardInfo              = 0x36;
inline constexpr quint8 skQueryStatus            = 0x37;
inline constexpr quint8 skQueryQuality           = 0x38;
inline constexpr quint8 skQueryCon               = 0x39;
inline constexpr quint8 skBuildFile              = 0x3A;
inline constexpr quint8 skUpdateFile             = 0x3B;
inline constexpr quint8 skServer                 = 0x3C;
inline constexpr quint8 skUpdateLog              = 0x3D;
inline constexpr quint8 skLogInfo                = 0x3E;
inline constexpr quint8 skDelBoard               = 0x3F;
inline constexpr quint8 skDeptPlan               = 0x40;
inline constexpr quint8 skBoardCon               = 0x41;
inline constexpr quint8 skQueryBoard             = 0x42;
inline constexpr quint8 skWork                   = 0x43;
inline constexpr quint8 skWorkInfo               = 0x44;
inline constexpr quint8 skDelWork                = 0x45;
inline constexpr quint8 skQueryWork              = 0x46;
inline constexpr quint8 skUpdateText             = 0x47;
inline constexpr quint8 skTextInfo               = 0x48;
// This is the highest kind declared here, so every declared value lies between 0x01 and 0x49 and
// fits the single quint8 kind byte.
inline constexpr quint8 skMove                   = 0x49;
// clang-format on

// Who wrote a packet: the reader of a stream chooses record sizes by this.
enum class Direction { FromClient, FromServer };

} // namespace tavik

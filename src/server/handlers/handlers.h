// One registration function per subsystem; registerAll() calls them all.
#pragma once

#include "server/registry.h"

namespace tavik::server {

void registerLoginHandlers(Registry &registry);    // login.cpp: skLogin
void registerSessionHandlers(Registry &registry);  // heartbeat.cpp: skOnlineCheck
void registerPresenceHandlers(Registry &registry); // presence.cpp: skStateChanged
void registerAccountHandlers(Registry &registry);  // account.cpp: skChangeNameAndPassword
void registerTextHandlers(Registry &registry);     // texts.cpp: skUpdateText, skTextInfo
void registerPlanHandlers(Registry &registry); // plans.cpp: skHoDay, skSendPlan, skPlanInfo, skUpdatePlan,
                                               // skDelPlan, skDeptPlan, skMove
void registerPlanQueryHandlers(Registry &registry); // planquery.cpp: skQueryPlan, skQueryCon
void registerReportHandlers(
    Registry &registry); // reports.cpp: skLog, skUpdateLog, skDelLog, skLogInfo, skQueryLog
void registerDiaryHandlers(Registry &registry); // diary.cpp: skWork, skDelWork, skWorkInfo, skQueryWork
void registerBulletinHandlers(
    Registry &registry); // bulletins.cpp: skSendBoardMsg, skDelBoard, skBoardInfo, skBoardCon
void registerMessageHandlers(Registry &registry); // messages.cpp: skSendMsg, skDelMsg

} // namespace tavik::server

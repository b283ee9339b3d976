/*
 * Gathers every handler group into one registry; each call adds its message handlers, and some
 * also add afterLogin hooks (appended in this call order) and text access rules.
 */
#include "handlers.h"

namespace tavik::server {

void registerAll(Registry &registry)
{
    registerLoginHandlers(registry);
    registerSessionHandlers(registry);
    registerPresenceHandlers(registry);
    registerAccountHandlers(registry);
    registerTextHandlers(registry);
    registerPlanHandlers(registry);
    registerPlanQueryHandlers(registry);
    registerReportHandlers(registry);
    registerDiaryHandlers(registry);
    registerBulletinHandlers(registry);
    registerMessageHandlers(registry);
}

} // namespace tavik::server

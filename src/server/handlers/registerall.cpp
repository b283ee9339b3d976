#include "handlers.h"

namespace tavik::server {

void registerAll(Registry &registry)
{
    registerLoginHandlers(registry);
    registerSessionHandlers(registry);
    registerPresenceHandlers(registry);
    registerAccountHandlers(registry);
    registerTextHandlers(registry);
}

} // namespace tavik::server

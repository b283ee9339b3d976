#include "handlers.h"

namespace tavik::server {

void registerAll(Registry &registry)
{
    registerLoginHandlers(registry);
    registerSessionHandlers(registry);
    registerPresenceHandlers(registry);
    registerAccountHandlers(registry);
}

} // namespace tavik::server

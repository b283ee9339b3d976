/*
 * Only the exact value 1 opts in; any other value, or none, leaves it off.
 */
#include "peers.h"

namespace tavik::test {

bool missingPeersAllowed()
{
    return qEnvironmentVariable("TAVIK_ALLOW_MISSING_PEERS") == QLatin1String("1");
}

} // namespace tavik::test

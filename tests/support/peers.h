// Peers a test starts for itself (proxies, an X server, a database) are part
// of the test machine: scripts/setup installs every one of them. One that is
// missing fails the test that needs it. A developer who lacks one on purpose
// sets TAVIK_ALLOW_MISSING_PEERS=1, and those tests are skipped instead.
#pragma once

#include <QString>
#include <QTest>

namespace tavik::test {

// True when TAVIK_ALLOW_MISSING_PEERS is set to 1.
bool missingPeersAllowed();

} // namespace tavik::test

// In a test function: fails (or skips, when allowed) unless ready.
#define TAVIK_REQUIRE_PEER(ready, why)                                                                       \
    do {                                                                                                     \
        if (!(ready)) {                                                                                      \
            if (::tavik::test::missingPeersAllowed())                                                        \
                QSKIP(qPrintable(QStringLiteral("TAVIK_ALLOW_MISSING_PEERS: ") + (why)));                    \
            QFAIL(qPrintable(QStringLiteral("missing peer (scripts/setup installs it): ") + (why)));         \
        }                                                                                                    \
    } while (false)

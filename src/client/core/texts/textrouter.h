// Long texts (plan stages, report and bulletin contents) arrive as
// skUpdateText records, each for one open window: TypeID 1 goes to the plan
// windows, 2 to the report windows, every other value to the bulletin
// windows. Each subsystem registers the one function that finds its window
// by PID and fills the memo named by Seq; texts for no open window are
// dropped.
#pragma once

#include "protocol/protocol.h"

#include <QString>

#include <functional>

namespace tavik {

class Session;

enum class TextTarget { Plans, Reports, Bulletins };

// The target subsystem of a record's TypeID.
TextTarget textTarget(qint32 typeId);
// The text a record carries: the first Length bytes of Content (all of it
// when Length says more, nothing when it is negative), decoded from GBK.
QString textOf(const TCBText &r);

class TextRouter
{
public:
    // The text, the item's id (PID) and the memo (Seq).
    using Route = std::function<void(const QString &text, qint32 pid, qint32 seq)>;

    // Registers the skUpdateText handler with the session.
    explicit TextRouter(Session &session);
    // Without a session: dispatch is called directly (tests).
    TextRouter() = default;

    void setRoute(TextTarget target, Route route);
    void dispatch(const TCBText &r) const;

private:
    Route m_routes[3];
};

} // namespace tavik

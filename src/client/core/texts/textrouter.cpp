/*
 * Routes each skUpdateText record to the function registered for its TypeID, passing the
 * GBK-decoded text with its PID and Seq; a target with no registered function drops the record.
 */
#include "textrouter.h"

#include "protocol/gbk.h"
#include "session/session.h"

namespace tavik {

TextTarget textTarget(qint32 typeId)
{
    switch (typeId) {
    case 1:
        return TextTarget::Plans;
    case 2:
        return TextTarget::Reports;
    default:
        return TextTarget::Bulletins;
    }
}

QString textOf(const TCBText &r)
{
    // Clamps Length into 0..Content.size(): Length 10 over 6 bytes decodes 6 bytes, and Length -1
    // decodes none.
    const qsizetype n = qBound(qsizetype(0), qsizetype(r.Length), r.Content.size());
    return gbk::decode(r.Content.constData(), n);
}

TextRouter::TextRouter(Session &session)
{
    session.on<TCBText>(skUpdateText, [this](const TCBText &r) { dispatch(r); });
}

void TextRouter::setRoute(TextTarget target, Route route)
{
    m_routes[int(target)] = std::move(route);
}

void TextRouter::dispatch(const TCBText &r) const
{
    const Route &route = m_routes[int(textTarget(r.TypeID))];
    if (route)
        route(textOf(r), r.PID, r.Seq);
}

} // namespace tavik

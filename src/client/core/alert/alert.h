// The sliding alert pop-up as the rest of the client sees it: one operation,
// ShowAlert. Plan reminders and bulletin notices raise their alerts through
// it; there is no queue, a new alert replaces the one on screen.
#pragma once

#include <QString>
#include <QtGlobal>

namespace tavik {

// The icon of an alert (the index into the pop-up's two icons).
enum MsgKind : int { mkInfo = 0, mkError = 1 };

class AlertSink
{
public:
    virtual ~AlertSink() = default;
    // planId > 0: clicking the alert's text asks the server for that plan.
    virtual void ShowAlert(const QString &title, const QString &info, MsgKind kind, qint32 planId) = 0;
};

} // namespace tavik

/*
 * Connects the gauge signal of a set of query results to a progress bar.
 */
#include "querygauge.h"

#include "session/queryresults.h"

#include <QProgressBar>

namespace tavik::ui {

void followQueryGauge(QueryResults &queries, QProgressBar *gauge)
{
    static const char *const kWired = "tavikQueryGaugeWired";
    // A dynamic property on the bar marks it as wired, so repeated calls from several subsystems
    // add no second connection; a null bar is ignored.
    if (!gauge || gauge->property(kWired).toBool())
        return;
    gauge->setProperty(kWired, true);
    // The bar is the connection's context, so the connection ends when the bar is destroyed;
    // raising keeps a visible bar above overlapping widgets.
    QObject::connect(&queries, &QueryResults::gaugeChanged, gauge, [&queries, gauge] {
        gauge->setMaximum(queries.gaugeMax());
        gauge->setValue(queries.gaugePosition());
        gauge->setVisible(queries.gaugeVisible());
        if (queries.gaugeVisible())
            gauge->raise();
    });
}

} // namespace tavik::ui

// The main window's query progress bar follows the numbered answers of every
// query. Each subsystem with a query calls this; the bar is wired once.
#pragma once

class QProgressBar;

namespace tavik {
class QueryResults;
}

namespace tavik::ui {

void followQueryGauge(QueryResults &queries, QProgressBar *gauge);

} // namespace tavik::ui

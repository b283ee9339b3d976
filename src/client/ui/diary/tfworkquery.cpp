/*
 * Builds the diary query dialog: a date-range row and four line edits created in the order of
 * kCaptions and kept in m_edits. query() reads them by position into a WorkQuery. QueryClick sends
 * the resulting record as skQueryWork, disables the button and accepts; the results arrive later
 * through the session's query results.
 */
#include "tfworkquery.h"

#include "session/session.h"
#include "workitems/daterange.h"
#include "workitems/itemform.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tavik::ui {

namespace {

// This order fixes the indices of m_edits that query() reads: 0 title, 1 content, 2 remark, 3
// name.
const char *const kCaptions[] = {"标题", "内容", "说明", "姓名"};

} // namespace

TFWorkQuery::TFWorkQuery(Session &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setWindowTitle(QStringLiteral("工作日志查询"));
    setAccessibleName(windowTitle());
    auto *grid = new QGridLayout(this);
    int row = 0;
    const DateRangeRow dates = dateRangeRow(this);
    m_cbBegin = dates.check;
    m_begin1 = dates.from;
    m_begin2 = dates.to;
    grid->addLayout(dates.layout, row++, 0, 1, 2);
    for (const char *c : kCaptions) {
        const QString caption = QString::fromUtf8(c);
        // Each edit starts out holding a single space rather than nothing.
        auto *e = new QLineEdit(QStringLiteral(" "), this);
        m_edits << e;
        grid->addWidget(itemform::buddyLabel(caption, e, this), row, 0);
        grid->addWidget(e, row++, 1);
    }
    m_query = itemform::button(QStringLiteral("查询"), this);
    m_query->setDefault(true);
    grid->addWidget(m_query, row++, 1, Qt::AlignRight);
    connect(m_query, &QPushButton::clicked, this, &TFWorkQuery::QueryClick);
}

QLineEdit *TFWorkQuery::edit(const QString &caption) const
{
    // Compares the caption with each edit's accessible name, which this file never sets itself;
    // the result is nullptr when none matches.
    for (QLineEdit *e : m_edits)
        if (e->accessibleName() == caption)
            return e;
    return nullptr;
}

diary::WorkQuery TFWorkQuery::query() const
{
    diary::WorkQuery q;
    q.dateRange = m_cbBegin->isChecked();
    q.from = m_begin1->date();
    q.to = m_begin2->date();
    q.Title = m_edits[0]->text();
    q.Content = m_edits[1]->text();
    q.Remark = m_edits[2]->text();
    q.UserName = m_edits[3]->text();
    return q;
}

void TFWorkQuery::QueryClick()
{
    m_session.send(skQueryWork, diary::workQueryRecord(query()));
    // The button stays disabled after the single send.
    m_query->setEnabled(false);
    accept();
}

} // namespace tavik::ui

/*
 * Collects search conditions for work reports: a date range, six text boxes, a report type and a
 * week number. QueryClick packs them into one skQueryLog packet and closes the dialog. The results
 * come back through the session and never through this dialog.
 */
#include "tfquerylog.h"

#include "session/session.h"
#include "workitems/daterange.h"
#include "workitems/itemform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace tavik::ui {

namespace {

// query() reads the boxes by position, so this order fixes which field each box fills.
const char *const kCaptions[] = {"标题", "内容", "总结", "下一步", "姓名", "部门"};

} // namespace

TFQueryLog::TFQueryLog(Session &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setWindowTitle(QStringLiteral("工作报告查询"));
    setAccessibleName(windowTitle());
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *grid = new QGridLayout(this);
    int row = 0;
    // Made top to bottom: the order Tab walks them.
    const DateRangeRow dates = dateRangeRow(this);
    m_cbBegin = dates.check;
    m_begin1 = dates.from;
    m_begin2 = dates.to;
    grid->addLayout(dates.layout, row++, 0, 1, 2);
    for (const char *c : kCaptions) {
        const QString caption = QString::fromUtf8(c);
        // Each box starts with a single space, and query() sends the text as it stands.
        auto *e = new QLineEdit(QStringLiteral(" "), this);
        m_edits << e;
        // edit() finds a box by its accessible name, so finding a box by caption relies on this
        // label giving the box its caption.
        grid->addWidget(itemform::buddyLabel(caption, e, this), row, 0);
        grid->addWidget(e, row++, 1);
    }
    m_type = new QComboBox(this);
    // The current index is sent directly as TypeID, so the order of this list fixes the type
    // numbers.
    m_type->addItems({QStringLiteral("日工作报告"), QStringLiteral("周工作报告"),
                      QStringLiteral("月工作报告"), QStringLiteral("年工作报告"),
                      QStringLiteral("季工作报告")});
    // Index -1 means that no type was chosen.
    m_type->setCurrentIndex(-1);
    grid->addWidget(itemform::buddyLabel(QStringLiteral("类型"), m_type, this), row, 0);
    grid->addWidget(m_type, row++, 1);
    m_week = new QSpinBox(this);
    m_week->setRange(0, 53);
    grid->addWidget(itemform::buddyLabel(QStringLiteral("第几周"), m_week, this), row, 0);
    grid->addWidget(m_week, row++, 1);
    m_query = itemform::button(QStringLiteral("查询"), this);
    m_query->setDefault(true);
    grid->addWidget(m_query, row++, 1, Qt::AlignRight);
    connect(m_query, &QPushButton::clicked, this, &TFQueryLog::QueryClick);
}

QLineEdit *TFQueryLog::edit(const QString &caption) const
{
    for (QLineEdit *e : m_edits)
        if (e->accessibleName() == caption)
            return e;
    return nullptr;
}

reports::LogQuery TFQueryLog::query() const
{
    reports::LogQuery q;
    q.dateRange = m_cbBegin->isChecked();
    q.from = m_begin1->date();
    q.to = m_begin2->date();
    q.Title = m_edits[0]->text();
    q.Content = m_edits[1]->text();
    q.SumUp = m_edits[2]->text();
    q.NextStep = m_edits[3]->text();
    q.UserName = m_edits[4]->text();
    q.DeptName = m_edits[5]->text();
    q.TypeID = m_type->currentIndex();
    q.WeekSeq = m_week->value();
    return q;
}

void TFQueryLog::QueryClick()
{
    m_session.send(skQueryLog, reports::logQueryRecord(query()));
    // The button is disabled before closing, so a second click cannot send the query again.
    m_query->setEnabled(false);
    accept();
}

} // namespace tavik::ui

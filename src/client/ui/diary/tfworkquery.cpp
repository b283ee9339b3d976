#include "tfworkquery.h"

#include "session/session.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tavik::ui {

namespace {

const char *const kCaptions[] = {"标题", "内容", "说明", "姓名"};

} // namespace

TFWorkQuery::TFWorkQuery(Session &session, QWidget *parent)
    : QDialog(parent), m_session(session), m_begin1(new QDateEdit(this)), m_begin2(new QDateEdit(this)),
      m_cbBegin(new QCheckBox(this)), m_query(new QPushButton(QStringLiteral("查询"), this))
{
    setWindowTitle(QStringLiteral("工作日志查询"));
    setAccessibleName(windowTitle());
    auto *grid = new QGridLayout(this);
    int row = 0;
    for (QDateEdit *d : {m_begin1, m_begin2}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    m_begin1->setDate(QDate::currentDate().addDays(-30));
    m_begin2->setDate(QDate::currentDate());
    m_cbBegin->setAccessibleName(QStringLiteral("按日期查询"));
    auto *l1 = new QLabel(QStringLiteral("开始日期:"), this);
    l1->setBuddy(m_begin1);
    m_begin1->setAccessibleName(l1->text());
    auto *l2 = new QLabel(QStringLiteral("至"), this);
    l2->setBuddy(m_begin2);
    m_begin2->setAccessibleName(l2->text());
    auto *dates = new QHBoxLayout;
    dates->addWidget(m_cbBegin);
    dates->addWidget(l1);
    dates->addWidget(m_begin1);
    dates->addWidget(l2);
    dates->addWidget(m_begin2);
    grid->addLayout(dates, row++, 0, 1, 2);
    for (const char *c : kCaptions) {
        const QString caption = QString::fromUtf8(c);
        auto *e = new QLineEdit(QStringLiteral(" "), this);
        auto *l = new QLabel(caption, this);
        l->setBuddy(e);
        e->setAccessibleName(caption);
        m_edits << e;
        grid->addWidget(l, row, 0);
        grid->addWidget(e, row++, 1);
    }
    m_query->setAccessibleName(m_query->text());
    m_query->setDefault(true);
    grid->addWidget(m_query, row++, 1, Qt::AlignRight);
    connect(m_query, &QPushButton::clicked, this, &TFWorkQuery::QueryClick);
}

QLineEdit *TFWorkQuery::edit(const QString &caption) const
{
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
    m_query->setEnabled(false);
    accept();
}

} // namespace tavik::ui

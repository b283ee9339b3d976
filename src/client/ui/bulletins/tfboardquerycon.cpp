#include "tfboardquerycon.h"

#include "session/session.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tavik::ui {

TFBoardQueryCon::TFBoardQueryCon(Session &session, QWidget *parent)
    : QDialog(parent), m_session(session), m_begin1(new QDateEdit(this)), m_begin2(new QDateEdit(this)),
      m_cbBegin(new QCheckBox(this)), m_who(new QLineEdit(QStringLiteral(" "), this)),
      m_from(new QLineEdit(QStringLiteral(" "), this)), m_title(new QLineEdit(QStringLiteral(" "), this)),
      m_query(new QPushButton(QStringLiteral("查询"), this))
{
    setWindowTitle(QStringLiteral("公告查询"));
    setAccessibleName(windowTitle());
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *grid = new QGridLayout(this);
    int row = 0;
    for (QDateEdit *d : {m_begin1, m_begin2}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    m_begin1->setDate(QDate::currentDate().addDays(-30));
    m_begin2->setDate(QDate::currentDate());
    m_cbBegin->setAccessibleName(QStringLiteral("按日期查询"));
    m_begin2->setAccessibleName(QStringLiteral("至"));
    auto *l1 = new QLabel(QStringLiteral("开始日期:"), this);
    l1->setBuddy(m_begin1);
    m_begin1->setAccessibleName(l1->text());
    auto *dates = new QHBoxLayout;
    dates->addWidget(m_cbBegin);
    dates->addWidget(l1);
    dates->addWidget(m_begin1);
    dates->addWidget(m_begin2);
    grid->addLayout(dates, row++, 0, 1, 2);
    const std::pair<QString, QLineEdit *> edits[] = {{QStringLiteral("责任人"), m_who},
                                                     {QStringLiteral("发布者"), m_from},
                                                     {QStringLiteral("内容"), m_title}};
    for (const auto &[caption, e] : edits) {
        auto *l = new QLabel(caption, this);
        l->setBuddy(e);
        e->setAccessibleName(caption);
        grid->addWidget(l, row, 0);
        grid->addWidget(e, row++, 1);
    }
    m_query->setAccessibleName(m_query->text());
    m_query->setDefault(true);
    grid->addWidget(m_query, row++, 1, Qt::AlignRight);
    connect(m_query, &QPushButton::clicked, this, &TFBoardQueryCon::QueryClick);
}

bulletins::BoardQuery TFBoardQueryCon::query() const
{
    bulletins::BoardQuery q;
    q.dateRange = m_cbBegin->isChecked();
    q.from = m_begin1->date();
    q.to = m_begin2->date();
    q.WhoName = m_who->text();
    q.FromName = m_from->text();
    q.Title = m_title->text();
    return q;
}

void TFBoardQueryCon::QueryClick()
{
    m_session.send(skBoardCon, bulletins::boardQueryRecord(query()));
    accept();
}

} // namespace tavik::ui

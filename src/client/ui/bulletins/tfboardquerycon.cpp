/*
 * Builds the bulletin query dialog: a date-range row with its check box, line edits for the
 * responsible person, the publisher and the content, and a default query button. query() reads the
 * widgets into a BoardQuery at the moment it is called. QueryClick turns that query into a record,
 * sends it on the session under skBoardCon and accepts the dialog, without waiting for any reply.
 */
#include "tfboardquerycon.h"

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

TFBoardQueryCon::TFBoardQueryCon(Session &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setWindowTitle(QStringLiteral("公告查询"));
    setAccessibleName(windowTitle());
    // The dialog stays above other windows while the conditions are entered.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *grid = new QGridLayout(this);
    int row = 0;
    // dateRangeRow supplies the check box and the two date edits; the members keep them so query()
    // can read them later.
    const DateRangeRow dates = dateRangeRow(this, ToCaption::NameOnly);
    m_cbBegin = dates.check;
    m_begin1 = dates.from;
    m_begin2 = dates.to;
    grid->addLayout(dates.layout, row++, 0, 1, 2);
    // Each pair binds a caption to the member pointer it fills, so the loop creates the three
    // edits in this order, top to bottom.
    const std::pair<QString, QLineEdit **> edits[] = {{QStringLiteral("责任人"), &m_who},
                                                      {QStringLiteral("发布者"), &m_from},
                                                      {QStringLiteral("内容"), &m_title}};
    for (const auto &[caption, e] : edits) {
        *e = new QLineEdit(QStringLiteral(" "), this);
        grid->addWidget(itemform::buddyLabel(caption, *e, this), row, 0);
        grid->addWidget(*e, row++, 1);
    }
    m_query = itemform::button(QStringLiteral("查询"), this);
    m_query->setDefault(true);
    grid->addWidget(m_query, row++, 1, Qt::AlignRight);
    connect(m_query, &QPushButton::clicked, this, &TFBoardQueryCon::QueryClick);
}

bulletins::BoardQuery TFBoardQueryCon::query() const
{
    bulletins::BoardQuery q;
    // dateRange carries only the check box state; from and to are copied even when it is
    // unchecked.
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

// The bulletin query dialog "公告查询": conditions for the server's bulletin
// search; "查询" sends them and closes the dialog.
#pragma once

#include "bulletins/bulletinrules.h"

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace tavik {
class Session;
}

namespace tavik::ui {

class TFBoardQueryCon : public QDialog
{
    Q_OBJECT
public:
    explicit TFBoardQueryCon(Session &session, QWidget *parent = nullptr);

    bulletins::BoardQuery query() const;
    // Public, and also connected to the button's clicked signal, so a direct call sends the same
    // record and closes the dialog.
    void QueryClick();

    // These getters hand out child widgets that the dialog owns as their Qt parent.
    QDateEdit *beginDate1() const { return m_begin1; }
    QDateEdit *beginDate2() const { return m_begin2; }
    QCheckBox *cbBegin() const { return m_cbBegin; }
    QLineEdit *who() const { return m_who; }
    QLineEdit *fromName() const { return m_from; }
    QLineEdit *titleEdit() const { return m_title; }

private:
    // Held by reference, so the session must outlive the dialog that sends through it.
    Session &m_session;
    // Null until the constructor stores the widgets built by dateRangeRow.
    QDateEdit *m_begin1 = nullptr;
    QDateEdit *m_begin2 = nullptr;
    QCheckBox *m_cbBegin = nullptr;
    QLineEdit *m_who = nullptr;
    QLineEdit *m_from = nullptr;
    QLineEdit *m_title = nullptr;
    QPushButton *m_query = nullptr;
};

} // namespace tavik::ui

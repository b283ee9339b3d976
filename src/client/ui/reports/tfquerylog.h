// The report query dialog "工作报告查询": conditions for the server's report
// search; "查询" sends them and closes the dialog.
#pragma once

#include "reports/reportrules.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tavik {
class Session;
}

namespace tavik::ui {

class TFQueryLog : public QDialog
{
    Q_OBJECT
public:
    explicit TFQueryLog(Session &session, QWidget *parent = nullptr);

    // The conditions as the boxes hold them.
    reports::LogQuery query() const;
    void QueryClick();

    QDateEdit *beginDate1() const { return m_begin1; }
    QDateEdit *beginDate2() const { return m_begin2; }
    QCheckBox *cbBegin() const { return m_cbBegin; }
    QLineEdit *edit(const QString &caption) const;
    QComboBox *typeBox() const { return m_type; }
    QSpinBox *weekSeq() const { return m_week; }
    QPushButton *queryButton() const { return m_query; }

private:
    Session &m_session;
    QDateEdit *m_begin1 = nullptr;
    QDateEdit *m_begin2 = nullptr;
    QCheckBox *m_cbBegin = nullptr;
    QList<QLineEdit *> m_edits;
    QComboBox *m_type = nullptr;
    QSpinBox *m_week = nullptr;
    QPushButton *m_query = nullptr;
};

} // namespace tavik::ui

// The bulletin window "公告板发送": writes a bulletin to everybody, to chosen
// departments or to chosen persons (at most 16), with a person responsible,
// a reminder date and time, a weekday and days of validity; shows an
// existing bulletin, which only its publisher changes or deletes.
#pragma once

#include "workitems/itemservices.h"

#include "protocol/protocol.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace tavik::ui {

class ByteMemo;
class LinkLabel;

class TFBoard : public QDialog
{
    Q_OBJECT
public:
    // A window for r; id 0 is a new bulletin (its reminder date is today).
    TFBoard(ItemServices services, const TCBBoardMSG &r, QWidget *parent = nullptr);

    const TCBBoardMSG &CBBoard() const { return m_board; }
    qint32 audience() const { return m_typeid; }
    void setContentText(const QString &text);

    QRadioButton *audienceButton(qint32 value) const;
    QLineEdit *receivers() const { return m_receivers; }
    QPushButton *receiversButton() const { return m_receiversButton; }
    QLabel *receiversLabel() const { return m_receiversLabel; }
    QLineEdit *toObj() const { return m_toObj; }
    QPushButton *selectButton() const { return m_select; }
    QLineEdit *titleEdit() const { return m_title; }
    ByteMemo *content() const { return m_content; }
    QDateEdit *hintDate() const { return m_hintDate; }
    QLineEdit *stTime() const { return m_stTime; }
    QComboBox *theWeek() const { return m_week; }
    QSpinBox *theDay() const { return m_day; }
    LinkLabel *attachmentLink() const { return m_link; }
    QPushButton *attachButton() const { return m_attach; }
    QPushButton *verifyButton() const { return m_verify; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *deleteButton() const { return m_delete; }

    void OKClick();
    void DeleteClick();
    void receiversClick();
    void bselectClick();
    void sendContent();

private:
    void build();
    void FormShow();
    void audienceClicked(int value);
    int pickerRole() const;

    ItemServices m_s;
    TCBBoardMSG m_board;
    qint32 m_typeid = 0;
    int m_count = 0; // receivers taken

    QButtonGroup *m_audience;
    QLabel *m_receiversLabel;
    QLineEdit *m_receivers;
    QPushButton *m_receiversButton;
    QLineEdit *m_toObj;
    QPushButton *m_select;
    QLineEdit *m_title;
    ByteMemo *m_content;
    QDateEdit *m_hintDate;
    QLineEdit *m_stTime;
    QComboBox *m_week;
    QSpinBox *m_day;
    LinkLabel *m_link;
    QPushButton *m_attach;
    QPushButton *m_verify;
    QPushButton *m_ok;
    QPushButton *m_delete;
};

} // namespace tavik::ui

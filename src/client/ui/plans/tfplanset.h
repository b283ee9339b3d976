// The plan detail window "工作任务": one plan in full, and where it moves
// through its life. The assignee reports progress and finishes it, others
// enter a check, the issuer or a leader grades the finished plan, the issuer
// deletes an untouched one. Which controls are live follows
// plans::planSetControls; the memos are filled only by the plan's long texts.
#pragma once

#include "export/exportdata.h"
#include "plans/planrules.h"
#include "protocol/protocol.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;

namespace tavik {
class Directory;
}

namespace tavik::ui {

class Attachments;
class Exporter;
class MemoGroup;
class PlanMemo;

class TFPlanSet : public QWidget
{
    Q_OBJECT
public:
    struct Hooks
    {
        std::function<bool(const QByteArray &packet)> send;
        // The local tree changes of the action button (PlanTrees).
        std::function<void(TCBPlan &plan, qint32 newStatus)> assigneeChanged;
        std::function<void(TCBPlan &plan, qint32 quality)> graded;
        // Whether the user may grade from "我发布的工作" (LevelID > 0 or not isOnlyUp).
        bool issuerTree = false;
        // "发布子循环" (copy false) and "复制" (copy true): the assignment dialog.
        std::function<void(const TCBPlan &plan, const QStringList &texts, bool copy)> openAssignment;
    };

    TFPlanSet(const TCBPlan &plan, const Directory &dir, Attachments &attachments, Exporter &exporter,
              Hooks hooks, QWidget *parent = nullptr);
    ~TFPlanSet() override;

    qint32 PlanID = 0;
    qint32 FromID = 0;
    qint32 ToID = 0;
    TCBPlan CBPlan;

    // A long text for this plan: Seq 1 to 5 picks the memo; other values are dropped.
    void setLongText(int seq, const QString &text);
    // Asks for the five long texts (skTextInfo).
    void requestTexts();

    void OKClick();
    void DelClick();
    ExportForm exportForm() const;
    const plans::PlanSetControls &controls() const { return m_controls; }

    // The controls, for the controller and tests.
    QLineEdit *issuer, *assignee, *title, *score;
    PlanMemo *PlanText, *doText, *CheckText, *ActionText, *ReText;
    QLabel *attachmentLabel, *endDateLabel;
    QPushButton *btAttach, *btVerify, *btParent, *btChild, *btSubCycle, *btCopy, *btDelete, *btExcel, *OK;
    QDateEdit *beginDate, *planDate, *endDate;
    QSpinBox *theDay, *DayHours, *Process;
    QSlider *trackBar;
    QComboBox *priority, *status, *quality;

Q_SIGNALS:
    // "父循环" and "子循环": open that plan.
    void planRequested(qint32 id);

private:
    void build();
    void fill();
    void apply(const plans::PlanSetControls &c);
    void sendText(PlanMemo *memo);
    // False when the window went while the user was told.
    bool scoreLeft();
    bool eventFilter(QObject *watched, QEvent *event) override;

    const Directory &m_dir;
    Attachments &m_attachments;
    Exporter &m_exporter;
    Hooks m_hooks;
    MemoGroup *m_memos;
    plans::PlanSetControls m_controls;
};

} // namespace tavik::ui

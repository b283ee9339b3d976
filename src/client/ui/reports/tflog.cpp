/*
 * Edits one work report in a dialog. build() lays out the controls, FormShow() fills them from
 * m_log and picks m_mode, and applyMode() enables or hides controls according to
 * reports::controlsOf. Period, recipient and attachment changes write into m_log at once, while
 * the texts are copied into it only by OKClick. OKClick sends skLog when the author saves or
 * skUpdateLog when a leader reviews, and DeleteClick sends skDelLog; both then emit sent and
 * close. The full content travels separately as a long text keyed by IDC: sendContent sends it,
 * and FormShow asks for it for an existing report, with the reply arriving through setContentText.
 */
#include "tflog.h"

#include "attachments/attachments.h"
#include "attachments/uploadguard.h"
#include "directory/directory.h"
#include "directory/varnix.h"
#include "export/exporter.h"
#include "protocol/daynumber.h"
#include "protocol/gbk.h"
#include "session/session.h"
#include "settings/messages.h"
#include "workitems/bytememo.h"
#include "workitems/itemform.h"
#include "workitems/linklabel.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace tavik::ui {

using namespace itemform;

TFLog::TFLog(ItemServices services, const TCBLog &r, QWidget *parent)
    : QDialog(parent), m_s(std::move(services)), m_log(r)
{
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // An existing report shows its author's name in front of the caption.
    setWindowTitle(m_log.Logid ? m_log.UserName + QStringLiteral("工作报告") : QStringLiteral("工作报告"));
    setAccessibleName(QStringLiteral("工作报告"));
    build();
    FormShow();
}

void TFLog::build()
{
    auto *grid = new QGridLayout(this);
    int row = 0;

    auto *periods = new QHBoxLayout;
    m_periods = new QButtonGroup(this);
    // The tags become the button ids, so m_periods->button(TypeID) finds the radio button for a
    // stored period type.
    const std::pair<QString, int> buttons[] = {{QStringLiteral("日工作"), reports::pDay},
                                               {QStringLiteral("周工作"), reports::pWeek},
                                               {QStringLiteral("月工作"), reports::pMonth},
                                               {QStringLiteral("季工作"), reports::pQuarter},
                                               {QStringLiteral("年工作"), reports::pYear}};
    for (const auto &[caption, tag] : buttons) {
        auto *b = new QRadioButton(caption, this);
        b->setAccessibleName(caption);
        m_periods->addButton(b, tag);
        periods->addWidget(b);
    }
    m_date = new QDateEdit(this);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    periods->addWidget(buddyLabel(QStringLiteral("时间"), m_date, this));
    periods->addWidget(m_date);
    grid->addLayout(periods, row++, 0, 1, 4);

    m_title = new QLineEdit(this);
    grid->addWidget(buddyLabel(QStringLiteral("标题"), m_title, this), row, 0);
    grid->addWidget(m_title, row++, 1, 1, 3);
    m_content = new ByteMemo(1800, this);
    grid->addWidget(buddyLabel(QStringLiteral("内容"), m_content, this), row, 0, Qt::AlignTop);
    grid->addWidget(m_content, row++, 1, 1, 3);
    m_sumUp = new ByteMemo(255, this);
    grid->addWidget(buddyLabel(QStringLiteral("总结"), m_sumUp, this), row, 0, Qt::AlignTop);
    grid->addWidget(m_sumUp, row++, 1, 1, 3);
    m_nextStep = new ByteMemo(255, this);
    // The visible label has a line break, so the memo's accessible name is set separately without
    // it.
    auto *nextLabel = new QLabel(QStringLiteral("下一步\n计划"), this);
    nextLabel->setBuddy(m_nextStep);
    m_nextStep->setAccessibleName(QStringLiteral("下一步计划"));
    grid->addWidget(nextLabel, row, 0, Qt::AlignTop);
    grid->addWidget(m_nextStep, row++, 1, 1, 3);

    auto *recipients = new QHBoxLayout;
    m_defaultSuperior = new QRadioButton(QStringLiteral("默认上级"), this);
    m_defaultSuperior->setAccessibleName(m_defaultSuperior->text());
    m_anyRecipient = new QRadioButton(QStringLiteral("任意选择对像"), this);
    m_anyRecipient->setAccessibleName(m_anyRecipient->text());
    m_toObj = new QLineEdit(this);
    m_toObj->setReadOnly(true);
    m_toObj->setAccessibleName(QStringLiteral("报告对像"));
    m_select = button(QStringLiteral("..."), this);
    m_select->setAccessibleName(QStringLiteral("选择报告对像"));
    recipients->addWidget(m_defaultSuperior);
    recipients->addWidget(m_anyRecipient);
    recipients->addWidget(m_toObj, 1);
    recipients->addWidget(m_select);
    grid->addLayout(recipients, row++, 0, 1, 4);

    m_reText = new ByteMemo(255, this);
    m_reText->setReadOnly(true);
    grid->addWidget(buddyLabel(QStringLiteral("领导意见"), m_reText, this), row, 0, Qt::AlignTop);
    grid->addWidget(m_reText, row++, 1, 1, 3);
    // The score starts at "0" and stays disabled until applyMode allows a review.
    m_inte = new QLineEdit(QStringLiteral("0"), this);
    m_inte->setEnabled(false);
    m_sayName = new QLineEdit(this);
    m_sayName->setEnabled(false);
    grid->addWidget(buddyLabel(QStringLiteral("领导评分"), m_inte, this), row, 0);
    grid->addWidget(m_inte, row, 1);
    grid->addWidget(buddyLabel(QStringLiteral("领导"), m_sayName, this), row, 2);
    grid->addWidget(m_sayName, row++, 3);

    auto *actions = new QHBoxLayout;
    m_link = new LinkLabel(this);
    m_attach = button(QStringLiteral("附件"), this);
    m_verify = button(QStringLiteral("附件校验"), this);
    m_ok = button(QStringLiteral("确定"), this);
    m_delete = button(QStringLiteral("删除"), this);
    m_excel = button(QStringLiteral("Excel"), this);
    actions->addWidget(m_link, 1);
    for (QPushButton *b : {m_attach, m_verify, m_excel, m_ok, m_delete})
        actions->addWidget(b);
    grid->addLayout(actions, row++, 0, 1, 4);
    m_ok->setDefault(true);
    // The delete button stays hidden until applyMode decides whether it is shown.
    m_delete->hide();
    resize(520, 560);

    connect(m_periods, &QButtonGroup::idClicked, this, &TFLog::periodClicked);
    connect(m_date, &QDateEdit::dateChanged, this, &TFLog::dateChanged);
    // seltype false means the default superior receives the report, so picking a recipient is
    // turned off.
    connect(m_defaultSuperior, &QRadioButton::clicked, this, [this] {
        m_log.seltype = false;
        m_select->setEnabled(false);
    });
    connect(m_anyRecipient, &QRadioButton::clicked, this, [this] {
        m_log.seltype = true;
        m_select->setEnabled(true);
    });
    connect(m_select, &QPushButton::clicked, this, &TFLog::bselectClick);
    connect(m_inte, &QLineEdit::editingFinished, this, &TFLog::InteExit);
    // Each leftChanged signal from the content memo sends its long text right away.
    connect(m_content, &ByteMemo::leftChanged, this, &TFLog::sendContent);
    connect(m_ok, &QPushButton::clicked, this, &TFLog::OKClick);
    connect(m_delete, &QPushButton::clicked, this, &TFLog::DeleteClick);
    connect(m_excel, &QPushButton::clicked, this, &TFLog::ExcelClick);
    // What the window holds, and what an upload (or a failed one) puts there.
    auto held = [this] { return Attachment{m_log.TrueFileName, m_log.FileName, m_log.FileSize}; };
    auto put = [this](const Attachment &a) {
        m_log.TrueFileName = a.TrueFileName;
        m_log.FileName = a.FileName;
        m_log.FileSize = qint32(a.FileSize);
        m_link->setFileName(a.TrueFileName);
    };
    connect(m_attach, &QPushButton::clicked, this, [this, put] {
        // An upload that yields nothing leaves the current attachment unchanged.
        if (const auto a = m_s.attachments.upload(this, AttachmentPrefix::Item, ConnectFailure::Balloon))
            put(*a);
    });
    keepOnlyWholeUploads(m_s.attachments, this, held, put);
    connect(m_verify, &QPushButton::clicked, this, [this, held] { m_s.attachments.verify(held()); });
    connect(m_link, &LinkLabel::clicked, this, [this, held] {
        const Attachment a = held();
        // Clicking the link without an attachment does nothing.
        if (!a.isEmpty())
            m_s.attachments.download(this, a);
    });
}

QRadioButton *TFLog::periodButton(qint32 typeId) const
{
    // Returns null when typeId matches none of the five period tags.
    return qobject_cast<QRadioButton *>(m_periods->button(typeId));
}

void TFLog::FormShow()
{
    const Employee *me = m_s.dir.Me;
    {
        // The signal is blocked so that setting today's date does not fire dateChanged and
        // overwrite the title.
        const QSignalBlocker block(m_date);
        m_date->setDate(QDate::currentDate());
    }
    QRadioButton *period = periodButton(m_log.TypeID);
    (period ? period : periodButton(reports::pDay))->setChecked(true);

    m_title->setText(m_log.Title);
    // The content is converted to GBK bytes and only the first Length bytes are kept before
    // decoding back. A negative Length counts as 0 and shows nothing. For example, with Length 10,
    // only the first 10 GBK bytes are shown. The full text replaces this when setContentText
    // arrives.
    m_content->setText(gbk::decode(gbk::encode(m_log.Content).left(qMax(0, m_log.Length))));
    m_sumUp->setText(m_log.SumUp);
    m_nextStep->setText(m_log.NextStep);
    m_inte->setText(QString::number(m_log.Inte));
    m_reText->setText(m_log.ReText);
    m_sayName->setText(m_log.SayName);
    m_defaultSuperior->setChecked(!m_log.seltype);
    m_anyRecipient->setChecked(m_log.seltype);
    m_select->setEnabled(m_log.seltype);

    // An existing report asks the server for its long text by IDC. Its recipient can no longer be
    // switched, so the radio buttons are hidden.
    if (m_log.Logid != 0) {
        TCBTextList ask;
        ask.IDList = QString::number(m_log.IDC);
        m_s.session.send(skTextInfo, ask);
        m_log.seltype = true;
        m_defaultSuperior->hide();
        m_anyRecipient->hide();
        m_link->setFileName(m_log.TrueFileName);
        {
            const QSignalBlocker block(m_date);
            m_date->setDate(daynumber::toDate(m_log.LogDate));
        }
        if (const Employee *to = m_s.dir.FindEmployeeByID(m_log.ToID))
            m_toObj->setText(to->Name);
        // When no user is logged in, 0 is passed for both the id and the level.
        m_mode = reports::logMode(m_log, me ? me->ID : 0, me ? me->LevelID : 0, QDate::currentDate(),
                                  m_s.vars.DayLog);
    } else {
        // A new report gets a negative IDC from the incremented counter, so its long text has a
        // key before the server assigns a Logid. For example, a counter of 4 becomes 5 and IDC is
        // -5.
        m_log.IDC = -++m_s.vars.myCount;
        m_title->setText(reports::periodTitle(m_log.TypeID, QDate::currentDate()));
        m_log.FileName.clear();
        m_log.TrueFileName.clear();
        m_log.FileSize = 0;
        m_mode = reports::LogMode::New;
    }
    applyMode();
}

void TFLog::applyMode()
{
    // The score is passed in as well as the mode, so the same mode can give different controls
    // depending on whether the report is already scored.
    const reports::LogControls c = reports::controlsOf(m_mode, m_log.Inte);
    for (QAbstractButton *b : m_periods->buttons())
        b->setEnabled(c.periodEnabled);
    m_date->setEnabled(c.periodEnabled);
    m_title->setReadOnly(!c.textsEditable);
    m_content->setReadOnly(!c.textsEditable);
    m_sumUp->setReadOnly(!c.textsEditable);
    m_nextStep->setReadOnly(!c.textsEditable);
    m_reText->setReadOnly(!c.reviewEditable);
    m_inte->setEnabled(c.reviewEditable);
    m_ok->setVisible(c.okVisible);
    m_delete->setVisible(c.deleteVisible);
}

void TFLog::periodClicked(int typeId)
{
    m_log.TypeID = typeId;
    const QString title = reports::periodTitle(typeId, m_date->date());
    // An empty title from periodTitle leaves the user's title as it is.
    if (!title.isEmpty())
        m_title->setText(title);
}

void TFLog::dateChanged()
{
    // Changing the date recomputes the title for the period already chosen.
    const QString title = reports::periodTitle(m_log.TypeID, m_date->date());
    if (!title.isEmpty())
        m_title->setText(title);
}

void TFLog::setContentText(const QString &text)
{
    m_content->setText(text);
}

void TFLog::sendContent()
{
    const Employee *me = m_s.dir.Me;
    // Without a logged-in user nothing is sent, and the content keeps its changed flag.
    if (!me)
        return;
    // The whole text is passed together with the memo's byte limit, the report's IDC and Logid,
    // and the sender's id.
    const TCBText t =
        reports::longText(m_log.IDC, me->ID, 2, m_log.Logid, m_content->text(), m_content->maxBytes());
    m_s.session.send(skUpdateText, t);
    // Clearing the flag stops OKClick from sending the same text a second time.
    m_content->setChanged(false);
}

void TFLog::bselectClick()
{
    // The button is disabled while the picker runs, so a second click cannot open another picker.
    // A missing picker gives no result, and only the first pick is used.
    m_select->setEnabled(false);
    const auto picks = m_s.pick ? m_s.pick(this, 3, 0) : std::nullopt;
    if (picks && !picks->isEmpty()) {
        m_log.ToID = picks->first().id;
        m_toObj->setText(picks->first().name);
    }
    m_select->setEnabled(true);
}

void TFLog::InteExit()
{
    bool ok = false;
    // Any text that does not parse as an integer, such as "8a", is replaced with "0" and the user
    // is told to enter a number.
    m_inte->text().toInt(&ok);
    if (ok)
        return;
    m_inte->setText(QStringLiteral("0"));
    showMessage(this, QMessageBox::Information, CaptionHint, QStringLiteral("请输入数字"));
}

void TFLog::OKClick()
{
    const Employee *me = m_s.dir.Me;
    // The checks run in this order: an empty title, a running upload, and then no logged-in user,
    // which returns without a message.
    if (m_title->text().isEmpty()) {
        showMessage(this, QMessageBox::Information, CaptionHint, QStringLiteral("请输入主题!!"));
        return;
    }
    if (m_s.attachments.transferring()) {
        showMessage(this, QMessageBox::Information, CaptionHint, QStringLiteral("正在上传中，请稍后..."));
        return;
    }
    if (!me)
        return;
    m_ok->setEnabled(false);
    quint8 kind = skLog;
    m_log.Title = cut(m_title->text(), 100);
    m_log.LogDate = daynumber::fromDate(m_date->date());
    // The long text goes out before the record, and only if it was edited.
    if (m_content->changed())
        sendContent();
    const QString content = m_content->text();
    m_log.Content = cut(content, 255);
    // Length is the GBK byte length of the whole content, not of the cut Content, and FormShow
    // uses it as the number of bytes to show.
    m_log.Length = gbk::byteLength(content);
    m_log.SumUp = cut(m_sumUp->text(), 255);
    m_log.NextStep = cut(m_nextStep->text(), 255);
    m_log.DeptID = me->BranchID;
    const QString comment = m_reText->text();
    // When isReview is true, the window is saved as a leader's review. It needs a comment and a
    // score whose text is not "0"; otherwise the button is re-enabled and nothing is sent.
    if (reports::isReview(m_log, me->ID, me->LevelID, comment)) {
        if (comment.isEmpty() || m_inte->text() == QStringLiteral("0")) {
            showMessage(this, QMessageBox::Information, CaptionHint, QStringLiteral("请点评内容和分数!"));
            m_ok->setEnabled(true);
            return;
        }
        kind = skUpdateLog;
        m_log.SayName = cut(me->LoginName, 20);
        m_log.ReText = cut(comment, 255);
        m_log.Inte = m_inte->text().toInt();
    } else {
        // When the save is not a review, it is the author's own report, so the sender becomes its
        // author.
        m_log.UserID = me->ID;
        m_log.UserName = cut(me->LoginName, 20);
    }
    // The dialog closes right after sending and does not wait for the server's reply.
    m_s.session.send(kind, m_log);
    m_ok->setEnabled(true);
    Q_EMIT sent(kind);
    accept();
}

void TFLog::DeleteClick()
{
    // The button is disabled while the delete request is sent.
    m_delete->setEnabled(false);
    m_s.session.send(skDelLog, m_log);
    m_delete->setEnabled(true);
    Q_EMIT sent(skDelLog);
    accept();
}

ExportForm TFLog::exportForm() const
{
    ExportForm f;
    // The export title starts with the report date, for example "2024-03-05" followed by the
    // caption.
    f.title = m_date->date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("工作报告");
    f.rows = {{QStringLiteral("标题"), m_title->text()},
              {QStringLiteral("内容"), m_content->text()},
              {QStringLiteral("总结"), m_sumUp->text()},
              {QStringLiteral("下一步计划"), m_nextStep->text()},
              {QStringLiteral("领导意见"), m_reText->text()},
              {QStringLiteral("领导评分:") + m_inte->text(), QStringLiteral("领导:") + m_sayName->text()}};
    return f;
}

void TFLog::ExcelClick()
{
    m_s.exporter.CopyFormExcel(this, exportForm());
}

} // namespace tavik::ui

/*
 * Edits one work diary record held in m_work. build() lays out the visibility radio buttons, the
 * date, title, content and remark fields and the attachment row; FormShow() then fills them from
 * the record, or with today's defaults when Workid is 0. Visibility clicks and uploads write into
 * m_work at once. OKClick copies the remaining fields, with their lengths capped, and sends the
 * record as skWork; DeleteClick sends it as skDelWork. For an existing entry, OK and delete stay
 * visible only to its author, and only while diary::workLocked is false.
 */
#include "tfwork.h"

#include "attachments/attachments.h"
#include "attachments/uploadguard.h"
#include "diary/diaryrules.h"
#include "directory/directory.h"
#include "protocol/daynumber.h"
#include "protocol/gbk.h"
#include "reports/reportrules.h"
#include "session/session.h"
#include "settings/messages.h"
#include "workitems/bytememo.h"
#include "workitems/itemform.h"
#include "workitems/linklabel.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace tavik::ui {

using namespace itemform;

TFWork::TFWork(ItemServices services, const TCBWork &r, QWidget *parent)
    : QDialog(parent), m_s(std::move(services)), m_work(r)
{
    // Only an existing entry has its author's name in the title.
    setWindowTitle(m_work.Workid ? m_work.UserName + QStringLiteral("工作日志") : QStringLiteral("工作日志"));
    setAccessibleName(QStringLiteral("工作日志"));
    build();
    FormShow();
}

void TFWork::build()
{
    auto *grid = new QGridLayout(this);
    int row = 0;
    auto *top = new QHBoxLayout;
    m_visibility = new QButtonGroup(this);
    // Each button's group id is the visibility value for its caption, so idClicked delivers that
    // value straight to TypeID.
    for (const QString &caption :
         {QStringLiteral("公开"), QStringLiteral("个人"), QStringLiteral("本部门"), QStringLiteral("上级")}) {
        auto *b = new QRadioButton(caption, this);
        b->setAccessibleName(caption);
        m_visibility->addButton(b, diary::visibilityOf(caption));
        top->addWidget(b);
    }
    m_date = new QDateEdit(this);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    top->addWidget(buddyLabel(QStringLiteral("时间"), m_date, this));
    top->addWidget(m_date);
    grid->addLayout(top, row++, 0, 1, 2);
    m_title = new QLineEdit(this);
    grid->addWidget(buddyLabel(QStringLiteral("标题"), m_title, this), row, 0);
    grid->addWidget(m_title, row++, 1);
    // The content and remark memos get limits of 1000 and 255; OKClick encodes the content up to
    // m_content->maxBytes().
    m_content = new ByteMemo(1000, this);
    grid->addWidget(buddyLabel(QStringLiteral("内容"), m_content, this), row, 0, Qt::AlignTop);
    grid->addWidget(m_content, row++, 1);
    m_remark = new ByteMemo(255, this);
    m_remark->setMaximumHeight(80);
    grid->addWidget(buddyLabel(QStringLiteral("说明"), m_remark, this), row, 0, Qt::AlignTop);
    grid->addWidget(m_remark, row++, 1);
    auto *actions = new QHBoxLayout;
    m_link = new LinkLabel(this);
    m_attach = button(QStringLiteral("附件"), this);
    m_verify = button(QStringLiteral("附件校对"), this);
    m_ok = button(QStringLiteral("确定"), this);
    m_delete = button(QStringLiteral("删除"), this);
    actions->addWidget(m_link, 1);
    for (QPushButton *b : {m_attach, m_verify, m_ok, m_delete})
        actions->addWidget(b);
    grid->addLayout(actions, row++, 0, 1, 2);
    m_ok->setDefault(true);
    // Delete starts hidden; FormShow shows it only for an existing entry that is still open to its
    // author.
    m_delete->hide();
    resize(480, 420);

    connect(m_visibility, &QButtonGroup::idClicked, this, [this](int v) { m_work.TypeID = v; });
    connect(m_ok, &QPushButton::clicked, this, &TFWork::OKClick);
    connect(m_delete, &QPushButton::clicked, this, &TFWork::DeleteClick);
    // What the window holds, and what an upload (or a failed one) puts there.
    auto held = [this] { return Attachment{m_work.TrueFileName, m_work.FileName, m_work.FileSize}; };
    // put updates the record and the link label together, so the link always shows the file the
    // record names.
    auto put = [this](const Attachment &a) {
        m_work.TrueFileName = a.TrueFileName;
        m_work.FileName = a.FileName;
        m_work.FileSize = qint32(a.FileSize);
        m_link->setFileName(a.TrueFileName);
    };
    // When upload yields no value, the record keeps the attachment it had.
    connect(m_attach, &QPushButton::clicked, this, [this, put] {
        if (const auto a = m_s.attachments.upload(this, AttachmentPrefix::Item, ConnectFailure::Silent))
            put(*a);
    });
    keepOnlyWholeUploads(m_s.attachments, this, held, put);
    connect(m_verify, &QPushButton::clicked, this, [this, held] { m_s.attachments.verify(held()); });
    // Clicking the link does nothing while the record holds no attachment.
    connect(m_link, &LinkLabel::clicked, this, [this, held] {
        const Attachment a = held();
        if (!a.isEmpty())
            m_s.attachments.download(this, a);
    });
}

QRadioButton *TFWork::visibilityButton(qint32 value) const
{
    // qobject_cast gives nullptr for an id that has no button.
    return qobject_cast<QRadioButton *>(m_visibility->button(value));
}

void TFWork::FormShow()
{
    // Today comes first; an existing entry overwrites it with its stored date further down.
    m_date->setDate(QDate::currentDate());
    // Selecting the button counts as its click: the entry takes its value.
    const diary::Visibility shown = diary::visibilityShown(m_work.TypeID);
    visibilityButton(shown)->setChecked(true);
    // Writing the shown value back keeps TypeID in step with the checked button, even when the
    // stored value differed.
    m_work.TypeID = shown;
    m_title->setText(m_work.Title);
    m_content->setText(
        gbk::decode(m_work.Content.left(qBound(0, m_work.Length, int(m_work.Content.size())))));
    m_remark->setText(m_work.Remark);
    // A new entry gets a day title for today and a cleared attachment; OK stays visible and delete
    // stays hidden.
    if (m_work.Workid == 0) {
        m_title->setText(reports::periodTitle(reports::pDay, QDate::currentDate()));
        m_work.FileName.clear();
        m_work.TrueFileName.clear();
        m_work.FileSize = 0;
        return;
    }
    m_link->setFileName(m_work.TrueFileName);
    m_date->setDate(daynumber::toDate(m_work.WorkDate));
    const Employee *me = m_s.dir.Me;
    // With no known current user (Me null), nobody counts as the author.
    const bool own = me && me->ID == m_work.UserID;
    const bool open = own && !diary::workLocked(m_work, QDate::currentDate());
    // Other people's entries and locked entries open read-only, with both buttons hidden.
    m_ok->setVisible(open);
    m_delete->setVisible(open);
}

void TFWork::OKClick()
{
    const Employee *me = m_s.dir.Me;
    if (m_title->text().isEmpty()) {
        showMessage(this, QMessageBox::Information, CaptionHint, QStringLiteral("请输入主题!!"));
        return;
    }
    // The entry names its attachment: it goes out only once the file is on the server.
    if (m_s.attachments.transferring()) {
        showMessage(this, QMessageBox::Information, CaptionHint, QStringLiteral("正在上传中，请稍后..."));
        return;
    }
    // A missing current user ends the click silently: no message, and the window stays open.
    if (!me)
        return;
    // The button is disabled only around the send and enabled again before the dialog closes.
    m_ok->setEnabled(false);
    m_work.Title = cut(m_title->text(), 100);
    m_work.WorkDate = daynumber::fromDate(m_date->date());
    // encode stops at the memo's byte limit, and Length records the encoded size, the same count
    // FormShow uses to trim Content.
    const QByteArray content = gbk::encode(m_content->text(), m_content->maxBytes());
    m_work.Content = content;
    m_work.Length = int(content.size());
    m_work.Remark = cut(m_remark->text(), 255);
    // Department, user id and name always come from the current user, so saving stamps the entry
    // as theirs.
    m_work.DeptID = me->BranchID;
    m_work.UserID = me->ID;
    m_work.UserName = cut(me->LoginName, 20);
    m_s.session.send(skWork, m_work);
    m_ok->setEnabled(true);
    accept();
}

void TFWork::DeleteClick()
{
    m_delete->setEnabled(false);
    // The whole record goes out; the tree handler in DiaryController reads only Workid from
    // skDelWork packets.
    m_s.session.send(skDelWork, m_work);
    m_delete->setEnabled(true);
    accept();
}

} // namespace tavik::ui

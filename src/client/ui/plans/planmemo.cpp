/*
 * Implements the stage memo and its group. Each memo keeps its text within MaxBytes GBK bytes,
 * reports focus changes and typed characters, and copies a double-clicked selection to the
 * clipboard. The group ties those signals to the shared cFlag and each memo's tag, so a changed
 * memo is handed to the send callback when focus leaves it, and marked memos can also be flushed
 * together.
 */
#include "planmemo.h"

#include "protocol/gbk.h"
#include "workitems/bytelimit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

namespace tavik::ui {

PlanMemo::PlanMemo(int seq, const QString &caption, QWidget *parent) : QPlainTextEdit(parent), m_seq(seq)
{
    setAccessibleName(caption);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
    // The byte limiter is a child of the memo and runs after every text change, whether typed,
    // pasted or set from code.
    auto *limit = new ByteLimit(this, MaxBytes);
    connect(this, &QPlainTextEdit::textChanged, limit, &ByteLimit::fit);
}

void PlanMemo::setText(const QString &text)
{
    setPlainText(cutToBytes(text, MaxBytes));
}

void PlanMemo::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    Q_EMIT entered();
}

void PlanMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    Q_EMIT left();
}

void PlanMemo::keyPressEvent(QKeyEvent *event)
{
    // The check is made before the base handler runs. Only a printable character in an editable
    // memo counts, so arrows, Tab and shortcuts emit nothing.
    const bool character = !isReadOnly() && !event->text().isEmpty() && event->text().at(0).isPrint();
    QPlainTextEdit::keyPressEvent(event);
    if (character)
        Q_EMIT typed();
}

void PlanMemo::mouseDoubleClickEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseDoubleClickEvent(event);
    const QString selected = textCursor().selectedText();
    if (!selected.isEmpty())
        QApplication::clipboard()->setText(selected);
}

MemoGroup::MemoGroup(Send send, QObject *parent) : QObject(parent), m_send(std::move(send)) {}

void MemoGroup::add(PlanMemo *memo)
{
    m_memos.append(memo);
    // Any change, including setText from a preset or an incoming text, raises the group flag and
    // marks this memo.
    connect(memo, &QPlainTextEdit::textChanged, this, [this, memo] {
        cFlag = true;
        memo->tag = 1;
    });
    // Entering clears the flag, so leaving again without an edit sends nothing, even if the memo
    // is still marked.
    connect(memo, &PlanMemo::entered, this, [this] { cFlag = false; });
    connect(memo, &PlanMemo::left, this, [this, memo] { sendOne(memo); });
}

void MemoGroup::sendOne(PlanMemo *memo)
{
    // The flag stays set after a send; only this memo's mark is cleared.
    if (!cFlag)
        return;
    m_send(memo);
    memo->tag = 0;
}

void MemoGroup::sendMarked()
{
    for (PlanMemo *memo : std::as_const(m_memos))
        if (memo->tag == 1)
            sendOne(memo);
}

void MemoGroup::sendAllMarked()
{
    for (PlanMemo *memo : std::as_const(m_memos))
        if (memo->tag == 1) {
            m_send(memo);
            memo->tag = 0;
        }
}

TCBText longText(qint32 id, qint32 fromId, qint32 pid, int seq, const QString &text)
{
    TCBText t;
    t.id = id;
    t.fromID = fromId;
    t.PID = pid;
    t.TypeID = 1;
    t.Seq = seq;
    t.Content = gbk::encode(text, PlanMemo::MaxBytes);
    t.Length = qint32(t.Content.size());
    return t;
}

} // namespace tavik::ui

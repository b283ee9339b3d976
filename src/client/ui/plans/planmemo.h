// A stage memo of the plan windows: at most 1800 GBK bytes (what its long
// text holds; more cannot be typed), and the mark
// that says its text changed since it was last sent as a long text. A window
// sends a memo's long text when the memo is left while its cFlag is set.
#pragma once

#include "protocol/protocol.h"

#include <QPlainTextEdit>

#include <functional>

namespace tavik::ui {

class PlanMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    static constexpr int MaxBytes = 1800;

    PlanMemo(int seq, const QString &caption, QWidget *parent = nullptr);

    int seq() const { return m_seq; }
    // The memo's tag: 1 once changed, 0 once its text was sent.
    int tag = 0;

    // Text set from outside (a preset, an incoming long text): it counts as a change.
    void setText(const QString &text);
    QString text() const { return toPlainText(); }

Q_SIGNALS:
    void entered();
    void left();
    // The user typed a character into it.
    void typed();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    int m_seq;
};

// The memos of one window and their common flag cFlag: a change in any memo
// sets it and marks that memo, entering any memo clears it; leaving a memo
// while it is set sends that memo's long text and clears its mark.
class MemoGroup : public QObject
{
    Q_OBJECT
public:
    using Send = std::function<void(PlanMemo *memo)>;
    MemoGroup(Send send, QObject *parent);

    void add(PlanMemo *memo);
    // The memos still marked, in the order they were added, while cFlag is set.
    void sendMarked();
    // Every memo still marked, whether cFlag is set or not: what the user
    // may not lose when the item goes out (a preset is marked, and passing
    // through a memo without a change clears cFlag).
    void sendAllMarked();
    void sendOne(PlanMemo *memo);
    bool cFlag = false;

private:
    Send m_send;
    QList<PlanMemo *> m_memos;
};

// The long-text record of a memo: the text's GBK bytes, at most the 1800 the
// record holds (cut on a character boundary), and their number.
TCBText longText(qint32 id, qint32 fromId, qint32 pid, int seq, const QString &text);

} // namespace tavik::ui

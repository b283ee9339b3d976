// A memo that holds at most a number of GBK bytes and tracks changes by the
// user for the long texts. A full memo refuses what does not fit: the end of
// what was just typed or pasted is cut, never the text already there, and
// undo and redo step past the cut. Entering the memo clears the
// change flag, a change by the user sets it and marks the memo changed
// (the tag), and leaving it with the flag set asks for the text to be sent.
#pragma once

#include <QPlainTextEdit>

namespace tavik::ui {

class ByteLimit;

class ByteMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit ByteMemo(int maxBytes, QWidget *parent = nullptr);

    int maxBytes() const;
    // Replaces the text without counting as a change by the user.
    void setText(const QString &text);
    QString text() const { return toPlainText(); }

    // cFlag: changed since the memo was entered.
    bool cFlag() const { return m_cFlag; }
    // The tag: changed and not yet sent.
    bool changed() const { return m_tag; }
    void setChanged(bool on) { m_tag = on; }

Q_SIGNALS:
    // The memo lost the focus after a change by the user.
    void leftChanged();

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    void textChangedByUser();

    ByteLimit *m_limit; // a child
    bool m_cFlag = false;
    bool m_tag = false;
    bool m_programmatic = false;
};

} // namespace tavik::ui

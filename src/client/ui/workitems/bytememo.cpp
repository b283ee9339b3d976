/*
 * Wraps a plain-text edit with a ByteLimit that cuts each change to the byte limit, and tracks
 * edits by the user. A textChanged that setText did not cause raises both the focus-scoped flag
 * and the tag, and leaving the memo with the flag raised emits leftChanged.
 */
#include "bytememo.h"

#include "bytelimit.h"

namespace tavik::ui {

ByteMemo::ByteMemo(int maxBytes, QWidget *parent)
    : QPlainTextEdit(parent), m_limit(new ByteLimit(this, maxBytes))
{
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &ByteMemo::textChangedByUser);
}

int ByteMemo::maxBytes() const
{
    return m_limit->maxBytes();
}

void ByteMemo::setText(const QString &text)
{
    m_programmatic = true;
    setPlainText(cutToBytes(text, maxBytes()));
    m_programmatic = false;
}

void ByteMemo::textChangedByUser()
{
    // fit runs before the programmatic check, so setText's change also goes through the limit and
    // refreshes its undo count.
    m_limit->fit();
    if (m_programmatic)
        return;
    m_cFlag = true;
    m_tag = true;
}

void ByteMemo::focusInEvent(QFocusEvent *e)
{
    m_cFlag = false;
    QPlainTextEdit::focusInEvent(e);
}

void ByteMemo::focusOutEvent(QFocusEvent *e)
{
    QPlainTextEdit::focusOutEvent(e);
    if (m_cFlag)
        Q_EMIT leftChanged();
}

} // namespace tavik::ui

#include "bytememo.h"

#include "protocol/gbk.h"

#include <QTextCursor>

namespace tavik::ui {

ByteMemo::ByteMemo(int maxBytes, QWidget *parent) : QPlainTextEdit(parent), m_max(maxBytes)
{
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &ByteMemo::textChangedByUser);
}

void ByteMemo::setText(const QString &text)
{
    m_programmatic = true;
    setPlainText(gbk::decode(gbk::encode(text, m_max)));
    m_programmatic = false;
}

void ByteMemo::textChangedByUser()
{
    if (m_programmatic)
        return;
    const QString t = toPlainText();
    if (gbk::byteLength(t) > m_max) {
        // Typing stops at the limit: keep what fits.
        m_programmatic = true;
        setPlainText(gbk::decode(gbk::encode(t, m_max)));
        moveCursor(QTextCursor::End);
        m_programmatic = false;
    }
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

#include "bytememo.h"

#include "protocol/gbk.h"

#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>

#include <utility>

namespace tavik::ui {

namespace {
QString cutToBytes(const QString &text, int capacity)
{
    return gbk::decode(gbk::encode(text, capacity));
}
} // namespace

ByteMemo::ByteMemo(int maxBytes, QWidget *parent) : QPlainTextEdit(parent), m_max(maxBytes)
{
    setTabChangesFocus(true);
    // The last change is noted here and cut in textChanged, once the document
    // has finished reporting it.
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
        m_lastChange = {position, added};
    });
    connect(this, &QPlainTextEdit::textChanged, this, &ByteMemo::textChangedByUser);
}

void ByteMemo::setText(const QString &text)
{
    m_programmatic = true;
    setPlainText(cutToBytes(text, m_max));
    m_programmatic = false;
    m_undoSteps = document()->availableUndoSteps();
}

void ByteMemo::textChangedByUser()
{
    const auto [position, added] = std::exchange(m_lastChange, Change{});
    if (m_programmatic)
        return;
    cutToFit(position, added);
    m_lastChange = {}; // the cut's own change
    m_undoSteps = document()->availableUndoSteps();
    m_cFlag = true;
    m_tag = true;
}

void ByteMemo::cutToFit(int position, int added)
{
    QTextDocument *doc = document();
    const QString text = toPlainText();
    const int excess = gbk::byteLength(text) - m_max;
    if (excess <= 0)
        return;
    const QSignalBlocker block(this);
    if (doc->isRedoAvailable()) {
        // An undo (or redo) brought back what a cut had taken: one more step
        // the same way reaches the text before the input (or the cut again),
        // and both fit. Cutting here would add a step and undo could never
        // get past it.
        if (doc->availableUndoSteps() < m_undoSteps)
            doc->undo();
        else
            doc->redo();
        return;
    }
    // What the user had written stays; what was just typed or pasted is cut
    // to fit, on a character boundary, and the cursor stays where the input
    // ends.
    const int from = qBound(0, position, int(text.size()));
    const int to = qBound(from, position + added, int(text.size()));
    const QString inserted = text.mid(from, to - from);
    const int keep = int(cutToBytes(inserted, qMax(0, gbk::byteLength(inserted) - excess)).size());
    QTextCursor cut(doc);
    cut.setPosition(from + keep);
    cut.setPosition(to, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    setTextCursor(cut);
    if (gbk::byteLength(toPlainText()) > m_max) { // a change that was no insert
        setPlainText(cutToBytes(toPlainText(), m_max));
        moveCursor(QTextCursor::End);
    }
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

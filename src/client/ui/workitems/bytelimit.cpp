#include "bytelimit.h"

#include "protocol/gbk.h"

#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>

#include <utility>

namespace tavik::ui {

QString cutToBytes(const QString &text, int capacity)
{
    return gbk::byteLength(text) > capacity ? gbk::decode(gbk::encode(text, capacity)) : text;
}

ByteLimit::ByteLimit(QPlainTextEdit *edit, int maxBytes) : QObject(edit), m_edit(edit), m_max(maxBytes)
{
    // The last change is noted here and cut in fit(), once the document has
    // finished reporting it.
    connect(edit->document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
        m_lastChange = {position, added};
    });
}

void ByteLimit::fit()
{
    const auto [position, added] = std::exchange(m_lastChange, Change{});
    cutToFit(position, added);
    m_lastChange = {}; // the cut's own change
    m_undoSteps = m_edit->document()->availableUndoSteps();
}

void ByteLimit::cutToFit(int position, int added)
{
    QTextDocument *doc = m_edit->document();
    const QString text = m_edit->toPlainText();
    const int excess = gbk::byteLength(text) - m_max;
    if (excess <= 0)
        return;
    const QSignalBlocker block(m_edit);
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
    // to fit, and the cursor stays where the input ends.
    const int from = qBound(0, position, int(text.size()));
    const int to = qBound(from, position + added, int(text.size()));
    const QString inserted = text.mid(from, to - from);
    const int keep = int(cutToBytes(inserted, qMax(0, gbk::byteLength(inserted) - excess)).size());
    QTextCursor cut(doc);
    cut.setPosition(from + keep);
    cut.setPosition(to, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    m_edit->setTextCursor(cut);
    if (gbk::byteLength(m_edit->toPlainText()) > m_max) { // a change that was no insert
        m_edit->setPlainText(cutToBytes(m_edit->toPlainText(), m_max));
        m_edit->moveCursor(QTextCursor::End);
    }
}

} // namespace tavik::ui

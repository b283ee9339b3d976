// Holds a plain-text edit to a number of GBK bytes the way a length-limited
// edit does: what was just typed or pasted is cut to fit, on a character
// boundary, never the text already there; the cursor stays where the input
// ends, and undo and redo step past the cut.
#pragma once

#include <QObject>

class QPlainTextEdit;

namespace tavik::ui {

class ByteLimit : public QObject
{
public:
    // A child of edit; the owner calls fit() from the edit's textChanged.
    ByteLimit(QPlainTextEdit *edit, int maxBytes);

    int maxBytes() const { return m_max; }
    // Cuts what the last change brought in past the limit.
    void fit();

private:
    void cutToFit(int position, int added);

    struct Change
    {
        int position = 0;
        int added = 0;
    };
    QPlainTextEdit *m_edit;
    int m_max;
    Change m_lastChange; // the document's last change, cut in fit()
    int m_undoSteps = 0; // the undo steps after the last change
};

// The text cut to capacity GBK bytes on a character boundary.
QString cutToBytes(const QString &text, int capacity);

} // namespace tavik::ui

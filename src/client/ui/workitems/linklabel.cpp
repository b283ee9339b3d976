/*
 * Shows an attachment's file name, or the placeholder when the name is empty, drawn as a blue
 * underlined link with a pointing-hand cursor.
 */
#include "linklabel.h"

#include "accessibility/clickablelabel.h"

#include <QMouseEvent>

namespace tavik::ui {

LinkLabel::LinkLabel(QWidget *parent) : QLabel(QStringLiteral("无"), parent)
{
    setTextFormat(Qt::PlainText); // the name another user gave the file: text, never markup
    setToolTip(QStringLiteral("双击下载"));
    setAccessibleName(QStringLiteral("附件名"));
    setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    setCursor(Qt::PointingHandCursor);
    makeLabelClickable(this, LabelClick::Single);
}

void LinkLabel::setFileName(const QString &name)
{
    setText(name.isEmpty() ? QStringLiteral("无") : name);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *e)
{
    // Only a release of the left button emits clicked; other buttons get only the base handling.
    QLabel::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton)
        Q_EMIT clicked();
}

} // namespace tavik::ui

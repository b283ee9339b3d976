/*
 * Builders shared by the item forms; every labelled control and every button gets its caption as
 * its accessible name.
 */
#include "itemform.h"

#include "protocol/gbk.h"

#include <QLabel>
#include <QPushButton>

namespace tavik::ui::itemform {

QString cut(const QString &text, int bytes)
{
    // Always round-trips through GBK, capped at the given number of bytes, even when the text
    // already fits.
    return gbk::decode(gbk::encode(text, bytes));
}

QLabel *buddyLabel(const QString &caption, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(caption, parent);
    l->setBuddy(buddy);
    buddy->setAccessibleName(caption);
    return l;
}

QPushButton *button(const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setAccessibleName(caption);
    return b;
}

} // namespace tavik::ui::itemform

// The application as screen readers see it: its windows, and the pop-up
// menus while they are open (the toolkit leaves pop-ups out, so a menu
// opened by the "文件" button or a tree could not be found from the top).
#pragma once

#include <QAccessibleApplication>
#include <QObjectList>

namespace tavik::ui {

class AccessibleApplication : public QAccessibleApplication
{
public:
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *child(int index) const override;

private:
    static QObjectList openPopups();
};

} // namespace tavik::ui

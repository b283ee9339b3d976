// The details window of a person ("用户资料").
#pragma once

#include <QDialog>

namespace tavik {
class Directory;
struct Employee;
} // namespace tavik

namespace tavik::ui {

class TFUserDetail : public QDialog
{
    Q_OBJECT
public:
    TFUserDetail(const Employee &person, const Directory &dir, QWidget *parent = nullptr);

    // The value shown beside a caption such as "用户代号:".
    QString valueOf(const QString &caption) const;

private:
    QStringList m_captions;
    QStringList m_values;
};

} // namespace tavik::ui

// The attachment link of an item window: the attachment's file name (or
// "无"), with the hint "双击下载"; a click asks for the download.
#pragma once

#include <QLabel>

namespace tavik::ui {

class LinkLabel : public QLabel
{
    Q_OBJECT
public:
    explicit LinkLabel(QWidget *parent = nullptr);
    void setFileName(const QString &name);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
};

} // namespace tavik::ui

// The about box: the maker's text and the product's description.
#pragma once

#include <QDialog>

namespace tavik::ui {

class TAboutForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutForm(QWidget *parent = nullptr);
};

} // namespace tavik::ui

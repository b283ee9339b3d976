// The handover dialog "工作移交": who hands his plans over (only a level-3
// user may pick someone else), who receives them, and whether all plans or
// only unfinished ones move. One skMove goes to the server, which moves the
// plans and tells the trees.
#pragma once

#include <QDialog>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tavik {
class Directory;
}

namespace tavik::ui {

class TFMove : public QDialog
{
    Q_OBJECT
public:
    struct Pick
    {
        qint32 id = 0;
        QString name;
    };
    struct Hooks
    {
        std::function<bool(const QByteArray &packet)> send;
        // The recipient picker with its Roleid: the first ticked person.
        std::function<std::optional<Pick>(int roleid)> pick;
    };

    TFMove(const Directory &dir, Hooks hooks, QWidget *parent = nullptr);

    qint32 FromID = 0;
    qint32 ObjID = 0;

    void pickFrom();
    void pickTo();
    void OKClick();

    QLineEdit *toFrom, *ToObj;
    QPushButton *bselect, *bselectTo, *OK;
    QRadioButton *all, *unfinished;

private:
    void pickInto(QPushButton *button, qint32 *id, QLineEdit *edit);

    const Directory &m_dir;
    Hooks m_hooks;
};

} // namespace tavik::ui

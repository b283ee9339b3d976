/*
 * The about dialog is a fixed-size modal dialog. It holds a group box with the maker's rich-text
 * label, a QTextBrowser with a static HTML product description, and an OK button. After the layout
 * is built, the dialog is moved to the centre of the primary screen.
 */
#include "taboutform.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace tavik::ui {

TAboutForm::TAboutForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("Tavik工作安排管理系统"));
    setModal(true);
    // Because the size is fixed, rect() already has its final size when the dialog is centred at
    // the end of the constructor.
    setFixedSize(605, 442);

    auto *root = new QVBoxLayout(this);
    auto *top = new QGroupBox(this);
    top->setObjectName(QStringLiteral("GroupBox1"));
    top->setAccessibleName(QStringLiteral("Tavik工作安排管理系统"));
    auto *topLayout = new QVBoxLayout(top);
    auto *maker = new QLabel(QStringLiteral("<b>Tavik 工作安排管理系统</b><br>"
                                            "单位内部的工作安排、工作报告、工作日记、公告与消息。<br>"
                                            "客户端与中心服务器由 Tavik 项目组开发。"),
                             top);
    maker->setObjectName(QStringLiteral("lblMaker"));
    maker->setWordWrap(true);
    // The accessible name is the label's text, including its markup.
    maker->setAccessibleName(maker->text());
    topLayout->addWidget(maker);
    root->addWidget(top);

    // The product information, shown here; nothing is loaded from outside.
    auto *info = new QTextBrowser(this);
    info->setObjectName(QStringLiteral("WebBrowser1"));
    info->setAccessibleName(QStringLiteral("产品介绍"));
    // With link opening switched off, clicking a link does not replace the shown description.
    info->setOpenLinks(false);
    info->setHtml(QStringLiteral(
        "<h3>产品介绍</h3>"
        "<p>员工登录中心服务器后，可以：</p><ul>"
        "<li>按部门查看同事及其在线状态；</li>"
        "<li>接收、安排、执行、检查和评定工作计划（计划、执行、检查、处理四个阶段及领导意见）；</li>"
        "<li>填写日报、周报、月报、季报、年报，由上级审阅评分；</li>"
        "<li>记工作日记，发布和接收公告，收发短消息并保存历史记录；</li>"
        "<li>查询计划、报告、日记和公告，统计工作状态与质量，并导出为电子表格。</li></ul>"
        "<p>消息、计划、报告、日记和公告均可带一个附件，经由服务器指定的FTP服务器传送。</p>"));
    root->addWidget(info, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Ok)->setAccessibleName(QStringLiteral("确定"));
    // The only button accepts; closing the window rejects, as for any QDialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    root->addWidget(buttons);

    // Centred on the desktop, whatever the parent.
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

} // namespace tavik::ui

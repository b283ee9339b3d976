// Raises one alert the way a plan reminder does and lets it rise; prints
// "ready" with the pop-up's place once it is fully up, then keeps it there
// until killed. scripts/screenshot-alert photographs it.
#include "alert/tmsgform.h"
#include "directory/directory.h"
#include "directory/varnix.h"
#include "session/session.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    tavik::Varnix vars;
    vars.MsgTime = 3600; // held while the picture is taken
    tavik::Directory dir;
    tavik::Session session(vars, dir);
    tavik::ui::TMsgForm alert(vars, session);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &alert, [&] {
        if (alert.cycle().phase() != tavik::AlertPhase::Holding)
            return;
        poll.stop();
        QTimer::singleShot(500, &alert, [&] {
            std::printf("ready %d %d %d %d\n", alert.x(), alert.y(), alert.width(), alert.height());
            std::fflush(stdout);
        });
    });
    poll.start(50);
    alert.ShowAlert(QStringLiteral("季度销售计划"),
                    QStringLiteral("您的工作“季度销售计划”还有1天到期，请抓紧完成。"), tavik::mkInfo, 42);
    return app.exec();
}

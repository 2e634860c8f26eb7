// rdrendo-grab FILE.png WINDOW: saves what an X window of the display shows (a window
// id as xdotool prints it), for the documentation's pictures of the running program.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: rdrendo-grab FILE.png WINDOW-ID\n", stderr);
        return 2;
    }
    bool ok = false;
    const WId window = QString::fromLocal8Bit(argv[2]).toULongLong(&ok, 0);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!ok || !screen) {
        std::fputs("rdrendo-grab: no window id or no screen\n", stderr);
        return 2;
    }
    const QPixmap shot = screen->grabWindow(window);
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "rdrendo-grab: cannot save %s\n", argv[1]);
        return 2;
    }
    return 0;
}

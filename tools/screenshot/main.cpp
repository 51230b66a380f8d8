// tessaron-screenshot FILE: saves what the X display ($DISPLAY) shows, e.g. the program running
// under Xvfb on a machine without a screen. The format follows the file's extension.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: tessaron-screenshot FILE\n");
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr || !screen->grabWindow(0).save(arguments[1])) {
        std::fprintf(stderr, "tessaron-screenshot: the screen cannot be saved to %s\n",
                     arguments[1].toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

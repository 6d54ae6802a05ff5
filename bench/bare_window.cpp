// The floor of bench_app_start: a bare Qt program that shows an empty QMainWindow and says so,
// as plinket does when its board window is up.

#include <QApplication>
#include <QMainWindow>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1240, 820);
    window.show();
    std::fputs("the board window is up\n", stdout);
    std::fflush(stdout);
    return app.exec();
}

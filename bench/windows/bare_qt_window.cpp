// The baseline of the start-up benchmark: the least a Qt Widgets program
// does to show a window, built with the same Qt as zuvezuz.exe.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare Qt window"));
    window.resize(800, 600);
    window.show();
    return app.exec();
}

// The program entry: the application object with the program icon, the one
// main window and its event loop. The exit code is always 0.
#include "Unit1.h"
#include "application.h"
#include "qt_dialogs.h"
#include "termination_signals.h"

#include <QIcon>
#include <QPixmap>

#include "zuvezuz_icon.xpm"

int main(int argc, char** argv)
{
    zuvezuz::catchTerminationSignals();
    zuvezuz::QtDialogs dialogs;
    zuvezuz::Application app(argc, argv, dialogs);
    app.setWindowIcon(QIcon(QPixmap(zuvezuz_icon_xpm)));
    return app.run([&dialogs] {
        auto window = std::make_unique<TForm1>(dialogs);
        zuvezuz::closeOnTerminationSignal(*window);
        return window;
    });
}

// The program entry: the application object, the one main window and its
// event loop. The exit code is always 0.
#include "Unit1.h"
#include "application.h"
#include "qt_dialogs.h"

int main(int argc, char** argv)
{
    zuvezuz::QtDialogs dialogs;
    zuvezuz::Application app(argc, argv, dialogs);
    return app.run([&dialogs] { return std::make_unique<TForm1>(dialogs); });
}

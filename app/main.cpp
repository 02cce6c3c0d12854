// The program entry: the command line first (help, version and a refusal
// need no display), then the application object with the program icon, the
// one main window and its event loop. A run ends with 0.
#include "Unit1.h"
#include "application.h"
#include "command_line.h"
#include "copy_number.h"
#include "qt_dialogs.h"
#include "settings_location.h"
#include "termination_requests.h"
#include "termination_signals.h"

#include <QIcon>
#include <QPixmap>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

#include "zuvezuz_icon.xpm"

namespace {

QStringList argumentsAfterProgram(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace

int main(int argc, char** argv)
{
    using zuvezuz::StartRequest;
    const QString program = QStringLiteral("zuvezuz");
    const StartRequest request = zuvezuz::readCommandLine(argumentsAfterProgram(argc, argv),
        [](const char* name) { return qEnvironmentVariable(name); });
    switch (request.action) {
    case StartRequest::Action::Help:
        std::fputs(zuvezuz::helpText(program,
                       zuvezuz::builtManualPage(program, QString::fromLocal8Bit(argv[0])))
                       .toLocal8Bit()
                       .constData(),
            stdout);
        return 0;
    case StartRequest::Action::Version:
        std::fputs(zuvezuz::versionText(program).toLocal8Bit().constData(), stdout);
        return 0;
    case StartRequest::Action::Refuse:
        std::fprintf(
            stderr, "%s: %s\n", qPrintable(program), request.refusal.toLocal8Bit().constData());
        return zuvezuz::kUsageExitCode;
    case StartRequest::Action::Run:
        break;
    }

    zuvezuz::catchTerminationRequests();
    zuvezuz::QtDialogs dialogs;
    zuvezuz::Application app(argc, argv, dialogs);
    app.setWindowIcon(QIcon(QPixmap(zuvezuz_icon_xpm)));
    QGuiApplication::setDesktopFileName(QStringLiteral(ZUVEZUZ_APP_ID));
    // Held until the program ends: a copy started meanwhile counts on.
    const zuvezuz::CopyNumber copy(
        QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    return app.run([&dialogs, &request, &copy] {
        auto window = std::make_unique<TForm1>(dialogs);
        window->setWindowTitle(zuvezuz::titleOfCopy(window->windowTitle(), copy.number()));
        window->setLogDirectory(request.logDirectory);
        if (!request.defaults)
            window->keepSettingsIn(zuvezuz::openUserSettings());
        // Once the event loop runs, so the trends open beside the shown window.
        if (request.openTrends)
            QTimer::singleShot(0, window.get(), [w = window.get()] { w->openTrends(); });
        zuvezuz::closeOnTerminationSignal(*window);
        return window;
    });
}

// The program entry: the command line first (help, version and a refusal
// need no display), then the application object with the program icon, the
// one main window and its event loop. A run ends with 0.
#include "Unit1.h"
#include "application.h"
#include "command_line.h"
#include "console.h"
#include "copy_number.h"
#include "own_program.h"
#include "qt_dialogs.h"
#include "settings_location.h"
#include "termination_requests.h"
#include "termination_signals.h"

#include <QIcon>
#include <QPixmap>
#include <QTimer>

#include "zuvezuz_icon.xpm"

namespace {

QStringList commandLineArguments(int argc, char** argv)
{
    QStringList arguments;
    for (const std::string& argument : zuvezuz::argumentsAfterProgram(argc, argv))
        arguments.append(QString::fromStdString(argument));
    return arguments;
}

void print(int (*write)(std::string_view), const QString& text)
{
    // A window program on Windows has no console of its own to print to.
    zuvezuz::reachStartingConsole();
    const QByteArray bytes = text.toUtf8();
    (void)write(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

} // namespace

int main(int argc, char** argv)
{
    using zuvezuz::StartRequest;
    const QString program = QStringLiteral("zuvezuz");
    const StartRequest request = zuvezuz::readCommandLine(commandLineArguments(argc, argv),
        [](const char* name) { return qEnvironmentVariable(name); });
    switch (request.action) {
    case StartRequest::Action::Help:
        print(zuvezuz::writeStandardOutput,
            zuvezuz::helpText(
                program, zuvezuz::builtManualPage(program, QString::fromLocal8Bit(argv[0]))));
        return 0;
    case StartRequest::Action::Version:
        print(zuvezuz::writeStandardOutput, zuvezuz::versionText(program));
        return 0;
    case StartRequest::Action::Refuse:
        print(zuvezuz::writeStandardError,
            QStringLiteral("%1: %2\n").arg(program, request.refusal));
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
    const zuvezuz::CopyNumber copy(zuvezuz::runtimeFolder());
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

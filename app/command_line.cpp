/*
 * Turns the raw arguments into a StartRequest and builds the texts printed for help and version.
 * Reading is one pass from left to right: the program's own options are tried first, then a table
 * of Qt's, and whatever matches neither is refused. Help, version and a refusal return at once, so
 * the first of them on the line decides. Options for Qt are checked and stepped over here, not
 * acted on. The environment's log folder is considered last, after the whole line has been
 * accepted.
 */
#include "command_line.h"

#include "own_program.h"
#include "port_names.h"
#include "settings_location.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <string_view>

namespace zuvezuz {

namespace {

    // Qt's own options (QGuiApplication, QApplication, the xcb platform) and
    // whether each takes a value. Qt accepts them with one dash or two.
    struct QtOption {
        // Spelled without dashes; the lookup compares the whole name, so a shortened one is not
        // found.
        std::string_view name;
        // Decides whether the next argument is stepped over. Wrongly true for "reverse", "-reverse
        // --trends" would swallow --trends; wrongly false for "style", "-style fusion" would be
        // refused at "fusion".
        bool takesValue;
    };
    constexpr std::array kQtOptions {
        QtOption { "platform", true },
        QtOption { "platformpluginpath", true },
        QtOption { "platformtheme", true },
        QtOption { "plugin", true },
        QtOption { "qwindowgeometry", true },
        QtOption { "qwindowicon", true },
        QtOption { "qwindowtitle", true },
        QtOption { "qwindowstate", true },
        QtOption { "reverse", false },
        QtOption { "session", true },
        QtOption { "style", true },
        QtOption { "stylesheet", true },
        QtOption { "widgetcount", false },
        QtOption { "display", true },
        QtOption { "geometry", true },
        QtOption { "title", true },
        QtOption { "name", true },
        QtOption { "visual", true },
        QtOption { "ncols", true },
        QtOption { "cmap", false },
        QtOption { "nograb", false },
        QtOption { "dograb", false },
        QtOption { "sync", false },
        QtOption { "fn", true },
        QtOption { "font", true },
        QtOption { "bg", true },
        QtOption { "background", true },
        QtOption { "fg", true },
        QtOption { "foreground", true },
        QtOption { "btn", true },
        QtOption { "button", true },
        QtOption { "im", true },
        QtOption { "inputstyle", true },
        QtOption { "testability", false },
        QtOption { "qmljsdebugger", true },
    };

    // Expects the name with its dashes and any "=value" already cut off. The result points into
    // the constant table, so it stays valid for the whole run; null means the name is not one of
    // Qt's.
    const QtOption* qtOption(QStringView bareName)
    {
        const auto found
            = std::find_if(kQtOptions.begin(), kQtOptions.end(), [&](const QtOption& o) {
                  // Built from pointer and length because a string_view does not promise a closing
                  // zero.
                  return bareName == QLatin1StringView(o.name.data(), o.name.size());
              });
        return found == kQtOptions.end() ? nullptr : &*found;
    }

    // Starts from a fresh request, so options read before the bad one are dropped. The text
    // carries neither the program's name nor a newline; main adds both when it prints.
    StartRequest refuse(const QString& why)
    {
        StartRequest request;
        request.action = StartRequest::Action::Refuse;
        request.refusal = why + QStringLiteral(" (zuvezuz --help lists the options)");
        return request;
    }

    // A log folder given as an empty text would silently mean the working
    // folder; it is refused instead. A relative one is kept as absolute so a
    // later change of the working folder cannot move the log.
    bool takeLogDirectory(const QString& value, StartRequest& request)
    {
        if (value.isEmpty())
            return false;
        // With /home/u as the working folder, "logs/../x" becomes /home/u/x. Whether the folder
        // exists is not checked here.
        request.logDirectory = QDir::cleanPath(QDir::current().absoluteFilePath(value));
        return true;
    }

} // namespace

// The outcome depends on order: "--help --bogus" asks for help, while "--bogus --help" is refused.
StartRequest readCommandLine(
    const QStringList& arguments, const std::function<QString(const char*)>& environment)
{
    StartRequest request;
    const QString fromEnvironment = environment("ZUVEZUZ_LOG_DIR");
    bool logDirectoryGiven = false;
    bool optionsEnded = false;

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Tested before everything else, so after "--" even "--help" or a second "--" is refused;
        // a "--" at the end of the line is accepted. An empty argument has no dash and is refused
        // here too.
        if (optionsEnded || !argument.startsWith(QLatin1Char('-'))
            || argument == QLatin1String("-"))
            return refuse(QStringLiteral("unexpected argument '%1'").arg(argument));
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            request.action = StartRequest::Action::Help;
            return request;
        }
        if (argument == QLatin1String("--version")) {
            request.action = StartRequest::Action::Version;
            return request;
        }
        if (argument == QLatin1String("--defaults")) {
            request.defaults = true;
            continue;
        }
        if (argument == QLatin1String("--trends")) {
            request.openTrends = true;
            continue;
        }
        // The "=" in the second test keeps a longer name such as "--log-dirs" from matching. When
        // the option is repeated, the last folder stays.
        if (argument == QLatin1String("--log-dir")
            || argument.startsWith(QLatin1String("--log-dir="))) {
            QString value;
            if (argument.contains(QLatin1Char('='))) {
                // Cuts at the first "=", so "--log-dir=a=b" gives the folder "a=b".
                value = argument.mid(argument.indexOf(QLatin1Char('=')) + 1);
            } else if (i + 1 < arguments.size()) {
                // The next argument is taken whatever it looks like: "--log-dir --trends" names a
                // folder "--trends" and opens no window.
                value = arguments[++i];
            } else {
                return refuse(QStringLiteral("option '--log-dir' needs a folder"));
            }
            if (!takeLogDirectory(value, request))
                return refuse(
                    QStringLiteral("option '--log-dir' needs a folder, not an empty text"));
            logDirectoryGiven = true;
            continue;
        }

        // One of Qt's options: left in place for the application object.
        QStringView bare
            = QStringView(argument).mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        // For "--platform=offscreen" the "=" is at 8, which leaves the name "platform"; without
        // one, equals is -1 and the whole text is the name.
        const qsizetype equals = bare.indexOf(QLatin1Char('='));
        const QStringView name = equals < 0 ? bare : bare.left(equals);
        if (const QtOption* option = qtOption(name)) {
            if (option->takesValue && equals < 0) {
                if (i + 1 >= arguments.size())
                    return refuse(QStringLiteral("option '%1' needs a value").arg(argument));
                // Steps over the value, which would otherwise come round as an argument of its
                // own.
                ++i;
            }
            continue;
        }
        return refuse(QStringLiteral("unknown option '%1'").arg(argument));
    }

    // An empty variable counts as unset and is not refused, unlike an empty option. Since the text
    // is not empty here, the result of the call needs no check.
    if (!logDirectoryGiven && !fromEnvironment.isEmpty())
        takeLogDirectory(fromEnvironment, request);
    return request;
}

QString builtManualPage(const QString& program, const QString& executablePath)
{
    // A program found through PATH was named without a folder: installed.
    if (!executablePath.contains(QLatin1Char('/')))
        return {};
    // Started as ./build/zuvezuz from /src, this looks for /src/build/desktop/man/zuvezuz.1.gz.
    const QFileInfo page(QFileInfo(executablePath).absolutePath() + QStringLiteral("/desktop/man/")
        + program + QStringLiteral(".1.gz"));
    // An installed program started by its full path also gets this far; without such a page beside
    // it, the answer is empty.
    return page.isFile() ? page.absoluteFilePath() : QString();
}

QString helpText(const QString& program, const QString& manualPage)
{
    const QString manual = manualPage.isEmpty()
        ? QString::fromStdString(manualReference(program.toStdString()))
        : QStringLiteral("man -l ") + manualPage;
    const QString devices = QString::fromStdString(serial::systemDevicePath(0))
        + QStringLiteral(" ... ")
        + QString::fromStdString(serial::systemDevicePath(serial::kPortChoiceCount - 1));
    // All four texts go into one arg() call, which fills the markers in a single pass, so a "%1"
    // inside a path is not replaced in turn. They are matched by marker number, not by place in
    // the text: %2, the manual, comes last.
    return QStringLiteral(
        "Usage: %1 [--defaults] [--log-dir DIR] [--trends] [Qt options]\n"
        "Operates an Ethernet I/O board: sends its outputs over UDP, shows the status\n"
        "it reports to UDP port 5002, and writes its network settings into its EEPROM\n"
        "over a serial port.\n"
        "\n"
        "Options:\n"
        "  --defaults      start with the default values; the remembered settings are\n"
        "                  neither read nor changed\n"
        "  --log-dir DIR   also write the datagram log and the serial dump to files in DIR\n"
        "  --trends        also open the Trends window (the inputs and the ADC over time)\n"
        "  --help          show this text and exit\n"
        "  --version       show the version and exit\n"
        "  Qt's own options (-platform, -style, -reverse, ...) are accepted too.\n"
        "\n"
        "Environment:\n"
        "  ZUVEZUZ_COM1 ... ZUVEZUZ_COM4   the device each \"Serial Port\" choice opens\n"
        "                                  for this run (default: the device chosen in\n"
        "                                  the window, else %3)\n"
        "  ZUVEZUZ_LOG_DIR                 as --log-dir, when that option is not given\n"
        "\n"
        "Files:\n"
        "  %4  the settings kept between runs\n"
        "\n"
        "See %2 for more.\n")
        .arg(program, manual, devices, settingsFileShown());
}

QString versionText(const QString& program)
{
    // ZUVEZUZ_VERSION has to be a string literal, because QStringLiteral builds its text at
    // compile time.
    return QStringLiteral("%1 %2\n").arg(program, QStringLiteral(ZUVEZUZ_VERSION));
}

} // namespace zuvezuz

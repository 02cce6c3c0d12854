#pragma once
// The program's command line, read before the application object exists so
// that --help, --version and a refusal need no display and open no window.
// Qt's own options (-platform, -style, -reverse, ...) are left for Qt.

#include <QString>
#include <QStringList>

#include <functional>

namespace zuvezuz {

// What the command line asks for.
struct StartRequest {
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Run;
    // Where the file log goes; empty when none was asked for.
    QString logDirectory;
    // --defaults: the window starts from its description's values and the
    // stored settings are neither read nor changed.
    bool defaults = false;
    // --trends: the "Trends" window opens beside the main window.
    bool openTrends = false;
    // For Refuse: the one line that says why.
    QString refusal;
};

// The exit code of a refused command line (EX_USAGE of sysexits.h).
inline constexpr int kUsageExitCode = 64;

// Reads the arguments after the program name. `environment` answers a
// variable's value (empty when unset); --log-dir wins over ZUVEZUZ_LOG_DIR.
[[nodiscard]] StartRequest readCommandLine(
    const QStringList& arguments, const std::function<QString(const char*)>& environment);

// The texts printed for --help and --version. `manualPage` is a manual
// page file to name (a build tree's); empty names the installed page.
[[nodiscard]] QString helpText(const QString& program, const QString& manualPage = {});
// The manual page built beside a program run from its build tree
// (DIR/desktop/man/PROGRAM.1.gz for DIR/PROGRAM), absolute; empty when there
// is none (an installed program, whose page `man PROGRAM` finds).
[[nodiscard]] QString builtManualPage(const QString& program, const QString& executablePath);
[[nodiscard]] QString versionText(const QString& program);

} // namespace zuvezuz

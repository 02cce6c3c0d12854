// zuvezuzctl: the board's two links from the command line, for scripts and
// test rigs. No window and no display.
#include "commands.h"
#include "exit_codes.h"
#include "messages.h"
#include "output.h"
#include "suggestion.h"
#include "termination.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace zuvezuz::ctl;
using namespace zuvezuz::tools;

namespace {

const char* const kProgramHelp
    = "Usage: zuvezuzctl COMMAND [options]\n"
      "Talks to the ORNA_ETH board without a window.\n"
      "\n"
      "Commands:\n"
      "  send HOST[:PORT]    send one command datagram (outputs, PWM, control byte)\n"
      "  watch               print the status datagrams arriving on UDP port 5002\n"
      "  set-eeprom DEVICE   write the board's network settings over the serial line\n"
      "  monitor DEVICE      print what the board sends on the serial line\n"
      "  bridge              carry every board's status and commands through an MQTT broker\n"
      "\n"
      "  -h, --help          this text; COMMAND --help for a command's options\n"
      "  -V, --version       the program's version\n"
      "\n"
      "Data goes to standard output, messages to standard error (one line each).\n";

struct Command {
    const char* name;
    int (*run)(Arguments&);
    const char* const* help;
    // The codes it can end with besides 0 and 64, for its --help.
    std::vector<ExitCode> exitCodes;
};

const Command kCommands[] = {
    { "send", runSend, &kSendHelp,
        { kExitNoAnswer, kExitNoHost, kExitUnavailable, kExitIoError } },
    { "watch", runWatch, &kWatchHelp, { kExitNoHost, kExitUnavailable, kExitIoError } },
    { "set-eeprom", runSetEeprom, &kSetEepromHelp,
        { kExitNoAnswer, kExitNoInput, kExitUnavailable, kExitIoError, kExitNoPermission } },
    { "monitor", runMonitor, &kMonitorHelp,
        { kExitNoInput, kExitUnavailable, kExitIoError, kExitNoPermission } },
};

// One line of standard error; a usage error ends with where the right
// usage is told: the subcommand's help once the subcommand is known.
int fail(int code, const std::string& message, const char* command = nullptr)
{
    return reportFailure(code, message, "zuvezuzctl", command ? command : "");
}

// The first word matched no command: name the closest command (or, for an
// option, the closest of the program's own options).
int unknownFirstWord(const std::string& word)
{
    std::vector<std::string> candidates;
    std::string_view typed = word;
    const bool option = word.size() > 1 && word.front() == '-';
    if (option) {
        candidates = { "help", "version" };
        typed.remove_prefix(std::min(word.find_first_not_of('-'), word.size()));
    } else {
        for (const Command& command : kCommands)
            candidates.emplace_back(command.name);
        candidates.emplace_back("bridge");
    }
    const auto meant = closestMatch(typed, candidates);
    if (option)
        return fail(kExitUsage,
            "unknown option " + word + (meant ? "; did you mean --" + *meant + "?" : ""));
    return fail(kExitUsage,
        "unknown command '" + word + "'" + (meant ? "; did you mean '" + *meant + "'?" : ""));
}

} // namespace

int main(int argc, char** argv)
{
    // Before any thread exists, so that every thread inherits the mask.
    zuvezuz::blockTerminationSignals();
    std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty())
        return fail(kExitUsage, "no command given");
    const std::string name = words.front();
    if (name == "bridge" || (name == "help" && words.size() > 1 && words[1] == "bridge")) {
        // The bridge reads its own options, --help included.
        try {
            return runBridge(name == "bridge"
                    ? std::vector<std::string>(words.begin() + 1, words.end())
                    : std::vector<std::string> { "--help" });
        } catch (const Failure& failure) {
            return fail(failure.code, failure.what(), "bridge");
        }
    }
    if (name == "-h" || name == "--help" || name == "help") {
        if (name == "help" && words.size() > 1)
            for (const Command& command : kCommands)
                if (words[1] == command.name)
                    return printHelp(*command.help, exitCodeHelp(command.exitCodes));
        return printHelp(kProgramHelp, allExitCodesHelp());
    }
    if (name == "-V" || name == "--version")
        return printVersion("zuvezuzctl", ZUVEZUZ_VERSION);
    for (const Command& command : kCommands) {
        if (name != command.name)
            continue;
        words.erase(words.begin());
        Arguments arguments(std::move(words));
        try {
            if (arguments.flag("help", 'h'))
                return printHelp(*command.help, exitCodeHelp(command.exitCodes));
            return command.run(arguments);
        } catch (const ReaderGone&) {
            // `watch | head`: a reader that stops reading is the normal end
            // of a pipeline, not a failure.
            return kExitOk;
        } catch (const Failure& failure) {
            return fail(failure.code, failure.what(), command.name);
        } catch (const std::exception& error) {
            return fail(kExitIoError, error.what(), command.name);
        }
    }
    return unknownFirstWord(name);
}

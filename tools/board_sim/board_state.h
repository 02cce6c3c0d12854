#pragma once
// What the simulated board holds and shows: the outputs and control byte of
// the last command, inputs and an ADC count that move, and its running time.

#include "command_datagram.h"
#include "status_datagram.h"

#include <QElapsedTimer>

#include <cstdint>
#include <optional>

class QCommandLineParser;

namespace zuvezuz::sim {

struct BoardSettings {
    std::uint32_t plcTimeOffset = 0; // seconds the board has run before the simulator started
};

void addBoardOptions(QCommandLineParser& parser);
// The settings the command line asks for, or nothing with `error` set.
[[nodiscard]] std::optional<BoardSettings> boardSettingsFrom(
    const QCommandLineParser& parser, QString& error);

class BoardState final {
public:
    explicit BoardState(const BoardSettings& settings = {});

    void apply(const CommandFields& command);

    // The status as of now.
    [[nodiscard]] StatusRecord status() const;

    // The status `elapsedMs` milliseconds after the start; the inputs walk
    // one place a second and the ADC count sweeps up and down.
    [[nodiscard]] StatusRecord statusAt(std::int64_t elapsedMs) const;

private:
    BoardSettings m_settings;
    CommandFields m_lastCommand;
    QElapsedTimer m_clock;
};

} // namespace zuvezuz::sim

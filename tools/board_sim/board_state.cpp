/*
 * Holds one simulated board's state and works out the status it shows. apply() keeps the last
 * command, whose outputs and control byte every later record echoes. Inputs, ADC count and running
 * time are computed from elapsed time alone, so statusAt() gives the same record for the same time
 * and command.
 */
#include "board_state.h"

#include <QCommandLineParser>

namespace zuvezuz::sim {

void addBoardOptions(QCommandLineParser& parser)
{
    parser.addOption(
        { "plc-time", "Start the running time at <seconds> (default 0).", "seconds", "0" });
}

std::optional<BoardSettings> boardSettingsFrom(const QCommandLineParser& parser, QString& error)
{
    BoardSettings settings;
    bool ok = false;
    settings.plcTimeOffset = parser.value("plc-time").toUInt(&ok);
    if (!ok) {
        error = QStringLiteral("--plc-time: not a count of seconds (0 to 4294967295): %1")
                    .arg(parser.value("plc-time"));
        return std::nullopt;
    }
    return settings;
}

BoardState::BoardState(const BoardSettings& settings) : m_settings(settings) { m_clock.start(); }

void BoardState::apply(const CommandFields& command) { m_lastCommand = command; }

StatusRecord BoardState::status() const { return statusAt(m_clock.elapsed()); }

StatusRecord BoardState::statusAt(std::int64_t elapsedMs) const
{
    StatusRecord record;
    record.outputs = m_lastCommand.outputs;
    record.control = m_lastCommand.control;

    const auto seconds = static_cast<std::uint64_t>(elapsedMs / 1000);
    // At 9 s bit 9 is set (0x200), so inputs[1] is 0x02 and the others 0; at 32 s the walk is back
    // at bit 0.
    const std::uint32_t walkingInput = 1u << (seconds % 32);
    for (std::size_t i = 0; i < 4; ++i)
        record.inputs[i] = static_cast<std::uint8_t>(walkingInput >> (8 * i));

    // One count every 20 ms: 0 up to 255 and down again in about ten seconds.
    const auto step = static_cast<int>((elapsedMs / 20) % 510);
    // At 6000 ms step is 300, shown as 210; step 509 shows 1, so 0 comes once per sweep.
    record.adcCount = static_cast<std::uint8_t>(step <= 255 ? step : 510 - step);

    // The board's counter wraps like any 32-bit counter.
    record.plcTime = static_cast<std::uint32_t>(m_settings.plcTimeOffset + seconds);
    return record;
}

} // namespace zuvezuz::sim

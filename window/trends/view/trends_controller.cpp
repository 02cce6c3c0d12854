/*
 * Each status becomes a sample in the boards' histories first and is then announced to the window
 * if one exists, so a window made late still finds the earlier samples.
 */
#include "trends/view/trends_controller.h"

#include "board_link.h"
#include "trends/view/trends_window.h"

namespace zuvezuz {

namespace {

    std::uint32_t bitsOf(const std::array<std::uint8_t, 4>& bytes)
    {
        // Byte 0 lands lowest, so bit b % 8 of byte b / 8 becomes mask bit b: bytes {0, 1, 0, 0}
        // give 0x100, bit 8.
        return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8
            | std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24;
    }

} // namespace

TrendsController::TrendsController(BoardLink& link, Dialogs& dialogs, QObject* parent)
    : QObject(parent), m_dialogs(dialogs)
{
    connect(&link, &BoardLink::statusReceived, this, &TrendsController::record);
}

// Defined here because the unique_ptr's deleter needs TrendsWindow complete, and the header only
// declares it.
TrendsController::~TrendsController() = default;

void TrendsController::record(const BoardStatus& status)
{
    if (status.overLong)
        return;
    const trends::TrendSample sample { status.receivedAtUs, status.record.adcCount,
        bitsOf(status.record.inputs), bitsOf(status.record.outputs) };
    const bool isNew = m_boards.record(status.senderAddress, sample);
    if (m_window)
        m_window->sampleRecorded(status.senderAddress, isNew);
}

void TrendsController::open()
{
    if (!m_window)
        m_window = std::make_unique<TrendsWindow>(m_boards, m_dialogs, m_settings.data());
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    qCInfo(lcTrends) << "trends window shown";
}

void TrendsController::close()
{
    if (m_window)
        m_window->close();
}

} // namespace zuvezuz

/*
 * Plays the board's serial configuration port on a real device or a new pseudo-terminal. start()
 * opens the line and hangs a notifier on its descriptor; from then on the event loop calls
 * readLine(), which gathers bytes into m_frame across reads. Each full frame is decoded and
 * answered with text on the same line, and only a valid one is counted and signalled.
 */
#include "serial_side.h"

#include "raw_line.h"

#include <QCommandLineParser>

#include <array>
#include <span>

namespace zuvezuz::sim {

namespace {

    // A pause this long between bytes starts a new frame, so one stray byte
    // does not shift every later frame.
    constexpr qint64 kFrameGapMs = 500;

    QByteArray hexByte(int value)
    {
        return QByteArray::number(value & 0xFF, 16).rightJustified(2, '0').toUpper();
    }

} // namespace

SerialSide::SerialSide(const SerialSideSettings& settings, QObject* parent)
    : QObject(parent), m_settings(settings)
{
}

// Defined here because the header only forward-declares RawLine, and destroying m_line needs the
// complete type.
SerialSide::~SerialSide()
{
    // The notifier goes before the descriptor it watches.
    m_notifier.reset();
}

void SerialSide::addOptions(QCommandLineParser& parser)
{
    parser.addOption({ "serial",
        "Also be the board's serial configuration port on <device>, or on a new pseudo-terminal "
        "with \"pty\" (its path is printed: point ZUVEZUZ_COM1 at it).",
        "device" });
}

// Takes any text as a device name, so a result is always returned; a name that cannot be opened is
// reported by start().
std::optional<SerialSideSettings> SerialSide::settingsFrom(
    const QCommandLineParser& parser, QString&)
{
    SerialSideSettings settings;
    settings.device = parser.value("serial");
    return settings;
}

bool SerialSide::start(QString& error)
{
    // No device asked for counts as success and leaves programSidePath() empty.
    if (m_settings.device.isEmpty())
        return true;
    std::string reason;
    // The bare word is reserved: a device file of that name has to be given with a path, such as
    // ./pty.
    if (m_settings.device == QLatin1String("pty")) {
        m_line = serial::RawLine::openPseudoTerminal(reason);
        if (!m_line) {
            error = QStringLiteral("cannot make a pseudo-terminal: %1")
                        .arg(QString::fromLocal8Bit(reason));
            return false;
        }
        m_programSidePath = QString::fromLocal8Bit(m_line->programSidePath());
    } else {
        m_line = serial::RawLine::openDevice(m_settings.device.toLocal8Bit().toStdString(), reason);
        if (!m_line) {
            error = QStringLiteral("cannot use %1 as a serial line: %2")
                        .arg(m_settings.device, QString::fromLocal8Bit(reason));
            return false;
        }
        m_programSidePath = m_settings.device;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_line->descriptor(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SerialSide::readLine);
    m_sinceLastByte.start();
    return true;
}

QByteArray SerialSide::answerFor(const EepromSettings& settings)
{
    QByteArray mac;
    for (std::size_t i = 0; i < settings.mac.size(); ++i)
        mac += (i ? ":" : "") + hexByte(settings.mac[i]);
    QByteArray ip;
    for (std::size_t i = 0; i < settings.ip.size(); ++i)
        ip += (i ? "." : "") + QByteArray::number(settings.ip[i]);
    return "\r\nORNA_ETH server VERSION 1.0 (simulated)\r\nMAC " + mac + "\r\nIP " + ip
        + "\r\nUDP port " + QByteArray::number(settings.port) + "\r\nEEPROM written\r\n";
}

void SerialSide::readLine()
{
    std::array<std::uint8_t, 256> buffer;
    const std::optional<std::size_t> got = m_line->read(buffer);
    // No value means the line has failed; a count of 0 only means there is nothing to read now,
    // and leaves the gap clock untouched.
    if (!got) {
        // The far side is gone (a device unplugged): stop listening rather
        // than be woken for the hang-up over and over.
        m_notifier->setEnabled(false);
        return;
    }
    if (*got == 0)
        return;
    // The gap is measured between reads that brought bytes, not between the bytes of one read. A
    // partial frame older than that is dropped.
    if (m_sinceLastByte.restart() > kFrameGapMs)
        m_frameFill = 0;
    // One read may end a frame and begin the next: with 17-byte frames, 20 bytes give one answer
    // and leave 3 in m_frame.
    for (std::size_t i = 0; i < *got; ++i) {
        m_frame[m_frameFill++] = buffer[i];
        if (m_frameFill < m_frame.size())
            continue;
        // A refused frame is dropped whole; its bytes are not searched for another start.
        m_frameFill = 0;
        const std::optional<EepromSettings> settings = decodeSettingsFrame(m_frame);
        const QByteArray answer
            = settings ? answerFor(*settings) : QByteArray("\r\nFRAME ERROR\r\n");
        m_line->write(std::span(
            reinterpret_cast<const std::uint8_t*>(answer.constData()), std::size_t(answer.size())));
        if (settings)
            Q_EMIT frameTaken(++m_framesTaken);
    }
}

} // namespace zuvezuz::sim

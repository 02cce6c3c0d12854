#include "serial_side.h"

#include <QCommandLineParser>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace zuvezuz::sim {

namespace {

    // A pause this long between bytes starts a new frame, so one stray byte
    // does not shift every later frame.
    constexpr qint64 kFrameGapMs = 500;

    bool makeRaw9600(int fd)
    {
        termios tio {};
        if (::tcgetattr(fd, &tio) != 0)
            return false;
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B9600);
        ::cfsetospeed(&tio, B9600);
        tio.c_cflag |= CREAD | CLOCAL;
        return ::tcsetattr(fd, TCSANOW, &tio) == 0;
    }

    QByteArray hexByte(int value)
    {
        return QByteArray::number(value & 0xFF, 16).rightJustified(2, '0').toUpper();
    }

} // namespace

SerialSide::SerialSide(const SerialSideSettings& settings, QObject* parent)
    : QObject(parent), m_settings(settings)
{
}

SerialSide::~SerialSide()
{
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_slaveKeeper >= 0)
        ::close(m_slaveKeeper);
}

void SerialSide::addOptions(QCommandLineParser& parser)
{
    parser.addOption({ "serial",
        "Also be the board's serial configuration port on <device>, or on a new pseudo-terminal "
        "with \"pty\" (its path is printed: point ZUVEZUZ_COM1 at it).",
        "device" });
}

std::optional<SerialSideSettings> SerialSide::settingsFrom(
    const QCommandLineParser& parser, QString&)
{
    SerialSideSettings settings;
    settings.device = parser.value("serial");
    return settings;
}

bool SerialSide::start(QString& error)
{
    if (m_settings.device.isEmpty())
        return true;
    if (m_settings.device == QLatin1String("pty")) {
        m_fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        const char* slave = m_fd >= 0 && ::grantpt(m_fd) == 0 && ::unlockpt(m_fd) == 0
            ? ::ptsname(m_fd)
            : nullptr;
        if (!slave) {
            error = QStringLiteral("cannot make a pseudo-terminal: %1").arg(std::strerror(errno));
            return false;
        }
        m_programSidePath = QString::fromLocal8Bit(slave);
        // Held open, so that the line stays up while the program closes
        // and reopens its side; it never reads.
        m_slaveKeeper = ::open(slave, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_slaveKeeper >= 0)
            makeRaw9600(m_slaveKeeper);
    } else {
        m_fd = ::open(m_settings.device.toLocal8Bit().constData(),
            O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0 || !makeRaw9600(m_fd)) {
            error = QStringLiteral("cannot use %1 as a serial line: %2")
                        .arg(m_settings.device, std::strerror(errno));
            return false;
        }
        m_programSidePath = m_settings.device;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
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
    char buffer[256];
    const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
    if (got <= 0) {
        // The far side is gone (a device unplugged): stop listening rather
        // than be woken for the hang-up over and over.
        if (got == 0 || (errno != EAGAIN && errno != EINTR))
            m_notifier->setEnabled(false);
        return;
    }
    if (m_sinceLastByte.restart() > kFrameGapMs)
        m_frameFill = 0;
    for (ssize_t i = 0; i < got; ++i) {
        m_frame[m_frameFill++] = static_cast<std::uint8_t>(buffer[i]);
        if (m_frameFill < m_frame.size())
            continue;
        m_frameFill = 0;
        const std::optional<EepromSettings> settings = decodeSettingsFrame(m_frame);
        const QByteArray answer
            = settings ? answerFor(*settings) : QByteArray("\r\nFRAME ERROR\r\n");
        [[maybe_unused]] const ssize_t put
            = ::write(m_fd, answer.constData(), size_t(answer.size()));
        if (settings)
            Q_EMIT frameTaken(++m_framesTaken);
    }
}

} // namespace zuvezuz::sim

// The file log beside the window's own logs: it takes the board link's and
// the configuration port's results as the window does, and a failure of it
// touches nothing but the status bar.
#include "Unit1.h"

void TForm1::setLogDirectory(const QString& folder)
{
    m_logDirectory = folder;
    m_fileLog.reset();
    statusReport().clear(zuvezuz::StatusTopic::FileLog);
    if (folder.isEmpty())
        return;
    m_fileLog = std::make_unique<zuvezuz::FileLog>();
    zuvezuz::FileLog* log = m_fileLog.get();
    connect(log, &zuvezuz::FileLog::failed, this, [this](const QString& problem) {
        statusReport().set(zuvezuz::StatusTopic::FileLog, problem);
    });
    if (!log->start(folder, zuvezuz::FileLog::nowUs()))
        return;
    // The same line as Memo3's, at the kernel's receive time of the datagram.
    connect(m_boardLink.get(), &zuvezuz::BoardLink::statusReceived, log,
        [log](const zuvezuz::BoardStatus& status) {
            const std::int64_t at
                = status.receivedAtUs != 0 ? status.receivedAtUs : zuvezuz::FileLog::nowUs();
            log->append(zuvezuz::FileLog::Stream::Datagrams, at, status.logLine());
        });
    // One entry per dump text the configuration port hands over, at the time
    // it arrives here; Memo1's CR LF become the file's LF.
    connect(m_serialPanel.get(), &zuvezuz::SerialPanel::received, log,
        [log](const QByteArray&, const QString& dumpText) {
            QString text = dumpText;
            text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            const QByteArray utf8 = text.toUtf8();
            log->append(zuvezuz::FileLog::Stream::Serial, zuvezuz::FileLog::nowUs(),
                std::string_view(utf8.constData(), std::size_t(utf8.size())));
        });
}

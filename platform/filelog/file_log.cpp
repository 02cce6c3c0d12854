/*
 * Opens a pair of log files and passes timed text to a background writer. start() makes the
 * folder, finds a base name free for both files, then gives the open handles to a LogWriter;
 * append() does nothing until that writer exists. A failed write is noticed on the writer's thread
 * and travels through the event loop to fail(), which keeps the problem, logs it and emits the
 * signal. So running() can turn false before failed() is emitted.
 */
#include "file_log.h"

#include "log_writer.h"

#include <QDir>
#include <QLoggingCategory>

#include <chrono>

Q_LOGGING_CATEGORY(lcFileLog, "zuvezuz.filelog", QtInfoMsg)

namespace zuvezuz {

namespace {

    // Indexed like FileLog::Stream: 0 is Datagrams, 1 is Serial, so the order must match the enum.
    constexpr std::array<const char*, 2> kSuffixes { "-udp.log", "-serial.log" };
    // Names taken by an earlier run of the same second are skipped, up to here.
    constexpr int kMaxNameTries = 100;

    QString reason(int error) { return QString::fromStdString(logFileErrorText(error)); }

} // namespace

FileLog::FileLog(QObject* parent) : QObject(parent) { }

// Defined here, where LogWriter is a complete type, as unique_ptr needs that to delete the writer.
FileLog::~FileLog() = default;

std::int64_t FileLog::nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool FileLog::start(const QString& folder, std::int64_t startedAtUs)
{
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        // mkpath does not say why: ask the system.
        fail(QStringLiteral("File log stopped: the folder %1 cannot be made (%2)")
                 .arg(QDir::toNativeSeparators(folder), reason(folderError(folder.toStdString()))));
        return false;
    }
    const QString stem = QDir(folder).filePath(
        QStringLiteral("zuvezuz-") + QString::fromStdString(compactUtcStamp(startedAtUs)));
    std::vector<LogOutput> outputs;
    for (int attempt = 1; attempt <= kMaxNameTries && outputs.size() < kSuffixes.size();
         ++attempt) {
        // Attempt 1 tries the plain stem, attempt 2 adds "-2", and so on up to "-100".
        const QString base = attempt == 1 ? stem : stem + QStringLiteral("-%1").arg(attempt);
        for (const char* suffix : kSuffixes) {
            const QString path = base + QLatin1String(suffix);
            LogFileHandle file = -1;
            const int error = createNewLogFile(path.toStdString(), file);
            if (error != 0) {
                // Both files must share one base: if "-serial.log" fails after "-udp.log" was
                // made, the udp file is closed and deleted again.
                for (const LogOutput& made : outputs) {
                    closeLogFile(made.file);
                    removeLogFile(made.path);
                }
                outputs.clear();
                // Leaves the inner loop only; the outer one goes on with the next number.
                if (nameTaken(error))
                    break;
                fail(QStringLiteral("File log stopped: %1 cannot be made (%2)")
                         .arg(QDir::toNativeSeparators(path), reason(error)));
                return false;
            }
            outputs.push_back({ file, path.toStdString() });
        }
    }
    if (outputs.size() != kSuffixes.size()) {
        fail(QStringLiteral("File log stopped: no free file name for %1 in %2")
                 .arg(QFileInfo(stem).fileName(), QDir::toNativeSeparators(folder)));
        return false;
    }
    for (std::size_t i = 0; i < outputs.size(); ++i)
        m_paths[i] = QString::fromStdString(outputs[i].path);
    // From here the writer owns the handles and closes them.
    m_writer = std::make_unique<LogWriter>(
        std::move(outputs), [this](const std::string& path, int error) {
            const QString problem = QStringLiteral("File log stopped: %1 cannot be written (%2)")
                                        .arg(QDir::toNativeSeparators(QString::fromStdString(path)),
                                            reason(error));
            // The writer's thread only posts; the owner's thread reports.
            QMetaObject::invokeMethod(
                this, [this, problem] { fail(problem); }, Qt::QueuedConnection);
        });
    qCInfo(lcFileLog) << "writing the logs to" << m_paths[0] << "and" << m_paths[1];
    return true;
}

void FileLog::append(Stream stream, std::int64_t receivedAtUs, std::string_view text)
{
    if (m_writer)
        m_writer->append(index(stream), receivedAtUs, text);
}

bool FileLog::running() const { return m_writer && !m_writer->failed(); }

void FileLog::fail(const QString& problem)
{
    // The first problem is kept, and failed() is not emitted a second time.
    if (!m_problem.isEmpty())
        return;
    m_problem = problem;
    qCWarning(lcFileLog).noquote() << problem;
    Q_EMIT failed(problem);
}

} // namespace zuvezuz

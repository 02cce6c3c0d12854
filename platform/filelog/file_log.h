#pragma once
// The file log: every datagram log line and every serial dump block, with
// its receive time, in two files named by the program's start time. A
// second consumer of the links' results beside the window; it knows no
// widget. Writing happens on a thread of its own (log_writer.h).

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

namespace zuvezuz {

class LogWriter;

class FileLog final : public QObject {
    Q_OBJECT
public:
    enum class Stream { Datagrams, Serial };

    explicit FileLog(QObject* parent = nullptr);
    // Writes what is still pending before the files are closed.
    ~FileLog() override;

    // Makes `folder` (and its parents) when missing and creates
    // "zuvezuz-<start>-udp.log" and "zuvezuz-<start>-serial.log" in it,
    // <start> being `startedAtUs` as YYYYMMDDTHHMMSSZ (UTC); a name taken
    // already gets "-2", "-3", ... after <start>. Returns false, and emits
    // failed(), when the folder or a file cannot be made.
    bool start(const QString& folder, std::int64_t startedAtUs);

    // One line (or dump block) received at `receivedAtUs` (UTC, microseconds
    // since 1970), UTF-8. Nothing happens before start() or after a failure.
    void append(Stream stream, std::int64_t receivedAtUs, std::string_view text);

    [[nodiscard]] bool running() const;
    // The file of a stream; empty before start().
    [[nodiscard]] QString path(Stream stream) const { return m_paths[index(stream)]; }
    // Why the log stopped; empty while it runs or before it starts.
    [[nodiscard]] const QString& problem() const { return m_problem; }

    [[nodiscard]] static std::int64_t nowUs();

Q_SIGNALS:
    // Once, on the owner's thread: the log has stopped and says why, naming
    // the folder or file and the system's reason.
    void failed(const QString& problem);

private:
    static constexpr std::size_t index(Stream stream) { return std::size_t(stream); }
    void fail(const QString& problem);

    std::array<QString, 2> m_paths;
    QString m_problem;
    std::unique_ptr<LogWriter> m_writer;
};

} // namespace zuvezuz

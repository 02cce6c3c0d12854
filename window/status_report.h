#pragma once
// What the status bar says about conditions the operator cannot see
// otherwise. Conditions that last (UDP port 5002 held by another program,
// the file log stopped, a serial device lost, settings that could not be
// read, a log store that cannot write) stay side by side, in the
// order they began, for as long as they hold; after them comes the newest
// passing message (a failed send or open, a board that did not answer),
// which stays until its topic's next action clears or replaces it; the
// board's silence after a send ("No answer …") goes too at the next news of
// any other action, so it never lingers over later work. A new message
// never hides a condition that still holds.
//
// The text sits in one label that is always there, so a screen reader's
// status-bar command reads it; each new text of a topic is also announced
// to the reader, politely (announcer.h), and the conditions that hold are
// told again when a reader starts listening.

#include <QObject>
#include <QString>

#include <array>

class QLabel;
class QStatusBar;

namespace zuvezuz {

class Announcer;

enum class StatusTopic {
    // Conditions that last (all before UdpSend: lasts() counts on it).
    UdpPort,
    FileLog,
    SerialDevice,
    Settings,
    LogStore,
    // Passing messages.
    UdpSend,
    UdpAnswer,
    SerialPort,
};

class StatusReport final : public QObject {
    Q_OBJECT
public:
    explicit StatusReport(QStatusBar* bar);

    void set(StatusTopic topic, const QString& text);
    void clear(StatusTopic topic);

    // The text the bar shows now (empty when no topic has one).
    [[nodiscard]] QString text() const;
    // One topic's text (empty while it has none).
    [[nodiscard]] QString text(StatusTopic topic) const;
    // Whether a topic is a condition that lasts rather than a message.
    [[nodiscard]] static bool lasts(StatusTopic topic);

    [[nodiscard]] QLabel* label() const { return m_label; }
    // Tells the screen reader the bar's news, and other components' too.
    [[nodiscard]] Announcer& announcer() const { return *m_announcer; }
    // Announces the conditions that hold now (a screen reader that starts
    // listening, or starts with the program, hears them after the title).
    void announceLasting();

private:
    void show();
    // News of an action of `topic` (a message set, or cleared as it went well).
    void laterWork(StatusTopic topic);

    struct Entry {
        QString text;
        quint64 order = 0; // when it began (conditions) or was set (messages)
    };
    std::array<Entry, std::size_t(StatusTopic::SerialPort) + 1> m_entries;
    quint64 m_nextOrder = 1;
    QLabel* m_label;
    Announcer* m_announcer;
};

} // namespace zuvezuz

#pragma once
// What the status bar says about conditions the operator cannot see
// otherwise (a port held by another program, a failed open and its reason).
// Each topic keeps its text until the condition ends or the next action on
// that topic replaces it; the newest topic that has a text is shown. The
// text sits in a label, so a screen reader reads it, not only the painter.

#include <QObject>
#include <QString>

#include <array>

class QLabel;
class QStatusBar;

namespace zuvezuz {

enum class StatusTopic { UdpPort, UdpSend, SerialPort, Settings, FileLog, LogStore };

class StatusReport final : public QObject {
    Q_OBJECT
public:
    explicit StatusReport(QStatusBar* bar);

    void set(StatusTopic topic, const QString& text);
    void clear(StatusTopic topic);

    // The text the bar shows now (empty when no topic has one).
    [[nodiscard]] QString text() const;

private:
    void show();

    struct Entry {
        QString text;
        quint64 order = 0;
    };
    std::array<Entry, std::size_t(StatusTopic::LogStore) + 1> m_entries;
    quint64 m_nextOrder = 1;
    QLabel* m_label;
};

} // namespace zuvezuz

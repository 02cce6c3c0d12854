#pragma once
// Unit Unit1: the main window TForm1, built from its stored description
// (Unit1.ui), with the event handlers bound to its components, and the
// unit's two process-wide objects Form1 and ReceiveThrd.

#include "ui_Unit1.h"

#include "answer_watch.h"
#include "board_link.h"
#include "dialogs.h"
#include "file_log.h"
#include "serial_panel/serial_panel.h"
#include "shown_board.h"
#include "status_report.h"
#include "trends/view/trends_controller.h"
#include "updown.h"
#include "window_settings.h"

#include <QByteArray>
#include <QMainWindow>
#include <QSettings>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>

// What the close handler may ask for; the default lets the window close.
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// The one main window. Its 72 components are reachable by their names
// (Label1, Edit1, Memo2, UpDown2, RadioGroup1, NMUDP1, ...); each handler
// carries the component and event it is bound to in its name.
class TForm1 : public QMainWindow, public Ui::TForm1 {
    Q_OBJECT
public:
    // Builds the window from its description, binds the UDP link to its local
    // port and runs FormCreate. Form1 points to the window from the start of
    // the construction; it is set back to null if construction throws.
    explicit TForm1(zuvezuz::Dialogs& dialogs, QWidget* parent = nullptr);
    ~TForm1() override;

    // The non-visual UDP component.
    const std::unique_ptr<zuvezuz::UdpLink> NMUDP1;

    // The board's exchange over NMUDP1: what the UDP handlers call.
    [[nodiscard]] zuvezuz::BoardLink& boardLink() const { return *m_boardLink; }

    // The status bar's texts.
    [[nodiscard]] zuvezuz::StatusReport& statusReport() const { return *m_statusReport; }
    // The wait for the board's answer after UDP SEND.
    [[nodiscard]] zuvezuz::AnswerWatch& answerWatch() { return m_answerWatch; }
    // The board whose status the displays show, named in the status bar.
    [[nodiscard]] zuvezuz::ShownBoard& shownBoard() const { return *m_shownBoard; }

    // The modal boxes this window shows.
    [[nodiscard]] zuvezuz::Dialogs& dialogs() const { return m_dialogs; }

    // The folder of the file log asked for at start (--log-dir or
    // ZUVEZUZ_LOG_DIR, absolute); empty when no file log was asked for.
    // Starts the file log there (window/file_log_binding.cpp); a folder that
    // cannot be written is said in the status bar, once.
    void setLogDirectory(const QString& folder);
    [[nodiscard]] const QString& logDirectory() const { return m_logDirectory; }
    // The file log; null while none was asked for.
    [[nodiscard]] zuvezuz::FileLog* fileLog() const { return m_fileLog.get(); }

    // Restores what the store kept from the last run and saves into it when
    // the window closes (window_settings_binding.cpp). Without a store
    // nothing is read or kept. A value that cannot be restored is named in
    // the status bar.
    void keepSettingsIn(std::unique_ptr<QSettings> store);
    // The values the store would keep now.
    [[nodiscard]] zuvezuz::WindowSettings currentSettings() const;
    // Whether an entry field's check lets `text` pass without a message.
    [[nodiscard]] bool fieldAccepts(const zuvezuz::Edit* field, const QString& text) const;

    // The serial part: the configuration port, the port choice with the
    // device behind each choice and its menu, and "Close port".
    [[nodiscard]] zuvezuz::SerialPanel& serialPanel() const { return *m_serialPanel; }
    [[nodiscard]] const zuvezuz::serial::PortDevices& portDevices() const
    {
        return m_serialPanel->portChoice().devices();
    }
    [[nodiscard]] zuvezuz::PortDeviceMenu& portMenu() const
    {
        return m_serialPanel->portChoice().menu();
    }
    // Where the menu looks for devices (tests give a tree of their own).
    void setDeviceFolders(const zuvezuz::serial::DeviceFolders& folders)
    {
        m_serialPanel->portChoice().setDeviceFolders(folders);
    }
    // Opens the menu for choice `index` (0 for COM1) at `globalPos`, as
    // from the keyboard when `fromKeyboard`.
    void showPortMenu(int index, const QPoint& globalPos, bool fromKeyboard = false)
    {
        m_serialPanel->portChoice().showMenu(index, globalPos, fromKeyboard);
    }
    // "Close port" (the menu's item).
    void closeSerialPort() { m_serialPanel->closePort(); }
    // The trends of the board's status: recorded from the start; openTrends()
    // shows their window (Ctrl+T, "Trends…" in Memo3's menu, --trends).
    [[nodiscard]] zuvezuz::TrendsController& trends() const { return *m_trends; }
    void openTrends();

    // Window events.
    void FormCreate(QObject* Sender);
    void FormActivate(QObject* Sender);
    void FormClose(QObject* Sender, TCloseAction& Action);

    // UDP link events. A status datagram arrives decoded by the board link.
    void NMUDP1DataReceived(const zuvezuz::BoardStatus& status);
    void NMUDP1DataSend(QObject* Sender);
    void NMUDP1Status(QObject* Sender, const QString& status);
    void NMUDP1InvalidHost(bool& handled);
    void NMUDP1BufferInvalid(bool& handled, QByteArray& Buff, int& length);

public Q_SLOTS:
    // Component events, bound by the description's connection table.
    void Button3Click(QObject* Sender);
    void bUDPSENDClick(QObject* Sender);
    void bSET_EEPROMClick(QObject* Sender);

    void UpDown1Click(QObject* Sender, zuvezuz::UDBtnType Button);
    void UpDown2Click(QObject* Sender, zuvezuz::UDBtnType Button);
    void UpDown6Click(QObject* Sender, zuvezuz::UDBtnType Button);
    void UpDown9Click(QObject* Sender, zuvezuz::UDBtnType Button);
    void UpDown10Click(QObject* Sender, zuvezuz::UDBtnType Button);
    void UpDown11Click(QObject* Sender, zuvezuz::UDBtnType Button);

    void Edit1Change(QObject* Sender);
    void Edit2Change(QObject* Sender);
    void Edit3Change(QObject* Sender);
    void Edit4Change(QObject* Sender);
    void Edit5Change(QObject* Sender);
    void edit_IP_0Change(QObject* Sender);
    void edit_IP_1Change(QObject* Sender);
    void edit_IP_2Change(QObject* Sender);
    void edit_IP_3Change(QObject* Sender);
    void edit_PortNumberChange(QObject* Sender);
    void edit_MAC_0Change(QObject* Sender);
    void edit_MAC_1Change(QObject* Sender);
    void edit_MAC_2Change(QObject* Sender);
    void edit_MAC_3Change(QObject* Sender);
    void edit_MAC_4Change(QObject* Sender);
    void edit_MAC_5Change(QObject* Sender);

protected:
    bool event(QEvent* e) final;
    bool eventFilter(QObject* watched, QEvent* e) final;
    void closeEvent(QCloseEvent* e) final;

private:
    void bindLinkEvents();
    void bindTrends();
    void showUdpPortProblem(const QString& problem);
    void keepBottomComponentsAtBottom();
    void bindSerialPanel();
    // The serial link's open and block write, on the serial panel's port.
    zuvezuz::PortOpenResult OpenSerialPort(const QString& name);
    zuvezuz::PortWriteResult WriteSerial(const std::uint8_t* bytes, std::int32_t count);
    // Label10's caption; the serial link's news is also told to a screen
    // reader (the stored caption, shown when nothing happened after all, is not).
    void setLabel10(const QString& caption);
    // A line of its own in Memo1: the dump of a later open starts on the next one.
    void appendSerialLine(const QString& line);
    void askForPortDevice(int index, const QString& current);
    void saveSettings();

    zuvezuz::Dialogs& m_dialogs;
    zuvezuz::StatusReport* m_statusReport = nullptr;
    zuvezuz::ShownBoard* m_shownBoard = nullptr;
    // Declared after NMUDP1, so it lets go of the link's events first.
    const std::unique_ptr<zuvezuz::BoardLink> m_boardLink;
    // The logs' store problem last said in the status bar (three logs, one message).
    QString m_logStoreProblem;
    QString m_logDirectory;
    // After the board link: it lets go of the link's signals before the link goes.
    std::unique_ptr<zuvezuz::FileLog> m_fileLog;
    zuvezuz::AnswerWatch m_answerWatch;
    // After the board link, for the same reason.
    std::unique_ptr<zuvezuz::TrendsController> m_trends;

    // The serial part; it owns hComm, the configuration port, whose monitor
    // is joined when it goes.
    std::unique_ptr<zuvezuz::SerialPanel> m_serialPanel;
    std::unique_ptr<QSettings> m_settings;
    // Label10's caption from the description, shown again when nothing is
    // being sent after all.
    QString m_label10Stored;
    bool m_activated = false;
    int m_memo1Height = 0;
};

// What a screen reader is told of the board's answer after UDP SEND:
// "Answer from 127.0.0.1: ADC 126, 2.4696 V" (window/status_handler.cpp).
[[nodiscard]] QString answerAnnouncement(const zuvezuz::BoardStatus& status);

// The one main window; valid while it is being built and until it is gone.
extern TForm1* Form1;
// The serial receive monitor; null until SET EEPROM starts it.
extern TReceiveThrd* ReceiveThrd;

// The two fixed default destinations of the UDP link. Both come from the
// documentation range 192.0.2.0/24: neither ever reaches the network, since
// every send sets the host from the address fields first.
inline constexpr char kStoredRemoteHost[] = "192.0.2.1";
inline constexpr char kActivationRemoteHost[] = "192.0.2.2";

// While another program holds the UDP port, the window tries it again this
// often (and at each UDP SEND); never while it holds the port.
inline constexpr std::chrono::milliseconds kUdpPortRetryInterval { 5000 };

#include "Unit1.h"

#include "announcer.h"
#include "fonts.h"
#include "label.h"

#include <QCloseEvent>
#include <QEvent>
#include <QLoggingCategory>
#include <QPalette>
#include <QScopeGuard>

#include <functional>

Q_LOGGING_CATEGORY(lcWindow, "zuvezuz.window", QtInfoMsg)

TForm1* Form1 = nullptr;
TReceiveThrd* ReceiveThrd = nullptr;

TForm1::TForm1(zuvezuz::Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), NMUDP1(std::make_unique<zuvezuz::UdpLink>()), m_dialogs(dialogs),
      m_boardLink(std::make_unique<zuvezuz::BoardLink>(*NMUDP1))
{
    Form1 = this;
    // A window whose building threw must not stay reachable through Form1.
    auto buildFailed = qScopeGuard([] { Form1 = nullptr; });

    // The link keeps the values stored with it until the first activation.
    NMUDP1->RemoteHost = QString::fromLatin1(kStoredRemoteHost);
    NMUDP1->RemotePort = 8000;
    NMUDP1->LocalPort = 5002;
    NMUDP1->ReportLevel = 1;

    zuvezuz::installFontSubstitutes();
    setupUi(this);
    zuvezuz::applyDesignedFontHeights(this);
    move(property("designedPlace").toPoint());

    // The window and its labels sit on the button-face colour.
    QPalette buttonFace = palette();
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);

    // Labels size themselves to their initial captions now, not a turn later.
    const auto labels = findChildren<zuvezuz::Label*>();
    for (zuvezuz::Label* label : labels)
        label->repaintNow();

    // Each log's "Save As…" asks through the window's boxes.
    for (zuvezuz::Memo* log : { Memo1, Memo2, Memo3 })
        log->setDialogs(&m_dialogs);
    Memo1->setSaveName(QStringLiteral("serial"));
    Memo2->setSaveName(QStringLiteral("sent"));
    Memo3->setSaveName(QStringLiteral("datagrams"));

    m_statusReport = new zuvezuz::StatusReport(StatusBar1);
    // The logs' store on disk: the same words from each log, said once.
    for (zuvezuz::Memo* log : { Memo1, Memo2, Memo3 })
        connect(log, &zuvezuz::Memo::storeProblem, this, [this](const QString& problem) {
            if (std::exchange(m_logStoreProblem, problem) != problem)
                statusReport().set(zuvezuz::StatusTopic::LogStore, problem);
        });
    keepBottomComponentsAtBottom();
    bindSerialPanel();
    Button3->setFocus();

    bindLinkEvents();
    // The board on screen, named beside the status; its menu item before Trends….
    m_shownBoard = new zuvezuz::ShownBoard(StatusBar1);
    Memo3->addMenuAction(m_shownBoard->onlyAction());
    bindTrends();
    // A port held by another program is said in the status bar, not in a box.
    m_boardLink->open();
    m_boardLink->setRetryInterval(kUdpPortRetryInterval);

    buildFailed.dismiss();
    FormCreate(this);
}

TForm1::~TForm1()
{
    // The monitor goes with the serial panel's port, which goes with the window.
    ReceiveThrd = nullptr;
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::bindLinkEvents()
{
    zuvezuz::BoardLink* board = m_boardLink.get();
    // Direct connections: "Sending Data" and "Data sent." reach Memo2 inside
    // the send, in the order the link makes them.
    connect(board, &zuvezuz::BoardLink::statusReceived, this, &TForm1::NMUDP1DataReceived);
    connect(board, &zuvezuz::BoardLink::reported, this,
        [this](const QString& status) { NMUDP1Status(NMUDP1.get(), status); });
    connect(
        board, &zuvezuz::BoardLink::datagramSent, this, [this] { NMUDP1DataSend(NMUDP1.get()); });
    connect(board, &zuvezuz::BoardLink::portUnavailable, this, &TForm1::showUdpPortProblem);
    connect(board, &zuvezuz::BoardLink::portBound, this,
        [this] { statusReport().clear(zuvezuz::StatusTopic::UdpPort); });
    // The board's silence after a send is said until it answers.
    connect(board, &zuvezuz::BoardLink::statusReceived, &m_answerWatch,
        &zuvezuz::AnswerWatch::statusReceived);
    connect(&m_answerWatch, &zuvezuz::AnswerWatch::noAnswer, this,
        [this](const QString& text) { statusReport().set(zuvezuz::StatusTopic::UdpAnswer, text); });
    connect(&m_answerWatch, &zuvezuz::AnswerWatch::answered, this,
        [this] { statusReport().clear(zuvezuz::StatusTopic::UdpAnswer); });
    // The answer fills the displays, which a screen reader does not watch:
    // it is told in short.
    connect(&m_answerWatch, &zuvezuz::AnswerWatch::answerArrived, this,
        [this](const zuvezuz::BoardStatus& status) {
            statusReport().announcer().announce(
                QStringLiteral("UDP answer"), answerAnnouncement(status));
        });
    // The link's questions want an answer from the operator: they stay here.
    NMUDP1->OnInvalidHost = std::bind_front(&TForm1::NMUDP1InvalidHost, this);
    NMUDP1->OnBufferInvalid = std::bind_front(&TForm1::NMUDP1BufferInvalid, this);
}

// The link's log in Memo2, the prompt for a host that cannot be resolved and
// the message for an empty send buffer.
void TForm1::NMUDP1DataSend(QObject*) { Memo2->appendLine(QStringLiteral("Data sent.")); }

void TForm1::NMUDP1Status(QObject*, const QString& status) { Memo2->appendLine(status); }

void TForm1::NMUDP1InvalidHost(bool& handled)
{
    QString host = NMUDP1->RemoteHost;
    if (dialogs().inputQuery(
            QStringLiteral("Invalid host"), QStringLiteral("Specify valid hostname: "), host)) {
        NMUDP1->RemoteHost = host;
        handled = true;
    }
}

void TForm1::NMUDP1BufferInvalid(bool&, QByteArray&, int&)
{
    // `handled` stays false, so the send fails and its caller reports it.
    dialogs().showMessage(QStringLiteral("Buffer Invalid: Buffer contains no data"));
}

// The serial panel's news, each where the window shows it. Direct
// connections: a box opens inside the step that raised it, in its order.
void TForm1::bindSerialPanel()
{
    using zuvezuz::SerialPanel;
    using zuvezuz::StatusTopic;
    m_serialPanel = std::make_unique<SerialPanel>(*RadioGroup1, *this);
    SerialPanel* panel = m_serialPanel.get();
    connect(panel, &SerialPanel::received, this,
        [this](const QByteArray&, const QString& dumpText) { Memo1->appendText(dumpText); });
    connect(panel, &SerialPanel::portEnded, this, &TForm1::appendSerialLine);
    // The line in Memo1 is heard only there: a closed port is told wherever
    // the focus is (a lost device is told by the status bar already).
    connect(panel, &SerialPanel::portEnded, this, [this](const QString& line) {
        if (line != statusReport().text(StatusTopic::SerialDevice))
            statusReport().announcer().announce(QStringLiteral("serial port"), line);
    });
    connect(panel, &SerialPanel::captionChanged, this, &TForm1::setLabel10);
    connect(panel, &SerialPanel::captionRestored, this, [this] { setLabel10(m_label10Stored); });
    connect(panel, &SerialPanel::message, this,
        [this](const QString& text) { dialogs().showMessage(text); });
    connect(panel, &SerialPanel::messageWithDetail, this,
        [this](const QString& text, const QString& detail) {
            dialogs().showMessageWithDetail(text, detail);
        });
    const auto condition = [this](StatusTopic topic) {
        return [this, topic](const QString& text) {
            if (text.isEmpty())
                statusReport().clear(topic);
            else
                statusReport().set(topic, text);
        };
    };
    connect(panel, &SerialPanel::portCondition, this, condition(StatusTopic::SerialPort));
    // A lost device holds until the port opens again; the bar announces it.
    connect(panel, &SerialPanel::deviceCondition, this, condition(StatusTopic::SerialDevice));
    connect(panel, &SerialPanel::monitorChanged, this,
        [](TReceiveThrd* monitor) { ReceiveThrd = monitor; });
    connect(panel, &SerialPanel::devicePathWanted, this, &TForm1::askForPortDevice);
}

void TForm1::setLabel10(const QString& caption)
{
    Label10->setCaption(caption);
    const QString source = Label10->objectName();
    if (caption == m_label10Stored)
        statusReport().announcer().withdraw(source);
    else
        statusReport().announcer().announce(source, caption);
}

void TForm1::appendSerialLine(const QString& line)
{
    const bool atLineStart = Memo1->textLength() == 0 || Memo1->endsWithLineBreak();
    Memo1->appendText(
        (atLineStart ? QString() : QStringLiteral("\r\n")) + line + QStringLiteral("\r\n"));
}

void TForm1::askForPortDevice(int index, const QString& current)
{
    QString path = current;
    if (dialogs().inputQuery(
            QStringLiteral("COM%1").arg(index + 1), QStringLiteral("Device path:"), path))
        m_serialPanel->portChoice().takeTypedPath(index, path);
}

void TForm1::showUdpPortProblem(const QString& problem)
{
    statusReport().set(zuvezuz::StatusTopic::UdpPort,
        problem + QStringLiteral(": status datagrams are not received"));
}

// Memo1 and StatusBar1 are aligned to the bottom: the status bar belongs to
// the main window; Memo1 follows the client area's bottom edge and width.
void TForm1::keepBottomComponentsAtBottom()
{
    m_memo1Height = Memo1->height();
    client->installEventFilter(this);
}

bool TForm1::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == client && e->type() == QEvent::Resize)
        Memo1->setGeometry(0, client->height() - m_memo1Height, client->width(), m_memo1Height);
    return QMainWindow::eventFilter(watched, e);
}

bool TForm1::event(QEvent* e)
{
    const bool handled = QMainWindow::event(e);
    // Only the first activation counts: the return from a modal box or from
    // another program activates the window again. A window started
    // minimised counts as activated once it is restored.
    const bool mayActivate
        = e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowStateChange;
    if (!m_activated && mayActivate && isActiveWindow() && !isMinimized()) {
        m_activated = true;
        FormActivate(this);
    }
    return handled;
}

void TForm1::closeEvent(QCloseEvent* e)
{
    TCloseAction action = TCloseAction::caHide;
    FormClose(this, action);
    switch (action) {
    case TCloseAction::caNone:
        e->ignore();
        return;
    case TCloseAction::caMinimize:
        e->ignore();
        showMinimized();
        return;
    case TCloseAction::caHide:
    case TCloseAction::caFree:
        e->accept();
        // The trends go with the main window; the program ends as before.
        m_trends->close();
        return;
    }
}

// The serial panel was made with its port closed (hComm null).
void TForm1::FormCreate(QObject*) { m_label10Stored = Label10->caption(); }

void TForm1::FormActivate(QObject*)
{
    qCDebug(lcWindow) << "first activation: applying the UDP link settings";
    NMUDP1->RemoteHost = QString::fromLatin1(kActivationRemoteHost);
    NMUDP1->RemotePort = 8000;
    NMUDP1->ReportLevel = 8;
}

void TForm1::FormClose(QObject*, TCloseAction&)
{
    m_serialPanel->shutDown();
    saveSettings();
    // The file log's last lines reach the disk now: the session's end may
    // end the process as soon as this close returns.
    m_fileLog.reset();
}

// UDP SEND: one command datagram to the address and port the operator typed.
#include "Unit1.h"

#include "number_text.h"
#include "udp_log.h"

#include <exception>
#include <initializer_list>

void TForm1::bUDPSENDClick(QObject*)
{
    // The displays of the board's answer wait for the next status datagram.
    for (zuvezuz::Label* label :
        { Label1, Label2, Label3, Label4, Label5, Label6, Label7, Label8, Label9, Label17 })
        label->setCaption(QStringLiteral("xx"));
    // A silence said after the last send ends with this one.
    m_answerWatch.reset();
    statusReport().clear(zuvezuz::StatusTopic::UdpAnswer);

    // Any failure, whatever its kind, ends the press with one message and
    // nothing sent; the steps after it do not run, nothing is retried.
    QString failure;
    try {
        zuvezuz::BoardCommand command;
        command.port = zuvezuz::textToInt(Edit1->text().toStdString());
        // Joined exactly as typed: the link reads the text as dotted IPv4 or
        // looks it up as a host name.
        const QString host = Edit2->text() + QLatin1Char('.') + Edit3->text() + QLatin1Char('.')
            + Edit4->text() + QLatin1Char('.') + Edit5->text();
        command.host = host.toStdString();
        command.outputs = { UpDown2->position(), UpDown6->position(), UpDown9->position(),
            UpDown10->position() };
        command.pwm = UpDown11->position();
        command.control = UpDown1->position();
        // The board link logs its own failures with their reason.
        const zuvezuz::SendOutcome outcome = boardLink().send(command);
        failure = outcome.failure;
        if (outcome.sent())
            m_answerWatch.commandSent(outcome.address, outcome.port);
    } catch (const zuvezuz::ConvertError& e) {
        failure = QStringLiteral("port: ") + QString::fromLocal8Bit(e.what());
        qCWarning(zuvezuz::lcUdp).noquote() << "UDP SEND not sent:" << failure;
    } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
        qCWarning(zuvezuz::lcUdp).noquote() << "UDP SEND not sent:" << failure;
    } catch (...) {
        failure = QStringLiteral("unknown failure");
        qCWarning(zuvezuz::lcUdp) << "UDP SEND not sent: unknown failure";
    }
    if (failure.isEmpty()) {
        statusReport().clear(zuvezuz::StatusTopic::UdpSend);
        return;
    }
    // The box keeps its one text and gives the cause under it, as the bar does.
    const QString reason = QStringLiteral("UDP SEND failed: ") + failure;
    statusReport().set(zuvezuz::StatusTopic::UdpSend, reason);
    dialogs().showMessageWithDetail(QStringLiteral("SEND UDP ERROR!!"), reason);
}

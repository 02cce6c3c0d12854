// UDP SEND: one command datagram to the address and port the operator typed.
#include "Unit1.h"

#include "command_datagram.h"
#include "number_text.h"

#include <initializer_list>

void TForm1::bUDPSENDClick(QObject*)
{
    // The displays of the board's answer wait for the next status datagram.
    for (zuvezuz::Label* label :
        { Label1, Label2, Label3, Label4, Label5, Label6, Label7, Label8, Label9, Label17 })
        label->setCaption(QStringLiteral("xx"));

    // Any failure, whatever its kind, ends the press with one message and
    // nothing sent; the steps after it do not run, nothing is retried.
    try {
        const int port = zuvezuz::textToInt(Edit1->text().toStdString());
        // Joined exactly as typed: the link reads the text as dotted IPv4 or
        // looks it up as a host name.
        const QString host = Edit2->text() + QLatin1Char('.') + Edit3->text() + QLatin1Char('.')
            + Edit4->text() + QLatin1Char('.') + Edit5->text();
        NMUDP1->RemoteHost = host;
        NMUDP1->RemotePort = port;
        NMUDP1->ReportLevel = 8;

        zuvezuz::CommandPositions positions;
        positions.outputs = { UpDown2->position(), UpDown6->position(), UpDown9->position(),
            UpDown10->position() };
        positions.pwm = UpDown11->position();
        positions.control = UpDown1->position();
        const zuvezuz::CommandDatagram datagram = zuvezuz::encodeCommandDatagram(positions);
        NMUDP1->SendBuffer(reinterpret_cast<const char*>(datagram.data()), int(datagram.size()));
    } catch (...) {
        dialogs().showMessage(QStringLiteral("SEND UDP ERROR!!"));
    }
}

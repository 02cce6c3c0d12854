// The window's four small handlers of the UDP link's events: the link's log
// in Memo2, the prompt for a host that cannot be resolved and the message
// for an empty send buffer.
#include "Unit1.h"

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

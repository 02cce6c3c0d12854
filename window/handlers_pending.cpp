// Handlers and steps of TForm1 whose bodies later changes build; each moves
// out of this file into its own place as it is built.
#include "Unit1.h"

// Built by the serial link change: null the port handle.
void TForm1::resetSerialPort() { }
// Built by the serial link change: the serial teardown at close.
void TForm1::tearDownSerialPort() { }

// Built by the UDP SEND change.
void TForm1::bUDPSENDClick(QObject*) { }
// Built by the status display change.
void TForm1::NMUDP1DataReceived(QObject*, int, const QString&, int) { }
// Built by the EEPROM settings change.
void TForm1::bSET_EEPROMClick(QObject*) { }

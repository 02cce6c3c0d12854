// Handlers and steps of TForm1 whose bodies later changes build; each moves
// out of this file into its own place as it is built.
#include "Unit1.h"


// Built by the up-down displays and Clear change.
void TForm1::Button3Click(QObject*) { }
// Built by the up-down displays and Clear change.
void TForm1::UpDown1Click(QObject*, zuvezuz::UDBtnType) { }
// Built by the up-down displays and Clear change.
void TForm1::UpDown2Click(QObject*, zuvezuz::UDBtnType) { }
// Built by the up-down displays and Clear change.
void TForm1::UpDown6Click(QObject*, zuvezuz::UDBtnType) { }
// Built by the up-down displays and Clear change.
void TForm1::UpDown9Click(QObject*, zuvezuz::UDBtnType) { }
// Built by the up-down displays and Clear change.
void TForm1::UpDown10Click(QObject*, zuvezuz::UDBtnType) { }
// Built by the up-down displays and Clear change.
void TForm1::UpDown11Click(QObject*, zuvezuz::UDBtnType) { }

// Built by the field validation change.
void TForm1::Edit1Change(QObject*) { }
// Built by the field validation change.
void TForm1::Edit2Change(QObject*) { }
// Built by the field validation change.
void TForm1::Edit3Change(QObject*) { }
// Built by the field validation change.
void TForm1::Edit4Change(QObject*) { }
// Built by the field validation change.
void TForm1::Edit5Change(QObject*) { }
// Built by the field validation change.
void TForm1::edit_IP_0Change(QObject*) { }
// Built by the field validation change.
void TForm1::edit_IP_1Change(QObject*) { }
// Built by the field validation change.
void TForm1::edit_IP_2Change(QObject*) { }
// Built by the field validation change.
void TForm1::edit_IP_3Change(QObject*) { }
// Built by the field validation change.
void TForm1::edit_PortNumberChange(QObject*) { }
// Built by the field validation change.
void TForm1::edit_MAC_0Change(QObject*) { }
// Built by the field validation change.
void TForm1::edit_MAC_1Change(QObject*) { }
// Built by the field validation change.
void TForm1::edit_MAC_2Change(QObject*) { }
// Built by the field validation change.
void TForm1::edit_MAC_3Change(QObject*) { }
// Built by the field validation change.
void TForm1::edit_MAC_4Change(QObject*) { }
// Built by the field validation change.
void TForm1::edit_MAC_5Change(QObject*) { }

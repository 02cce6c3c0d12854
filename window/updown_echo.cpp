// Each arrow click that moved an up-down writes its new position into the
// label beside it; the PWM value also shows its voltage. The up-down calls
// these only after a step that moved it, so a click at a limit shows nothing.
#include "Unit1.h"

#include "decimal_separator.h"
#include "label.h"
#include "number_text.h"

namespace {

void echoPosition(const zuvezuz::UpDown& upDown, zuvezuz::Label& label)
{
    label.setCaption(QString::fromStdString(zuvezuz::intToText(upDown.position())));
}

} // namespace

void TForm1::UpDown2Click(QObject*, zuvezuz::UDBtnType) { echoPosition(*UpDown2, *Label1); }
void TForm1::UpDown6Click(QObject*, zuvezuz::UDBtnType) { echoPosition(*UpDown6, *Label2); }
void TForm1::UpDown9Click(QObject*, zuvezuz::UDBtnType) { echoPosition(*UpDown9, *Label3); }
void TForm1::UpDown10Click(QObject*, zuvezuz::UDBtnType) { echoPosition(*UpDown10, *Label4); }
void TForm1::UpDown1Click(QObject*, zuvezuz::UDBtnType) { echoPosition(*UpDown1, *Label34); }

void TForm1::UpDown11Click(QObject*, zuvezuz::UDBtnType)
{
    echoPosition(*UpDown11, *Label13);
    Label20->setCaption(QString::fromStdString(
        zuvezuz::voltsText(UpDown11->position(), zuvezuz::decimalSeparator().toStdString())));
}

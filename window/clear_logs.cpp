// "Clear" empties the two UDP logs; the serial monitor Memo1 keeps its text.
#include "Unit1.h"

#include "memo.h"

void TForm1::Button3Click(QObject*)
{
    Memo2->clear();
    Memo3->clear();
}

#include "serial_monitor_view.h"

#include "Unit1.h"

namespace zuvezuz {

namespace {
    // The dump holds each received byte as one character: Latin-1 maps every
    // byte value to the character of the same number.
    QString fromBytes(std::string_view text)
    {
        return QString::fromLatin1(text.data(), qsizetype(text.size()));
    }
} // namespace

SerialMonitorView::SerialMonitorView(TForm1& form) : form_(form) { }

bool SerialMonitorView::appendToMemo1(std::string_view text)
{
    form_.Memo1->appendText(fromBytes(text));
    return true;
}

bool SerialMonitorView::setLabel10Caption(std::string_view caption)
{
    form_.Label10->setCaption(fromBytes(caption));
    return true;
}

bool SerialMonitorView::showMessage(std::string_view text)
{
    form_.dialogs().showMessage(fromBytes(text));
    return true;
}

} // namespace zuvezuz

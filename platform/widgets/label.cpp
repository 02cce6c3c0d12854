#include "label.h"

namespace zuvezuz {

Label::Label(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(false);
    setAutoFillBackground(true);
}

void Label::setCaption(const QString& text)
{
    if (text == m_caption)
        return;
    m_caption = text;
    requestFrame();
}

void Label::repaintNow()
{
    cancelFrame();
    showCaption();
    repaint();
}

void Label::showFrame() { showCaption(); }

void Label::showCaption()
{
    if (text() == m_caption)
        return;
    setText(m_caption);
    // Grow or shrink to the right; the top-left corner and height stay.
    resize(sizeHint().width(), height());
}

} // namespace zuvezuz

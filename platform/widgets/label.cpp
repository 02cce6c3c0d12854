#include "label.h"

#include <QCoreApplication>
#include <QEvent>

namespace zuvezuz {

namespace {
    const QEvent::Type showCaptionEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
} // namespace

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
    if (!m_showPosted) {
        m_showPosted = true;
        QCoreApplication::postEvent(this, new QEvent(showCaptionEvent));
    }
}

void Label::repaintNow()
{
    showCaption();
    repaint();
}

bool Label::event(QEvent* e)
{
    if (e->type() == showCaptionEvent) {
        showCaption();
        return true;
    }
    return QLabel::event(e);
}

void Label::showCaption()
{
    m_showPosted = false;
    if (text() == m_caption)
        return;
    setText(m_caption);
    // Grow or shrink to the right; the top-left corner and height stay.
    resize(sizeHint().width(), height());
}

} // namespace zuvezuz

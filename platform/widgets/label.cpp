#include "label.h"

#include "accessible_factory.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

#include <cmath>

namespace zuvezuz {

Label::Label(QWidget* parent) : QLabel(parent)
{
    installAccessibleFactory();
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

const CaptionShape& Label::shape() const
{
    // QLabel::setText is not virtual, so a text set past setCaption is
    // caught here.
    if (!m_shapeCurrent || m_shapedText != text()) {
        m_shapedText = text();
        m_shape = m_shapes->shape(m_shapedText, font());
        m_shapeCurrent = true;
    }
    return m_shape;
}

bool Label::plain() const
{
    // An empty label is sized by QLabel's own rule, which does not measure;
    // frames, margins, indents and other alignments place the text by
    // QLabel's rules too.
    return !text().isEmpty() && frameWidth() == 0 && margin() == 0 && indent() <= 0
        && (QStyle::visualAlignment(layoutDirection(), alignment()) & ~Qt::AlignAbsolute)
        == (Qt::AlignLeft | Qt::AlignTop);
}

QSize Label::sizeHint() const
{
    if (!plain())
        return QLabel::sizeHint();
    const QSizeF text = shape().size;
    const QMargins margins = contentsMargins();
    return QSize(int(std::ceil(text.width())) + margins.left() + margins.right(),
        int(std::ceil(text.height())) + margins.top() + margins.bottom())
        .expandedTo(minimumSize());
}

QSize Label::minimumSizeHint() const { return plain() ? sizeHint() : QLabel::minimumSizeHint(); }

void Label::paintEvent(QPaintEvent* event)
{
    if (!plain()) {
        QLabel::paintEvent(event);
        return;
    }
    // No frame to draw: QLabel's paint would still make a style pass for it.
    QPainter painter(this);
    const QPalette::ColorGroup group = !isEnabled() ? QPalette::Disabled
        : isActiveWindow()                          ? QPalette::Active
                                                    : QPalette::Inactive;
    painter.setPen(palette().color(group, foregroundRole()));
    const QPointF topLeft = contentsRect().topLeft();
    for (const QGlyphRun& glyphs : shape().glyphs)
        painter.drawGlyphRun(topLeft, glyphs);
}

void Label::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        m_shapeCurrent = false;
    QLabel::changeEvent(event);
}

} // namespace zuvezuz

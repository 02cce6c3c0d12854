#include "scroll_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>

namespace zuvezuz {

ScrollBar::Look ScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, this),
        value() == minimum(),
        value() == maximum(),
    };
}

void ScrollBar::sliderChange(SliderChange change)
{
    // The comparison is with what was last painted, not with the last change:
    // a pending repaint, a resize or a change and its undoing in one frame
    // all end up showing the current look.
    if (change != SliderOrientationChange) {
        if (m_holds > 0) {
            m_changedWhileHeld = true;
            return;
        }
        if (m_hasPainted && look() == m_painted)
            return;
    }
    QScrollBar::sliderChange(change);
}

void ScrollBar::release()
{
    if (--m_holds > 0 || !m_changedWhileHeld)
        return;
    m_changedWhileHeld = false;
    if (!m_hasPainted || look() != m_painted)
        update();
}

void ScrollBar::paintEvent(QPaintEvent* e)
{
    m_painted = look();
    m_hasPainted = true;
    QScrollBar::paintEvent(e);
}

} // namespace zuvezuz

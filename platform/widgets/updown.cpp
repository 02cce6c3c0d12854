#include "updown.h"

#include "updown_accessible.h"

#include <QAccessible>

#include <QToolButton>

#include <algorithm>

namespace zuvezuz {

namespace {

    QToolButton* makeArrow(QWidget* parent, Qt::ArrowType arrow, const QString& name)
    {
        auto* button = new QToolButton(parent);
        button->setArrowType(arrow);
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setObjectName(name);
        button->setAccessibleName(name);
        return button;
    }

} // namespace

UpDown::UpDown(QWidget* parent)
    : QWidget(parent), m_up(makeArrow(this, Qt::UpArrow, QStringLiteral("Up"))),
      m_down(makeArrow(this, Qt::DownArrow, QStringLiteral("Down")))
{
    setFocusPolicy(Qt::NoFocus);
    installUpDownAccessibility();
    connect(m_up, &QToolButton::clicked, this, [this] { step(UDBtnType::btNext); });
    connect(m_down, &QToolButton::clicked, this, [this] { step(UDBtnType::btPrev); });
}

void UpDown::setMin(qint16 min)
{
    m_min = min;
    m_position = std::max(m_position, m_min);
}

void UpDown::setMax(qint16 max)
{
    m_max = max;
    m_position = std::min(m_position, m_max);
}

void UpDown::setPosition(qint16 position)
{
    m_position = std::clamp(position, m_min, std::max(m_min, m_max));
    announcePosition();
}

void UpDown::announcePosition()
{
    QAccessibleValueChangeEvent event(this, int(m_position));
    QAccessible::updateAccessibility(&event);
}

void UpDown::step(UDBtnType button)
{
    const int next = m_position + (button == UDBtnType::btNext ? 1 : -1);
    if (next < m_min || next > m_max)
        return;
    m_position = static_cast<qint16>(next);
    announcePosition();
    Q_EMIT OnClick(this, button);
}

void UpDown::resizeEvent(QResizeEvent*)
{
    const int upper = height() / 2;
    m_up->setGeometry(0, 0, width(), upper);
    m_down->setGeometry(0, upper, width(), height() - upper);
}

} // namespace zuvezuz

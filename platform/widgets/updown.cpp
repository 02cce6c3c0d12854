#include "updown.h"

#include "accessible_factory.h"
#include "updown_repeat.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

namespace zuvezuz {

namespace {

    // A wheel notch, in the eighths of a degree that wheel events count.
    constexpr int kWheelNotch = 120;

    // One arrow of the pair. It knows how long it has been held, and while
    // the pair has the focus it draws its part of the ring around the pair:
    // the arrows cover the pair entirely, so the pair cannot draw it itself.
    class ArrowButton final : public QToolButton {
    public:
        ArrowButton(QWidget* parent, Qt::ArrowType arrow, const QString& name) : QToolButton(parent)
        {
            setArrowType(arrow);
            setAutoRepeat(true);
            setAutoRepeatDelay(int(kArrowRepeatDelay.count()));
            setAutoRepeatInterval(int(kArrowRepeatSlowest.count()));
            setFocusPolicy(Qt::NoFocus);
            setObjectName(name);
            setAccessibleName(name);
        }

        [[nodiscard]] std::chrono::milliseconds heldFor() const
        {
            return std::chrono::milliseconds(m_held.isValid() ? m_held.elapsed() : 0);
        }

    protected:
        void mousePressEvent(QMouseEvent* e) final
        {
            m_held.start();
            setAutoRepeatInterval(int(kArrowRepeatSlowest.count()));
            QToolButton::mousePressEvent(e);
        }

        void paintEvent(QPaintEvent* e) final
        {
            QToolButton::paintEvent(e);
            const QWidget* pair = parentWidget();
            if (!pair || !pair->hasFocus())
                return;
            QPainter painter(this);
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(pair->rect()).translated(-pos()).adjusted(1, 1, -1, -1));
        }

    private:
        QElapsedTimer m_held;
    };

} // namespace

UpDown::UpDown(QWidget* parent)
    : QWidget(parent), m_up(new ArrowButton(this, Qt::UpArrow, QStringLiteral("Up"))),
      m_down(new ArrowButton(this, Qt::DownArrow, QStringLiteral("Down")))
{
    setFocusPolicy(Qt::StrongFocus);
    installAccessibleFactory();
    connect(m_up, &QToolButton::clicked, this, [this] { arrowClicked(m_up, 1); });
    connect(m_down, &QToolButton::clicked, this, [this] { arrowClicked(m_down, -1); });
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

void UpDown::stepBy(int steps) { stepTo(m_position + steps); }

void UpDown::stepTo(int position)
{
    const int next = std::clamp(position, int(m_min), std::max(int(m_min), int(m_max)));
    if (next == m_position)
        return;
    const UDBtnType direction = next > m_position ? UDBtnType::btNext : UDBtnType::btPrev;
    m_position = static_cast<qint16>(next);
    announcePosition();
    Q_EMIT OnClick(this, direction);
}

void UpDown::arrowClicked(QToolButton* arrow, int steps)
{
    // Still down: this click is a repeat of a held arrow, which speeds up.
    if (arrow->isDown()) {
        const auto held = static_cast<ArrowButton*>(arrow)->heldFor();
        arrow->setAutoRepeatInterval(int(arrowRepeatInterval(held).count()));
    }
    stepBy(steps);
}

void UpDown::keyPressEvent(QKeyEvent* e)
{
    if ((e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(e);
        return;
    }
    switch (e->key()) {
    case Qt::Key_Up:
        stepBy(1);
        break;
    case Qt::Key_Down:
        stepBy(-1);
        break;
    case Qt::Key_PageUp:
        stepBy(kPageStep);
        break;
    case Qt::Key_PageDown:
        stepBy(-kPageStep);
        break;
    case Qt::Key_Home:
        stepTo(m_min);
        break;
    case Qt::Key_End:
        stepTo(m_max);
        break;
    default:
        QWidget::keyPressEvent(e);
        return;
    }
    // Taken even at a limit: the scrolled window behind must not move instead.
    e->accept();
}

void UpDown::wheelEvent(QWheelEvent* e)
{
    const int turned = e->angleDelta().y();
    // A turn back the other way forgets the part of a notch of the last way.
    if ((turned > 0 && m_wheelRest < 0) || (turned < 0 && m_wheelRest > 0))
        m_wheelRest = 0;
    m_wheelRest += turned;
    const int notches = m_wheelRest / kWheelNotch;
    m_wheelRest %= kWheelNotch;
    if (notches != 0)
        stepBy(notches);
    e->accept();
}

void UpDown::focusInEvent(QFocusEvent* e)
{
    m_up->update();
    m_down->update();
    QWidget::focusInEvent(e);
}

void UpDown::focusOutEvent(QFocusEvent* e)
{
    m_up->update();
    m_down->update();
    QWidget::focusOutEvent(e);
}

void UpDown::resizeEvent(QResizeEvent*)
{
    const int upper = height() / 2;
    m_up->setGeometry(0, 0, width(), upper);
    m_down->setGeometry(0, upper, width(), height() - upper);
}

} // namespace zuvezuz

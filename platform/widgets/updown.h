#pragma once
// A vertical pair of up/down arrows holding a position between Min and Max
// (increment 1, no wrap, never a tab stop). It tells its owner only about
// user clicks that moved the position.

#include <QWidget>
#include <QtGlobal>

class QToolButton;

namespace zuvezuz {

// Which arrow was clicked: btNext is the up arrow, btPrev the down arrow.
enum class UDBtnType { btNext, btPrev };

class UpDown : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qint16 min READ min WRITE setMin)
    Q_PROPERTY(qint16 max READ max WRITE setMax)
    Q_PROPERTY(qint16 position READ position WRITE setPosition)
public:
    explicit UpDown(QWidget* parent = nullptr);

    [[nodiscard]] qint16 min() const { return m_min; }
    [[nodiscard]] qint16 max() const { return m_max; }
    [[nodiscard]] qint16 position() const { return m_position; }
    void setMin(qint16 min);
    void setMax(qint16 max);
    // A programmatic change: kept within Min..Max, raises no OnClick.
    void setPosition(qint16 position);

    [[nodiscard]] QToolButton* upArrow() const { return m_up; }
    [[nodiscard]] QToolButton* downArrow() const { return m_down; }

Q_SIGNALS:
    // After a click on an arrow (or each repeat while it is held) that moved
    // the position; position() already holds the new value. Never for a
    // click at a limit or for setPosition().
    void OnClick(QObject* Sender, zuvezuz::UDBtnType Button);

protected:
    void resizeEvent(QResizeEvent* e) final;

private:
    void step(zuvezuz::UDBtnType button);
    void announcePosition();

    QToolButton* m_up;
    QToolButton* m_down;
    qint16 m_min = 0;
    qint16 m_max = 100;
    qint16 m_position = 0;
};

} // namespace zuvezuz

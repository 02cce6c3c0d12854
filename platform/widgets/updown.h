#pragma once
// A vertical pair of up/down arrows holding a position between Min and Max
// (no wrap). It is a tab stop: Up/Down move it by 1, PageUp/PageDown by 16,
// Home/End to its limits, and so does the mouse wheel by 1 a notch; a held
// arrow repeats faster the longer it is held. It tells its owner only about
// the operator's steps that moved the position.

#include "accessible_spin_button.h"

#include <QWidget>
#include <QtGlobal>

class QToolButton;

namespace zuvezuz {

// Which way a step went: btNext is up (the up arrow), btPrev down.
enum class UDBtnType { btNext, btPrev };

class UpDown : public QWidget, public AccessibleSpinButton {
    Q_OBJECT
    Q_PROPERTY(qint16 min READ min WRITE setMin)
    Q_PROPERTY(qint16 max READ max WRITE setMax)
    Q_PROPERTY(qint16 position READ position WRITE setPosition)
public:
    // The step of PageUp and PageDown.
    static constexpr int kPageStep = 16;

    explicit UpDown(QWidget* parent = nullptr);

    [[nodiscard]] qint16 min() const final { return m_min; }
    [[nodiscard]] qint16 max() const final { return m_max; }
    [[nodiscard]] qint16 position() const final { return m_position; }
    void setMin(qint16 min);
    void setMax(qint16 max);
    // A programmatic change: kept within Min..Max, raises no OnClick.
    void setPosition(qint16 position);

    // The operator's own moves (keys, wheel, assistive tools), as an arrow
    // click is: kept within Min..Max, OnClick when the position moved.
    void stepBy(int steps) final;
    void stepTo(int position) final;

    [[nodiscard]] QToolButton* upArrow() const { return m_up; }
    [[nodiscard]] QToolButton* downArrow() const { return m_down; }

Q_SIGNALS:
    // After an operator's step (an arrow click, each repeat while it is held,
    // a key, a wheel notch) that moved the position; position() already
    // holds the new value. Never for a step at a limit or for setPosition().
    void OnClick(QObject* Sender, zuvezuz::UDBtnType Button);

protected:
    void resizeEvent(QResizeEvent* e) final;
    void keyPressEvent(QKeyEvent* e) final;
    void wheelEvent(QWheelEvent* e) final;
    void focusInEvent(QFocusEvent* e) final;
    void focusOutEvent(QFocusEvent* e) final;

private:
    void arrowClicked(QToolButton* arrow, int steps);
    void announcePosition();

    QToolButton* m_up;
    QToolButton* m_down;
    qint16 m_min = 0;
    qint16 m_max = 100;
    qint16 m_position = 0;
    // Eighths of a degree turned that did not yet make a whole wheel notch.
    int m_wheelRest = 0;
};

} // namespace zuvezuz

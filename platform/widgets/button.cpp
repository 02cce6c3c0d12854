/*
 * Forwards each click as OnClick, passing the button itself as Sender.
 */
#include "button.h"

namespace zuvezuz {

Button::Button(QWidget* parent) : QPushButton(parent)
{
    setAutoDefault(false);
    setDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { Q_EMIT OnClick(this); });
}

} // namespace zuvezuz

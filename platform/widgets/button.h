#pragma once
// A push button that is never a default or cancel button: Enter and Escape
// press it only when it has the focus.

#include <QPushButton>

namespace zuvezuz {

class Button : public QPushButton {
    Q_OBJECT
public:
    explicit Button(QWidget* parent = nullptr);

Q_SIGNALS:
    void OnClick(QObject* Sender);
};

} // namespace zuvezuz

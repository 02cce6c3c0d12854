#pragma once
// What a caption-showing widget (a label) gives its accessible adapter,
// which then reads no widget header: the caption last set, which the
// widget's own text catches up with only at the next frame.

#include <QString>

namespace zuvezuz {

// A widget whose name and text for assistive tools are its caption.
class AccessibleCaption {
public:
    [[nodiscard]] virtual const QString& caption() const = 0;

protected:
    ~AccessibleCaption() = default;
};

} // namespace zuvezuz

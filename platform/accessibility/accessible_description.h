#pragma once
// What a widget whose description follows what it shows (a chart) gives its
// accessible adapter: the description, read when a tool asks. Such a widget
// does not use QWidget's accessible description, whose every change Qt tells
// in a form that screen readers fail to process; the widget's owner tells
// the news itself (an announcement).

#include <QString>

namespace zuvezuz {

// A widget with a description that changes with its content.
class AccessibleDescription {
public:
    [[nodiscard]] virtual QString liveDescription() const = 0;

protected:
    ~AccessibleDescription() = default;
};

} // namespace zuvezuz

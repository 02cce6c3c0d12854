#pragma once
// A text interface whose three unit queries (the unit at, before and after an
// offset) go through one function of the widget's own, answered by our
// boundary unit rather than Qt's (which can spin at the end of a text).

#include "text_boundaries.h"

#include <QAccessible>

namespace zuvezuz {

class UnitTextInterface : public QAccessibleTextInterface {
public:
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
        int* endOffset) const final
    {
        return unitText(offset, boundary, TextUnitPlace::At, startOffset, endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
        int* endOffset) const final
    {
        return unitText(offset, boundary, TextUnitPlace::Before, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
        int* endOffset) const final
    {
        return unitText(offset, boundary, TextUnitPlace::After, startOffset, endOffset);
    }

protected:
    // The unit in `place` from `offset`, its range stored in the out-parameters.
    virtual QString unitText(int offset, QAccessible::TextBoundaryType boundary,
        TextUnitPlace place, int* startOffset, int* endOffset) const = 0;
};

} // namespace zuvezuz

#pragma once
// A captioned group of radio buttons in one column, one of them chosen
// (ItemIndex). Only the chosen button is a tab stop; the arrow keys move
// between the buttons.

#include <QGroupBox>
#include <QStringList>

#include <vector>

class QButtonGroup;
class QRadioButton;

namespace zuvezuz {

class RadioGroup : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(QStringList items READ items WRITE setItems)
    Q_PROPERTY(int itemIndex READ itemIndex WRITE setItemIndex)
public:
    explicit RadioGroup(QWidget* parent = nullptr);

    [[nodiscard]] QStringList items() const;
    // Replaces the buttons; no item is chosen afterwards.
    void setItems(const QStringList& items);

    // The chosen item, or -1 when none is.
    [[nodiscard]] int itemIndex() const;
    void setItemIndex(int index);

    // The button of item `index` (for its tool tip), or nullptr.
    [[nodiscard]] QRadioButton* button(int index) const;

private:
    void updateTabStops();

    QButtonGroup* m_group;
    std::vector<QRadioButton*> m_buttons;
};

} // namespace zuvezuz

/*
 * Builds a column of radio buttons from a list of strings and keeps one of them as the tab stop. A
 * button's place in m_buttons is also its id in m_group, so the checked id serves directly as the
 * item index. Changes of the items or of the choice end in updateTabStops.
 */
#include "radio_group.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zuvezuz {

RadioGroup::RadioGroup(QWidget* parent) : QGroupBox(parent), m_group(new QButtonGroup(this))
{
    new QVBoxLayout(this);
    // Clicks and arrow keys change the choice without setItemIndex, so the tab stop follows the
    // signal.
    connect(m_group, &QButtonGroup::idToggled, this, [this] { updateTabStops(); });
}

QStringList RadioGroup::items() const
{
    QStringList out;
    for (const QRadioButton* button : m_buttons)
        out << button->text();
    return out;
}

void RadioGroup::setItems(const QStringList& items)
{
    // Deleting a button also takes it out of the group and the layout, so ids can restart at 0.
    for (QRadioButton* button : m_buttons)
        delete button;
    m_buttons.clear();
    QWidget* previous = this;
    for (const QString& item : items) {
        auto* button = new QRadioButton(item, this);
        m_group->addButton(button, int(m_buttons.size()));
        layout()->addWidget(button);
        m_buttons.push_back(button);
        // The buttons follow the group in the focus chain, whenever made.
        QWidget::setTabOrder(previous, button);
        previous = button;
    }
    updateTabStops();
}

int RadioGroup::itemIndex() const { return m_group->checkedId(); }

void RadioGroup::setItemIndex(int index)
{
    if (QRadioButton* chosen = button(index)) {
        chosen->setChecked(true);
    } else if (QAbstractButton* checked = m_group->checkedButton()) {
        // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for
        // that call.
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
    updateTabStops();
}

QRadioButton* RadioGroup::button(int index) const
{
    if (index < 0 || index >= int(m_buttons.size()))
        return nullptr;
    return m_buttons[size_t(index)];
}

void RadioGroup::updateTabStops()
{
    // Tab visits the chosen button (or the first when none is chosen).
    const int tabStop = std::max(0, itemIndex());
    for (size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setFocusPolicy(int(i) == tabStop ? Qt::StrongFocus : Qt::ClickFocus);
}

} // namespace zuvezuz

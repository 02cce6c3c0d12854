#include "memo_accessible.h"

#include "memo.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace zuvezuz {

namespace {

    // The value is the whole text, read on request only: a log may be long.
    class MemoAccessible final : public QAccessibleWidget {
    public:
        explicit MemoAccessible(Memo* memo) : QAccessibleWidget(memo, QAccessible::EditableText) { }

        QAccessible::State state() const final
        {
            QAccessible::State s = QAccessibleWidget::state();
            s.editable = true;
            s.multiLine = true;
            s.selectableText = true;
            return s;
        }

        QString text(QAccessible::Text t) const final
        {
            if (t == QAccessible::Value)
                return static_cast<Memo*>(widget())->text();
            return QAccessibleWidget::text(t);
        }
    };

    QAccessibleInterface* memoFactory(const QString& className, QObject* object)
    {
        if (className == QLatin1String("zuvezuz::Memo"))
            if (auto* memo = qobject_cast<Memo*>(object))
                return new MemoAccessible(memo);
        return nullptr;
    }

} // namespace

void installMemoAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(memoFactory);
        return true;
    }();
    (void)installed;
}

void notifyMemoTextChanged(QWidget* memo)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(memo, QAccessible::ValueChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace zuvezuz

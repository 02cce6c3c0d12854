#include "edit.h"

#include <QValidator>

namespace zuvezuz {

namespace {

    // QLineEdit's own maximum length also cuts texts set by the program; a
    // validator only refuses operator edits (the line edit undoes them before
    // any change signal), which is the rule wanted here.
    class LengthLimit final : public QValidator {
    public:
        LengthLimit(const int& limit, QObject* parent) : QValidator(parent), m_limit(limit) { }
        State validate(QString& input, int&) const final
        {
            return m_limit > 0 && input.size() > m_limit ? Invalid : Acceptable;
        }

    private:
        const int& m_limit;
    };

} // namespace

Edit::Edit(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new LengthLimit(m_maxTypedLength, this));
    connect(this, &QLineEdit::textChanged, this, [this] { Q_EMIT OnChange(this); });
}

void Edit::setMaxTypedLength(int length) { m_maxTypedLength = std::max(0, length); }

} // namespace zuvezuz

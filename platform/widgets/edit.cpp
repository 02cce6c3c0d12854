#include "edit.h"

#include "accessible_factory.h"

#include <QValidator>

#include <algorithm>

namespace zuvezuz {

namespace {

    // QLineEdit's own maximum length also cuts texts set by the program; a
    // validator sees only operator edits the way wanted here: a key that
    // would pass the limit is refused (the line edit undoes it before any
    // change signal), and a pasted or dropped text is cut to the room left.
    class LengthLimit final : public QValidator {
    public:
        LengthLimit(Edit& edit, const QString& shown)
            : QValidator(&edit), m_edit(edit), m_shown(shown)
        {
        }

        State validate(QString& input, int& cursor) const final
        {
            const int limit = m_edit.maxTypedLength();
            // setText() clears the undo history before this check; an
            // operator edit is the newest step in it. The program's texts
            // are not limited, nor is shortening one of them.
            if (limit == 0 || input.size() <= limit || !m_edit.isUndoAvailable()
                || input.size() <= m_shown.size())
                return Acceptable;

            // The edit put new characters just before the cursor, between a
            // kept head and the kept tail after the cursor.
            const qsizetype tail = input.size() - cursor;
            const qsizetype headBound = std::min<qsizetype>(cursor, m_shown.size() - tail);
            qsizetype head = 0;
            while (head < headBound && m_shown[head] == input[head])
                ++head;
            if (head + tail >= limit)
                return Invalid;
            cursor = limit - static_cast<int>(tail);
            input = input.left(cursor) + input.right(tail);
            return Acceptable;
        }

    private:
        const Edit& m_edit;
        // The text before the edit under validation.
        const QString& m_shown;
    };

} // namespace

Edit::Edit(QWidget* parent) : QLineEdit(parent)
{
    installAccessibleFactory();
    setValidator(new LengthLimit(*this, m_shownText));
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_shownText = text;
        Q_EMIT OnChange(this);
    });
}

void Edit::setMaxTypedLength(int length) { m_maxTypedLength = std::max(0, length); }

} // namespace zuvezuz

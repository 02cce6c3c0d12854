#pragma once
// A one-line entry field. OnChange follows every change of the text, typed or
// set by the program (none for setting the text it already holds). The
// operator cannot type the text past maxTypedLength characters, and a text
// pasted or dropped is cut to the room left; the program may set any text.

#include <QLineEdit>

namespace zuvezuz {

class Edit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int maxTypedLength READ maxTypedLength WRITE setMaxTypedLength)
public:
    explicit Edit(QWidget* parent = nullptr);

    [[nodiscard]] int maxTypedLength() const { return m_maxTypedLength; }
    // 0 means no limit.
    void setMaxTypedLength(int length);

Q_SIGNALS:
    void OnChange(QObject* Sender);

private:
    int m_maxTypedLength = 0;
    // The text as of the last change signal, for the length check.
    QString m_shownText;
};

} // namespace zuvezuz

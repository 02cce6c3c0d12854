#pragma once
// A one-line entry field. OnChange follows every change of the text, typed or
// set by the program (none for setting the text it already holds). The
// operator cannot type or paste the text past maxTypedLength characters;
// the program may set any text.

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
};

} // namespace zuvezuz

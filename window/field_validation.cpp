// The sixteen numeric entry fields check their own text on every change: a
// text that is not a number, or a value above the field's limit, is thrown
// back with a message and replaced by "0". The check keeps no value; the
// handlers that use a field read and convert its text again. The box keeps
// its one text; the field's name and the refused text come under it.
#include "Unit1.h"

#include "edit.h"
#include "number_text.h"

#include <QLoggingCategory>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

Q_LOGGING_CATEGORY(lcFields, "zuvezuz.fields", QtInfoMsg)

namespace {

constexpr char kNotANumber[] = "You must specify a value!";
constexpr char kAbove255[] = "Values not greater then 255!";
constexpr char kAbove8000[] = "Values not greater then 8000!";

// One numeric field: the largest value it takes and the message for a larger one.
struct NumericField {
    zuvezuz::Edit* Ui::TForm1::*edit;
    std::int32_t limit;
    const char* aboveLimit;
};

constexpr std::array kNumericFields {
    NumericField { &Ui::TForm1::edit_MAC_0, 255, kAbove255 },
    NumericField { &Ui::TForm1::edit_MAC_1, 255, kAbove255 },
    NumericField { &Ui::TForm1::edit_MAC_2, 255, kAbove255 },
    NumericField { &Ui::TForm1::edit_MAC_3, 255, kAbove255 },
    NumericField { &Ui::TForm1::edit_MAC_4, 255, kAbove255 },
    NumericField { &Ui::TForm1::edit_MAC_5, 255, kAbove255 },
    NumericField { &Ui::TForm1::edit_IP_0, 255, kAbove255 },
    NumericField { &Ui::TForm1::edit_IP_1, 255, kAbove255 },
    NumericField { &Ui::TForm1::edit_IP_2, 255, kAbove255 },
    NumericField { &Ui::TForm1::edit_IP_3, 255, kAbove255 },
    NumericField { &Ui::TForm1::edit_PortNumber, 8000, kAbove8000 },
    NumericField { &Ui::TForm1::Edit1, 8000, kAbove8000 },
    NumericField { &Ui::TForm1::Edit2, 255, kAbove255 },
    NumericField { &Ui::TForm1::Edit3, 255, kAbove255 },
    NumericField { &Ui::TForm1::Edit4, 255, kAbove255 },
    NumericField { &Ui::TForm1::Edit5, 255, kAbove255 },
};

// Why a field's check refuses a text: the box's text, and the reason given
// under it (what was refused and why), as the other boxes give theirs.
struct Rejection {
    const char* message;
    QString reason;
};

// Shows the box, and only once the operator has closed it puts "0" in the
// field: the rejected text stays visible meanwhile. Setting "0" runs the
// field's change handler again at once; "0" passes it without a message.
// The detail names the field: a reader hearing the box learns which one.
void throwBack(TForm1& form, zuvezuz::Edit& field, const Rejection& rejected)
{
    const QString detail = field.accessibleName() + QStringLiteral(": ") + rejected.reason;
    qCDebug(lcFields) << field.objectName() << "rejects" << field.text() << detail;
    form.dialogs().showMessageWithDetail(QString::fromLatin1(rejected.message), detail);
    field.setText(QStringLiteral("0"));
}

// Why a field's check refuses `text`; nothing when it passes.
std::optional<Rejection> rejection(const NumericField& row, const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    // UTF-8 keeps every non-ASCII character (other scripts' digits too) out
    // of the conversion's ASCII grammar.
    const std::string typed = text.toStdString();
    std::int32_t value = 0;
    if (!zuvezuz::tryTextToInt(typed, value))
        return Rejection { kNotANumber, QString::fromUtf8(zuvezuz::ConvertError(typed).what()) };
    if (value <= row.limit)
        return std::nullopt;
    return Rejection { row.aboveLimit,
        QStringLiteral("%1 is more than %2").arg(text).arg(row.limit) };
}

void checkNumericField(TForm1& form, zuvezuz::Edit* Ui::TForm1::*which)
{
    const auto row = std::ranges::find(kNumericFields, which, &NumericField::edit);
    Q_ASSERT(row != kNumericFields.end());
    zuvezuz::Edit& field = *(form.*which);
    if (const std::optional<Rejection> rejected = rejection(*row, field.text()))
        throwBack(form, field, *rejected);
}

} // namespace

bool TForm1::fieldAccepts(const zuvezuz::Edit* field, const QString& text) const
{
    const auto row = std::ranges::find_if(
        kNumericFields, [&](const NumericField& each) { return this->*each.edit == field; });
    return row != kNumericFields.end() && !rejection(*row, text);
}

void TForm1::edit_MAC_0Change(QObject*) { checkNumericField(*this, &TForm1::edit_MAC_0); }
void TForm1::edit_MAC_1Change(QObject*) { checkNumericField(*this, &TForm1::edit_MAC_1); }
void TForm1::edit_MAC_2Change(QObject*) { checkNumericField(*this, &TForm1::edit_MAC_2); }
void TForm1::edit_MAC_3Change(QObject*) { checkNumericField(*this, &TForm1::edit_MAC_3); }
void TForm1::edit_MAC_4Change(QObject*) { checkNumericField(*this, &TForm1::edit_MAC_4); }
void TForm1::edit_MAC_5Change(QObject*) { checkNumericField(*this, &TForm1::edit_MAC_5); }
void TForm1::edit_IP_0Change(QObject*) { checkNumericField(*this, &TForm1::edit_IP_0); }
void TForm1::edit_IP_1Change(QObject*) { checkNumericField(*this, &TForm1::edit_IP_1); }
void TForm1::edit_IP_2Change(QObject*) { checkNumericField(*this, &TForm1::edit_IP_2); }
void TForm1::edit_IP_3Change(QObject*) { checkNumericField(*this, &TForm1::edit_IP_3); }
void TForm1::edit_PortNumberChange(QObject*) { checkNumericField(*this, &TForm1::edit_PortNumber); }
void TForm1::Edit1Change(QObject*) { checkNumericField(*this, &TForm1::Edit1); }
void TForm1::Edit2Change(QObject*) { checkNumericField(*this, &TForm1::Edit2); }
void TForm1::Edit3Change(QObject*) { checkNumericField(*this, &TForm1::Edit3); }
void TForm1::Edit4Change(QObject*) { checkNumericField(*this, &TForm1::Edit4); }
void TForm1::Edit5Change(QObject*) { checkNumericField(*this, &TForm1::Edit5); }

/*
 * Puts the dialog interface onto Qt's modal widgets. The message and error variants all go through
 * showBox, differing in icon and detail, while the input and file boxes run Qt dialogs of their
 * own. Each box takes the active window as its parent, and the call returns once the box is
 * closed.
 */
#include "qt_dialogs.h"

#include "app_title.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QRegularExpression>

namespace zuvezuz {

namespace {

    void showBox(QMessageBox::Icon icon, const QString& text, const QString& detail = {})
    {
        QMessageBox box(
            icon, applicationTitle(), text, QMessageBox::Ok, QApplication::activeWindow());
        // Qt guesses the format by default, so a text holding something like <b> could otherwise
        // be taken as markup.
        box.setTextFormat(Qt::PlainText);
        // The informative text is a label of its own in the box, read with
        // it (a detailed text would hide behind a button).
        box.setInformativeText(detail);
        box.exec();
    }

} // namespace

void QtDialogs::showMessage(const QString& text) { showBox(QMessageBox::NoIcon, text); }

void QtDialogs::showMessageWithDetail(const QString& text, const QString& detail)
{
    showBox(QMessageBox::NoIcon, text, detail);
}

void QtDialogs::showError(const QString& text) { showBox(QMessageBox::Critical, text); }

bool QtDialogs::inputQuery(const QString& caption, const QString& prompt, QString& value)
{
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextValue(value);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Written after acceptance alone, so a cancelled box leaves the caller's text as it was.
    value = dialog.textValue();
    return true;
}

QString QtDialogs::saveFileName(const QString& caption, const QString& startPath)
{
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), caption, startPath,
        QStringLiteral("Text files (*.txt *.log);;All files (*)"));
}

QString QtDialogs::saveFileNameOfType(
    const QString& caption, const QString& startPath, const QString& filters)
{
    QString chosenFilter;
    QString path = QFileDialog::getSaveFileName(
        QApplication::activeWindow(), caption, startPath, filters, &chosenFilter);
    // An empty path means the box was cancelled; a name with a suffix keeps it whatever filter is
    // chosen.
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    // "SVG image (*.svg)": the extension of the type the operator chose.
    static const QRegularExpression firstPattern(QStringLiteral("\\*\\.(\\w+)"));
    const QRegularExpressionMatch found = firstPattern.match(chosenFilter);
    // "plot" with "SVG image (*.svg)" chosen becomes "plot.svg"; "All files (*)" has no match and
    // leaves the name as typed.
    return found.hasMatch() ? path + QLatin1Char('.') + found.captured(1) : path;
}

} // namespace zuvezuz

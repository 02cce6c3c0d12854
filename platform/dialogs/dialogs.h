#pragma once
// The modal boxes the window shows. The program uses real dialogs; tests
// script them (record the texts, answer OK or Cancel) through this interface.

#include <QString>

namespace zuvezuz {

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Modal message box: one text, one OK button, the application title as
    // caption. Returns when the operator has closed it; the event loop keeps
    // dispatching meanwhile.
    virtual void showMessage(const QString& text) = 0;

    // The same box with the reason under its text (the same reason the
    // status bar gives), so that whoever reads the box, or hears it read,
    // learns why. Boxes that cannot show it show the text alone.
    virtual void showMessageWithDetail(const QString& text, const QString& detail)
    {
        (void)detail;
        showMessage(text);
    }

    // Modal input box with a caption, a prompt and one field that starts with
    // `value`. True when confirmed, and `value` then holds the field's text.
    virtual bool inputQuery(const QString& caption, const QString& prompt, QString& value) = 0;

    // Error box for an exception that escaped: stop icon, one OK button.
    virtual void showError(const QString& text) = 0;

    // Modal "save as" file box, starting at `startPath` (a folder, or a folder
    // and a suggested file name). The chosen path, or empty when cancelled.
    // Boxes that cannot ask anyone (benchmarks) choose nothing.
    virtual QString saveFileName(const QString& caption, const QString& startPath)
    {
        (void)caption;
        (void)startPath;
        return {};
    }

    // The same box offering the file types of `filters` ("PNG image
    // (*.png);;SVG image (*.svg)"), the first chosen at the start; a name
    // typed without an extension gets the one of the type chosen.
    virtual QString saveFileNameOfType(
        const QString& caption, const QString& startPath, const QString& filters)
    {
        (void)filters;
        return saveFileName(caption, startPath);
    }
};

} // namespace zuvezuz

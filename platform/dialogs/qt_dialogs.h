#pragma once
// The modal boxes on Qt Widgets: message box and error box with one OK
// button and the application title as caption, the input box and the
// save-as file box.

#include "dialogs.h"

namespace zuvezuz {

class QtDialogs final : public Dialogs {
public:
    void showMessage(const QString& text) final;
    void showMessageWithDetail(const QString& text, const QString& detail) final;
    bool inputQuery(const QString& caption, const QString& prompt, QString& value) final;
    void showError(const QString& text) final;
    QString saveFileName(const QString& caption, const QString& startPath) final;
    QString saveFileNameOfType(
        const QString& caption, const QString& startPath, const QString& filters) final;
};

} // namespace zuvezuz

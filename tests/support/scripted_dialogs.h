#pragma once
// Modal boxes for tests: records every box shown and answers input boxes
// from a queue, without opening a window.

#include "dialogs.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace zuvezuz {

class ScriptedDialogs final : public Dialogs {
public:
    enum class Kind { Message, Input, Error, SaveFile };
    struct Box {
        Kind kind;
        QString text; // message or error text; the prompt of an input box
        QString caption; // input and file boxes only
        QString initialValue; // input boxes: the field's text; file boxes: the start path
        QString detail; // message boxes: the reason under the text, if any
        QString filters; // file boxes: the file types offered, if any
    };

    void showMessage(const QString& text) final;
    void showMessageWithDetail(const QString& text, const QString& detail) final;
    bool inputQuery(const QString& caption, const QString& prompt, QString& value) final;
    void showError(const QString& text) final;
    // Answers from `answers` as an input box does: a path, or Cancel.
    QString saveFileName(const QString& caption, const QString& startPath) final;
    // The same, recording the file types offered.
    QString saveFileNameOfType(
        const QString& caption, const QString& startPath, const QString& filters) final;

    // Queues the answer to the next input box: a text confirmed with OK, or
    // std::nullopt for Cancel. An input box with no answer queued is
    // cancelled (and a warning is logged).
    void answerOk(const QString& text) { answers.emplace_back(text); }
    void answerCancel() { answers.emplace_back(std::nullopt); }

    // The texts of the message boxes (or error boxes) in the order shown.
    [[nodiscard]] QStringList messages() const;
    [[nodiscard]] QStringList errors() const;

    std::vector<Box> shown;
    std::deque<std::optional<QString>> answers;
    // Called while a box is "open", after it has been recorded.
    std::function<void(const Box&)> whileOpen;

private:
    void open(Box box);
};

} // namespace zuvezuz

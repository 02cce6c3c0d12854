/*
 * Every box goes through open(), which records it and runs the whileOpen hook before the caller
 * gets a result. Input and file boxes then take the front of one shared answers queue, so answers
 * must be queued in the order the boxes appear. Message and error boxes take nothing from it.
 */
#include "scripted_dialogs.h"

#include <QDebug>

namespace zuvezuz {

void ScriptedDialogs::open(Box box)
{
    shown.push_back(std::move(box));
    // The hook's reference points into shown, so it holds only until another box is recorded.
    if (whileOpen)
        whileOpen(shown.back());
}

void ScriptedDialogs::showMessage(const QString& text)
{
    open({ Kind::Message, text, {}, {}, {}, {} });
}

void ScriptedDialogs::showMessageWithDetail(const QString& text, const QString& detail)
{
    open({ Kind::Message, text, {}, {}, detail, {} });
}

void ScriptedDialogs::showError(const QString& text) { open({ Kind::Error, text, {}, {}, {}, {} }); }

bool ScriptedDialogs::inputQuery(const QString& caption, const QString& prompt, QString& value)
{
    open({ Kind::Input, prompt, caption, value, {}, {} });
    // Looked at only after open(), so the hook can still queue the answer to this very box.
    if (answers.empty()) {
        qWarning("ScriptedDialogs: no answer queued for input box \"%s\"; cancelled",
            qPrintable(caption));
        return false;
    }
    const std::optional<QString> answer = answers.front();
    answers.pop_front();
    // Cancel has used up its entry by now, and value stays as the caller set it.
    if (!answer)
        return false;
    value = *answer;
    return true;
}

QString ScriptedDialogs::saveFileName(const QString& caption, const QString& startPath)
{
    return saveFileNameOfType(caption, startPath, {});
}

QString ScriptedDialogs::saveFileNameOfType(
    const QString& caption, const QString& startPath, const QString& filters)
{
    open({ Kind::SaveFile, {}, caption, startPath, {}, filters });
    if (answers.empty()) {
        qWarning("ScriptedDialogs: no answer queued for file box \"%s\"; cancelled",
            qPrintable(caption));
        return {};
    }
    const std::optional<QString> answer = answers.front();
    answers.pop_front();
    // Cancel gives an empty path, as an empty queue does.
    return answer.value_or(QString());
}

QStringList ScriptedDialogs::messages() const
{
    QStringList out;
    for (const Box& box : shown)
        if (box.kind == Kind::Message)
            out << box.text;
    return out;
}

QStringList ScriptedDialogs::errors() const
{
    QStringList out;
    for (const Box& box : shown)
        if (box.kind == Kind::Error)
            out << box.text;
    return out;
}

} // namespace zuvezuz

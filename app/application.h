#pragma once
// The application object: runs the one main window's event loop and shows
// an exception that escapes an event handler or the start-up in the error
// box, after which the program goes on (or, at start-up, ends with 0).

#include "dialogs.h"

#include <QApplication>
#include <QWidget>

#include <functional>
#include <memory>

namespace zuvezuz {

class Application final : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv, Dialogs& dialogs);

    // Catches an exception (std::exception or derived) that escapes the
    // delivery of one event and shows it; the event loop goes on.
    bool notify(QObject* receiver, QEvent* event) final;

    // Creates the main window, shows it and runs the event loop until it
    // closes. An exception from the creation is shown the same way. The
    // exit code is 0 in every case.
    int run(const std::function<std::unique_ptr<QWidget>()>& createMainWindow);

    // Shows the error box for an exception message.
    void showException(const std::exception& error);

private:
    Dialogs& m_dialogs;
};

} // namespace zuvezuz

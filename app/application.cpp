#include "application.h"

#include "app_title.h"
#include "screen_fit.h"

#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcApp, "zuvezuz.app")

namespace zuvezuz {

Application::Application(int& argc, char** argv, Dialogs& dialogs)
    : QApplication(argc, argv), m_dialogs(dialogs)
{
}

void Application::showException(const std::exception& error)
{
    qCWarning(lcApp) << "exception shown in the error box:" << error.what();
    m_dialogs.showError(errorBoxText(QString::fromLocal8Bit(error.what())));
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showException(error);
        return false;
    }
}

int Application::run(const std::function<std::unique_ptr<QWidget>()>& createMainWindow)
{
    try {
        std::unique_ptr<QWidget> window = createMainWindow();
        // Shown at its stored place and size, unless the start asked for a
        // minimised or maximised window, or the screen is too small for it.
        // The frame is known for sure only once shown: a second look then.
        window->winId();
        fitWindowToScreen(*window);
        window->show();
        QTimer::singleShot(0, window.get(), [w = window.get()] { fitWindowToScreen(*w); });
        exec();
    } catch (const std::exception& error) {
        showException(error);
    }
    return 0;
}

} // namespace zuvezuz

#include "termination_signals.h"

#include "termination_requests.h"

#include <QCoreApplication>
#include <QWidget>

namespace zuvezuz {

void closeOnTerminationSignal(QWidget& window)
{
    onTerminationRequest(window, [&window] {
        window.close();
        // A modal box open now would keep its own loop, and the program, going.
        QCoreApplication::exit(0);
    });
}

} // namespace zuvezuz

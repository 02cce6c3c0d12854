#pragma once
// A termination request (SIGTERM or Ctrl+C; a session's end elsewhere) as an
// event on a Qt event loop, for the window: its owner decides what ending
// means there (closing the window as the operator would).

#include <functional>

class QObject;

namespace zuvezuz {

// Starts catching the requests; call first in main. A request that comes
// before anyone listens waits for its listener.
void catchTerminationRequests();

// Runs `onRequest` once, on `context`'s event loop, when a request has come
// (at the loop's next turn if one came already). Nothing without
// catchTerminationRequests() first.
void onTerminationRequest(QObject& context, std::function<void()> onRequest);

} // namespace zuvezuz

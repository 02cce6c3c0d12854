#pragma once
// Whether an assistive tool listens to this program. Work done only for
// such tools (building notices about appended text, announcements) asks
// here first, so that with nobody listening it costs nothing at all.

namespace zuvezuz {

// True while Qt's accessibility bridge is active (a screen reader or
// another tool has switched it on), or while the installed query says so.
[[nodiscard]] bool assistiveToolsListen();

// Replaces the query (a test that registers its own listener with
// QAccessible::installUpdateHandler says that it listens); null restores
// Qt's answer. Returns the query it replaced.
using ListeningQuery = bool (*)();
ListeningQuery installListeningQuery(ListeningQuery query);

} // namespace zuvezuz

/*
 * One process-wide pointer decides the answer: while it is null Qt is asked, and installing hands
 * back the previous pointer.
 */
#include "assistive_tools.h"

#include <QAccessible>

namespace zuvezuz {

namespace {
    ListeningQuery installedQuery = nullptr;
}

bool assistiveToolsListen() { return installedQuery ? installedQuery() : QAccessible::isActive(); }

ListeningQuery installListeningQuery(ListeningQuery query)
{
    const ListeningQuery old = installedQuery;
    installedQuery = query;
    return old;
}

} // namespace zuvezuz

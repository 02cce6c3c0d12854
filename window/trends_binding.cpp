// The ways to the trends window from the main window: Ctrl+T anywhere in it
// and "Trends…" in the datagram log's context menu. Neither adds a component.
#include "Unit1.h"

#include <QAction>

void TForm1::bindTrends()
{
    m_trends = std::make_unique<zuvezuz::TrendsController>(*m_boardLink, m_dialogs);
    auto* open = new QAction(tr("&Trends\u2026"), this);
    open->setObjectName(QStringLiteral("TrendsAction"));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    open->setShortcutContext(Qt::WindowShortcut);
    connect(open, &QAction::triggered, this, &TForm1::openTrends);
    addAction(open);
    Memo3->addMenuAction(open);
}

void TForm1::openTrends() { m_trends->open(); }

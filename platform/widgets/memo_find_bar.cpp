#include "memo_find_bar.h"

#include "memo.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace zuvezuz {

namespace {

    QToolButton* toolButton(QWidget* parent, Qt::ArrowType arrow, const QString& text,
        const QString& name, const QString& tip)
    {
        auto* button = new QToolButton(parent);
        if (arrow != Qt::NoArrow)
            button->setArrowType(arrow);
        else
            button->setText(text);
        button->setAccessibleName(name);
        button->setToolTip(tip);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::TabFocus);
        return button;
    }

} // namespace

MemoFindBar::MemoFindBar(Memo* memo)
    : QFrame(memo->window()), m_memo(memo), m_finder(memo->store(), this)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setAutoFillBackground(true);
    setAccessibleName(tr("Find in %1").arg(memo->accessibleName()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(4);
    auto* caption = new QLabel(tr("Find:"), this);
    m_field = new QLineEdit(this);
    m_field->setAccessibleName(tr("Find"));
    m_field->setMinimumWidth(120);
    caption->setBuddy(m_field);
    m_case = new QCheckBox(tr("Match case"), this);
    m_pattern = new QCheckBox(tr("Regular expression"), this);
    m_status = new QLabel(this);
    m_status->setMinimumWidth(
        m_status->fontMetrics().horizontalAdvance(QStringLiteral("9,999,999 of 9,999,999")));
    m_status->setAccessibleName(tr("Find result"));
    m_previous
        = toolButton(this, Qt::UpArrow, {}, tr("Previous match"), tr("Previous match (Shift+F3)"));
    m_next = toolButton(this, Qt::DownArrow, {}, tr("Next match"), tr("Next match (F3)"));
    m_close = toolButton(
        this, Qt::NoArrow, QStringLiteral("\u00D7"), tr("Close find bar"), tr("Close (Esc)"));
    for (QWidget* w : std::initializer_list<QWidget*> {
             caption, m_field, m_case, m_pattern, m_status, m_previous, m_next, m_close })
        row->addWidget(w);

    connect(m_previous, &QToolButton::clicked, this, [this] { findNext(true); });
    connect(m_next, &QToolButton::clicked, this, [this] { findNext(false); });
    connect(m_close, &QToolButton::clicked, this, &MemoFindBar::close);
    // A new question is counted afresh at the next Enter.
    const auto changed = [this] {
        m_finder.invalidate();
        say(QString());
    };
    connect(m_field, &QLineEdit::textEdited, this, changed);
    connect(m_case, &QCheckBox::toggled, this, changed);
    connect(m_pattern, &QCheckBox::toggled, this, changed);
    connect(memo, &Memo::textReplaced, this, [this] { m_finder.invalidate(); });

    connect(&m_finder, &MemoFinder::progress, this, [this](qsizetype done, qsizetype total) {
        if (m_finder.counting() && total > 0)
            say(tr("searching\u2026 %1 %").arg(int(100 * double(done) / double(total))));
    });
    connect(&m_finder, &MemoFinder::found, this, [this](const MemoFinder::Match& match) {
        m_memo->selectRange(match.start, { match.start.line, match.start.column + match.length });
        say(tr("%1 of %2").arg(match.ordinal).arg(match.total));
    });
    connect(&m_finder, &MemoFinder::notFound, this, [this] { say(tr("not found")); });
    connect(&m_finder, &MemoFinder::cancelled, this, [this] { say(tr("cancelled")); });
    connect(&m_finder, &MemoFinder::invalidQuery, this,
        [this](const QString& error) { say(tr("bad pattern: %1").arg(error)); });

    m_field->installEventFilter(this);
    installEventFilter(this);
    memo->installEventFilter(this);
    hide();
}

void MemoFindBar::open()
{
    place();
    show();
    raise();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

void MemoFindBar::close()
{
    m_finder.cancel();
    hide();
    m_memo->setFocus(Qt::OtherFocusReason);
}

MemoFindQuery MemoFindBar::query() const
{
    return { m_field->text(), m_case->isChecked(), m_pattern->isChecked() };
}

void MemoFindBar::findNext(bool backward)
{
    const MemoPosition from
        = backward ? m_memo->selectionStartPosition() : m_memo->selectionEndPosition();
    if (!isVisible())
        open();
    m_finder.find(query(), from, backward);
}

QString MemoFindBar::status() const { return m_status->text(); }

void MemoFindBar::say(const QString& text) { m_status->setText(text); }

// Below the memo where the window has room, above it otherwise; as wide as
// the memo or as the bar needs, within the window.
void MemoFindBar::place()
{
    QWidget* top = parentWidget();
    const QSize want(std::max(m_memo->width(), sizeHint().width()), sizeHint().height());
    const QRect memo(m_memo->mapTo(top, QPoint(0, 0)), m_memo->size());
    int y = memo.bottom() + 1;
    if (y + want.height() > top->height())
        y = std::max(0, memo.top() - want.height());
    const int x = std::clamp(memo.left(), 0, std::max(0, top->width() - want.width()));
    setGeometry(x, y, std::min(want.width(), top->width()), want.height());
}

bool MemoFindBar::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_memo) {
        if ((e->type() == QEvent::Move || e->type() == QEvent::Resize) && isVisible())
            place();
        return false;
    }
    if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const bool f3 = key->key() == Qt::Key_F3;
        const bool escape = key->key() == Qt::Key_Escape;
        if (!enter && !f3 && !escape)
            return false;
        // The bar's keys, not the window's shortcuts.
        key->accept();
        if (e->type() == QEvent::ShortcutOverride)
            return true;
        if (escape) {
            // The first Esc stops a long count; the next one closes the bar.
            if (m_finder.counting())
                m_finder.cancel();
            else
                close();
        } else {
            findNext(key->modifiers() & Qt::ShiftModifier);
        }
        return true;
    }
    return false;
}

} // namespace zuvezuz

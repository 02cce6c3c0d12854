#include "memo_find_bar.h"

#include "accessible_caption.h"
#include "announcer.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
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

    // The bar's result, which assistive tools read by its text as a label
    // of ours (Qt's own label interface offers it only as a name).
    class ResultLabel final : public QLabel, public AccessibleCaption {
    public:
        explicit ResultLabel(QWidget* parent) : QLabel(parent) { }
        void setResult(const QString& text)
        {
            m_result = text;
            setText(text);
        }
        [[nodiscard]] const QString& caption() const final { return m_result; }

    private:
        QString m_result;
    };

} // namespace

MemoFindBar::MemoFindBar(const MemoText& text, QAbstractScrollArea* log)
    : QFrame(log), m_log(log), m_finder(text, this)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setAutoFillBackground(true);
    // The window's button face, not the memo's text background.
    setBackgroundRole(QPalette::Button);
    setAccessibleName(tr("Find in %1").arg(log->accessibleName()));
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(4, 2, 4, 2);
    m_grid->setHorizontalSpacing(4);
    m_grid->setVerticalSpacing(2);
    auto* caption = new QLabel(tr("Find:"), this);
    m_caption = caption;
    m_field = new QLineEdit(this);
    m_field->setAccessibleName(tr("Find"));
    m_field->setMinimumWidth(60);
    caption->setBuddy(m_field);
    m_case = new QCheckBox(tr("Match case"), this);
    m_pattern = new QCheckBox(tr("Regular expression"), this);
    for (QCheckBox* option : { m_case, m_pattern }) {
        option->setAccessibleName(option->text());
        option->setToolTip(option->text());
    }
    m_caseWidth = m_case->sizeHint().width() + 4;
    m_patternWidth = m_pattern->sizeHint().width() + 4;
    m_field->setPlaceholderText(tr("Find"));
    m_status = new ResultLabel(this);
    // A pattern's error is said whole, on as many lines as it takes.
    m_status->setWordWrap(true);
    m_status->setTextFormat(Qt::PlainText);
    // Read by its text ("1 of 2"), said to be the find result.
    m_status->setObjectName(QStringLiteral("findResult"));
    m_status->setAccessibleDescription(tr("Find result"));
    m_previous
        = toolButton(this, Qt::UpArrow, {}, tr("Previous match"), tr("Previous match (Shift+F3)"));
    m_next = toolButton(this, Qt::DownArrow, {}, tr("Next match"), tr("Next match (F3)"));
    m_close = toolButton(
        this, Qt::NoArrow, QStringLiteral("\u00D7"), tr("Close find bar"), tr("Close (Esc)"));

    connect(m_previous, &QToolButton::clicked, this, [this] { Q_EMIT nextWanted(true); });
    connect(m_next, &QToolButton::clicked, this, [this] { Q_EMIT nextWanted(false); });
    connect(m_close, &QToolButton::clicked, this, &MemoFindBar::close);
    // A new question is counted afresh at the next Enter.
    const auto changed = [this] {
        m_finder.invalidate();
        say(QString());
    };
    connect(m_field, &QLineEdit::textEdited, this, changed);
    connect(m_case, &QCheckBox::toggled, this, changed);
    connect(m_pattern, &QCheckBox::toggled, this, changed);

    connect(&m_finder, &MemoFinder::progress, this, [this](qsizetype done, qsizetype total) {
        if (m_finder.counting() && total > 0)
            say(tr("searching\u2026 %1 %").arg(int(100 * double(done) / double(total))), false);
    });
    connect(&m_finder, &MemoFinder::found, this, [this](const MemoFinder::Match& match) {
        Q_EMIT matchFound(match.start, { match.start.line, match.start.column + match.length });
        say(tr("%1 of %2").arg(match.ordinal).arg(match.total));
    });
    connect(&m_finder, &MemoFinder::notFound, this, [this] { say(tr("not found")); });
    connect(&m_finder, &MemoFinder::cancelled, this, [this] { say(tr("cancelled")); });
    connect(&m_finder, &MemoFinder::invalidQuery, this,
        [this](const QString& error) { say(tr("bad pattern: %1").arg(error)); });

    m_field->installEventFilter(this);
    installEventFilter(this);
    log->installEventFilter(this);
    arrange(log->contentsRect().width());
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
    Q_EMIT coversBottom(0);
    m_log->setFocus(Qt::OtherFocusReason);
}

MemoFindQuery MemoFindBar::query() const
{
    return { m_field->text(), m_case->isChecked(), m_pattern->isChecked() };
}

void MemoFindBar::findFrom(MemoPosition from, bool backward)
{
    if (!isVisible())
        open();
    m_finder.find(query(), from, backward);
}

QString MemoFindBar::status() const { return m_status->text(); }

void MemoFindBar::say(const QString& text, bool result)
{
    static_cast<ResultLabel*>(m_status)->setResult(text);
    // A result is told to a screen reader (the focus stays in the field);
    // the count's progress is not, and an emptied result takes it back.
    const QString source = QStringLiteral("find %1").arg(quintptr(this));
    if (text.isEmpty() || !result)
        windowAnnouncer(this).withdraw(source);
    else
        windowAnnouncer(this).announce(source, text);
    // A longer text may want another line.
    if (isVisible())
        place();
}

void MemoFindBar::arrange(int width)
{
    const auto hint = [](QWidget* part) { return part->sizeHint().width() + 4; };
    // The options' widths with their whole texts, whichever they show now.
    const int options = m_caseWidth + m_patternWidth + 8;
    const int arrows = hint(m_previous) + hint(m_next) + hint(m_close);
    // The status shares a row when it leaves room for "9,999 of 9,999".
    const int statusRoom
        = m_status->fontMetrics().horizontalAdvance(QStringLiteral("9,999 of 9,999"));
    const int fieldRoom = 120;
    const int caption = hint(m_caption);
    int rows = 3; // a narrow log: short option texts, the status on a row of its own
    if (caption + fieldRoom + options + statusRoom + arrows + 8 <= width)
        rows = 1;
    else if (std::max(caption + fieldRoom + arrows, options + statusRoom) + 8 <= width)
        rows = 2;
    if (rows == m_arrangedFor)
        return;
    m_arrangedFor = rows;
    // A narrow log's options say what they are in their tips and names.
    m_case->setText(rows == 3 ? QStringLiteral("Aa") : tr("Match case"));
    m_pattern->setText(rows == 3 ? QStringLiteral(".*") : tr("Regular expression"));
    m_caption->setVisible(rows != 3);
    while (m_grid->count() > 0)
        delete m_grid->takeAt(0);
    for (int column = 0; column < 8; ++column)
        m_grid->setColumnStretch(column, 0);
    // The field's row: caption, field, the arrows and close.
    m_grid->addWidget(m_caption, 0, 0);
    m_grid->addWidget(m_field, 0, 1);
    m_grid->setColumnStretch(1, 1);
    if (rows == 1) {
        m_grid->addWidget(m_case, 0, 2);
        m_grid->addWidget(m_pattern, 0, 3);
        m_grid->addWidget(m_status, 0, 4);
        m_grid->setColumnStretch(4, 1);
        m_grid->addWidget(m_previous, 0, 5);
        m_grid->addWidget(m_next, 0, 6);
        m_grid->addWidget(m_close, 0, 7);
        return;
    }
    auto* arrowRow = new QHBoxLayout;
    arrowRow->setSpacing(0);
    arrowRow->addWidget(m_previous);
    arrowRow->addWidget(m_next);
    arrowRow->addWidget(m_close);
    m_grid->addLayout(arrowRow, 0, 2);
    auto* optionRow = new QHBoxLayout;
    optionRow->setSpacing(4);
    optionRow->addWidget(m_case);
    optionRow->addWidget(m_pattern);
    if (rows == 2)
        optionRow->addWidget(m_status, 1);
    else
        optionRow->addStretch(1);
    m_grid->addLayout(optionRow, 1, 0, 1, 3);
    if (rows == 3)
        m_grid->addWidget(m_status, 2, 0, 1, 3);
}

// Inside the memo at its bottom, as wide as the memo's frame holds; the
// memo's text gives it room.
void MemoFindBar::place()
{
    QRect inside = m_log->contentsRect();
    // Beside the scroll bar: its arrows stay in reach.
    if (const QScrollBar* bar = m_log->verticalScrollBar(); bar && bar->isVisibleTo(m_log))
        inside.setRight(std::min(inside.right(), bar->mapTo(m_log, QPoint(0, 0)).x() - 1));
    arrange(inside.width());
    m_grid->activate();
    const int height
        = std::min(m_grid->hasHeightForWidth() ? m_grid->totalHeightForWidth(inside.width())
                                               : sizeHint().height(),
            inside.height());
    setGeometry(inside.left(), inside.bottom() + 1 - height, inside.width(), height);
    Q_EMIT coversBottom(height);
}

// Keys the bar's parts leave stop here: the bar lies inside the memo, and
// they are not meant for its text.
void MemoFindBar::keyPressEvent(QKeyEvent* e) { e->accept(); }

bool MemoFindBar::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_log) {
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
            Q_EMIT nextWanted(key->modifiers() & Qt::ShiftModifier);
        }
        return true;
    }
    return false;
}

} // namespace zuvezuz

// With the faces the set-up installs, the real window paints every label's
// caption whole, and no caption runs under a neighbouring component: the
// designed places hold, with the initial captions and with wide data.
#include <QtTest>

#include "Unit1.h"
#include "label.h"
#include "scripted_dialogs.h"

#include <QFontMetricsF>

#include <cmath>
#include <memory>

using namespace zuvezuz;

namespace {

using Captions = QList<QPair<QString, QString>>;

// The components a caption may run under: the children of the client area
// and of the group box (their own parts, such as scroll bars, lie inside them).
QList<QWidget*> components(TForm1& form)
{
    QList<QWidget*> out;
    // The cast gives both entries one type, which the braced list needs. Both parents are walked
    // because children() lists direct children only. Widgets not yet visible are left out, so the
    // form must be shown before this is called.
    for (QWidget* parent : { form.client, static_cast<QWidget*>(form.GroupBox1) })
        for (QObject* child : parent->children())
            if (auto* widget = qobject_cast<QWidget*>(child); widget && widget->isVisible())
                out << widget;
    return out;
}

// The size is passed in, so that a caption larger than its widget can be tested as well. Mapping
// to the client area puts widgets of both parents in one coordinate system.
QRect inClient(TForm1& form, QWidget* widget, QSize size)
{
    return QRect(widget->mapTo(form.client, QPoint(0, 0)), size);
}

} // namespace

// Qt Test runs the slot ending in _data first, then the test slot once for each row it added.
class TestTextsNotCut : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void captionsFitAndCrossNothing_data();
    void captionsFitAndCrossNothing();
};

void TestTextsNotCut::captionsFitAndCrossNothing_data()
{
    QTest::addColumn<Captions>("captions");
    // An empty list sets no caption, so the form is measured as it was built.
    QTest::newRow("initial captions") << Captions {};
    // Each pair is an object name and the caption to give it. A name with no label in the form
    // fails the row.
    QTest::newRow("wide data") << Captions {
        { "Label1", "255" },
        { "Label2", "255" },
        { "Label3", "255" },
        { "Label4", "255" },
        { "Label5", "255" },
        { "Label6", "255" },
        { "Label7", "255" },
        { "Label8", "255" },
        { "Label9", "255" },
        { "Label17", "4.998" },
        { "Label13", "255" },
        { "Label20", "4.998" },
        { "Label12", "255" },
        { "Label32", "255" },
        { "Label34", "100" },
        { "Label43", "255" },
        { "Label38", "49710" },
        { "Label37", "23" },
        { "Label36", "59" },
        { "Label35", "59" },
        { "Label10", "EEPROM LOADED!" },
    };
}

void TestTextsNotCut::captionsFitAndCrossNothing()
{
    QFETCH(Captions, captions);
    ScriptedDialogs dialogs;
    auto form = std::make_unique<TForm1>(dialogs);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    for (const auto& [name, caption] : captions) {
        auto* label = form->findChild<Label*>(name);
        QVERIFY2(label, qPrintable(name));
        label->setCaption(caption);
        // A new caption would otherwise reach the label only on a later turn of the event loop,
        // and the width read below would still belong to the old one.
        label->repaintNow();
    }

    const QList<QWidget*> neighbours = components(*form);
    const auto labels = form->findChildren<Label*>();
    // An exact count keeps the loop from passing because it found too few labels. It has to change
    // along with the number of labels in the form.
    QCOMPARE(labels.size(), 40);
    // Faults are gathered rather than failing at the first, so one run names every label
    // concerned.
    QStringList faults;
    for (Label* label : labels) {
        const QFontMetricsF metrics(label->font());
        // Rounding up keeps a part of a pixel from being lost: an advance of 23.2 needs 24.
        const QSize text(int(std::ceil(metrics.horizontalAdvance(label->caption())))
                + label->contentsMargins().left() + label->contentsMargins().right(),
            int(std::ceil(metrics.height())));
        // The caption fits its label: nothing of it is clipped.
        if (label->width() < text.width() || label->height() < text.height())
            faults << QStringLiteral("%1 \"%2\" is cut: needs %3x%4, has %5x%6")
                          .arg(label->objectName(), label->caption())
                          .arg(text.width())
                          .arg(text.height())
                          .arg(label->width())
                          .arg(label->height());
        // The larger of each dimension is taken: a 15x16 label with a 20x14 text is tested as
        // 20x16, the room its caption would need.
        const QRect painted = inClient(*form, label, label->size().expandedTo(text));
        for (QWidget* other : neighbours) {
            // A label always meets itself and the group box around it, so neither counts.
            if (other == label || other->isAncestorOf(label))
                continue;
            const QRect area = inClient(*form, other, other->size());
            // Touching edges are allowed: a caption at x 10 and 20 wide ends at pixel 29 and does
            // not meet a neighbour at 30.
            if (painted.intersects(area))
                faults << QStringLiteral("%1 \"%2\" (%3,%4 %5x%6) runs under %7")
                              .arg(label->objectName(), label->caption())
                              .arg(painted.x())
                              .arg(painted.y())
                              .arg(painted.width())
                              .arg(painted.height())
                              .arg(other->objectName());
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

QTEST_MAIN(TestTextsNotCut)
#include "test_texts_not_cut.moc"

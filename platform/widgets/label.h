#pragma once
// A one-line label that sizes its width to its caption, opaque on the window
// colour. Captions may change far faster than the screen refreshes, so a new
// caption is only stored; the widget text and width follow once per turn of
// the event loop (or at once through repaintNow()).

#include <QLabel>
#include <QString>

namespace zuvezuz {

class Label : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
public:
    explicit Label(QWidget* parent = nullptr);

    // The caption last set; always current, unlike QLabel::text(), which
    // catches up with it on the next turn of the event loop.
    [[nodiscard]] const QString& caption() const { return m_caption; }
    // Cheap: an unchanged caption costs one comparison, a new one a store
    // and at most one posted event per turn of the event loop.
    void setCaption(const QString& text);

    // Shows the current caption at once, without waiting for the event loop
    // (for a handler that blocks the loop right after setting it).
    void repaintNow();

protected:
    bool event(QEvent* e) final;

private:
    void showCaption();

    QString m_caption;
    bool m_showPosted = false;
};

} // namespace zuvezuz

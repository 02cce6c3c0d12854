#pragma once
// A one-line label that sizes its width to its caption, opaque on the window
// colour. Captions may change far faster than the screen refreshes, so a new
// caption is only stored; the widget text and width follow at the window's
// next frame (frame_pacer.h), or at once through repaintNow().

#include "accessible_caption.h"
#include "caption_shapes.h"
#include "frame_pacer.h"

#include <QLabel>
#include <QString>

#include <memory>

namespace zuvezuz {

class Label : public QLabel, public FrameClient, public AccessibleCaption {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
public:
    explicit Label(QWidget* parent = nullptr);

    // The caption last set; always current, unlike QLabel::text(), which
    // catches up with it at the next frame.
    [[nodiscard]] const QString& caption() const final { return m_caption; }
    // Cheap: an unchanged caption costs one comparison, a new one a store
    // and at most one frame request until the frame comes.
    void setCaption(const QString& text);

    // Shows the current caption at once, without waiting for the event loop
    // (for a handler that blocks the loop right after setting it).
    void repaintNow();

    // The same sizes a QLabel gives for the text, from the text shaped once.
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showFrame() final;
    void showCaption();
    // The shown text in the label's font, shaped once for its size and
    // its paints (QLabel shapes it anew for each).
    const CaptionShape& shape() const;
    // Shown without frame, margin or indent: the case drawn from the shape.
    bool plain() const;

    QString m_caption;
    std::shared_ptr<CaptionShapes> m_shapes = CaptionShapes::shared();
    mutable CaptionShape m_shape;
    mutable QString m_shapedText;
    mutable bool m_shapeCurrent = false;
};

} // namespace zuvezuz

#pragma once
// A one-line label that sizes its width to its caption, opaque on the window
// colour. Captions may change far faster than the screen refreshes, so a new
// caption is only stored; the widget text and width follow at the window's
// next frame (frame_pacer.h), or at once through repaintNow().

#include "frame_pacer.h"

#include <QLabel>
#include <QString>

namespace zuvezuz {

class Label : public QLabel, public FrameClient {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
public:
    explicit Label(QWidget* parent = nullptr);

    // The caption last set; always current, unlike QLabel::text(), which
    // catches up with it at the next frame.
    [[nodiscard]] const QString& caption() const { return m_caption; }
    // Cheap: an unchanged caption costs one comparison, a new one a store
    // and at most one frame request until the frame comes.
    void setCaption(const QString& text);

    // Shows the current caption at once, without waiting for the event loop
    // (for a handler that blocks the loop right after setting it).
    void repaintNow();

private:
    void showFrame() final;
    void showCaption();

    QString m_caption;
};

} // namespace zuvezuz

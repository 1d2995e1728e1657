#pragma once

#include "widgets/Look.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

// An LED-style number: bright digits on a dark box, with an optional coloured frame (the
// injection boxes). Repaints only when its text, colours or frame change.
class ValueLabel : public QWidget
{
    Q_OBJECT
public:
    // `widest` is a text as wide as the widest value the label will show ("0000", "00,00").
    explicit ValueLabel(const QString& widest = QStringLiteral("00,00"), QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const { return m_text; }
    void SetTextColour(const QColor& colour);
    void SetBackground(const QColor& colour);
    // Frame around the box; width 0 draws none. Width is in design pixels (scaled).
    void SetFrame(const QColor& colour, int width);
    QColor FrameColour() const { return m_frameColour; }
    int FrameWidth() const { return m_frameWidth; }
    // Digit height in design pixels.
    void SetDigitSize(int designPixels);
    void SetAlignment(Qt::Alignment alignment);

    int PaintCount() const { return m_paints; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QString m_widest;
    QColor m_textColour;
    QColor m_background;
    QColor m_frameColour = Look::Black;
    int m_frameWidth = 0;
    int m_digitSize = 22;
    QFont m_font;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    int m_paints = 0;
};

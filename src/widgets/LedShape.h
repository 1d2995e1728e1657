#pragma once

#include "widgets/Look.h"

#include <QColor>
#include <QWidget>

// A round indicator lamp of one colour. Repaints only when its colour changes.
class LedShape : public QWidget
{
    Q_OBJECT
public:
    explicit LedShape(QWidget* parent = nullptr);

    void SetColour(const QColor& colour);
    QColor Colour() const { return m_colour; }
    // A square behind the lamp in this colour makes the LED opaque: a change of the lamp
    // then repaints the LED alone, not the picture it sits on.
    void SetBackground(const QColor& colour);
    // Paint events received so far; lets tests check that an unchanged refresh paints nothing.
    int PaintCount() const { return m_paints; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour = Look::Black;
    QColor m_background;
    int m_paints = 0;
};

#pragma once

#include <QColor>
#include <QWidget>

// A flat coloured panel (the blue/silver backgrounds that say whether the ECU answers).
// Repaints only when its colour changes.
class ColourPanel : public QWidget
{
    Q_OBJECT
public:
    explicit ColourPanel(const QColor& colour, QWidget* parent = nullptr)
        : QWidget(parent), m_colour(colour)
    {
    }

    void SetColour(const QColor& colour)
    {
        if (colour == m_colour)
            return;
        m_colour = colour;
        update();
    }
    QColor Colour() const { return m_colour; }
    int PaintCount() const { return m_paints; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
    int m_paints = 0;
};

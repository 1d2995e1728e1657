/*
 * Paints the panel in its colour and counts each paint.
 */
#include "widgets/ColourPanel.h"

#include <QPainter>

void ColourPanel::paintEvent(QPaintEvent*)
{
    ++m_paints;
    QPainter(this).fillRect(rect(), m_colour);
}

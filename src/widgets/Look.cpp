#include "widgets/Look.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

namespace Look {

int ScaledPixels(const QWidget* widget, int designPixels)
{
    QScreen* screen =
        widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return designPixels;
    QRect area = screen->geometry();
    // The design is 1024 x 768; the tighter of the two directions decides.
    double scale = qMin(area.width() / 1024.0, area.height() / 768.0);
    scale = qBound(0.5, scale, 2.5);
    return qMax(1, qRound(designPixels * scale));
}

static void styleLabel(QLabel* label, const QColor& colour, int designPixels, bool bold)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    QFont font = label->font();
    font.setPixelSize(ScaledPixels(label, designPixels));
    font.setBold(bold);
    label->setFont(font);
}

void StyleText(QLabel* label, int designPixels)
{
    styleLabel(label, Text, designPixels, false);
}

void StyleTitle(QLabel* label, int designPixels)
{
    styleLabel(label, Title, designPixels, true);
}

void StyleValue(QLabel* label, int designPixels)
{
    styleLabel(label, Title, designPixels, true);
}

} // namespace Look

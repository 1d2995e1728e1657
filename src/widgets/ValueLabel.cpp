/*
 * Draws a text in a bold monospace font on a filled box; a set frame fills the whole box first,
 * and the background then covers all but a band of the frame's width. The text, colour and frame
 * setters repaint only on a real change. The preferred size comes from the widest sample text,
 * never from the shown text.
 */
#include "widgets/ValueLabel.h"

#include "widgets/Look.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

QFont digitFont(const QWidget* widget, int designPixels)
{
    // The style hint asks for a monospace substitute when this family is missing, so digits keep
    // one width.
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setBold(true);
    font.setPixelSize(Look::ScaledPixels(widget, designPixels));
    return font;
}

} // namespace

ValueLabel::ValueLabel(const QString& widest, QWidget* parent)
    : QWidget(parent), m_widest(widest), m_textColour(Look::LedDigits),
      m_background(Look::LedBackground)
{
    // The font is built once here and rebuilt only by SetDigitSize.
    m_font = digitFont(this, m_digitSize);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The box covers itself entirely, so a new value never repaints what lies beneath.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ValueLabel::SetText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void ValueLabel::SetTextColour(const QColor& colour)
{
    if (colour == m_textColour)
        return;
    m_textColour = colour;
    update();
}

void ValueLabel::SetBackground(const QColor& colour)
{
    if (colour == m_background)
        return;
    m_background = colour;
    update();
}

void ValueLabel::SetFrame(const QColor& colour, int width)
{
    if (colour == m_frameColour && width == m_frameWidth)
        return;
    m_frameColour = colour;
    m_frameWidth = width;
    update();
}

void ValueLabel::SetDigitSize(int designPixels)
{
    m_digitSize = designPixels;
    m_font = digitFont(this, m_digitSize);
    // updateGeometry makes layouts ask again for sizeHint, which depends on the new font.
    updateGeometry();
    update();
}

void ValueLabel::SetAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QSize ValueLabel::sizeHint() const
{
    QFontMetrics metrics(m_font);
    // Room for the widest frame the label can get, so framing never resizes the layout.
    int border = Look::ScaledPixels(this, 8) + Look::ScaledPixels(this, 6);
    return {metrics.horizontalAdvance(m_widest) + 2 * border, metrics.height() + 2 * border};
}

void ValueLabel::paintEvent(QPaintEvent*)
{
    ++m_paints;
    QPainter painter(this);
    int frame = m_frameWidth > 0 ? Look::ScaledPixels(this, m_frameWidth) : 0;
    QRect box = rect();
    if (frame > 0)
        painter.fillRect(box, m_frameColour);
    QRect inner = box.adjusted(frame, frame, -frame, -frame);
    painter.fillRect(inner, m_background);
    painter.setFont(m_font);
    painter.setPen(m_textColour);
    int pad = Look::ScaledPixels(this, 4);
    // 4 scaled pixels of padding keep left- or right-aligned digits off the box's edge.
    painter.drawText(inner.adjusted(pad, 0, -pad, 0), int(m_alignment), m_text);
}

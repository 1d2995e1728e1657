/*
 * Paints a flat button with a shadow offset down and right, and keeps hover highlighting per
 * group. Entering an enabled button highlights it alone among the buttons of its window that share
 * its group number; leaving any button, or entering a disabled one, clears that whole group.
 * Highlighted, latched or pressed buttons turn maroon only while enabled. Sizes come from the
 * caption's font metrics plus the indent and the shadow offset.
 */
#include "widgets/ShadowButton.h"

#include "widgets/Look.h"

#include <QEnterEvent>
#include <QPainter>

namespace {
constexpr int ShadowOffset = 4;
constexpr int TextIndent = 6;
} // namespace

ShadowButton::ShadowButton(const QString& caption, QWidget* parent) : QAbstractButton(parent)
{
    setText(caption);
    setFocusPolicy(Qt::NoFocus); // the windows are driven by their function keys
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    QFont f = font();
    f.setPixelSize(Look::ScaledPixels(this, 17));
    f.setBold(true);
    setFont(f);
}

void ShadowButton::SetHighlighted(bool on)
{
    // Skipping an unchanged state spares a repaint for each of the many calls HighlightAlone
    // makes.
    if (m_highlighted == on)
        return;
    m_highlighted = on;
    update();
}

void ShadowButton::HighlightAlone()
{
    // Every button of the group is set, this one included, so only this one ends up highlighted.
    for (ShadowButton* other : GroupButtons())
        other->SetHighlighted(other == this);
}

void ShadowButton::SetLatched(bool on)
{
    m_latched = on;
    update();
}

void ShadowButton::SetCaptionAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QList<ShadowButton*> ShadowButton::GroupButtons() const
{
    QList<ShadowButton*> result;
    // findChildren yields only descendants, so a button that is its own window would miss itself;
    // the check below appends it in that case.
    for (ShadowButton* b : window()->findChildren<ShadowButton*>())
        if (b->m_group == m_group)
            result.append(b);
    if (window() == this)
        result.append(const_cast<ShadowButton*>(this));
    return result;
}

void ShadowButton::ClearGroup(QWidget* window, int group)
{
    for (ShadowButton* b : window->findChildren<ShadowButton*>())
        if (b->m_group == group)
            b->SetHighlighted(false);
}

QSize ShadowButton::sizeHint() const
{
    QFontMetrics fm(font());
    // Example: a caption 80 px wide in a font 20 px high gives 80+12+4+16 = 112 by 20+14+4 = 38.
    return {fm.horizontalAdvance(text()) + 2 * TextIndent + ShadowOffset + 16,
            fm.height() + 14 + ShadowOffset};
}

QSize ShadowButton::minimumSizeHint() const
{
    QFontMetrics fm(font());
    // The minimum drops the extra margins: the same caption gives 80+6+4 = 90 by 20+6+4 = 30.
    return {fm.horizontalAdvance(text()) + TextIndent + ShadowOffset,
            fm.height() + 6 + ShadowOffset};
}

void ShadowButton::SetFaceColour(const QColor& colour)
{
    if (colour == m_face)
        return;
    m_face = colour;
    update();
}

void ShadowButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The face leaves ShadowOffset pixels free at right and bottom, which the same rectangle,
    // shifted down and right, fills as the shadow.
    QRect face = rect().adjusted(0, 0, -ShadowOffset, -ShadowOffset);
    p.fillRect(face.translated(ShadowOffset, ShadowOffset), Look::ButtonShadow);
    // A button that cannot be pressed never lights up.
    bool maroon = isEnabled() && (m_highlighted || m_latched || isDown());
    // An invalid colour means SetFaceColour was never given one, so the look's default face is
    // used.
    QColor fill = maroon ? Look::Maroon : m_face.isValid() ? m_face : Look::ButtonFace;
    p.fillRect(face, fill);
    p.setPen(Look::ButtonBorder);
    p.drawRect(face.adjusted(0, 0, -1, -1));
    p.setPen(isEnabled() ? Look::InkOn(fill) : Look::DisabledText);
    p.setFont(font());
    // Captions are laid out with leading blanks; drawing the text as it is keeps them. A
    // caption longer than a button its layout keeps narrow ends in "…".
    const QRect area = face.adjusted(TextIndent, 0, -2, 0);
    p.drawText(area, m_alignment | Qt::AlignVCenter,
               QFontMetrics(font()).elidedText(text(), Qt::ElideRight, area.width()));
}

void ShadowButton::enterEvent(QEnterEvent* event)
{
    // Over a disabled button the group is as over the free area.
    if (isEnabled())
        HighlightAlone();
    else
        ClearGroup(window(), m_group);
    QAbstractButton::enterEvent(event);
}

void ShadowButton::leaveEvent(QEvent* event)
{
    ClearGroup(window(), m_group);
    QAbstractButton::leaveEvent(event);
}

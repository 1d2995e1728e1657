#pragma once

#include <QAbstractButton>
#include <QColor>

// A flat black menu button with a drop shadow and a left-aligned caption (leading blanks
// kept). The button under the mouse turns maroon and every other button of its group in the
// same window black; leaving it turns the whole group black. "Highlighted" is that maroon
// state, which windows may also set from the keyboard.
class ShadowButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ShadowButton(const QString& caption = {}, QWidget* parent = nullptr);

    bool Highlighted() const { return m_highlighted; }
    void SetHighlighted(bool on);
    // Makes this button the only highlighted one of its group.
    void HighlightAlone();
    // A latched button stays maroon whatever the mouse does (the button of the shown page).
    void SetLatched(bool on);
    bool Latched() const { return m_latched; }
    // Buttons hover together only with buttons of the same group number in their window.
    void SetGroup(int group) { m_group = group; }
    int Group() const { return m_group; }
    // Menu captions are left-aligned; small dialog buttons may centre theirs.
    void SetCaptionAlignment(Qt::Alignment alignment);
    // Face colour when not maroon (black by default); a light face gets black text.
    void SetFaceColour(const QColor& colour);
    QColor FaceColour() const { return m_face; }

    // All buttons of the group this button belongs to, itself included.
    QList<ShadowButton*> GroupButtons() const;
    // Paints every button of `window` in `group` black (the mouse is over the free area).
    static void ClearGroup(QWidget* window, int group);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_highlighted = false;
    bool m_latched = false;
    int m_group = 0;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    QColor m_face;
};

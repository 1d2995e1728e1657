/*
 * Gives the configuration and calibration windows their shared look through Qt style sheets and
 * layouts. Every font size and gap goes through Look::ScaledPixels, so design pixels follow the
 * screen. Apply styles a whole window at once, the heading and label helpers style single labels,
 * and LayOutPagedWindow gives a window its single vertical layout.
 */
#include "config/ScreenStyle.h"

#include "widgets/Look.h"
#include "widgets/ShadowButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>

namespace ScreenStyle {

void Apply(QWidget* window)
{
    // In the sheet, %1 is the font size, %2 the padding, %3 twice the padding, %4 the group box
    // top margin (equal to the font size, so the title fits in the frame) and %5 the title's left
    // offset. QString::arg replaces every occurrence of the lowest remaining number, so the arg
    // calls must follow this order.
    const int font = Look::ScaledPixels(window, 15);
    const int pad = Look::ScaledPixels(window, 3);
    window->setStyleSheet(Look::Sheet(
        QStringLiteral(
            "QComboBox, QLineEdit { background: @FieldGround; color: @Text; border: 1px solid "
            "@FrameLine;"
            " padding: %2px %3px; font-size: %1px; }"
            "QComboBox:disabled, QLineEdit:read-only { color: @Title; }"
            "QComboBox QAbstractItemView { background: @FieldGround; color: @Text;"
            " selection-background-color: @Maroon; }"
            "QCheckBox { color: @Text; font-size: %1px; }"
            "QCheckBox::indicator { width: 16px; height: 16px; border: 1px solid @FrameLine;"
            " background: @FieldGround; }"
            "QCheckBox::indicator:checked { image: url(:/dialogs/check.svg); }"
            "QGroupBox { color: @Title; border: 1px solid @FrameLine; margin-top: %4px;"
            " font-size: %1px; padding: %2px; }"
            "QGroupBox::title { subcontrol-origin: margin; left: %5px; padding: 0 2px; }"
            // A bound control whose value is not the ECU's current one (FieldBindings).
            "QComboBox[stale=\"true\"], QLineEdit[stale=\"true\"], QCheckBox[stale=\"true\"]"
            " { color: @StaleDigits; }")
            .arg(font)
            .arg(pad)
            .arg(pad * 2)
            .arg(font)
            .arg(Look::ScaledPixels(window, 10))));
}

void SetFontSize(QWidget* widget, int designPixels)
{
    // Starts from the widget's own font, so family and weight stay and only the pixel size
    // changes.
    QFont f = widget->font();
    f.setPixelSize(Look::ScaledPixels(widget, designPixels));
    widget->setFont(f);
}

QLabel* NewLabel(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    Look::StyleText(label, 15);
    return label;
}

void StylePetrolHeading(QLabel* label)
{
    // A sheet set on the label itself takes precedence over the window sheet from Apply for this
    // label.
    label->setStyleSheet(
        Look::Sheet(QStringLiteral("QLabel { color: @WarningText; font-weight: bold;"
                                   " font-size: %1px; }")
                        .arg(Look::ScaledPixels(label, 20))));
}

void StyleGasHeading(QLabel* label)
{
    label->setStyleSheet(Look::Sheet(QStringLiteral("QLabel { color: @GoodText; font-weight: bold;"
                                                    " font-size: %1px; }")
                                         .arg(Look::ScaledPixels(label, 20))));
}

} // namespace ScreenStyle

void ScreenStyle::LayOutPagedWindow(QWidget* window, QLabel* title,
                                    const QList<ShadowButton*>& pageButtons, QStackedWidget* pages,
                                    QWidget* strip)
{
    // The trailing stretch keeps the page buttons packed at the left.
    auto* buttons = new QHBoxLayout;
    for (ShadowButton* button : pageButtons)
        buttons->addWidget(button);
    buttons->addStretch(1);

    // This creates the window's only layout, so the window must not have one yet. Items go in as 0
    // title, 1 buttons, 2 pages and 3 strip, and callers insert by these indices. Only the pages
    // get stretch, so they take any spare height.
    auto* layout = new QVBoxLayout(window);
    const int margin = Look::ScaledPixels(window, 20);
    // Top and bottom margins are half the sides: 20 design pixels give 20 at the sides and 10
    // above and below, before scaling.
    layout->setContentsMargins(margin, margin / 2, margin, margin / 2);
    layout->setSpacing(Look::ScaledPixels(window, 8));
    layout->addWidget(title);
    layout->addLayout(buttons);
    layout->addWidget(pages, 1);
    layout->addWidget(strip);
}

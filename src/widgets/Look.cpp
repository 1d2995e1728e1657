/*
 * Turns the palette colours into Qt style sheet text and label styling, picks readable ink, maps
 * difference shades, and scales design pixels to the screen. css is the one conversion from QColor
 * to style sheet syntax, used by every sheet builder. Sheet uses it to replace "@Name" tokens
 * through a fixed table of names and colours. ScaledPixels feeds the label helpers, which set a
 * label's text colour, pixel size and weight.
 */
#include "widgets/Look.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Look {

namespace {

struct Named
{
    // The name as written after "@" in a sheet.
    QLatin1StringView name;
    // Points at one of the header's colour constants, so the table holds no copies.
    const QColor* colour;
};

} // namespace

static QString css(const QColor& c)
{
    // Opaque colours become "#rrggbb". Others give their alpha as 0 to 255, so PanelShade becomes
    // "rgba(0, 0, 0, 60)".
    return c.alpha() == 255 ? c.name()
                            : QStringLiteral("rgba(%1, %2, %3, %4)")
                                  .arg(c.red())
                                  .arg(c.green())
                                  .arg(c.blue())
                                  .arg(c.alpha());
}

QString FieldStyleSheet()
{
    // The arguments fill %1 with the ground, %2 the text, %3 the frame, %4 the list selection, and
    // %5 the title colour used for a focused radio button and the checked dot.
    return QStringLiteral(
               "QComboBox, QLineEdit { background: %1; color: %2; border: 1px solid %3;"
               " padding: 3px 6px; }"
               "QComboBox QAbstractItemView { background: %1; color: %2;"
               " selection-background-color: %4; }"
               "QCheckBox { color: %2; spacing: 8px; }"
               "QCheckBox::indicator { width: 16px; height: 16px; border: 1px solid %3;"
               " background: %1; }"
               "QCheckBox::indicator:checked { image: url(:/dialogs/check.svg); }"
               // The platform's radio dot is dark on dark: the chosen one is drawn yellow.
               "QRadioButton { color: %2; spacing: 8px; }"
               "QRadioButton:focus { color: %5; }"
               "QRadioButton::indicator { width: 14px; height: 14px; border: 1px solid %3;"
               " border-radius: 8px; background: %1; }"
               "QRadioButton::indicator:checked { background: qradialgradient(cx:0.5, cy:0.5,"
               " radius:0.5, fx:0.5, fy:0.5, stop:0 %5, stop:0.55 %5, stop:0.65 %1); }")
        .arg(css(FieldGround), css(Text), css(FrameLine), css(Maroon), css(Title));
}

QString Sheet(QString text)
{
    static const Named palette[] = {
        {QLatin1StringView("Black"), &Black},
        {QLatin1StringView("Maroon"), &Maroon},
        {QLatin1StringView("Text"), &Text},
        {QLatin1StringView("Title"), &Title},
        {QLatin1StringView("FrameLine"), &FrameLine},
        {QLatin1StringView("FieldGround"), &FieldGround},
        {QLatin1StringView("ProgressStart"), &ProgressStart},
        {QLatin1StringView("ProgressEnd"), &ProgressEnd},
        {QLatin1StringView("HeaderGround"), &HeaderGround},
        {QLatin1StringView("GridLine"), &GridLine},
        {QLatin1StringView("ScrollGround"), &ScrollGround},
        {QLatin1StringView("ScrollHandle"), &ScrollHandle},
        {QLatin1StringView("SoftText"), &SoftText},
        {QLatin1StringView("FocusLine"), &FocusLine},
        {QLatin1StringView("DisabledFieldText"), &DisabledFieldText},
        {QLatin1StringView("DisabledFieldBorder"), &DisabledFieldBorder},
        {QLatin1StringView("DisabledFieldGround"), &DisabledFieldGround},
        {QLatin1StringView("WarningText"), &WarningText},
        {QLatin1StringView("GoodText"), &GoodText},
        {QLatin1StringView("AlarmButton"), &AlarmButton},
        {QLatin1StringView("AlarmEdge"), &AlarmEdge},
        {QLatin1StringView("NoticeGround"), &NoticeGround},
        {QLatin1StringView("ValuePanelGround"), &ValuePanelGround},
        {QLatin1StringView("PanelGlass"), &PanelGlass},
        {QLatin1StringView("StaleDigits"), &StaleDigits},
    };
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        // Text is copied up to each "@", and a name runs over the letters and digits that follow.
        // So "@FieldGround;" becomes "#0b1226;" and the ";" stays.
        const qsizetype at = text.indexOf(QLatin1Char('@'), i);
        if (at < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        out += QStringView(text).mid(i, at - i);
        qsizetype end = at + 1;
        while (end < text.size() && text.at(end).isLetterOrNumber())
            ++end;
        // A lone "@" gives an empty name, matches nothing and is copied as "@".
        const QStringView name = QStringView(text).mid(at + 1, end - at - 1);
        const Named* found = nullptr;
        // A linear search over the table; each name appears once, so at most one entry matches.
        for (const Named& n : palette)
            if (name == n.name)
                found = &n;
        // An unknown name stays as written, so Qt's style sheet parser says where it is.
        out += found ? css(*found->colour) : QStringView(text).mid(at, end - at).toString();
        i = end;
    }
    return out;
}

QString PanelStyleSheet(const QString& objectName)
{
    // The object name becomes an ID selector, so only the widget with that name gets the frame and
    // the translucent shade.
    return QStringLiteral("#%1 { border: 1px solid %2; background: %3; }")
        .arg(objectName, css(FrameLine), css(PanelShade));
}

QString ProgressStyleSheet()
{
    return QStringLiteral("QProgressBar { border: 1px solid %1; background: %2; }"
                          "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, "
                          "x2:1, y2:0, stop:0 %3, stop:1 %4); }")
        .arg(css(FrameLine), css(FieldGround), css(ProgressStart), css(ProgressEnd));
}

static double luminance(const QColor& c)
{
    auto channel = [](double v) {
        // Each sRGB channel is linearised, then weighted into relative luminance.
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QColor DifferenceGround(int shade)
{
    if (shade == 0)
        return FieldGround;
    // The sign picks the table and the size is capped at 3: -5 gives DifferenceLower[2], and 1
    // gives DifferenceHigher[0].
    const int step = std::min(std::abs(shade), 3) - 1;
    return shade < 0 ? DifferenceLower[step] : DifferenceHigher[step];
}

QColor InkOn(const QColor& ground)
{
    const double l = luminance(ground);
    const double onBlack = (l + 0.05) / 0.05;
    // These are the contrast ratios against black and against white. A black ground gives 1
    // against 21 and picks white Text; yellow gives about 19.6 against 1.07 and picks Black.
    const double onWhite = 1.05 / (l + 0.05);
    return onBlack > onWhite ? Black : Text;
}

int ScaledPixels(const QWidget* widget, int designPixels)
{
    QScreen* screen =
        widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    // With no screen available, the design size is returned unscaled.
    if (!screen)
        return designPixels;
    QRect area = screen->geometry();
    // The design is 1024 x 768; the tighter of the two directions decides.
    double scale = qMin(area.width() / 1024.0, area.height() / 768.0);
    // A 1920 x 1080 screen gives min(1.875, 1.406) = 1.406, so 18 design pixels become 25. The
    // clamp keeps the scale within 0.5 to 2.5, and qMax keeps the result at least 1 pixel.
    scale = qBound(0.5, scale, 2.5);
    return qMax(1, qRound(designPixels * scale));
}

static void styleLabel(QLabel* label, const QColor& colour, int designPixels, bool bold)
{
    // The palette and font are copied from the label and written back, so other colour roles and
    // font attributes stay as they were.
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

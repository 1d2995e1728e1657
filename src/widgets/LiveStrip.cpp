/*
 * Builds a two-row grid of six captioned values with a notice column beside them, and paints the
 * ground blue or silver. SetConnected switches the captions, digit colours, dashes, injection
 * frames and notice between the live and stale looks. Refresh writes new texts and frames only
 * while connected, and TranslateComponents sets the captions and the notice from the current
 * state. ApplyInjectionFrames is a free function, so other windows can pass their own
 * OtherFuelFrames choice.
 */
#include "widgets/LiveStrip.h"

#include "model/Controller_data.h"
#include "model/LiveValues.h"
#include "runtime/Translator.h"
#include "widgets/Look.h"
#include "widgets/QtText.h"
#include "widgets/ValueLabel.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>

namespace {

constexpr int WideFrame = 8;
constexpr int ThinFrame = 2;

} // namespace

void ApplyInjectionFrames(ValueLabel* petrol, ValueLabel* gas, uint8_t ster, OtherFuelFrames other)
{
    // With Other and Keep nothing is touched, so the frames of the last known fuel stay; Plain
    // resets both boxes to thin black.
    switch (Live::InjectionFrameFor(ster)) {
    case Live::InjectionFrame::Petrol:
        petrol->SetFrame(Look::Red, WideFrame);
        gas->SetFrame(Look::Black, ThinFrame);
        break;
    case Live::InjectionFrame::Gas:
        gas->SetFrame(Look::Red, WideFrame);
        petrol->SetFrame(Look::Black, ThinFrame);
        break;
    case Live::InjectionFrame::Other:
        if (other == OtherFuelFrames::Plain) {
            petrol->SetFrame(Look::Black, ThinFrame);
            gas->SetFrame(Look::Black, ThinFrame);
        }
        break;
    }
}

LiveStrip::LiveStrip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Shape1"));
    VrLabel_RPM = new ValueLabel(QStringLiteral("0000"), this);
    VrLabel_TPS = new ValueLabel(QStringLiteral("0,00"), this);
    VrLabel_Injection_Petrol = new ValueLabel(QStringLiteral("00,00"), this);
    VrLabel_Injection_Gas = new ValueLabel(QStringLiteral("00,00"), this);
    VrLabel_MAP = new ValueLabel(QStringLiteral("0,00"), this);
    VrLabel_Lambda1 = new ValueLabel(QStringLiteral("0,00"), this);
    // Same order as values() and the caption keys in TranslateComponents, so index i names the
    // same column in all three.
    const std::array<ValueLabel*, 6> values{
        VrLabel_RPM,           VrLabel_TPS, VrLabel_Injection_Petrol,
        VrLabel_Injection_Gas, VrLabel_MAP, VrLabel_Lambda1};
    auto* grid = new QGridLayout(this);
    int pad = Look::ScaledPixels(this, 6);
    grid->setContentsMargins(pad, pad, pad, pad);
    grid->setHorizontalSpacing(Look::ScaledPixels(this, 12));
    grid->setVerticalSpacing(Look::ScaledPixels(this, 2));
    for (size_t i = 0; i < values.size(); ++i) {
        m_captions[i] = new QLabel(this);
        Look::StyleText(m_captions[i], 13);
        m_captions[i]->setAlignment(Qt::AlignCenter);
        values[i]->SetDigitSize(20);
        // The first column shows three zeros and the others a zero with two decimals in the
        // locale's separator, such as "0,00" or "0.00".
        values[i]->SetText(i == 0 ? QStringLiteral("000")
                                  : QStringLiteral("0") + QLocale().decimalPoint() +
                                        QStringLiteral("00"));
        grid->addWidget(m_captions[i], 0, int(i));
        grid->addWidget(values[i], 1, int(i));
        grid->setColumnStretch(int(i), 1);
    }
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("Label_NoConnection"));
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->setWordWrap(true);
    Look::StyleTitle(m_notice, 15);
    QPalette noticePalette = m_notice->palette();
    noticePalette.setColor(QPalette::WindowText, Look::NoConnectionOnBar);
    m_notice->setPalette(noticePalette);
    // The notice spans both rows of the seventh column, beside the six values.
    grid->addWidget(m_notice, 0, int(values.size()), 2, 1);
    // Both boxes start thin and black, the same as with no known fuel.
    VrLabel_Injection_Petrol->SetFrame(Look::Black, ThinFrame);
    VrLabel_Injection_Gas->SetFrame(Look::Black, ThinFrame);
    VrLabel_RPM->setObjectName(QStringLiteral("VrLabel_RPM"));
    VrLabel_TPS->setObjectName(QStringLiteral("VrLabel_TPS"));
    VrLabel_Injection_Petrol->setObjectName(QStringLiteral("VrLabel_Injection_Petrol"));
    VrLabel_Injection_Gas->setObjectName(QStringLiteral("VrLabel_Injection_Gas"));
    VrLabel_MAP->setObjectName(QStringLiteral("VrLabel_MAP"));
    VrLabel_Lambda1->setObjectName(QStringLiteral("VrLabel_Lambda1"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // SetConnected returns early when nothing changes. Setting true first forces the call below to
    // apply the whole disconnected look, including the notice text.
    m_connected = true;
    SetConnected(false);
}

std::array<ValueLabel*, 6> LiveStrip::values() const
{
    return {VrLabel_RPM,           VrLabel_TPS, VrLabel_Injection_Petrol,
            VrLabel_Injection_Gas, VrLabel_MAP, VrLabel_Lambda1};
}

void LiveStrip::SetConnected(bool connected)
{
    if (connected == m_connected)
        return;
    m_connected = connected;
    // White captions read on the blue bar, black ones on the silver.
    for (QLabel* caption : m_captions) {
        QPalette palette = caption->palette();
        palette.setColor(QPalette::WindowText, connected ? Look::Text : Look::Black);
        caption->setPalette(palette);
    }
    // The last values stay in the block but are not shown once they are old.
    for (ValueLabel* value : values()) {
        value->SetTextColour(connected ? Look::LedDigits : Look::StaleDigits);
        // Switching back to connected keeps the dashes until the next Refresh writes real values.
        if (!connected)
            value->SetText(QStringLiteral("---"));
    }
    // Nor is the fuel in use known.
    if (!connected) {
        // Frames from the last block would otherwise still mark a fuel.
        VrLabel_Injection_Petrol->SetFrame(Look::Black, ThinFrame);
        VrLabel_Injection_Gas->SetFrame(Look::Black, ThinFrame);
    }
    // Needed for the notice: TranslateComponents reads m_connected to show it or clear it.
    TranslateComponents();
    update();
}

QString LiveStrip::NoticeText() const
{
    return m_notice->text();
}

void LiveStrip::Refresh(const CONTROLLER_BLOCK& block)
{
    // While disconnected, blocks that still arrive leave the dashes and thin frames in place.
    if (!m_connected)
        return;
    const char separator = DecimalSeparator();
    VrLabel_RPM->SetText(ToQt(Live::RpmText(block)));
    VrLabel_TPS->SetText(ToQt(Live::VoltsText(block.TPS, separator)));
    VrLabel_Injection_Petrol->SetText(ToQt(Live::InjectionText(block.Petrol_inj, separator)));
    VrLabel_Injection_Gas->SetText(ToQt(Live::InjectionText(block.Gas_inj, separator)));
    VrLabel_MAP->SetText(ToQt(Live::PressureText(block.Press, separator)));
    VrLabel_Lambda1->SetText(ToQt(Live::VoltsText(block.Lambda1, separator)));
    // Frames are set after the texts, from the block's fuel state and this strip's choice for an
    // unknown fuel.
    ApplyInjectionFrames(VrLabel_Injection_Petrol, VrLabel_Injection_Gas, block.Ster, m_other);
}

void LiveStrip::TranslateComponents()
{
    const char* const keys[] = {"RPM",          "TPS",      "Inject - Petrol",
                                "Inject - LPG", "Pressure", "Lambda"};
    for (size_t i = 0; i < m_captions.size(); ++i)
        m_captions[i]->setText(Translate(QString::fromLatin1(keys[i])));
    // The column keeps the width of the notice, so the values do not move when it shows.
    const QString notice = Translate(QStringLiteral("No connection"));
    // With no flags the text is measured as one line, and a scaled 8-pixel pad is added. The
    // minimum width is also set while the notice is empty.
    m_notice->setMinimumWidth(
        QFontMetrics(m_notice->font()).boundingRect(QRect(0, 0, 1000, 100), 0, notice).width() +
        Look::ScaledPixels(this, 8));
    m_notice->setText(m_connected ? QString() : notice);
}

void LiveStrip::paintEvent(QPaintEvent*)
{
    ++m_paints;
    QPainter painter(this);
    // The whole widget is filled on every paint, and the child labels draw on top of it.
    painter.fillRect(rect(), m_connected ? Look::Blue : Look::Silver);
}

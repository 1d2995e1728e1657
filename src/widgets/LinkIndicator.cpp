/*
 * Shows the link's state as a coloured lamp, a status word and a key hint in one row. A multi-line
 * figures text serves both as the tool tip and as an optional label below. SetFigures and
 * SetAdapterMissing store state, then showLamp picks the lamp colour and Retranslate rebuilds
 * every text from that stored state. Retranslate can therefore also be called on its own after a
 * language change.
 */
#include "widgets/LinkIndicator.h"

#include "runtime/Translator.h"
#include "widgets/LedShape.h"
#include "widgets/Look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QString share(double value)
{
    // Takes a fraction and returns a percentage with one decimal: 0.125 gives "12.5%".
    return QString::number(value * 100.0, 'f', 1) + QLatin1Char('%');
}

} // namespace

LinkIndicator::LinkIndicator(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LinkIndicator"));
    Lamp = new LedShape(this);
    Label_State = new QLabel(this);
    Look::StyleText(Label_State, 15);
    Label_Key = new QLabel(this);
    Look::StyleText(Label_Key, 13);
    // The palette is copied so that only the hint's text colour changes, to the disabled grey.
    QPalette dim = Label_Key->palette();
    dim.setColor(QPalette::WindowText, Look::DisabledText);
    Label_Key->setPalette(dim);
    Label_Figures = new QLabel(this);
    Look::StyleText(Label_Figures, 13);
    // Hidden until SetFiguresShown(true); meanwhile the tool tip carries the same text.
    Label_Figures->hide();
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(Lamp);
    row->addWidget(Label_State);
    row->addSpacing(12);
    row->addWidget(Label_Key);
    row->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(row);
    layout->addWidget(Label_Figures);
    // Default figures set the lamp, the state word and all texts before the first reading arrives.
    SetFigures({});
}

QString LinkIndicator::HealthText(LinkHealth health)
{
    switch (health) {
    case LinkHealth::Good:
        return Translate(QStringLiteral("Link: good"));
    case LinkHealth::Poor:
        return Translate(QStringLiteral("Link: poor"));
    case LinkHealth::None:
        break;
    }
    // None, and any value the switch does not name, ends here.
    return Translate(QStringLiteral("Link: none"));
}

QString LinkIndicator::FiguresText(const LinkStats::Figures& f)
{
    QStringList lines;
    lines << Translate(QStringLiteral("Replies per second: %1"))
                 .arg(QString::number(f.repliesPerSecond, 'f', 1))
          << Translate(QStringLiteral("Damaged in the last minute: %1")).arg(share(f.damagedShare))
          << Translate(QStringLiteral("Missing in the last minute: %1")).arg(share(f.missingShare));
    // A negative median means no round trip was measured; the 95th percentile is shown only
    // together with the median.
    if (f.roundTripMedianMs >= 0)
        lines << Translate(QStringLiteral("Round trip: median %1 ms, 95th percentile %2 ms"))
                     .arg(f.roundTripMedianMs)
                     .arg(f.roundTripP95Ms);
    else
        lines << Translate(QStringLiteral("Round trip: no reply to measure"));
    // A negative age means no good reply yet; otherwise milliseconds are shown as seconds, so 1500
    // gives "1.5".
    if (f.msSinceGoodReply >= 0)
        lines << Translate(QStringLiteral("Last good reply: %1 s ago"))
                     .arg(QString::number(f.msSinceGoodReply / 1000.0, 'f', 1));
    else
        lines << Translate(QStringLiteral("Last good reply: none yet"));
    return lines.join(QLatin1Char('\n'));
}

void LinkIndicator::SetFigures(const LinkStats::Figures& figures)
{
    // Health is worked out again from each new set of figures; the lamp skips the repaint when its
    // colour stays the same.
    m_figures = figures;
    m_health = LinkStats::healthOf(figures);
    showLamp();
    Retranslate();
}

void LinkIndicator::showLamp()
{
    // Without the adapter there is no link, whatever the last minute's figures say.
    Lamp->SetColour(m_adapterMissing               ? Look::LinkNone
                    : m_health == LinkHealth::Good ? Look::LinkGood
                    : m_health == LinkHealth::Poor ? Look::LinkPoor
                                                   : Look::LinkNone);
}

void LinkIndicator::SetAdapterMissing(bool missing)
{
    if (missing == m_adapterMissing)
        return;
    m_adapterMissing = missing;
    showLamp();
    Retranslate();
}

void LinkIndicator::Retranslate()
{
    Label_State->setText(m_adapterMissing ? Translate(QStringLiteral("Link: adapter not found"))
                                          : HealthText(m_health));
    const QString text = FiguresText(m_figures);
    setToolTip(text);
    Label_Figures->setText(text);
}

void LinkIndicator::SetKeyHint(const QString& text)
{
    Label_Key->setText(text);
}

void LinkIndicator::SetFiguresShown(bool shown)
{
    Label_Figures->setVisible(shown);
}

bool LinkIndicator::FiguresShown() const
{
    // isHidden reflects only this label's own flag, so the answer matches what SetFiguresShown
    // asked for even while the whole indicator is off screen.
    return !Label_Figures->isHidden();
}

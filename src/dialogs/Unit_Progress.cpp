/*
 * Shows a modal wait dialog while the ECU saves and restarts, and times that wait with a bar
 * driven by its own timer. The timer runs only while the dialog is visible, and each tick of
 * TickMs moves the bar one step. At ConnectTick the text changes and the ECU connection is asked
 * to connect again. At LastTick the dialog closes itself. Each time it is shown, FormShow sets the
 * text and the bar back to their start, so one instance can be shown again and run the full count.
 */
#include "dialogs/Unit_Progress.h"

#include "connection/AppContext.h"
#include "connection/EcuConnection.h"
#include "dialogs/DialogPicture.h"
#include "runtime/Translator.h"
#include "widgets/Look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

TForm_Progress::TForm_Progress(AppContext& context, QWidget* parent)
    : TForm(Kind::Dialog, parent), m_context(context)
{
    // Stays until its work is done: Esc and F10 do not close it.
    SetCloseKeys(CloseKeys::None);
    setObjectName(QStringLiteral("Form_Progress"));
    SetDesignSize(420, 170);
    Label = new QLabel(this);
    Label->setAlignment(Qt::AlignCenter);
    Look::StyleText(Label, 17);
    Gauge = new QProgressBar(this);
    // The bar's range is its step count, so its percentage is position over 50: after 35 ticks it
    // reads 70%.
    Gauge->setRange(0, LastTick);
    Gauge->setValue(0);
    Gauge->setTextVisible(true);
    Gauge->setAlignment(Qt::AlignCenter);
    Gauge->setFixedHeight(Look::ScaledPixels(this, 24));
    Gauge->setStyleSheet(Look::Sheet(
        QStringLiteral("QProgressBar { border: 1px solid @FrameLine; background: @ScrollGround;"
                       " color: @Text; font-weight: bold; }"
                       "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                       " stop:0 @ProgressStart, stop:1 @Title); }")));
    Timer = new QTimer(this);
    Timer->setInterval(TickMs);
    connect(Timer, &QTimer::timeout, this, &TForm_Progress::TimerTimer);
    // Started when shown, stopped whenever the dialog goes away, however it is closed.
    RunWhileShown(Timer);

    auto* top = new QHBoxLayout;
    top->addWidget(MakeDialogPicture(QStringLiteral("info"), 48, this), 0, Qt::AlignVCenter);
    top->addWidget(Label, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 18, 22, 20);
    layout->addLayout(top, 1);
    layout->addWidget(Gauge);
    Label->setText(QStringLiteral("Plese wait. Saving...."));
    TranslateComponents();
}

void TForm_Progress::TranslateComponents()
{
    setWindowTitle(Translate(QStringLiteral("Please wait. Saving....")));
    Label->setText(Translate(QStringLiteral("Please wait. Saving....")));
}

void TForm_Progress::showEvent(QShowEvent* event)
{
    FormShow();
    TForm::showEvent(event);
}

// Resetting to zero here, before the base class handles the show, makes each showing count all 50
// ticks from the start.
void TForm_Progress::FormShow()
{
    Label->setText(Translate(QStringLiteral("Please wait. Saving....")));
    Gauge->setValue(0);
}

// The bar's value is the only count of ticks, so the position is read from it.
int TForm_Progress::Position() const
{
    return Gauge->value();
}

// Each tick adds one, so the reconnect comes after 35 × 150 ms = 5.25 s and the close after 50 ×
// 150 ms = 7.5 s. The value goes up by exactly one per tick and restarts at zero on each show, so
// the equality test connects only once per run.
void TForm_Progress::TimerTimer()
{
    const int position = Gauge->value() + 1;
    Gauge->setValue(position);
    if (position == ConnectTick) {
        Label->setText(Translate(QStringLiteral("Restarting ECU....")));
        m_context.Ecu.Connect();
    }
    if (position >= LastTick)
        close();
}

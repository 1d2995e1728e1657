/*
 * Runs the live data window: it builds the widgets, colours the gauges' bands from the ECU block's
 * calibration, refreshes the values on a timer and writes the capture file. While the window is
 * shown, Timer_Read fires every RefreshMs, and each tick asks m_freshness whether a new live reply
 * has arrived. showLive switches the whole screen between live values and dashes, and only a live
 * tick copies the block into the widgets and, when capturing, appends a row. FormShow runs on
 * every show and recomputes the bands from the block. m_capturing and m_captureStopped together
 * choose the F6 button's caption, and ToggleCapture and stopCaptureAfterWriteError are the only
 * places that change them after construction.
 */
#include "live/Unit_Display.h"

#include "connection/AppContext.h"
#include "connection/EcuConnection.h"
#include "dialogs/Unit_Debug.h"
#include "live/CaptureViewerLaunch.h"
#include "live/EventRecorder.h"
#include "live/LambdaTrace.h"
#include "model/LiveValues.h"
#include "runtime/Translator.h"
#include "widgets/AngularMeter.h"
#include "widgets/ColourPanel.h"
#include "widgets/LineMeter.h"
#include "widgets/LiveStrip.h"
#include "widgets/Look.h"
#include "widgets/QtText.h"
#include "widgets/ShadowButton.h"
#include "widgets/SwitchPanel.h"
#include "widgets/ValueLabel.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// TemperatureScaleTop is the top of both temperature scales; FormShow adds a green band beyond it,
// up to TemperatureBandTop.
constexpr double TemperatureScaleTop = 120.0;
constexpr double TemperatureBandTop = 140.0;
constexpr double PressureGreenFrom = 1.5;

// "---   ": the gas temperatures while the ignition is off.
const QString NoTemperature = QStringLiteral("---   ");

} // namespace

TForm_Display::TForm_Display(AppContext& context, QWidget* parent)
    : TForm(Kind::Screen, parent), m_context(context)
{
    setObjectName(QStringLiteral("Form_Display"));
    // buildWindow must run before TranslateComponents and showLive, which both write into the
    // widgets it creates. m_showsLive starts true, so the showLive(false) call gets past its early
    // return and paints dashes and "No connection" before the first tick.
    buildWindow();
    TranslateComponents();
    bindKeys();
    // Nothing has been read yet.
    showLive(false);
    m_capturing = false;
    // Capture rows are stamped with the milliseconds since construction, unless SetClock has
    // replaced this clock.
    m_elapsed.start();
    Timer_Read = new QTimer(this);
    Timer_Read->setInterval(RefreshMs);
    connect(Timer_Read, &QTimer::timeout, this, &TForm_Display::Timer_ReadTimer);
    RunWhileShown(Timer_Read);
    // The debug window's "save to file" switch adds the debug columns to the capture rows.
    if (auto* debug = context.Forms.Get<TForm_Debug>()) {
        m_capture.SetDebugColumns(debug->SaveToFile());
        connect(debug, &TForm_Debug::saveToFileChanged, this,
                [this](bool on) { m_capture.SetDebugColumns(on); });
    }
    ShowEventNotices(this, context.Events);
}

TForm_Display::~TForm_Display() = default;

void TForm_Display::buildWindow()
{
    // Builds a centred caption in the given text size, parented to the window.
    auto label = [this](int size) {
        auto* l = new QLabel(this);
        Look::StyleText(l, size);
        l->setAlignment(Qt::AlignCenter);
        return l;
    };

    // The dial is fed b.RPM * 0.001 in Timer_ReadTimer, so it reads in thousands: 3500 rpm shows
    // as 3.5.
    AngularMeter_RPM = new AngularMeter(this);
    AngularMeter_RPM->SetScale(0, 8, 80, 8);
    AngularMeter_RPM->SetZoneColours(Look::Yellow, Look::BrightGreen, Look::Crimson);
    // The readout sits under the dial, clear of its numbers whatever the caption's language.
    VrLabel_RPM = new ValueLabel(QStringLiteral("0000"), this);
    VrLabel_RPM->SetDigitSize(24);
    VrLabel_RPM->SetText(QStringLiteral("000"));

    Label_Title = new QLabel(this);
    Look::StyleTitle(Label_Title, 26);
    Label_NoConnection = new QLabel(this);
    Look::StyleTitle(Label_NoConnection, 22);
    Label_NoConnection->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette noticePalette = Label_NoConnection->palette();
    noticePalette.setColor(QPalette::WindowText, Look::NoConnectionText);
    Label_NoConnection->setPalette(noticePalette);

    // Bar gauges: the scale minimum and the first band's start are 0.
    LineMeter_TPS = new LineMeter(this);
    // The TPS scale tops out at 5, matching the 5.0 V end of TPS band 2 in FormShow; the pressure
    // scale's 2.5 matches the end of pressure band 2.
    LineMeter_TPS->SetScale(0, 5, 1, 0.5, 1);
    LineMeter_pressure = new LineMeter(this);
    LineMeter_pressure->SetScale(0, 2.5, 0.5, 0.25, 1);
    LineMeter_Temp_szyna = new LineMeter(this);
    LineMeter_Temp_szyna->SetScale(0, TemperatureScaleTop, 20, 10, 0);
    LineMeter_Temp_Redukt = new LineMeter(this);
    LineMeter_Temp_Redukt->SetScale(0, TemperatureScaleTop, 20, 10, 0);
    VrLabel_TPS = new ValueLabel(QStringLiteral("0,00"), this);
    VrLabel_MAP = new ValueLabel(QStringLiteral("0,00"), this);
    VrLabel_Gas_Tmp = new ValueLabel(QStringLiteral("-128°C"), this);
    VrLabel_Red_Tmp = new ValueLabel(QStringLiteral("-128°C"), this);
    Label_TPS = label(14);
    Label_Pressure = label(14);
    Label_Temperature = label(14);
    Label_Rail = label(14);
    Label_Reducer = label(14);

    // The panel starts silver; showLive turns it blue while values are live and silver again when
    // they go stale.
    Shape9 = new ColourPanel(Look::Silver, this);
    Label_Injection = new QLabel(Shape9);
    Look::StyleText(Label_Injection, 17);
    Label_Petrol = new QLabel(Shape9);
    Look::StyleText(Label_Petrol, 16);
    Label_Gas = new QLabel(Shape9);
    Look::StyleText(Label_Gas, 16);
    VrLabel_Injection_Petrol = new ValueLabel(QStringLiteral("00,00"), Shape9);
    VrLabel_Injection_Gas = new ValueLabel(QStringLiteral("00,00"), Shape9);
    // Both injection boxes get the same digit size and frame; ApplyInjectionFrames later works on
    // these two boxes.
    for (ValueLabel* box : {VrLabel_Injection_Petrol, VrLabel_Injection_Gas}) {
        box->SetDigitSize(34);
        box->SetFrame(Look::Black, 2);
    }

    VrLabel_Lambda1 = new ValueLabel(QStringLiteral("0,00"), this);
    Label_Lambda = label(14);
    Chart_Injecton_Time = new LambdaTrace(this);
    Chart_Injecton_Time->setMinimumHeight(Look::ScaledPixels(this, 170));

    Label13 = new ValueLabel(QStringLiteral("00,0V"), this);
    Label_ECU_Temp = new ValueLabel(QStringLiteral("-128°C"), this);
    Label_Battery = label(14);
    Label_EcuTemp = label(14);

    Panel1 = new SwitchPanel(this);
    Button_Save_To_File = new ShadowButton(QString(), this);
    Button_Viewer = new ShadowButton(QString(), this);
    Button_Exit = new ShadowButton(QString(), this);
    for (ShadowButton* b : {Button_Save_To_File, Button_Viewer, Button_Exit})
        b->setMinimumHeight(Look::ScaledPixels(this, 40));

    // The placeholder uses the locale's decimal point, giving "0,00" where the comma is the
    // separator and "0.00" where the point is.
    const QString initial = QStringLiteral("0") + QLocale().decimalPoint() + QStringLiteral("00");
    for (ValueLabel* v : {VrLabel_TPS, VrLabel_MAP, VrLabel_Injection_Petrol, VrLabel_Injection_Gas,
                          VrLabel_Lambda1})
        v->SetText(initial);
    VrLabel_Gas_Tmp->SetText(NoTemperature);
    VrLabel_Red_Tmp->SetText(NoTemperature);

    connect(Button_Save_To_File, &ShadowButton::clicked, this,
            &TForm_Display::Button_Save_To_FileClick);
    // The viewer is opened through a free function and uses none of this window's state.
    connect(Button_Viewer, &ShadowButton::clicked, this, [] { OpenCaptureViewer(); });
    connect(Button_Exit, &ShadowButton::clicked, this, &TForm_Display::Button_ExitClick);
    // The switch panel's centralka button goes to Button_centralkaClick, which sends a node to the
    // ECU.
    connect(Panel1->Button_centralka, &QAbstractButton::clicked, this,
            &TForm_Display::Button_centralkaClick);

    // Gauges: TPS and pressure alone, the two temperatures under one caption.
    auto* gauges = new QGridLayout;
    gauges->setHorizontalSpacing(Look::ScaledPixels(this, 10));
    // Row 0 holds the captions; the temperature caption spans columns 2 and 3, and row 1 holds the
    // rail and reducer sub-captions under it.
    gauges->addWidget(Label_TPS, 0, 0);
    gauges->addWidget(Label_Pressure, 0, 1);
    gauges->addWidget(Label_Temperature, 0, 2, 1, 2);
    gauges->addWidget(Label_Rail, 1, 2);
    gauges->addWidget(Label_Reducer, 1, 3);
    // The same list order puts meters in row 2 and values in row 3 under their captions: TPS in
    // column 0, pressure in 1, rail in 2, reducer in 3.
    int column = 0;
    for (LineMeter* meter :
         {LineMeter_TPS, LineMeter_pressure, LineMeter_Temp_szyna, LineMeter_Temp_Redukt})
        gauges->addWidget(meter, 2, column++, Qt::AlignHCenter);
    column = 0;
    for (ValueLabel* value : {VrLabel_TPS, VrLabel_MAP, VrLabel_Gas_Tmp, VrLabel_Red_Tmp})
        gauges->addWidget(value, 3, column++, Qt::AlignHCenter);
    // Only the meter row stretches, so the captions and readouts keep their natural height.
    gauges->setRowStretch(2, 1);

    // Battery and ECU temperature one under the other: side by side the captions ran into
    // each other.
    for (QLabel* caption : {Label_Battery, Label_EcuTemp})
        caption->setWordWrap(true);
    // A right-hand column: the switch panel, then battery voltage, then ECU temperature, with the
    // slack pushed to the bottom.
    auto* system = new QVBoxLayout;
    system->setSpacing(Look::ScaledPixels(this, 4));
    system->addWidget(Panel1, 0, Qt::AlignHCenter);
    system->addSpacing(Look::ScaledPixels(this, 6));
    system->addWidget(Label_Battery);
    system->addWidget(Label13, 0, Qt::AlignHCenter);
    system->addSpacing(Look::ScaledPixels(this, 6));
    system->addWidget(Label_EcuTemp);
    system->addWidget(Label_ECU_Temp, 0, Qt::AlignHCenter);
    system->addStretch(1);

    auto* dial = new QVBoxLayout;
    dial->setSpacing(Look::ScaledPixels(this, 4));
    dial->addWidget(AngularMeter_RPM, 1);
    dial->addWidget(VrLabel_RPM, 0, Qt::AlignHCenter);

    // The dial and the gauges share the width equally, 5 to 5, and the system column takes 3
    // parts.
    auto* top = new QHBoxLayout;
    top->addLayout(dial, 5);
    top->addSpacing(Look::ScaledPixels(this, 12));
    top->addLayout(gauges, 5);
    top->addSpacing(Look::ScaledPixels(this, 12));
    top->addLayout(system, 3);

    auto* injection = new QGridLayout(Shape9);
    int pad = Look::ScaledPixels(this, 8);
    injection->setContentsMargins(pad, pad, pad, pad);
    injection->setHorizontalSpacing(Look::ScaledPixels(this, 14));
    injection->addWidget(Label_Injection, 0, 0, 1, 2, Qt::AlignHCenter);
    // The stretches of row 1 and row 4, 1 to 2, place the fuel captions and boxes below the title,
    // nearer the top than the bottom.
    injection->setRowStretch(1, 1);
    injection->addWidget(Label_Petrol, 2, 0, Qt::AlignHCenter);
    injection->addWidget(Label_Gas, 2, 1, Qt::AlignHCenter);
    injection->addWidget(VrLabel_Injection_Petrol, 3, 0);
    injection->addWidget(VrLabel_Injection_Gas, 3, 1);
    injection->setRowStretch(4, 2);

    auto* lambda = new QVBoxLayout;
    lambda->addWidget(Label_Lambda);
    lambda->addWidget(VrLabel_Lambda1);
    lambda->addStretch(1);

    auto* middle = new QHBoxLayout;
    middle->addWidget(Shape9, 3);
    middle->addSpacing(Look::ScaledPixels(this, 12));
    middle->addLayout(lambda);
    middle->addWidget(Chart_Injecton_Time, 6);

    auto* footer = new QHBoxLayout;
    // The viewer's key is shown too, or an installer would never find the captures again.
    footer->addWidget(Button_Save_To_File, 1);
    footer->addStretch(1);
    footer->addWidget(Button_Viewer, 1);
    footer->addStretch(1);
    footer->addWidget(Button_Exit, 1);

    auto* title = new QHBoxLayout;
    title->addWidget(Label_Title);
    title->addStretch(1);
    title->addWidget(Label_NoConnection);

    // The side margins are 20 scaled pixels and the top and bottom margins half of that.
    auto* layout = new QVBoxLayout(this);
    int margin = Look::ScaledPixels(this, 20);
    layout->setContentsMargins(margin, margin / 2, margin, margin / 2);
    layout->addLayout(title);
    layout->addSpacing(Look::ScaledPixels(this, 4));
    layout->addLayout(top, 5);
    layout->addSpacing(Look::ScaledPixels(this, 10));
    layout->addLayout(middle, 3);
    layout->addSpacing(Look::ScaledPixels(this, 8));
    layout->addLayout(footer);

    // The dial's numbers are as large as the "rail" caption.
    AngularMeter_RPM->SetLabelFontSize(Label_Rail->font().pixelSize());
}

// Re-run on a language change; every text here is looked up again in the catalogue.
void TForm_Display::TranslateComponents()
{
    // trimmed() drops the leading spaces the catalogue key carries, so the title reads "F4
    // Visualization" in its translated form.
    setWindowTitle(Translate(QStringLiteral("   F4  Visualization")).trimmed());
    Label_Title->setText(Translate(QStringLiteral("VISUALIZATION")));
    // The notice follows m_showsLive, so a language change while stale keeps "No connection"
    // visible, and while live keeps it empty.
    Label_NoConnection->setText(m_showsLive ? QString()
                                            : Translate(QStringLiteral("No connection")));
    AngularMeter_RPM->SetCaption(Translate(QStringLiteral("RPM|x1000")));
    Label_TPS->setText(Translate(QStringLiteral("TPS")) + QStringLiteral(" [V]"));
    Label_Pressure->setText(Translate(QStringLiteral("Pressure [bar]")));
    Label_Temperature->setText(Translate(QStringLiteral("Temperature [°C]")));
    Label_Rail->setText(Translate(QStringLiteral("rail")));
    Label_Reducer->setText(Translate(QStringLiteral("reducer")));
    Label_Injection->setText(Translate(QStringLiteral("Injection time [ms]")));
    Label_Petrol->setText(Translate(QStringLiteral("Petrol")));
    Label_Gas->setText(Translate(QStringLiteral("Gas")));
    Label_Lambda->setText(Translate(QStringLiteral("Lambda")) + QStringLiteral(" [V]"));
    Chart_Injecton_Time->SetAxisTitle(Translate(QStringLiteral("Lambda")));
    Label_Battery->setText(Translate(QStringLiteral("Battery voltage")));
    Label_EcuTemp->setText(Translate(QStringLiteral("ECU temperature")));
    Button_Exit->setText(Translate(QStringLiteral("   F10  Exit")));
    Button_Viewer->setText(Translate(QStringLiteral("   F9  Capture viewer")));
    // The capture button's caption depends on the capture state, so it is set by
    // showCaptureCaption rather than directly.
    showCaptureCaption();
}

void TForm_Display::showCaptureCaption()
{
    // Three captions with three catalogue keys: yellow "F6 Capturing..." while capturing, the
    // design caption before any stop, and a one-space "F6 Capture to file" after a capture has
    // been stopped once.
    if (m_capturing) {
        Button_Save_To_File->setText(QStringLiteral(" ") +
                                     Translate(QStringLiteral("F6 Capturing...")));
        Button_Save_To_File->SetFaceColour(Look::Yellow);
    } else if (!m_captureStopped) {
        Button_Save_To_File->setText(Translate(QStringLiteral("   F6  Capture to file")));
        Button_Save_To_File->SetFaceColour(Look::Black);
    } else {
        Button_Save_To_File->setText(QStringLiteral(" ") +
                                     Translate(QStringLiteral("F6 Capture to file")));
        Button_Save_To_File->SetFaceColour(Look::Black);
    }
}

void TForm_Display::showEvent(QShowEvent* event)
{
    // The base showEvent runs first, then FormShow rebuilds the bands from the block's current
    // calibration each time the window appears.
    TForm::showEvent(event);
    FormShow();
}

void TForm_Display::FormShow()
{
    // The freshness count restarts from the current live reply count on every show.
    m_freshness.Restart(m_context.Ecu.LiveReplyCount());
    const CONTROLLER_BLOCK& b = m_context.Ecu.Block();
    // TPS bands: yellow from 0 to the closed-throttle voltage, green up to the open voltage,
    // yellow up to 5 V. For example, min 0.6 V and max 4.4 V give a green 0.6–4.4 V.
    const double tpsClosed = double(Live::Volts(b.TPS_SENSOR_Min));
    const double tpsOpen = double(Live::Volts(b.TPS_SENSOR_Max));
    LineMeter_TPS->SetBand(0, 0, tpsClosed, Look::Yellow);
    LineMeter_TPS->SetBand(1, tpsClosed, tpsOpen, Look::BrightGreen);
    LineMeter_TPS->SetBand(2, tpsOpen, 5.0, Look::Yellow);

    // Each temperature meter is yellow from 0 to its change-over temperature and green from there
    // to 120 and on to 140. A change-over of 35 gives yellow 0–35 and green 35–140. The value is a
    // uint8_t, so 0 to 255.
    const struct
    {
        LineMeter* meter;
        uint8_t changeOver;
    } temperatures[] = {{LineMeter_Temp_szyna, b.CHANGE_OVER_Rail_Temperature_ON},
                        {LineMeter_Temp_Redukt, b.CHANGE_OVER_Reducer_Temperature_ON}};
    for (const auto& t : temperatures) {
        t.meter->SetBand(0, 0, t.changeOver, Look::Yellow);
        t.meter->SetBand(1, t.changeOver, TemperatureScaleTop, Look::BrightGreen);
        t.meter->SetBand(2, TemperatureScaleTop, TemperatureBandTop, Look::BrightGreen);
    }

    // Pressure bands: yellow below the change-over pressure and green from there up to 2.5 bar.
    const double pressure = Live::Bar(b.CHANGE_OVER_Pressure_ON);
    LineMeter_pressure->SetBand(0, 0, pressure, Look::Yellow);
    LineMeter_pressure->SetBand(1, pressure, PressureGreenFrom, Look::BrightGreen);
    LineMeter_pressure->SetBand(2, PressureGreenFrom, 2.5, Look::BrightGreen);

    // The dial's two zone limits come from the change-over RPM and the cut-off RPM through
    // Live::RpmDialZones.
    const Live::DialZones zones =
        Live::RpmDialZones(b.CHANGE_OVER_RPM_ON, b.CHANGE_OVER_RPM_Cut_Off);
    AngularMeter_RPM->SetZones(zones.zone1, zones.zone2);

    // When LambdaRange has no range for the sensor type, the trace keeps whatever range it had
    // before.
    if (const std::optional<Live::VoltRange> range = Live::LambdaRange(b.LAMBDA_SENSOR_Type))
        Chart_Injecton_Time->SetRange(range->lo, range->hi);
}

// Does nothing unless the state changes, so the per-tick call repaints only on a switch between
// live and stale. When going live it only recolours; the values follow in the same tick.
void TForm_Display::showLive(bool live)
{
    if (live == m_showsLive)
        return;
    m_showsLive = live;
    Shape9->SetColour(live ? Look::Blue : Look::Silver);
    // Captions that read on the panel, whichever colour it has.
    for (QLabel* caption : {Label_Injection, Label_Petrol, Label_Gas}) {
        QPalette palette = caption->palette();
        // The captions take the ink Look::InkOn gives for the panel's new colour, blue or silver.
        palette.setColor(QPalette::WindowText, Look::InkOn(Shape9->Colour()));
        caption->setPalette(palette);
    }
    // The fuel in use and the gas level are not known either.
    if (!live) {
        // On stale, the injection frames are reset with a zero fuel state, and the switch panel
        // clears its values.
        ApplyInjectionFrames(VrLabel_Injection_Petrol, VrLabel_Injection_Gas, 0,
                             OtherFuelFrames::Plain);
        Panel1->ShowNoValues();
    }
    AngularMeter_RPM->SetLive(live);
    for (LineMeter* meter :
         {LineMeter_TPS, LineMeter_pressure, LineMeter_Temp_szyna, LineMeter_Temp_Redukt})
        meter->SetLive(live);
    // Old values stay in the block; on screen they give way to dashes until a reply comes.
    for (ValueLabel* value : {VrLabel_RPM, VrLabel_TPS, VrLabel_MAP, VrLabel_Gas_Tmp,
                              VrLabel_Red_Tmp, VrLabel_Injection_Petrol, VrLabel_Injection_Gas,
                              VrLabel_Lambda1, Label13, Label_ECU_Temp}) {
        // Each value label turns stale-coloured and shows "---" on stale; on live it takes the LED
        // colour back and keeps the "---" until Timer_ReadTimer writes into it.
        value->SetTextColour(live ? Look::LedDigits : Look::StaleDigits);
        if (!live)
            value->SetText(QStringLiteral("---"));
    }
    Label_NoConnection->setText(live ? QString() : Translate(QStringLiteral("No connection")));
}

void TForm_Display::Timer_ReadTimer()
{
    // Counted first: a reply that came while the link was being declared lost still ages.
    const bool fresh = m_freshness.Refresh(m_context.Ecu.LiveReplyCount());
    // Values count as live only when a fresh reply came and the link reports connected; either one
    // false shows dashes.
    showLive(fresh && m_context.Ecu.Connected());
    if (!m_showsLive) {
        // Old values make no rows: the capture goes on from the next live refresh.
        m_capture.Pause();
        return;
    }
    const CONTROLLER_BLOCK& b = m_context.Ecu.Block();
    // The decimal separator is passed to every numeric text below, so readouts match the locale.
    const char separator = DecimalSeparator();

    VrLabel_RPM->SetText(ToQt(Live::RpmText(b)));
    // The dial takes thousands: 2450 rpm becomes 2.45.
    AngularMeter_RPM->SetValue(b.RPM * 0.001);

    VrLabel_MAP->SetText(ToQt(Live::PressureText(b.Press, separator)));
    LineMeter_pressure->SetValue(Live::Bar(b.Press));

    // With the ignition off, both gas temperatures show "---   " and their meters drop to 0, so
    // stale temperatures are not read as live.
    if (Live::IgnitionOn(b)) {
        VrLabel_Gas_Tmp->SetText(ToQt(Live::TemperatureText(b.T_gas)));
        LineMeter_Temp_szyna->SetValue(b.T_gas);
        VrLabel_Red_Tmp->SetText(ToQt(Live::TemperatureText(b.T_redukt)));
        LineMeter_Temp_Redukt->SetValue(b.T_redukt);
    } else {
        VrLabel_Gas_Tmp->SetText(NoTemperature);
        VrLabel_Red_Tmp->SetText(NoTemperature);
        LineMeter_Temp_szyna->SetValue(0);
        LineMeter_Temp_Redukt->SetValue(0);
    }

    VrLabel_TPS->SetText(ToQt(Live::VoltsText(b.TPS, separator)));
    LineMeter_TPS->SetValue(double(Live::Volts(b.TPS)));
    VrLabel_Lambda1->SetText(ToQt(Live::VoltsText(b.Lambda1, separator)));
    VrLabel_Injection_Petrol->SetText(ToQt(Live::InjectionText(b.Petrol_inj, separator)));
    VrLabel_Injection_Gas->SetText(ToQt(Live::InjectionText(b.Gas_inj, separator)));
    Label_ECU_Temp->SetText(ToQt(Live::TemperatureText(b.ECU_Temp)));
    Label13->SetText(ToQt(Live::BatteryText(b.Battery_Voltage, separator)));

    // One lambda point per live tick; at 150 ms that is about 6.7 points a second, and stale ticks
    // add none.
    Chart_Injecton_Time->AddPoint(float(Live::Volts(b.Lambda1)));
    // The frames follow b.Ster on live ticks; the Keep mode here differs from the Plain mode used
    // by showLive.
    ApplyInjectionFrames(VrLabel_Injection_Petrol, VrLabel_Injection_Gas, b.Ster,
                         OtherFuelFrames::Keep);
    Panel1->Refresh(b);

    // The row is written after the screen update and only on live ticks, because the stale path
    // returned earlier.
    if (m_capturing)
        WriteCaptureRow();
}

void TForm_Display::Button_centralkaClick()
{
    // The node to send is derived from the current block and kept in m_node before it goes to the
    // ECU.
    m_node = Live::PressSwitchButton(m_context.Ecu.Block());
    m_context.Ecu.SendNode(m_node);
}

QString TForm_Display::pickCaptureFile()
{
    // A picker set by tests replaces the dialog entirely; its empty result means cancel.
    if (m_picker)
        return m_picker();
    // "Description|pattern", the way the catalogue writes file filters.
    const QStringList filter = Translate(QStringLiteral("Data files *.dat|*.dat")).split(u'|');
    // The catalogue string "Data files *.dat|*.dat" splits into a description and a pattern,
    // giving "Data files *.dat (*.dat)". A translation without '|' still gets "*.dat" as its
    // pattern.
    const QString pattern = filter.value(1, QStringLiteral("*.dat"));
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(filter.value(0) + QStringLiteral(" (") + pattern + QStringLiteral(")"));
    dialog.setDefaultSuffix(QStringLiteral("dat"));
    // Where the capture viewer looks first, so the installer finds the file there again.
    const QString folder = EventRecorder::CaptureFolder();
    // mkpath creates the capture folder if it is absent, so the dialog opens there.
    QDir().mkpath(folder);
    dialog.setDirectory(folder);
    dialog.selectFile(QStringLiteral("capture"));
    // A cancel or an empty selection returns an empty name, which ToggleCapture treats as no
    // capture.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void TForm_Display::ToggleCapture()
{
    // A press while capturing closes the file and marks the capture as stopped once, which changes
    // the button caption.
    if (m_capturing) {
        m_capture.Close();
        m_capturing = false;
        m_captureStopped = true;
        showCaptureCaption();
        return;
    }
    QString name = pickCaptureFile();
    if (name.isEmpty())
        return;
    // A name without a suffix gets ".dat": "run1" becomes "run1.dat", while "run1.txt" is kept as
    // it is.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".dat");
    // The name is kept for the error message in stopCaptureAfterWriteError.
    m_captureName = name;
    // encodeName turns the name into the platform's file-name bytes before CaptureFile opens it.
    switch (m_capture.Open(QFile::encodeName(name).toStdString())) {
    case CaptureFile::Status::Ok:
        m_capturing = true;
        showCaptureCaption();
        break;
    case CaptureFile::Status::OpenFailed:
        m_context.ShowInfo(
            Translate(QStringLiteral("Error opening file")) + QStringLiteral(":\n") + name, false);
        break;
    // A write failure while opening leaves m_capturing false, so only the message appears and the
    // caption stays as it was.
    case CaptureFile::Status::WriteFailed:
        stopCaptureAfterWriteError();
        break;
    }
}

void TForm_Display::WriteCaptureRow()
{
    // A row for every refresh, whether or not a reply came since the last (the debug
    // window's reads take turns with the live values): the file's rows are its time.
    const int64_t now = m_clock ? m_clock() : m_elapsed.elapsed();
    if (m_capture.WriteRowsAt(m_context.Ecu.Block(), now) != CaptureFile::Status::Ok)
        stopCaptureAfterWriteError();
}

// Called from ToggleCapture when the open fails on writing, and from WriteCaptureRow when a row
// fails.
void TForm_Display::stopCaptureAfterWriteError()
{
    // The rows written so far stay in the closed file; capture does not restart by itself.
    m_capture.Close();
    // A header that could not be written means the capture never started.
    if (m_capturing) {
        m_capturing = false;
        m_captureStopped = true;
        showCaptureCaption();
    }
    // The message names the file and says the capture stopped, in the current language.
    m_context.ShowInfo(Translate(QStringLiteral("Error writing file")) + QStringLiteral(":\n") +
                           m_captureName + QStringLiteral("\n") +
                           Translate(QStringLiteral("Capture to file stopped.")),
                       false);
}

void TForm_Display::bindKeys()
{
    // F2 and F3 close this window before opening the other one. F12 opens the debug window beside
    // this one, so refreshing and capture go on. F9 does the same as the viewer button.
    SetKeys({
        {Qt::Key_F2,
         [this] {
             close();
             m_context.ShowForm(FormId::Configuration);
         }},
        {Qt::Key_F3,
         [this] {
             close();
             m_context.ShowForm(FormId::Calibration);
         }},
        {Qt::Key_F6, [this] { ToggleCapture(); }},
        {Qt::Key_F12, [this] { m_context.ShowForm(FormId::Debug); }},
        {Qt::Key_F9, [this] { OpenCaptureViewer(); }},
    });
}

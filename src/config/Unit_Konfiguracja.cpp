/*
 * A two-page configuration window (engine, injection system) whose controls are bound to fields of
 * the ECU's shared CONTROLLER_BLOCK through FieldBindings. Edits and list choices go into the
 * block and out to the ECU via m_fields; replies for the configuration node come back through
 * RefreshConfiguration. A 300 ms timer draws live values (engine speed, TPS voltage, temperatures)
 * while the window is shown. The two TPS capture buttons store the current throttle reading as one
 * end of its travel, after checking it against the other end. Construction order matters: widgets
 * first, then bindings, then texts, because translating also retranslates the bindings.
 */
#include "config/Unit_Konfiguracja.h"

#include "config/ConfigurationRules.h"
#include "config/ScreenStyle.h"
#include "connection/AppContext.h"
#include "connection/ChangeTexts.h"
#include "connection/EcuConnection.h"
#include "dialogs/DialogPicture.h"
#include "model/LiveValues.h"
#include "model/Nodes.h"
#include "model/ParameterCatalogue.h"
#include "runtime/Translator.h"
#include "widgets/AngularMeter.h"
#include "widgets/LineMeter.h"
#include "widgets/LiveStrip.h"
#include "widgets/Look.h"
#include "widgets/QtText.h"
#include "widgets/ShadowButton.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using namespace ConfigurationRules;

// Period of the live-value timer handed to RunWhileShown.
constexpr int ReadIntervalMs = 300;
// Both page buttons share this group number; the click handlers still set both latches explicitly.
constexpr int PageButtonGroup = 1;

// Uses the current locale's decimal separator with two decimals: 2.5 becomes "2.50", or "2,50"
// under a comma locale.
QString fixed2(double value)
{
    return QLocale().toString(value, 'f', 2);
}

} // namespace

// bindFields needs the widgets from buildWindow, and TranslateComponents calls
// m_fields->Retranslate, so these three calls must stay in this order.
TForm_Konfiguracja::TForm_Konfiguracja(AppContext& context, QWidget* parent)
    : TForm(Kind::Screen, parent), m_context(context)
{
    setObjectName(QStringLiteral("Form_Konfiguracja"));
    buildWindow();
    bindFields();
    TranslateComponents();
    bindKeys();

    // The preset of the rail type in the block replaces the constructor's injector values,
    // so the block holds a consistent set from the start (nothing is sent).
    CopyInjectorPreset(m_context.Ecu.Block(), m_context.Ecu.Block().INJECTOR);

    // The timer is only started and stopped through RunWhileShown; nothing here starts it
    // directly.
    Timer_Read = new QTimer(this);
    Timer_Read->setInterval(ReadIntervalMs);
    connect(Timer_Read, &QTimer::timeout, this, &TForm_Konfiguracja::Timer_ReadTimer);
    RunWhileShown(Timer_Read);

    // A configuration reply redraws the window. RefreshConfiguration returns at once while the
    // window is hidden, and FormShow redraws everything on the next show.
    m_context.Ecu.Replies().Listen(Nodes::Configuration, this, [this] { RefreshConfiguration(); });
}

void TForm_Konfiguracja::buildWindow()
{
    InitDialogResources();
    ScreenStyle::Apply(this);

    Label_Title = ScreenStyle::NewLabel(this);
    Look::StyleTitle(Label_Title, 26);
    Button_Engine = new ShadowButton(QString(), this);
    Button_Inject_Sys = new ShadowButton(QString(), this);
    for (ShadowButton* b : {Button_Engine, Button_Inject_Sys}) {
        b->SetGroup(PageButtonGroup);
        b->setMinimumHeight(Look::ScaledPixels(this, 36));
        b->setMinimumWidth(Look::ScaledPixels(this, 230));
    }
    // Matches setCurrentIndex(0) below, so the engine page opens with its button latched.
    Button_Engine->SetLatched(true);
    connect(Button_Engine, &ShadowButton::clicked, this, &TForm_Konfiguracja::Button_EngineClick);
    connect(Button_Inject_Sys, &ShadowButton::clicked, this,
            &TForm_Konfiguracja::Button_Inject_SysClick);

    // The engine page is index 0 and the injection page index 1; the page button handlers rely on
    // these indices.
    PageControl1 = new QStackedWidget(this);
    PageControl1->addWidget(buildEnginePage());
    PageControl1->addWidget(buildInjectionPage());
    PageControl1->setCurrentIndex(0);

    Strip = new LiveStrip(this);

    ScreenStyle::LayOutPagedWindow(this, Label_Title, {Button_Engine, Button_Inject_Sys},
                                   PageControl1, Strip);
    // LayOutPagedWindow filled the layout as title 0, buttons 1, pages 2, strip 3. Inserting at 3
    // pushes the strip to 4, and layout() is cast to QBoxLayout because that call made it a
    // QVBoxLayout.
    Label_Status = ScreenStyle::NewLabel(this);
    Label_Status->setWordWrap(true);
    // Under the pages, above the live strip.
    static_cast<QBoxLayout*>(layout())->insertWidget(3, Label_Status);
}

// The window takes back its settings, its TPS captures and a whole configuration written
// (a load), newest first.
void TForm_Konfiguracja::undo(bool redo)
{
    // The undo changes the block, so the controls are redrawn from it afterwards.
    Label_Status->setText(ChangeTexts::UndoInWindow(
        m_context, {ChangeSource::Configuration, ChangeSource::TpsCaptures, ChangeSource::Load},
        redo));
    RefreshConfiguration();
}

// The page is created without a parent; addWidget on the stacked widget in buildWindow gives it
// one.
QWidget* TForm_Konfiguracja::buildEnginePage()
{
    auto* page = new QWidget;
    const int gap = Look::ScaledPixels(this, 10);

    GroupBox_TPS = new QGroupBox(page);
    ComboBox_TPS = new QComboBox(GroupBox_TPS);
    ShadowButton_TPS_0 = new ShadowButton(QString(), GroupBox_TPS);
    ShadowButton_TPS_MAX = new ShadowButton(QString(), GroupBox_TPS);
    for (ShadowButton* b : {ShadowButton_TPS_0, ShadowButton_TPS_MAX})
        b->setMinimumHeight(Look::ScaledPixels(this, 34));
    Label_TPS_MIN = ScreenStyle::NewLabel(GroupBox_TPS);
    Label_TPS_MAX = ScreenStyle::NewLabel(GroupBox_TPS);
    for (QLabel* l : {Label_TPS_MIN, Label_TPS_MAX})
        Look::StyleValue(l, 17);
    // The box keeps its size whether the sensor is connected or not, so the dial beside it
    // neither shrinks nor moves when the controls appear.
    for (QWidget* w : std::initializer_list<QWidget*>{ShadowButton_TPS_0, ShadowButton_TPS_MAX,
                                                      Label_TPS_MIN, Label_TPS_MAX}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
    // Band 0 is empty here. RefreshConfiguration replaces it and adds bands 1 and 2 once the
    // stored TPS ends are known.
    LineMeter_TPS = new LineMeter(GroupBox_TPS);
    LineMeter_TPS->SetScale(0, 5, 1, 0.5, 1);
    LineMeter_TPS->SetBand(0, 0, 0, Look::Yellow);
    Label_TPS_Unit = ScreenStyle::NewLabel(GroupBox_TPS, QStringLiteral("[V]"));
    auto* tps = new QGridLayout(GroupBox_TPS);
    tps->setSpacing(gap);
    tps->addWidget(ComboBox_TPS, 0, 0, 1, 2);
    tps->addWidget(ShadowButton_TPS_0, 1, 0);
    tps->addWidget(Label_TPS_MIN, 1, 1);
    tps->addWidget(ShadowButton_TPS_MAX, 2, 0);
    tps->addWidget(Label_TPS_MAX, 2, 1);
    // The meter spans rows 0 to 3. Row 3 stretches, so extra height goes to the meter's span
    // rather than pulling the buttons apart.
    tps->addWidget(LineMeter_TPS, 0, 2, 4, 1);
    tps->addWidget(Label_TPS_Unit, 4, 2, Qt::AlignHCenter);
    tps->setRowStretch(3, 1);
    tps->setColumnStretch(0, 1);
    connect(ShadowButton_TPS_0, &ShadowButton::clicked, this,
            &TForm_Konfiguracja::ShadowButton_TPS_0Click);
    connect(ShadowButton_TPS_MAX, &ShadowButton::clicked, this,
            &TForm_Konfiguracja::ShadowButton_TPS_MAXClick);

    GroupBox_RPM = new QGroupBox(page);
    Label_Signal = ScreenStyle::NewLabel(GroupBox_RPM);
    ComboBox_Type_of_Revolution_Sygnal = new QComboBox(GroupBox_RPM);
    Label_Cylinders = ScreenStyle::NewLabel(GroupBox_RPM);
    ComboBox_Cylinder_No = new QComboBox(GroupBox_RPM);
    Label_Coils = ScreenStyle::NewLabel(GroupBox_RPM);
    ComboBox_RPM_CoilCount = new QComboBox(GroupBox_RPM);
    Label_CoilsHint = ScreenStyle::NewLabel(GroupBox_RPM);
    Label_CoilsHint->setStyleSheet(Look::Sheet(QStringLiteral("QLabel { color: @SoftText; }")));
    AngularMeter_RPM = new AngularMeter(GroupBox_RPM);
    // The dial is fed engine speed in thousands (see Timer_ReadTimer), which the "RPM|x1000"
    // caption states.
    AngularMeter_RPM->SetScale(0, 8, 80, 8);
    AngularMeter_RPM->SetZoneColours(Look::Yellow, Look::BrightGreen, Look::Red);
    AngularMeter_RPM->setMinimumSize(Look::ScaledPixels(this, 190), Look::ScaledPixels(this, 190));
    auto* rpm = new QGridLayout(GroupBox_RPM);
    rpm->setSpacing(gap);
    rpm->addWidget(Label_Signal, 0, 0);
    rpm->addWidget(ComboBox_Type_of_Revolution_Sygnal, 1, 0);
    rpm->addWidget(Label_Cylinders, 2, 0);
    rpm->addWidget(ComboBox_Cylinder_No, 3, 0);
    rpm->addWidget(Label_Coils, 4, 0);
    rpm->addWidget(ComboBox_RPM_CoilCount, 5, 0);
    rpm->addWidget(Label_CoilsHint, 6, 0);
    rpm->setRowStretch(7, 1);
    rpm->addWidget(AngularMeter_RPM, 0, 1, 8, 1);
    rpm->setColumnStretch(1, 1);

    GroupBox_Sensors = new QGroupBox(page);
    Label_Lambda = ScreenStyle::NewLabel(GroupBox_Sensors);
    ComboBox_LambdaType = new QComboBox(GroupBox_Sensors);
    auto* sensors = new QVBoxLayout(GroupBox_Sensors);
    sensors->addWidget(Label_Lambda);
    sensors->addWidget(ComboBox_LambdaType);
    sensors->addStretch(1);

    GroupBox_Engine = new QGroupBox(page);
    Label_Injection_Type = ScreenStyle::NewLabel(GroupBox_Engine);
    ComboBox_Injection_Type = new QComboBox(GroupBox_Engine);
    Label_Dispacement = ScreenStyle::NewLabel(GroupBox_Engine);
    // At most four characters, and eventFilter lets only digits be typed. Text that arrives in
    // other ways, such as a paste, is still cleaned by DigitsToInt when committed.
    Edit_Dispacement = new QLineEdit(GroupBox_Engine);
    Edit_Dispacement->setMaxLength(4);
    Edit_Dispacement->setMaximumWidth(Look::ScaledPixels(this, 90));
    Edit_Dispacement->installEventFilter(this);
    CheckBox_Turbocharged = new QCheckBox(GroupBox_Engine);
    auto* engine = new QGridLayout(GroupBox_Engine);
    engine->setSpacing(gap);
    engine->addWidget(Label_Injection_Type, 0, 0);
    engine->addWidget(ComboBox_Injection_Type, 0, 1);
    engine->addWidget(Label_Dispacement, 1, 0);
    engine->addWidget(Edit_Dispacement, 1, 1, Qt::AlignLeft);
    engine->addWidget(CheckBox_Turbocharged, 2, 0, 1, 2);
    engine->setRowStretch(3, 1);
    engine->setColumnStretch(2, 1);
    connect(Edit_Dispacement, &QLineEdit::returnPressed, this,
            [this] { Edit_DispacementKeyDown(Qt::Key_Return); });

    Button_Exit = new ShadowButton(QString(), page);
    Button_Exit->setMinimumHeight(Look::ScaledPixels(this, 36));
    connect(Button_Exit, &ShadowButton::clicked, this, &TForm_Konfiguracja::Button_ExitClick);

    for (QComboBox* c : {ComboBox_TPS, ComboBox_Type_of_Revolution_Sygnal, ComboBox_Cylinder_No,
                         ComboBox_RPM_CoilCount, ComboBox_LambdaType, ComboBox_Injection_Type})
        c->setMinimumWidth(Look::ScaledPixels(this, 170));

    // The TPS and engine speed groups share the top row, which gets three times the spare height
    // of the row below. The right column is wider at 3:2.
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(Look::ScaledPixels(this, 16));
    grid->setVerticalSpacing(gap);
    grid->addWidget(GroupBox_TPS, 0, 0);
    grid->addWidget(GroupBox_RPM, 0, 1);
    grid->addWidget(GroupBox_Sensors, 1, 0);
    grid->addWidget(GroupBox_Engine, 1, 1);
    grid->addWidget(Button_Exit, 2, 0, Qt::AlignLeft);
    grid->setRowStretch(0, 3);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 3);
    return page;
}

QWidget* TForm_Konfiguracja::buildInjectionPage()
{
    auto* page = new QWidget;
    const int gap = Look::ScaledPixels(this, 10);

    GroupBox_Rail = new QGroupBox(page);
    Label_Injector_Type = ScreenStyle::NewLabel(GroupBox_Rail);
    ComboBox_Injector_Type = new QComboBox(GroupBox_Rail);
    Label_Rail_Sensor = ScreenStyle::NewLabel(GroupBox_Rail);
    ComboBox_Temperatur_Rail_Type = new QComboBox(GroupBox_Rail);
    Label_Nozzle = ScreenStyle::NewLabel(GroupBox_Rail);
    ComboBox_Nozzle = new QComboBox(GroupBox_Rail);
    Label_Rail_Temp = ScreenStyle::NewLabel(GroupBox_Rail);
    Edit_Rail_Temp = new QLineEdit(GroupBox_Rail);
    auto* rail = new QGridLayout(GroupBox_Rail);
    rail->setSpacing(gap);
    rail->addWidget(Label_Injector_Type, 0, 0);
    rail->addWidget(ComboBox_Injector_Type, 0, 1);
    rail->addWidget(Label_Rail_Sensor, 1, 0);
    rail->addWidget(ComboBox_Temperatur_Rail_Type, 1, 1);
    rail->addWidget(Label_Nozzle, 2, 0);
    rail->addWidget(ComboBox_Nozzle, 2, 1);
    rail->addWidget(Label_Rail_Temp, 3, 0);
    rail->addWidget(Edit_Rail_Temp, 3, 1, Qt::AlignLeft);
    rail->setRowStretch(4, 1);

    GroupBox_Reducer = new QGroupBox(page);
    Label_Reducer_Sensor = ScreenStyle::NewLabel(GroupBox_Reducer);
    ComboBox_Temperatur_Red_Type = new QComboBox(GroupBox_Reducer);
    Label_Red_Temp = ScreenStyle::NewLabel(GroupBox_Reducer);
    Edit_Red_Temp = new QLineEdit(GroupBox_Reducer);
    auto* reducer = new QGridLayout(GroupBox_Reducer);
    reducer->setSpacing(gap);
    reducer->addWidget(Label_Reducer_Sensor, 0, 0);
    reducer->addWidget(ComboBox_Temperatur_Red_Type, 0, 1);
    reducer->addWidget(Label_Red_Temp, 1, 0);
    reducer->addWidget(Edit_Red_Temp, 1, 1, Qt::AlignLeft);
    reducer->setRowStretch(2, 1);

    // The temperature fields only display values: they never take focus and show "---" until the
    // timer has live readings.
    for (QLineEdit* e : {Edit_Rail_Temp, Edit_Red_Temp}) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        e->setMaximumWidth(Look::ScaledPixels(this, 90));
        e->setText(QStringLiteral("  ---"));
    }

    GroupBox_GasLevel = new QGroupBox(page);
    Label_GasLevel = ScreenStyle::NewLabel(GroupBox_GasLevel);
    ComboBox_GasLevel_Type = new QComboBox(GroupBox_GasLevel);
    Label_Filter = ScreenStyle::NewLabel(GroupBox_GasLevel);
    Button_LPG_FilterOFF = new ShadowButton(QString(), GroupBox_GasLevel);
    Button_LPG_FilterOFF->SetCaptionAlignment(Qt::AlignHCenter);
    Button_LPG_FilterOFF->setMinimumHeight(Look::ScaledPixels(this, 32));
    Button_LPG_FilterOFF->setMinimumWidth(Look::ScaledPixels(this, 120));
    auto* gas = new QGridLayout(GroupBox_GasLevel);
    gas->setSpacing(gap);
    gas->addWidget(Label_GasLevel, 0, 0);
    gas->addWidget(ComboBox_GasLevel_Type, 0, 1);
    gas->addWidget(Label_Filter, 1, 0);
    gas->addWidget(Button_LPG_FilterOFF, 1, 1, Qt::AlignLeft);
    gas->setRowStretch(2, 1);

    for (QComboBox* c : {ComboBox_Injector_Type, ComboBox_Temperatur_Rail_Type, ComboBox_Nozzle,
                         ComboBox_Temperatur_Red_Type, ComboBox_GasLevel_Type})
        c->setMinimumWidth(Look::ScaledPixels(this, 190));

    Button_Exit2 = new ShadowButton(QString(), page);
    Button_Exit2->setMinimumHeight(Look::ScaledPixels(this, 36));
    connect(Button_Exit2, &ShadowButton::clicked, this, &TForm_Konfiguracja::Button_ExitClick);

    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(Look::ScaledPixels(this, 16));
    grid->setVerticalSpacing(gap);
    // The rail group spans both rows beside the reducer and gas level groups.
    grid->addWidget(GroupBox_Rail, 0, 0, 2, 1);
    grid->addWidget(GroupBox_Reducer, 0, 1);
    grid->addWidget(GroupBox_GasLevel, 1, 1);
    grid->addWidget(Button_Exit2, 3, 0, Qt::AlignLeft);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

// Called from the constructor and available for a later language change. Each caption is
// translated from its English key.
void TForm_Konfiguracja::TranslateComponents()
{
    setWindowTitle(Translate(QStringLiteral("CONFIGURATION")));
    Label_Title->setText(Translate(QStringLiteral("CONFIGURATION")));
    Button_Engine->setText(Translate(QStringLiteral(" F7 Engine")));
    Button_Inject_Sys->setText(Translate(QStringLiteral(" F8 Injection system")));

    GroupBox_TPS->setTitle(Translate(QStringLiteral(" Throttle position sensor ")));
    ShadowButton_TPS_0->setText(Translate(QStringLiteral("  F5  Throttle closed")));
    ShadowButton_TPS_MAX->setText(Translate(QStringLiteral("  F6  Throttle full open")));

    GroupBox_RPM->setTitle(Translate(QStringLiteral(" Rotation speed signal ")));
    Label_Signal->setText(Translate(QStringLiteral("Signal level:")));
    Label_Cylinders->setText(Translate(QStringLiteral("Number of cylinders")));
    Label_Coils->setText(Translate(QStringLiteral("Number of coils")));
    Label_CoilsHint->setText(Translate(QStringLiteral("0 - signal from rev-counter")));
    AngularMeter_RPM->SetCaption(Translate(QStringLiteral("RPM|x1000")));

    GroupBox_Sensors->setTitle(Translate(QStringLiteral(" Sensors ")));
    Label_Lambda->setText(Translate(QStringLiteral("Lambda probe type")));

    // The key is looked up with its padding spaces, and only the result is trimmed.
    GroupBox_Engine->setTitle(Translate(QStringLiteral("     ENGINE      ")).trimmed());
    Label_Injection_Type->setText(Translate(QStringLiteral("Injection type")));
    Label_Dispacement->setText(Translate(QStringLiteral("Displacement [cm3]")));
    CheckBox_Turbocharged->setText(Translate(QStringLiteral("Turbocharged")));
    Button_Exit->setText(Translate(QStringLiteral("   F10  Exit")));
    Button_Exit2->setText(Translate(QStringLiteral("   F10  Exit")));

    GroupBox_Rail->setTitle(Translate(QStringLiteral("LPG injection rail")));
    Label_Injector_Type->setText(Translate(QStringLiteral("Injection rail type")));
    Label_Rail_Sensor->setText(Translate(QStringLiteral("Rail\ntemperature sensor type")));
    Label_Nozzle->setText(Translate(QStringLiteral("Nozzle diameter [mm]")));
    Label_Rail_Temp->setText(Translate(QStringLiteral("Gas rail temperature")));
    // The title capitalises the translated word's first letter. The isEmpty check keeps an empty
    // translation from being indexed.
    QString reducer = Translate(QStringLiteral("reducer"));
    if (!reducer.isEmpty())
        reducer[0] = reducer[0].toUpper();
    GroupBox_Reducer->setTitle(reducer);
    Label_Reducer_Sensor->setText(Translate(QStringLiteral("Reducer\ntemperature sensor type")));
    Label_Red_Temp->setText(Translate(QStringLiteral("Reducer temperature")));
    GroupBox_GasLevel->setTitle(Translate(QStringLiteral("Gas level sensor")));
    Label_GasLevel->setText(Translate(QStringLiteral("Gas level sensor")));
    Label_Filter->setText(Translate(QStringLiteral("Display filter")));
    m_fields->Retranslate();
    // The filter caption and button text depend on the bound value, so they are rebuilt here
    // rather than set from a fixed key.
    refreshFilterCaption();
    Strip->TranslateComponents();
}

// Runs on every show, so lists and values are rebuilt each time the window appears.
void TForm_Konfiguracja::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    FormShow();
}

void TForm_Konfiguracja::FormShow()
{
    // Freshness is restarted from the current live reply count each time the window shows, before
    // the lists and values are drawn.
    m_freshness.Restart(m_context.Ecu.LiveReplyCount());
    BuildLists();
    RefreshConfiguration();
}

// The list contents depend on the ECU's channel count and firmware, which can change between
// shows. Example: firmware 10650 hides the injection type and its label.
void TForm_Konfiguracja::BuildLists()
{
    const CONTROLLER_BLOCK& b = m_context.Ecu.Block();
    m_fields->Refill(b.ECU_Channel_Count, b.ECU_Firmware_Version);
    const bool injectionType = InjectionTypeVisible(b.ECU_Firmware_Version);
    ComboBox_Injection_Type->setVisible(injectionType);
    Label_Injection_Type->setVisible(injectionType);
}

void TForm_Konfiguracja::RefreshConfiguration()
{
    // Nothing is drawn while hidden; FormShow calls this again on the next show.
    if (!isVisible())
        return;
    const CONTROLLER_BLOCK& b = m_context.Ecu.Block();

    // Three bands: yellow from 0 to the lower end, green between the ends, yellow from the upper
    // end to 5 V. Example: ends of 0.6 V and 4.2 V give 0–0.6, 0.6–4.2 and 4.2–5.0.
    const TpsBands bands = OrderedTpsBands(b.TPS_SENSOR_Min, b.TPS_SENSOR_Max);
    LineMeter_TPS->SetBand(0, 0, bands.lo, Look::Yellow);
    LineMeter_TPS->SetBand(1, bands.lo, bands.hi, Look::BrightGreen);
    LineMeter_TPS->SetBand(2, bands.hi, 5.0, Look::Yellow);

    Label_TPS_MIN->setText(fixed2(RawToVolts(b.TPS_SENSOR_Min)) + QStringLiteral(" V"));
    Label_TPS_MAX->setText(fixed2(RawToVolts(b.TPS_SENSOR_Max)) + QStringLiteral(" V"));
    m_fields->Refresh();
    // The capture buttons and readings are hidden while the block says no TPS sensor is connected.
    // They keep their space (see buildEnginePage), so the dial does not move.
    showTpsControls(b.TPS_SENSOR_Connected != 0);

    // The dial zones follow the change-over speed and cut-off stored in the block, so they move
    // when those values change.
    const DialZones zones = RpmDialZones(b.CHANGE_OVER_RPM_ON, b.CHANGE_OVER_RPM_Cut_Off);
    AngularMeter_RPM->SetZones(zones.zone1, zones.zone2);
    refreshFilterCaption();
}

void TForm_Konfiguracja::Timer_ReadTimer()
{
    // Live only when new replies have arrived since the last tick and the ECU is connected.
    // Otherwise the strip, dial and meter are told so and the temperatures fall back to "---".
    const bool live =
        m_freshness.Refresh(m_context.Ecu.LiveReplyCount()) && m_context.Ecu.Connected();
    Strip->SetConnected(live);
    AngularMeter_RPM->SetLive(live);
    LineMeter_TPS->SetLive(live);
    if (!live) {
        Edit_Red_Temp->setText(QStringLiteral("  ---"));
        Edit_Rail_Temp->setText(QStringLiteral("  ---"));
        return;
    }
    const CONTROLLER_BLOCK& b = m_context.Ecu.Block();
    Strip->Refresh(b);
    // Engine speed in thousands for the dial: 3500 becomes 3.5.
    AngularMeter_RPM->SetValue(b.RPM * 0.001);
    LineMeter_TPS->SetValue(RawToVolts(b.TPS));
    // Temperatures are shown only with the ignition on; otherwise "---".
    if (Live::IgnitionOn(b)) {
        Edit_Red_Temp->setText(QString::fromStdString(Live::TemperatureText(b.T_redukt)));
        Edit_Rail_Temp->setText(QString::fromStdString(Live::TemperatureText(b.T_gas)));
    } else {
        Edit_Red_Temp->setText(QStringLiteral("  ---"));
        Edit_Rail_Temp->setText(QStringLiteral("  ---"));
    }
    // Refreshed on each live tick, so the filter caption follows values that change in the block.
    refreshFilterCaption();
}

void TForm_Konfiguracja::refreshFilterCaption()
{
    // The caption says the filter's state, the button what pressing it does.
    const bool off = m_fields->Holds(Button_LPG_FilterOFF);
    Label_Filter->setText(off ? Translate(QStringLiteral("Display filter: off"))
                              : Translate(QStringLiteral("Display filter: on")));
    Button_LPG_FilterOFF->setText(off ? Translate(QStringLiteral("Enable"))
                                      : Translate(QStringLiteral("Disable")));
}

void TForm_Konfiguracja::showTpsControls(bool visible)
{
    for (QWidget* w : std::initializer_list<QWidget*>{ShadowButton_TPS_0, ShadowButton_TPS_MAX,
                                                      Label_TPS_MIN, Label_TPS_MAX})
        w->setVisible(visible);
}

// Each control is tied to a named field of the block. The displacement edit accepts whatever
// DigitsToInt returns, including 0 for empty text, and shows an error for text with no digits or
// too many. The injector type list also sends the whole injector node, and its rule copies the
// preset for the chosen type into the block. A type that names no preset leaves the injector
// values unchanged.
void TForm_Konfiguracja::bindFields()
{
    m_context.BindFields(m_fields, this, ChangeSource::Configuration);
    FieldBindings& f = *m_fields;
    f.List(ComboBox_Cylinder_No, "ENGINE_No_Cylinders");
    f.Edit(
        Edit_Dispacement, "ENGINE_Dispacement",
        [](const QString& text) -> std::optional<long long> {
            if (const std::optional<int> digits = DigitsToInt(text.toStdString()))
                return *digits;
            return std::nullopt;
        },
        [this] {
            m_context.ShowInfo(Translate(QStringLiteral("Entered number is incorrect.")), true);
        });
    f.Bit(CheckBox_Turbocharged, "ENGINE_Type", "Turbocharged");
    f.List(ComboBox_Nozzle, "ENGINE_Nozzle_Diameter");
    f.List(ComboBox_Injection_Type, "ENGINE_Injection_Type");
    f.List(ComboBox_Type_of_Revolution_Sygnal, "RPM_SENSOR_Type");
    f.List(ComboBox_RPM_CoilCount, "RPM_SENSOR_Source");
    f.List(ComboBox_LambdaType, "LAMBDA_SENSOR_Type");
    // After a change of the TPS connection setting, the capture controls are shown or hidden to
    // match.
    f.List(ComboBox_TPS, "TPS_SENSOR_Connected",
           {.after = [this] { showTpsControls(m_context.Ecu.Block().TPS_SENSOR_Connected != 0); }});
    f.List(ComboBox_GasLevel_Type, "GAS_LEVEL_SENSOR_Type");
    // After a toggle, the caption and button text are rebuilt to the new state.
    f.Toggle(Button_LPG_FilterOFF, "GAS_LEVEL_SENSOR_Display", "off", "on",
             {.after = [this] { refreshFilterCaption(); }});
    f.List(ComboBox_Temperatur_Red_Type, "RED_TEMPERATURE_SENSOR");
    f.List(ComboBox_Temperatur_Rail_Type, "RAIL_TEMPERATURE_SENSOR");
    // The rail type brings its whole preset of injector values: the node is sent whole.
    f.List(ComboBox_Injector_Type, "INJECTOR",
           {.node = Nodes::Injectors,
            .rule = [](CONTROLLER_BLOCK& b, long long type) { CopyInjectorPreset(b, int(type)); }});
}

// Both latches are set explicitly, so the button for the shown page is the only one latched.
void TForm_Konfiguracja::Button_EngineClick()
{
    PageControl1->setCurrentIndex(0);
    Button_Inject_Sys->SetLatched(false);
    Button_Engine->SetLatched(true);
}

void TForm_Konfiguracja::Button_Inject_SysClick()
{
    PageControl1->setCurrentIndex(1);
    Button_Engine->SetLatched(false);
    Button_Inject_Sys->SetLatched(true);
}

// Both exit buttons lead here.
void TForm_Konfiguracja::Button_ExitClick()
{
    close();
}

void TForm_Konfiguracja::Edit_DispacementKeyDown(int key)
{
    // Both Return and Enter commit the text; any other key does nothing.
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    // Commit leaves the block unchanged when the text is refused, so the before/after comparison
    // tells whether a new value went in. Only then is the text selected, so the next typing
    // replaces it.
    const uint16_t before = m_context.Ecu.Block().ENGINE_Dispacement;
    m_fields->Commit(Edit_Dispacement);
    if (m_context.Ecu.Block().ENGINE_Dispacement != before)
        Edit_Dispacement->selectAll();
}

// Leaving the edit commits as well, so a value typed without pressing Return is not lost.
void TForm_Konfiguracja::Edit_DispacementExit()
{
    m_fields->Commit(Edit_Dispacement);
}

void TForm_Konfiguracja::ShadowButton_TPS_0Click()
{
    captureTps(ConfigurationRules::TpsEnd::Closed);
}

void TForm_Konfiguracja::ShadowButton_TPS_MAXClick()
{
    captureTps(ConfigurationRules::TpsEnd::FullOpen);
}

// The reading is the live TPS value currently in the block.
void TForm_Konfiguracja::captureTps(ConfigurationRules::TpsEnd end)
{
    CONTROLLER_BLOCK& b = m_context.Ecu.Block();
    const ConfigurationRules::TpsCapture capture = ConfigurationRules::CaptureTps(b, end, b.TPS);
    if (!capture.accepted) {
        // The English message is translated with its %1 and %2 intact, and only then filled:
        // arg(a, b) puts the closed volts into %1 and the open volts into %2.
        m_context.ShowInfo(Translate(QString::fromStdString(capture.message))
                               .arg(fixed2(capture.closedVolts), fixed2(capture.openVolts)),
                           true);
        return;
    }
    // Only the node of the end that changed is sent. The change is recorded as a TPS capture, so
    // undo can take it back.
    m_context.Ecu.SendNode(
        FieldNode(end == ConfigurationRules::TpsEnd::Closed ? "TPS_SENSOR_Min" : "TPS_SENSOR_Max"),
        ChangeSource::TpsCaptures);
    RefreshConfiguration();
}

// Focus-out commits the displacement and key presses are filtered. Both events then continue to
// the base filter unless a key is swallowed.
bool TForm_Konfiguracja::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit_Dispacement) {
        if (event->type() == QEvent::FocusOut) {
            Edit_DispacementExit();
        } else if (event->type() == QEvent::KeyPress) {
            // Only digits and Backspace may be typed; editing keys pass.
            auto* key = static_cast<QKeyEvent*>(event);
            const QString text = key->text();
            // A key counts as typed when its text starts with a printable character. Backspace,
            // arrows and other editing keys carry no printable text and pass. Example: "a" is
            // swallowed, "7" passes.
            const bool typed = !text.isEmpty() && text.at(0).isPrint();
            const bool digit = text.size() == 1 && text.at(0) >= QLatin1Char('0') &&
                               text.at(0) <= QLatin1Char('9');
            // Returning true stops the key before it reaches the edit.
            if (typed && !digit)
                return true;
        }
    }
    return TForm::eventFilter(watched, event);
}

void TForm_Konfiguracja::bindKeys()
{
    // Space and F12 connect, F2 to F4 switch windows, F5 and F6 capture the TPS ends, F7 and F8
    // switch pages, and Ctrl+Z and Ctrl+Y undo and redo.
    SetKeys({
        {Qt::Key_Space, [this] { m_context.Ecu.Connect(); }},
        {Qt::Key_F12, [this] { m_context.Ecu.Connect(); }},
        {Qt::Key_F2, [this] { m_context.ShowForm(FormId::Configuration); }},
        {Qt::Key_F3, [this] { m_context.ShowForm(FormId::Calibration); }},
        {Qt::Key_F4, [this] { m_context.ShowForm(FormId::Display); }},
        {Qt::Key_F5, [this] { ShadowButton_TPS_0Click(); }},
        {Qt::Key_F6, [this] { ShadowButton_TPS_MAXClick(); }},
        {Qt::Key_F7, [this] { Button_EngineClick(); }},
        {Qt::Key_F8, [this] { Button_Inject_SysClick(); }},
        {Qt::Key_Z, [this] { undo(false); }, {}, Qt::ControlModifier},
        {Qt::Key_Y, [this] { undo(true); }, {}, Qt::ControlModifier},
    });
}

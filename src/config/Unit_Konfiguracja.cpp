#include "config/Unit_Konfiguracja.h"

#include "config/ConfigurationRules.h"
#include "config/ScreenStyle.h"
#include "connection/AppContext.h"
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

constexpr int ReadIntervalMs = 300;
constexpr int PageButtonGroup = 1;

QString fixed2(double value)
{
    return QLocale().toString(value, 'f', 2);
}

} // namespace

TForm_Konfiguracja::TForm_Konfiguracja(AppContext& context, QWidget* parent)
    : TForm(Kind::Screen, parent), m_context(context)
{
    setObjectName(QStringLiteral("Form_Konfiguracja"));
    buildWindow();
    TranslateComponents();

    // The preset of the rail type in the block replaces the constructor's injector values,
    // so the block holds a consistent set from the start (nothing is sent).
    CopyInjectorPreset(m_context.Ecu.Block(), m_context.Ecu.Block().INJECTOR);

    Timer_Read = new QTimer(this);
    Timer_Read->setInterval(ReadIntervalMs);
    connect(Timer_Read, &QTimer::timeout, this, &TForm_Konfiguracja::Timer_ReadTimer);
    RunWhileShown(Timer_Read);

    m_context.Ecu.Replies().Listen(Nodes::Configuration, this, [this] { RefreshConfiguration(); });

    const std::pair<const QWidget*, std::string_view> fields[] = {
        {ComboBox_Cylinder_No, "ENGINE_No_Cylinders"},
        {Edit_Dispacement, "ENGINE_Dispacement"},
        {CheckBox_Turbocharged, "ENGINE_Type"},
        {ComboBox_Nozzle, "ENGINE_Nozzle_Diameter"},
        {ComboBox_Injection_Type, "ENGINE_Injection_Type"},
        {ComboBox_Type_of_Revolution_Sygnal, "RPM_SENSOR_Type"},
        {ComboBox_RPM_CoilCount, "RPM_SENSOR_Source"},
        {ComboBox_LambdaType, "LAMBDA_SENSOR_Type"},
        {ShadowButton_TPS_0, "TPS_SENSOR_Min"},
        {ShadowButton_TPS_MAX, "TPS_SENSOR_Max"},
        {ComboBox_TPS, "TPS_SENSOR_Connected"},
        {ComboBox_GasLevel_Type, "GAS_LEVEL_SENSOR_Type"},
        {Button_LPG_FilterOFF, "GAS_LEVEL_SENSOR_Display"},
        {ComboBox_Temperatur_Red_Type, "RED_TEMPERATURE_SENSOR"},
        {ComboBox_Temperatur_Rail_Type, "RAIL_TEMPERATURE_SENSOR"},
    };
    for (const auto& [control, field] : fields)
        m_fields.push_back({control, field, FieldNode(field)});
    // The rail type brings its whole preset of injector values: the node is sent whole.
    m_fields.push_back({ComboBox_Injector_Type, "INJECTOR", Nodes::Injectors});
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
    Button_Engine->SetLatched(true);
    connect(Button_Engine, &ShadowButton::clicked, this, &TForm_Konfiguracja::Button_EngineClick);
    connect(Button_Inject_Sys, &ShadowButton::clicked, this,
            &TForm_Konfiguracja::Button_Inject_SysClick);

    PageControl1 = new QStackedWidget(this);
    PageControl1->addWidget(buildEnginePage());
    PageControl1->addWidget(buildInjectionPage());
    PageControl1->setCurrentIndex(0);

    Strip = new LiveStrip(this);

    ScreenStyle::LayOutPagedWindow(this, Label_Title, {Button_Engine, Button_Inject_Sys},
                                   PageControl1, Strip);
}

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
    tps->addWidget(LineMeter_TPS, 0, 2, 4, 1);
    tps->addWidget(Label_TPS_Unit, 4, 2, Qt::AlignHCenter);
    tps->setRowStretch(3, 1);
    tps->setColumnStretch(0, 1);
    connect(ComboBox_TPS, &QComboBox::activated, this, &TForm_Konfiguracja::ComboBox_TPSChange);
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
    connect(ComboBox_Type_of_Revolution_Sygnal, &QComboBox::activated, this,
            &TForm_Konfiguracja::ComboBox_Type_of_Revolution_SygnalChange);
    connect(ComboBox_Cylinder_No, &QComboBox::activated, this,
            &TForm_Konfiguracja::ComboBox_Cylinder_NoChange);
    connect(ComboBox_RPM_CoilCount, &QComboBox::activated, this,
            &TForm_Konfiguracja::ComboBox_RPM_CoilCountChange);

    GroupBox_Sensors = new QGroupBox(page);
    Label_Lambda = ScreenStyle::NewLabel(GroupBox_Sensors);
    ComboBox_LambdaType = new QComboBox(GroupBox_Sensors);
    auto* sensors = new QVBoxLayout(GroupBox_Sensors);
    sensors->addWidget(Label_Lambda);
    sensors->addWidget(ComboBox_LambdaType);
    sensors->addStretch(1);
    connect(ComboBox_LambdaType, &QComboBox::activated, this,
            &TForm_Konfiguracja::ComboBox_LambdaTypeChange);

    GroupBox_Engine = new QGroupBox(page);
    Label_Injection_Type = ScreenStyle::NewLabel(GroupBox_Engine);
    ComboBox_Injection_Type = new QComboBox(GroupBox_Engine);
    Label_Dispacement = ScreenStyle::NewLabel(GroupBox_Engine);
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
    connect(ComboBox_Injection_Type, &QComboBox::activated, this,
            &TForm_Konfiguracja::ComboBox_Injection_TypeChange);
    connect(Edit_Dispacement, &QLineEdit::returnPressed, this,
            [this] { Edit_DispacementKeyDown(Qt::Key_Return); });
    connect(CheckBox_Turbocharged, &QCheckBox::clicked, this,
            &TForm_Konfiguracja::CheckBox_TurbochargedClick);

    Button_Exit = new ShadowButton(QString(), page);
    Button_Exit->setMinimumHeight(Look::ScaledPixels(this, 36));
    connect(Button_Exit, &ShadowButton::clicked, this, &TForm_Konfiguracja::Button_ExitClick);

    for (QComboBox* c : {ComboBox_TPS, ComboBox_Type_of_Revolution_Sygnal, ComboBox_Cylinder_No,
                         ComboBox_RPM_CoilCount, ComboBox_LambdaType, ComboBox_Injection_Type})
        c->setMinimumWidth(Look::ScaledPixels(this, 170));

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
    ComboBox_Nozzle->addItems({"0,5", "1,0", "1,5", "2,0", "2,5", "3,0", "3,5", "4,0"});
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
    connect(ComboBox_Injector_Type, &QComboBox::activated, this,
            &TForm_Konfiguracja::ComboBox_Injector_TypeChange);
    connect(ComboBox_Temperatur_Rail_Type, &QComboBox::activated, this,
            &TForm_Konfiguracja::ComboBox_Temperatur_Rail_TypeChange);
    connect(ComboBox_Nozzle, &QComboBox::activated, this,
            &TForm_Konfiguracja::ComboBox_NozzleChange);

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
    connect(ComboBox_Temperatur_Red_Type, &QComboBox::activated, this,
            &TForm_Konfiguracja::ComboBox_Temperatur_Red_TypeChange);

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
    connect(ComboBox_GasLevel_Type, &QComboBox::activated, this,
            &TForm_Konfiguracja::ComboBox_GasLevel_TypeChange);
    connect(Button_LPG_FilterOFF, &ShadowButton::clicked, this,
            &TForm_Konfiguracja::Button_LPG_FilterOFFClick);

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
    grid->addWidget(GroupBox_Rail, 0, 0, 2, 1);
    grid->addWidget(GroupBox_Reducer, 0, 1);
    grid->addWidget(GroupBox_GasLevel, 1, 1);
    grid->addWidget(Button_Exit2, 3, 0, Qt::AlignLeft);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

void TForm_Konfiguracja::TranslateComponents()
{
    setWindowTitle(Translate(QStringLiteral("CONFIGURATION")));
    Label_Title->setText(Translate(QStringLiteral("CONFIGURATION")));
    Button_Engine->setText(Translate(QStringLiteral(" F7 Engine")));
    Button_Inject_Sys->setText(Translate(QStringLiteral(" F8 Injection system")));

    GroupBox_TPS->setTitle(Translate(QStringLiteral(" Throttle position sensor ")));
    const int tps = ComboBox_TPS->currentIndex();
    ComboBox_TPS->clear();
    ComboBox_TPS->addItems(
        {Translate(QStringLiteral("not connected")), Translate(QStringLiteral("connected"))});
    ComboBox_TPS->setCurrentIndex(tps);
    ShadowButton_TPS_0->setText(Translate(QStringLiteral("  F5  Throttle closed")));
    ShadowButton_TPS_MAX->setText(Translate(QStringLiteral("  F6  Throttle full open")));

    GroupBox_RPM->setTitle(Translate(QStringLiteral(" Rotation speed signal ")));
    Label_Signal->setText(Translate(QStringLiteral("Signal level:")));
    const int signal = ComboBox_Type_of_Revolution_Sygnal->currentIndex();
    ComboBox_Type_of_Revolution_Sygnal->clear();
    ComboBox_Type_of_Revolution_Sygnal->addItems(
        {Translate(QStringLiteral("standard")), Translate(QStringLiteral("weak"))});
    ComboBox_Type_of_Revolution_Sygnal->setCurrentIndex(signal);
    Label_Cylinders->setText(Translate(QStringLiteral("Number of cylinders")));
    Label_Coils->setText(Translate(QStringLiteral("Number of coils")));
    Label_CoilsHint->setText(Translate(QStringLiteral("0 - signal from rev-counter")));
    AngularMeter_RPM->SetCaption(Translate(QStringLiteral("RPM|x1000")));

    GroupBox_Sensors->setTitle(Translate(QStringLiteral(" Sensors ")));
    Label_Lambda->setText(Translate(QStringLiteral("Lambda probe type")));
    const int lambda = ComboBox_LambdaType->currentIndex();
    ComboBox_LambdaType->clear();
    ComboBox_LambdaType->addItems(
        {QStringLiteral("0 - 1V"), QStringLiteral("0 - 5V"), QStringLiteral("1 - 0V"),
         QStringLiteral("5 - 0V"), QStringLiteral("0,8 - 1,6V"),
         Translate(QStringLiteral("wide-band")), Translate(QStringLiteral("no sonde"))});
    ComboBox_LambdaType->setCurrentIndex(lambda);

    GroupBox_Engine->setTitle(Translate(QStringLiteral("     ENGINE      ")).trimmed());
    Label_Injection_Type->setText(Translate(QStringLiteral("Injection type")));
    const int injection = ComboBox_Injection_Type->currentIndex();
    ComboBox_Injection_Type->clear();
    ComboBox_Injection_Type->addItems({Translate(QStringLiteral("Sequential")),
                                       Translate(QStringLiteral("Grouped")),
                                       Translate(QStringLiteral("Simultaneous"))});
    ComboBox_Injection_Type->setCurrentIndex(injection);
    Label_Dispacement->setText(Translate(QStringLiteral("Displacement [cm3]")));
    CheckBox_Turbocharged->setText(Translate(QStringLiteral("Turbocharged")));
    Button_Exit->setText(Translate(QStringLiteral("   F10  Exit")));
    Button_Exit2->setText(Translate(QStringLiteral("   F10  Exit")));

    GroupBox_Rail->setTitle(Translate(QStringLiteral("LPG injection rail")));
    Label_Injector_Type->setText(Translate(QStringLiteral("Injection rail type")));
    const int injector = ComboBox_Injector_Type->currentIndex();
    ComboBox_Injector_Type->clear();
    ComboBox_Injector_Type->addItems(
        {Translate(QStringLiteral("Matrix")), Translate(QStringLiteral("Pegas"))});
    ComboBox_Injector_Type->setCurrentIndex(injector);
    Label_Rail_Sensor->setText(Translate(QStringLiteral("Rail\ntemperature sensor type")));
    Label_Nozzle->setText(Translate(QStringLiteral("Nozzle diameter [mm]")));
    Label_Rail_Temp->setText(Translate(QStringLiteral("Gas rail temperature")));
    QString reducer = Translate(QStringLiteral("reducer"));
    if (!reducer.isEmpty())
        reducer[0] = reducer[0].toUpper();
    GroupBox_Reducer->setTitle(reducer);
    Label_Reducer_Sensor->setText(Translate(QStringLiteral("Reducer\ntemperature sensor type")));
    Label_Red_Temp->setText(Translate(QStringLiteral("Reducer temperature")));
    for (QComboBox* c : {ComboBox_Temperatur_Rail_Type, ComboBox_Temperatur_Red_Type}) {
        const int index = c->currentIndex();
        c->clear();
        c->addItems({QStringLiteral("KTY83-110"), Translate(QStringLiteral("Thermistor 4K7"))});
        c->setCurrentIndex(index);
    }
    GroupBox_GasLevel->setTitle(Translate(QStringLiteral("Gas level sensor")));
    Label_GasLevel->setText(Translate(QStringLiteral("Gas level sensor")));
    Label_Filter->setText(Translate(QStringLiteral("Display filter")));
    refreshFilterCaption();
    Strip->TranslateComponents();
}

void TForm_Konfiguracja::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    FormShow();
}

void TForm_Konfiguracja::FormShow()
{
    m_freshness.Restart(m_context.Ecu.LiveReplyCount());
    BuildLists();
    RefreshConfiguration();
}

void TForm_Konfiguracja::BuildLists()
{
    const CONTROLLER_BLOCK& b = m_context.Ecu.Block();
    const Lists lists = ConfigurationRules::BuildLists(b.ECU_Channel_Count, b.ECU_Firmware_Version);
    ComboBox_Cylinder_No->clear();
    ComboBox_Cylinder_No->addItems(ToQt(lists.cylinders));
    ComboBox_RPM_CoilCount->clear();
    ComboBox_RPM_CoilCount->addItems(ToQt(lists.coils));
    ComboBox_Injection_Type->setVisible(lists.injectionTypeVisible);
    Label_Injection_Type->setVisible(lists.injectionTypeVisible);
    ComboBox_GasLevel_Type->clear();
    ComboBox_GasLevel_Type->addItems(ToQt(lists.gasLevelSensors));
}

void TForm_Konfiguracja::RefreshConfiguration()
{
    if (!isVisible())
        return;
    const CONTROLLER_BLOCK& b = m_context.Ecu.Block();

    const TpsBands bands = OrderedTpsBands(b.TPS_SENSOR_Min, b.TPS_SENSOR_Max);
    LineMeter_TPS->SetBand(0, 0, bands.lo, Look::Yellow);
    LineMeter_TPS->SetBand(1, bands.lo, bands.hi, Look::BrightGreen);
    LineMeter_TPS->SetBand(2, bands.hi, 5.0, Look::Yellow);

    Edit_Dispacement->setText(QString::number(b.ENGINE_Dispacement));
    Label_TPS_MIN->setText(fixed2(RawToVolts(b.TPS_SENSOR_Min)) + QStringLiteral(" V"));
    Label_TPS_MAX->setText(fixed2(RawToVolts(b.TPS_SENSOR_Max)) + QStringLiteral(" V"));

    ComboBox_Cylinder_No->setCurrentIndex(
        ComboBox_Cylinder_No->findText(QString::number(b.ENGINE_No_Cylinders), Qt::MatchExactly));
    ComboBox_RPM_CoilCount->setCurrentIndex(
        ComboBox_RPM_CoilCount->findText(QString::number(b.RPM_SENSOR_Source), Qt::MatchExactly));

    auto select = [](QComboBox* box, int index) {
        box->setCurrentIndex(index < box->count() ? index : -1);
    };
    select(ComboBox_Type_of_Revolution_Sygnal, b.RPM_SENSOR_Type);
    select(ComboBox_LambdaType, b.LAMBDA_SENSOR_Type);
    select(ComboBox_GasLevel_Type, b.GAS_LEVEL_SENSOR_Type);
    select(ComboBox_Temperatur_Red_Type, b.RED_TEMPERATURE_SENSOR);
    select(ComboBox_Temperatur_Rail_Type, b.RAIL_TEMPERATURE_SENSOR);
    select(ComboBox_Injector_Type, b.INJECTOR);
    select(ComboBox_Injection_Type, b.ENGINE_Injection_Type);
    select(ComboBox_TPS, b.TPS_SENSOR_Connected);
    ComboBox_Nozzle->setCurrentIndex(NozzleIndex(b.ENGINE_Nozzle_Diameter));

    CheckBox_Turbocharged->setChecked(b.ENGINE_Type & 0x01);
    showTpsControls(b.TPS_SENSOR_Connected != 0);

    const DialZones zones = RpmDialZones(b.CHANGE_OVER_RPM_ON, b.CHANGE_OVER_RPM_Cut_Off);
    AngularMeter_RPM->SetZones(zones.zone1, zones.zone2);
    refreshFilterCaption();
}

void TForm_Konfiguracja::Timer_ReadTimer()
{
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
    AngularMeter_RPM->SetValue(b.RPM * 0.001);
    LineMeter_TPS->SetValue(RawToVolts(b.TPS));
    if (Live::IgnitionOn(b)) {
        Edit_Red_Temp->setText(QString::fromStdString(Live::TemperatureText(b.T_redukt)));
        Edit_Rail_Temp->setText(QString::fromStdString(Live::TemperatureText(b.T_gas)));
    } else {
        Edit_Red_Temp->setText(QStringLiteral("  ---"));
        Edit_Rail_Temp->setText(QStringLiteral("  ---"));
    }
    refreshFilterCaption();
}

void TForm_Konfiguracja::refreshFilterCaption()
{
    // The caption says the filter's state, the button what pressing it does.
    const bool off = m_context.Ecu.Block().GAS_LEVEL_SENSOR_Display == 3;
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

void TForm_Konfiguracja::send(const QWidget* control)
{
    for (const FieldControl& f : m_fields)
        if (f.control == control) {
            m_context.Ecu.SendNode(f.node);
            return;
        }
}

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

void TForm_Konfiguracja::Button_ExitClick()
{
    close();
}

void TForm_Konfiguracja::ComboBox_Cylinder_NoChange()
{
    bool ok = false;
    const int count = ComboBox_Cylinder_No->currentText().toInt(&ok);
    if (!ok)
        return;
    m_context.Ecu.Block().ENGINE_No_Cylinders = static_cast<uint8_t>(count);
    send(ComboBox_Cylinder_No);
}

void TForm_Konfiguracja::storeDisplacement()
{
    const std::optional<int> value = DigitsToInt(Edit_Dispacement->text().toStdString());
    CONTROLLER_BLOCK& b = m_context.Ecu.Block();
    if (!value || *value > 0xFFFF) {
        // Put the stored value back first, so leaving the field again does not repeat this.
        Edit_Dispacement->setText(QString::number(b.ENGINE_Dispacement));
        m_context.ShowInfo(Translate(QStringLiteral("Entered number is incorrect.")), true);
        return;
    }
    if (*value == b.ENGINE_Dispacement)
        return;
    b.ENGINE_Dispacement = static_cast<uint16_t>(*value);
    send(Edit_Dispacement);
}

void TForm_Konfiguracja::Edit_DispacementKeyDown(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    const uint16_t before = m_context.Ecu.Block().ENGINE_Dispacement;
    storeDisplacement();
    if (m_context.Ecu.Block().ENGINE_Dispacement != before)
        Edit_Dispacement->selectAll();
}

void TForm_Konfiguracja::Edit_DispacementExit()
{
    storeDisplacement();
}

void TForm_Konfiguracja::CheckBox_TurbochargedClick()
{
    uint8_t& type = m_context.Ecu.Block().ENGINE_Type;
    if (CheckBox_Turbocharged->isChecked())
        type |= 0x01;
    else
        type &= static_cast<uint8_t>(~0x01);
    send(CheckBox_Turbocharged);
}

void TForm_Konfiguracja::ComboBox_NozzleChange()
{
    const int index = ComboBox_Nozzle->currentIndex();
    if (index < 0)
        return;
    m_context.Ecu.Block().ENGINE_Nozzle_Diameter = NozzleValue(index);
    send(ComboBox_Nozzle);
}

void TForm_Konfiguracja::ComboBox_Injection_TypeChange()
{
    const int index = ComboBox_Injection_Type->currentIndex();
    uint8_t& field = m_context.Ecu.Block().ENGINE_Injection_Type;
    if (index < 0 || index == field)
        return;
    field = static_cast<uint8_t>(index);
    send(ComboBox_Injection_Type);
}

void TForm_Konfiguracja::ComboBox_Type_of_Revolution_SygnalChange()
{
    const int index = ComboBox_Type_of_Revolution_Sygnal->currentIndex();
    uint8_t& field = m_context.Ecu.Block().RPM_SENSOR_Type;
    if (index < 0 || index == field)
        return;
    field = static_cast<uint8_t>(index);
    send(ComboBox_Type_of_Revolution_Sygnal);
}

void TForm_Konfiguracja::ComboBox_RPM_CoilCountChange()
{
    const int index = ComboBox_RPM_CoilCount->currentIndex();
    if (index < 0)
        return;
    m_context.Ecu.Block().RPM_SENSOR_Source = static_cast<uint8_t>(index);
    send(ComboBox_RPM_CoilCount);
}

void TForm_Konfiguracja::ComboBox_LambdaTypeChange()
{
    const int index = ComboBox_LambdaType->currentIndex();
    if (index < 0)
        return;
    m_context.Ecu.Block().LAMBDA_SENSOR_Type = static_cast<uint8_t>(index);
    send(ComboBox_LambdaType);
}

void TForm_Konfiguracja::ComboBox_TPSChange()
{
    const int index = ComboBox_TPS->currentIndex();
    if (index < 0)
        return;
    m_context.Ecu.Block().TPS_SENSOR_Connected = static_cast<uint8_t>(index);
    showTpsControls(index > 0);
    send(ComboBox_TPS);
}

void TForm_Konfiguracja::ShadowButton_TPS_0Click()
{
    captureTps(ConfigurationRules::TpsEnd::Closed, ShadowButton_TPS_0);
}

void TForm_Konfiguracja::ShadowButton_TPS_MAXClick()
{
    captureTps(ConfigurationRules::TpsEnd::FullOpen, ShadowButton_TPS_MAX);
}

void TForm_Konfiguracja::captureTps(ConfigurationRules::TpsEnd end, QWidget* control)
{
    CONTROLLER_BLOCK& b = m_context.Ecu.Block();
    const ConfigurationRules::TpsCapture capture = ConfigurationRules::CaptureTps(b, end, b.TPS);
    if (!capture.accepted) {
        m_context.ShowInfo(Translate(QString::fromStdString(capture.message))
                               .arg(fixed2(capture.closedVolts), fixed2(capture.openVolts)),
                           true);
        return;
    }
    send(control);
    RefreshConfiguration();
}

void TForm_Konfiguracja::ComboBox_GasLevel_TypeChange()
{
    const int index = ComboBox_GasLevel_Type->currentIndex();
    uint8_t& field = m_context.Ecu.Block().GAS_LEVEL_SENSOR_Type;
    if (index < 0 || index == field)
        return;
    field = static_cast<uint8_t>(index);
    send(ComboBox_GasLevel_Type);
}

void TForm_Konfiguracja::Button_LPG_FilterOFFClick()
{
    uint8_t& display = m_context.Ecu.Block().GAS_LEVEL_SENSOR_Display;
    display = ToggledFilter(display);
    send(Button_LPG_FilterOFF);
    refreshFilterCaption();
}

void TForm_Konfiguracja::ComboBox_Temperatur_Red_TypeChange()
{
    const int index = ComboBox_Temperatur_Red_Type->currentIndex();
    uint8_t& field = m_context.Ecu.Block().RED_TEMPERATURE_SENSOR;
    if (index < 0 || index == field)
        return;
    field = static_cast<uint8_t>(index);
    send(ComboBox_Temperatur_Red_Type);
}

void TForm_Konfiguracja::ComboBox_Temperatur_Rail_TypeChange()
{
    const int index = ComboBox_Temperatur_Rail_Type->currentIndex();
    uint8_t& field = m_context.Ecu.Block().RAIL_TEMPERATURE_SENSOR;
    if (index < 0 || index == field)
        return;
    field = static_cast<uint8_t>(index);
    send(ComboBox_Temperatur_Rail_Type);
}

void TForm_Konfiguracja::ComboBox_Injector_TypeChange()
{
    const int index = ComboBox_Injector_Type->currentIndex();
    CONTROLLER_BLOCK& b = m_context.Ecu.Block();
    if (index < 0 || index == b.INJECTOR)
        return;
    CopyInjectorPreset(b, index);
    send(ComboBox_Injector_Type);
}

bool TForm_Konfiguracja::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit_Dispacement) {
        if (event->type() == QEvent::FocusOut) {
            Edit_DispacementExit();
        } else if (event->type() == QEvent::KeyPress) {
            // Only digits and Backspace may be typed; editing keys pass.
            auto* key = static_cast<QKeyEvent*>(event);
            const QString text = key->text();
            const bool typed = !text.isEmpty() && text.at(0).isPrint();
            const bool digit = text.size() == 1 && text.at(0) >= QLatin1Char('0') &&
                               text.at(0) <= QLatin1Char('9');
            if (typed && !digit)
                return true;
        }
    }
    return TForm::eventFilter(watched, event);
}

bool TForm_Konfiguracja::FormKeyDown(QKeyEvent* event)
{
    if (!NoModifiers(event))
        return false;
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_F10:
        close();
        return true;
    case Qt::Key_Space:
    case Qt::Key_F12:
        m_context.Ecu.Connect();
        return true;
    case Qt::Key_F2:
        m_context.ShowForm(FormId::Configuration);
        return true;
    case Qt::Key_F3:
        m_context.ShowForm(FormId::Calibration);
        return true;
    case Qt::Key_F4:
        m_context.ShowForm(FormId::Display);
        return true;
    case Qt::Key_F5:
        ShadowButton_TPS_0Click();
        return true;
    case Qt::Key_F6:
        ShadowButton_TPS_MAXClick();
        return true;
    case Qt::Key_F7:
        Button_EngineClick();
        return true;
    case Qt::Key_F8:
        Button_Inject_SysClick();
        return true;
    default:
        return false;
    }
}

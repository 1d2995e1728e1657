/*
 * Builds the calibration window as two stacked pages: the change-over conditions and the
 * correction map. Two latched buttons or F7 and F8 switch between them, and a live strip sits
 * below. The change-over lists are tied to catalogue fields through m_fields. RefreshCalibration
 * re-reads both pages from the connection's block when the calibration node replies, when a change
 * is undone, and when the window is shown. A timer, started on each show, ticks the connection's
 * autocalibration run and passes live values to the strip and the map, together with a flag saying
 * whether they are fresh. Every way out goes through CloseCalibration, which closes the value
 * dialog before this window.
 */
#include "calibration/Unit_Kalibracja.h"

#include "calibration/MapPage.h"
#include "config/ScreenStyle.h"
#include "connection/AppContext.h"
#include "connection/ChangeTexts.h"
#include "connection/EcuConnection.h"
#include "dialogs/DialogPicture.h"
#include "model/LiveValues.h"
#include "model/Nodes.h"
#include "model/ParameterCatalogue.h"
#include "runs/AutocalibrationRun.h"
#include "runtime/Translator.h"
#include "widgets/LiveStrip.h"
#include "widgets/Look.h"
#include "widgets/ShadowButton.h"
#include "widgets/SwitchPanel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using namespace ChangeOverRules;

// Period of the read timer in milliseconds. It is also the window given to m_freshness and,
// divided by 1000, the seconds per tick handed to the map (200 ms gives 0.2).
constexpr int ReadIntervalMs = 200;
// Both page buttons are given this same group number through SetGroup.
constexpr int PageButtonGroup = 1;

} // namespace

// The build order matters. bindFields needs the combo boxes that buildWindow creates.
// TranslateComponents calls m_fields->Retranslate, so the bindings must already exist. bindKeys
// asks Map for its keys, so the map page must already exist.
TForm_Kalibracja::TForm_Kalibracja(AppContext& context, QWidget* parent)
    : TForm(Kind::Screen, parent), m_context(context), m_freshness(ReadIntervalMs)
{
    setObjectName(QStringLiteral("Form_Kalibracja"));
    buildWindow();
    // Engages the m_fields optional. Every later use dereferences it without a check, so this call
    // must come before TranslateComponents and RefreshCalibration.
    bindFields();
    TranslateComponents();
    bindKeys();

    // Not a RunWhileShown timer: it outlives a close while an autocalibration runs.
    Timer_Read = new QTimer(this);
    // The timer is created stopped; FormShow starts it each time the window is shown.
    Timer_Read->setInterval(ReadIntervalMs);
    connect(Timer_Read, &QTimer::timeout, this, &TForm_Kalibracja::Timer_ReadTimer);

    // Every reply for the calibration node re-reads both pages from the block, whether or not the
    // window is visible at the time.
    m_context.Ecu.Replies().Listen(Nodes::Calibration, this, [this] { RefreshCalibration(); });
    // Any change of this connection may be taken back from here: both pages show the block.
    connect(&m_context.Ecu, &EcuConnection::changeUndone, this, [this] { RefreshCalibration(); });
    // Fills the controls once at construction, so they hold the block's values before the first
    // reply or show.
    RefreshCalibration();
}

// Creates the title, the two page buttons, the stacked pages and the live strip, then hands them
// all to ScreenStyle for layout.
void TForm_Kalibracja::buildWindow()
{
    InitDialogResources();
    ScreenStyle::Apply(this);

    Label_Title = ScreenStyle::NewLabel(this);
    Look::StyleTitle(Label_Title, 26);
    Button_Change = new ShadowButton(QString(), this);
    Button_Map = new ShadowButton(QString(), this);
    for (ShadowButton* b : {Button_Change, Button_Map}) {
        b->SetGroup(PageButtonGroup);
        b->setMinimumHeight(Look::ScaledPixels(this, 36));
        b->setMinimumWidth(Look::ScaledPixels(this, 250));
    }
    // Page 0 is the one shown first, so its button starts latched and the map button does not.
    Button_Change->SetLatched(true);
    connect(Button_Change, &ShadowButton::clicked, this, &TForm_Kalibracja::Button_ChangeClick);
    connect(Button_Map, &ShadowButton::clicked, this, &TForm_Kalibracja::Button_MapClick);

    PageControl1 = new QStackedWidget(this);
    // Insertion order fixes the page indexes: 0 is change-over and 1 is the map. The click
    // handlers and the key conditions in bindKeys compare against these numbers.
    PageControl1->addWidget(buildChangeOverPage());
    PageControl1->addWidget(buildMapPage());
    PageControl1->setCurrentIndex(0);

    Strip = new LiveStrip(this);

    ScreenStyle::LayOutPagedWindow(this, Label_Title, {Button_Change, Button_Map}, PageControl1,
                                   Strip);
}

// Creates the combo boxes and labels of page 0 and places them in a table centred above the exit
// button. Their contents come later, from bindFields.
QWidget* TForm_Kalibracja::buildChangeOverPage()
{
    auto* page = new QWidget;
    // Filled, checked, stored and sent by the bindings (bindFields).
    auto newList = [page] {
        auto* box = new QComboBox(page);
        box->setMinimumWidth(Look::ScaledPixels(page, 120));
        box->setMaxVisibleItems(12);
        return box;
    };
    CB_RPM_ON = newList();
    CB_RPM_OFF = newList();
    CB_Max_RMP_on_Gas = newList();
    CB_Gas_Temp_ON = newList();
    CB_Gas_Temp_OFF = newList();
    CB_Reducer_Temp_ON = newList();
    CB_Reducer_Temp_OFF = newList();
    CB_Pressure_ON = newList();
    CB_Pressure_OFF = newList();
    CB_ChangeOver_Delay = newList();
    CB_RisingFalling = newList();
    CB_Overlapp_Time_OFF = newList();
    CB_Overlapp_Time_ON = newList();

    Label_Petrol = ScreenStyle::NewLabel(page);
    ScreenStyle::StylePetrolHeading(Label_Petrol);
    Label_Gas = ScreenStyle::NewLabel(page);
    ScreenStyle::StyleGasHeading(Label_Gas);
    Label_RPM = ScreenStyle::NewLabel(page);
    Label_MaxRPM = ScreenStyle::NewLabel(page);
    Label_GasTemp = ScreenStyle::NewLabel(page);
    Label_ReducerTemp = ScreenStyle::NewLabel(page);
    Label_Pressure = ScreenStyle::NewLabel(page);
    Label_Delay = ScreenStyle::NewLabel(page);
    Label_RisingFalling = ScreenStyle::NewLabel(page);
    Label_Overlap = ScreenStyle::NewLabel(page);
    // Six unit labels, used by the first six setting rows; the overlap row uses Label_Cycles
    // instead.
    for (QLabel*& unit : Label_Units)
        unit = ScreenStyle::NewLabel(page);
    Label_Cycles = ScreenStyle::NewLabel(page);

    Button_Exit0 = new ShadowButton(QString(), page);
    Button_Exit0->setMinimumHeight(Look::ScaledPixels(this, 36));
    connect(Button_Exit0, &ShadowButton::clicked, this, &TForm_Kalibracja::Button_ExitClick);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(Look::ScaledPixels(this, 24));
    grid->setVerticalSpacing(Look::ScaledPixels(this, 12));
    // Row 0 holds the column headings. Each setting row below puts its OFF list under petrol
    // (column 1) and its ON list under gas (column 2), with the unit in column 3.
    grid->addWidget(Label_Petrol, 0, 1, Qt::AlignHCenter);
    grid->addWidget(Label_Gas, 0, 2, Qt::AlignHCenter);
    int row = 1;
    // A null list or unit leaves that cell empty. The row counter advances in every case, so rows
    // land in call order starting at 1.
    auto addRow = [&](QLabel* label, QComboBox* petrol, QComboBox* gas, QLabel* unit) {
        grid->addWidget(label, row, 0);
        if (petrol)
            grid->addWidget(petrol, row, 1);
        if (gas)
            grid->addWidget(gas, row, 2);
        if (unit)
            grid->addWidget(unit, row, 3);
        ++row;
    };
    addRow(Label_RPM, CB_RPM_OFF, CB_RPM_ON, Label_Units[0]);
    // Maximum RPM has a single list, placed in the petrol column.
    addRow(Label_MaxRPM, CB_Max_RMP_on_Gas, nullptr, Label_Units[1]);
    addRow(Label_GasTemp, CB_Gas_Temp_OFF, CB_Gas_Temp_ON, Label_Units[2]);
    addRow(Label_ReducerTemp, CB_Reducer_Temp_OFF, CB_Reducer_Temp_ON, Label_Units[3]);
    addRow(Label_Pressure, CB_Pressure_OFF, CB_Pressure_ON, Label_Units[4]);
    // The delay has only a gas-column list; its petrol cell stays empty.
    addRow(Label_Delay, nullptr, CB_ChangeOver_Delay, Label_Units[5]);
    // The rising/falling row has no unit label in column 3.
    addRow(Label_RisingFalling, nullptr, CB_RisingFalling, nullptr);
    // The overlap row ends with Label_Cycles rather than one of Label_Units.
    addRow(Label_Overlap, CB_Overlapp_Time_OFF, CB_Overlapp_Time_ON, Label_Cycles);
    grid->setColumnMinimumWidth(1, Look::ScaledPixels(this, 150));
    grid->setColumnMinimumWidth(2, Look::ScaledPixels(this, 150));

    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addLayout(grid);
    // Stretches of 1 on the left and 2 on the right place the table one third of the spare width
    // from the left edge.
    centred->addStretch(2);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, Look::ScaledPixels(this, 12), 0, 0);
    layout->addLayout(centred);
    layout->addStretch(1);
    layout->addWidget(Button_Exit0, 0, Qt::AlignLeft);
    return page;
}

// MapPage is created without a parent. Adding it to PageControl1 in buildWindow gives it one.
QWidget* TForm_Kalibracja::buildMapPage()
{
    Map = new MapPage(m_context);
    connect(Map->Button_Idling, &ShadowButton::clicked, this,
            &TForm_Kalibracja::Button_IdlingClick);
    connect(Map->Button_Cal_Drive, &ShadowButton::clicked, this,
            &TForm_Kalibracja::Button_Cal_DriveClick);
    // The switch panel's button reaches the ECU through Button_centralkaClick.
    connect(Map->Panel1->Button_centralka, &QAbstractButton::clicked, this,
            &TForm_Kalibracja::Button_centralkaClick);
    // Both pages' exit buttons share one handler, so exiting behaves the same on either page.
    connect(Map->Button_Exit, &ShadowButton::clicked, this, &TForm_Kalibracja::Button_ExitClick);
    return Map;
}

void TForm_Kalibracja::bindFields()
{
    // Every change these bindings make is tagged with the change-over source, the same source the
    // undo and redo keys in bindKeys pass.
    m_context.BindFields(m_fields, this, ChangeSource::ChangeOver);
    FieldBindings& f = *m_fields;
    // Each row's unit as the catalogue gives it, as the other screens and the kept-changes
    // question write it.
    f.List(CB_RPM_ON, "CHANGE_OVER_RPM_ON", {.unit = Label_Units[0]});
    // The OFF lists get no unit option. The ON list of the same row already fills that row's
    // shared unit label.
    f.List(CB_RPM_OFF, "CHANGE_OVER_RPM_OFF");
    f.List(CB_Max_RMP_on_Gas, "CHANGE_OVER_RPM_Cut_Off", {.unit = Label_Units[1]});
    f.List(CB_Gas_Temp_ON, "CHANGE_OVER_Rail_Temperature_ON", {.unit = Label_Units[2]});
    f.List(CB_Gas_Temp_OFF, "CHANGE_OVER_Rail_Temperature_OFF");
    f.List(CB_Reducer_Temp_ON, "CHANGE_OVER_Reducer_Temperature_ON", {.unit = Label_Units[3]});
    f.List(CB_Reducer_Temp_OFF, "CHANGE_OVER_Reducer_Temperature_OFF");
    f.List(CB_Pressure_ON, "CHANGE_OVER_Pressure_ON", {.unit = Label_Units[4]});
    f.List(CB_Pressure_OFF, "CHANGE_OVER_Pressure_OFF");
    f.List(CB_ChangeOver_Delay, "CHANGE_OVER_Petrol_to_gas_delay", {.unit = Label_Units[5]});
    // The rising/falling choice is bound as a bit list and given the row's heading text.
    f.BitList(CB_RisingFalling, "CHANGE_OVER_Type_of_ChangeOver",
              "Change over when the engine speed is");
    // Both overlap lists are bound to the single overlap field as a pair, OFF first.
    f.Pair(CB_Overlapp_Time_OFF, CB_Overlapp_Time_ON, "CHANGE_OVER_Overlapping_Time");
}

// Every visible text passes through Translate. Calling this again re-labels the window, the bound
// fields, the map page and the strip.
void TForm_Kalibracja::TranslateComponents()
{
    setWindowTitle(Translate(QStringLiteral("CALIBRATION")));
    Label_Title->setText(Translate(QStringLiteral("CALIBRATION")));
    Button_Change->setText(Translate(QStringLiteral("F7 Change over")));
    Button_Map->setText(Translate(QStringLiteral("F8 Map of corrections")));
    Label_Petrol->setText(Translate(QStringLiteral("Petrol")));
    Label_Gas->setText(Translate(QStringLiteral("Gas")));
    Label_RPM->setText(Translate(QStringLiteral("RPM for change over")));
    Label_MaxRPM->setText(Translate(QStringLiteral("Maximum RPM on gas")));
    Label_GasTemp->setText(Translate(QStringLiteral("Gas rail temperature")));
    Label_ReducerTemp->setText(Translate(QStringLiteral("Reducer temperature")));
    Label_Pressure->setText(Translate(QStringLiteral("Rail pressure")));
    Label_Delay->setText(Translate(QStringLiteral("Change over time offset")));
    Label_RisingFalling->setText(Translate(QStringLiteral("Change over when the engine speed is")));
    Label_Overlap->setText(Translate(QStringLiteral("Overlapping time")));
    Label_Cycles->setText(Translate(QStringLiteral("cycles")));
    m_fields->Retranslate();
    // The leading spaces are part of the text looked up by Translate.
    Button_Exit0->setText(Translate(QStringLiteral("   F10  Exit")));

    Map->TranslateComponents();
    Strip->TranslateComponents();
}

// Any show runs FormShow, and any hide runs FormClose, not only the exit paths.
void TForm_Kalibracja::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    FormShow();
}

void TForm_Kalibracja::hideEvent(QHideEvent* event)
{
    TForm::hideEvent(event);
    FormClose();
}

void TForm_Kalibracja::FormShow()
{
    // Restarts the freshness tracker from the current live-reply count. The map shows no values
    // unless the tracker reports fresh and the ECU is connected.
    m_freshness.Restart(m_context.Ecu.LiveReplyCount());
    if (!m_freshness.Fresh() || !m_context.Ecu.Connected())
        Map->ShowNoValues();
    // The manual group of the map page is hidden again on every show.
    Map->GroupBox_Manual->hide();
    // Starting an already active QTimer restarts it. This covers a reopen while the timer kept
    // running through an autocalibration.
    Timer_Read->start();
    RefreshCalibration();
    // Map->Opened runs after the refresh, so the map page sees the block's current values.
    Map->Opened();
}

void TForm_Kalibracja::FormClose()
{
    // While the ECU calibrates, the poll of node 2.4.0 and the autocalibration display
    // must go on without this window.
    if (!m_context.Ecu.Autocalibration().EcuCalibrating())
        Timer_Read->stop();
}

// Stays true after a close while the ECU is still calibrating, because FormClose then leaves the
// timer running.
bool TForm_Kalibracja::TimerRunning() const
{
    return Timer_Read->isActive();
}

void TForm_Kalibracja::RefreshCalibration()
{
    const CONTROLLER_BLOCK& b = m_context.Ecu.Block();
    // The firmware version decides whether the rising/falling and overlap rows are shown. The
    // bindings below refresh even while those rows are hidden.
    const bool versioned = HasDirectionAndOverlap(b.ECU_Firmware_Version);
    for (QWidget* w : std::initializer_list<QWidget*>{Label_RisingFalling, CB_RisingFalling,
                                                      CB_Overlapp_Time_OFF, CB_Overlapp_Time_ON,
                                                      Label_Overlap, Label_Cycles})
        w->setVisible(versioned);
    m_fields->Refresh();

    // The map page re-reads the block on every refresh too, not only when it is the current page.
    Map->Refresh();
}

// Every node sent from this window carries the change-over source.
void TForm_Kalibracja::send(NodePath path)
{
    m_context.Ecu.SendNode(path, ChangeSource::ChangeOver);
}

void TForm_Kalibracja::SendCalibration()
{
    send(Nodes::Calibration);
    // Refreshing after the send makes the controls show the block as it was sent.
    RefreshCalibration();
}

void TForm_Kalibracja::Timer_ReadTimer()
{
    // The autocalibration tick comes first and runs on every tick, including while the window is
    // hidden during a calibration.
    m_context.Ecu.AutocalibrationTick();
    const CONTROLLER_BLOCK& b = m_context.Ecu.Block();
    // Old live values are not shown as if the ECU had just sent them: nor the fuel and gas
    // level on the switch's LEDs, nor the operating point on the map.
    const bool live =
        m_freshness.Refresh(m_context.Ecu.LiveReplyCount()) && m_context.Ecu.Connected();
    Strip->SetConnected(live);
    // The strip is redrawn from the block even when the values are not live. SetConnected, called
    // just before, tells it which case applies.
    Strip->Refresh(b);
    // ReadIntervalMs / 1000.0 is the time per tick in seconds, 0.2, given to the map with the live
    // flag.
    Map->RefreshLive(live, ReadIntervalMs / 1000.0);
}

void TForm_Kalibracja::Button_ChangeClick()
{
    // Page index 0 is the change-over page. The latches are swapped so only its button stays down.
    PageControl1->setCurrentIndex(0);
    Button_Map->SetLatched(false);
    Button_Change->SetLatched(true);
}

void TForm_Kalibracja::Button_MapClick()
{
    PageControl1->setCurrentIndex(1);
    Button_Change->SetLatched(false);
    Button_Map->SetLatched(true);
    // The map page is told it was opened each time it becomes current, not only on the window's
    // first show.
    Map->Opened();
}

void TForm_Kalibracja::Button_ExitClick()
{
    CloseCalibration();
}

void TForm_Kalibracja::CloseCalibration()
{
    // Find returns null when no value dialog is registered; in that case only this window closes.
    if (TForm* value = m_context.Forms.Find(FormId::Value))
        value->close();
    close();
}

void TForm_Kalibracja::openAutocalibration(uint8_t mode)
{
    // Nothing goes to the ECU for a window that cannot be shown.
    if (!m_context.Forms.Find(FormId::Autocalibration))
        return;
    // Without an engine base value (no cylinders) the ECU has nothing to start from.
    if (!m_context.Ecu.Autocalibration().Prepare(static_cast<AutocalibrationRun::Mode>(mode))) {
        m_context.ShowInfo(Translate(QStringLiteral("Set the number of cylinders first.")), true);
        return;
    }
    // The window is shown only after Prepare succeeded for the chosen mode.
    m_context.ShowForm(FormId::Autocalibration);
}

void TForm_Kalibracja::Button_IdlingClick()
{
    openAutocalibration(AutocalibrationRun::Idling);
}

void TForm_Kalibracja::Button_Cal_DriveClick()
{
    openAutocalibration(AutocalibrationRun::CalibrationDrive);
}

void TForm_Kalibracja::Button_centralkaClick()
{
    // The node to send is chosen by Live::PressSwitchButton from the current block. It is sent
    // with the change-over source like every send here.
    send(Live::PressSwitchButton(m_context.Ecu.Block()));
}

void TForm_Kalibracja::bindKeys()
{
    SetCloseKeys(CloseKeys::EscAndF10, [this] { CloseCalibration(); });
    // The map's keys apply only while page 1 is current. changeOver is the opposite condition and
    // limits the undo and redo keys to page 0.
    QList<Key> keys = Map->Keys([this] { return PageControl1->currentIndex() == 1; });
    const auto changeOver = [this] { return PageControl1->currentIndex() != 1; };
    // undo(false) undoes and undo(true) redoes, limited to changes tagged with the change-over
    // source. The message text comes from ChangeTexts, and the controls are re-read afterwards.
    const auto undo = [this](bool redo) {
        m_context.ShowInfo(ChangeTexts::UndoInWindow(m_context, {ChangeSource::ChangeOver}, redo),
                           false);
        RefreshCalibration();
    };
    // F3 and Ctrl+Z undo, F9 and Ctrl+Y redo. F2 and F4 switch to another window. F5 to F8 do the
    // same as the autocalibration and page buttons.
    keys.append(QList<Key>{
        {Qt::Key_F3, [undo] { undo(false); }, changeOver},
        {Qt::Key_F9, [undo] { undo(true); }, changeOver},
        {Qt::Key_Z, [undo] { undo(false); }, changeOver, Qt::ControlModifier},
        {Qt::Key_Y, [undo] { undo(true); }, changeOver, Qt::ControlModifier},
        {Qt::Key_F2,
         [this] {
             // This window and the value dialog close before the configuration window is shown. F4
             // below does the same for the display window.
             CloseCalibration();
             m_context.ShowForm(FormId::Configuration);
         }},
        {Qt::Key_F4,
         [this] {
             CloseCalibration();
             m_context.ShowForm(FormId::Display);
         }},
        {Qt::Key_F5, [this] { Button_IdlingClick(); }},
        {Qt::Key_F6, [this] { Button_Cal_DriveClick(); }},
        {Qt::Key_F7, [this] { Button_ChangeClick(); }},
        {Qt::Key_F8, [this] { Button_MapClick(); }},
    });
    SetKeys(keys);
}

/*
 * Drives the configuration window through ScreenFixture. Each test sets fields in the shared
 * CONTROLLER_BLOCK, loads them into controls with show() or RefreshConfiguration, and acts as a
 * user would by picking list items, typing, clicking or pressing keys. It then checks the block
 * and whether exactly one frame (expectOneWrite) or none (expectNothingSent) was queued. Tests
 * that connect to the simulated ECU call tick to deliver frames and let the simulated engine
 * respond. Tests that switch the shared Translator to Polish switch it back to English at the end,
 * because the next test relies on English text.
 */
#include "ScreenFixture.h"
#include "config/Unit_Konfiguracja.h"
#include "model/Nodes.h"
#include "model/ParameterCatalogue.h"
#include "runtime/Translator.h"
#include "widgets/AngularMeter.h"
#include "widgets/LineMeter.h"
#include "widgets/LiveStrip.h"
#include "widgets/ShadowButton.h"
#include "widgets/FieldBinding.h"
#include "widgets/ValueLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>

namespace {

class ConfigurationTest : public ScreenFixture
{
protected:
    // The channel count is set before the window is created, and the window is registered with the
    // form registry under FormId::Configuration.
    void SetUp() override
    {
        ScreenFixture::SetUp();
        block().ECU_Channel_Count = 4;
        window = std::make_unique<TForm_Konfiguracja>(main->Context());
        main->Forms().Register(FormId::Configuration, window.get());
    }
    // Closing stops the read timer (see LiveStripRunsOnlyWhileShown...), so no timer outlives the
    // test.
    void TearDown() override { window->close(); }

    void show()
    {
        // A fixed size keeps layout, geometry checks and rendered pictures the same from run to
        // run.
        window->resize(1024, 768);
        window->show();
        // Lets the show handling run, then empties the queue, so later checks see only frames sent
        // by the action under test.
        QCoreApplication::processEvents();
        clearQueue();
    }
    // The user picks item `index` of a list.
    static void choose(QComboBox* box, int index)
    {
        // setCurrentIndex alone does not emit activated, which Qt sends only for user interaction,
        // so it is emitted here to reach the window's edit handler.
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    std::unique_ptr<TForm_Konfiguracja> window;
};

TEST_F(ConfigurationTest, PegasPresetIsInTheBlockFromCreationWithoutSending)
{
    // The preset values are in the block straight after construction, yet nothing was queued for
    // the ECU.
    EXPECT_EQ(block().INJECTOR, 1);
    EXPECT_EQ(block().INJECTOR_Opening_Time, 1200);
    EXPECT_EQ(block().INJECTOR_Closing_Time, 700);
    EXPECT_EQ(block().INJECTOR_Holding_Duty, 50);
    EXPECT_EQ(block().INJECTOR_Resistance, 80);
    EXPECT_TRUE(link().QueueEmpty());
}

// Each list edit: what the block holds, and the one frame it queues (or none).
TEST_F(ConfigurationTest, ListEditsStoreAndSendTheirNodeAtOnce)
{
    show();
    struct Case
    {
        const char* name;
        QComboBox* box;
        int index;
        NodePath node;
        std::vector<uint8_t> payload;
    };
    // Setting the sensor fields to 0 and refreshing makes each chosen item a change from what the
    // list shows.
    block().ENGINE_Injection_Type = 0;
    block().RPM_SENSOR_Type = 0;
    block().GAS_LEVEL_SENSOR_Type = 0;
    block().RED_TEMPERATURE_SENSOR = 0;
    block().RAIL_TEMPERATURE_SENSOR = 0;
    window->RefreshConfiguration();
    // Each payload is one byte: the item index, except the nozzle row, where item 4 stores 25
    // (tenths of a millimetre).
    const Case cases[] = {
        {"cylinders", window->ComboBox_Cylinder_No, 2, {1, 1, 1}, {3}},
        {"nozzle 2,5", window->ComboBox_Nozzle, 4, {1, 1, 4}, {25}},
        {"injection type", window->ComboBox_Injection_Type, 2, {1, 1, 5}, {2}},
        {"signal level", window->ComboBox_Type_of_Revolution_Sygnal, 1, {1, 2, 1}, {1}},
        {"coils", window->ComboBox_RPM_CoilCount, 0, {1, 2, 2}, {0}},
        {"lambda", window->ComboBox_LambdaType, 5, {1, 3, 1}, {5}},
        {"tps connected", window->ComboBox_TPS, 1, {1, 4, 3}, {1}},
        {"gas level", window->ComboBox_GasLevel_Type, 3, {1, 5, 1}, {3}},
        {"reducer sensor", window->ComboBox_Temperatur_Red_Type, 1, {1, 7, 1}, {1}},
        {"rail sensor", window->ComboBox_Temperatur_Rail_Type, 1, {1, 7, 2}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        choose(c.box, c.index);
        // Each choice must queue its own node immediately rather than waiting for a later save.
        expectOneWrite(c.node, c.payload);
    }
    EXPECT_EQ(block().ENGINE_No_Cylinders, 3);
    EXPECT_EQ(block().ENGINE_Nozzle_Diameter, 25);
    EXPECT_EQ(block().LAMBDA_SENSOR_Type, 5);
    EXPECT_EQ(block().GAS_LEVEL_SENSOR_Type, 3);
}

TEST_F(ConfigurationTest, OnlyIfChangedRowsSendNothingForTheSameItemOthersSendAgain)
{
    show();
    // The block is loaded so each list's current item matches it before the same item is picked
    // again.
    block().ENGINE_Injection_Type = 1;
    block().RPM_SENSOR_Type = 1;
    block().GAS_LEVEL_SENSOR_Type = 1;
    block().RED_TEMPERATURE_SENSOR = 1;
    block().RAIL_TEMPERATURE_SENSOR = 1;
    block().ENGINE_No_Cylinders = 4;
    block().LAMBDA_SENSOR_Type = 2;
    window->RefreshConfiguration();
    for (QComboBox* box :
         {window->ComboBox_Injection_Type, window->ComboBox_Type_of_Revolution_Sygnal,
          window->ComboBox_GasLevel_Type, window->ComboBox_Temperatur_Red_Type,
          window->ComboBox_Temperatur_Rail_Type, window->ComboBox_Injector_Type}) {
        choose(box, box->currentIndex());
        expectNothingSent();
    }
    // The cylinder list sends even when the item is unchanged, and so does the lambda list:
    // picking 2 while 2 is stored still queues a frame.
    choose(window->ComboBox_Cylinder_No, window->ComboBox_Cylinder_No->currentIndex());
    expectOneWrite({1, 1, 1}, {4});
    choose(window->ComboBox_LambdaType, 2);
    expectOneWrite({1, 3, 1}, {2});
}

TEST_F(ConfigurationTest, ChoosingMatrixCopiesThePresetAndSendsTheInjectorSubtree)
{
    show();
    // Picking a preset writes nine fields, yet one frame carries the whole injector subtree.
    choose(window->ComboBox_Injector_Type, 0);
    // 1.8.1 .. 1.8.9 in walk order, gaps left out: 14 bytes.
    expectOneWrite({1, 8, 0},
                   {0, 0xE8, 0x03, 0xF4, 0x01, 0xB8, 0x0B, 0xB8, 0x0B, 0, 45, 0xE8, 0x03, 100});
    EXPECT_EQ(block().INJECTOR_Closing_Time, 500);
    // Picking the same preset again sends nothing, because the list only sends on a change.
    choose(window->ComboBox_Injector_Type, 0);
    expectNothingSent();
}

TEST_F(ConfigurationTest, DisplacementIsSentOnlyWhenItChangesAndRefusesTextWithoutDigits)
{
    show();
    block().ENGINE_Dispacement = 1600;
    window->RefreshConfiguration();
    // Return with the text already matching the stored 1600 sends nothing.
    window->Edit_DispacementKeyDown(Qt::Key_Return);
    expectNothingSent();

    window->Edit_Dispacement->setText("1390");
    window->Edit_DispacementKeyDown(Qt::Key_Return);
    // 1390 is 0x056E, sent low byte first, and Return then selects the whole text.
    expectOneWrite({1, 1, 2}, {0x6E, 0x05});
    EXPECT_EQ(window->Edit_Dispacement->selectedText(), "1390");

    window->Edit_Dispacement->setText("");
    window->Edit_DispacementExit();
    // Empty text counts as 0 and is sent as such.
    expectOneWrite({1, 1, 2}, {0, 0});

    window->Edit_Dispacement->setText("abc");
    window->Edit_DispacementExit();
    // Text with no digits is refused: nothing is sent, a message is shown, and the field is reset
    // to the stored value "0".
    expectNothingSent();
    EXPECT_EQ(block().ENGINE_Dispacement, 0);
    EXPECT_EQ(messages, QStringList{"Entered number is incorrect."});
    EXPECT_EQ(window->Edit_Dispacement->text(), "0");
}

TEST_F(ConfigurationTest, DisplacementFieldTakesDigitsAndBackspaceOnly)
{
    show();
    window->Edit_Dispacement->clear();
    for (const char* text : {"1", "a", ",", "6", "0", "0", "9"}) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(text));
        QCoreApplication::sendEvent(window->Edit_Dispacement, &press);
    }
    // Letters and the comma are rejected, and the final "9" does not get in either, so the text
    // stops at four characters.
    EXPECT_EQ(window->Edit_Dispacement->text(), "1600");
}

TEST_F(ConfigurationTest, TurboAndFilterChangeTheirBitsOnly)
{
    show();
    // Turbo toggles bit 0 only, leaving the 0x80 bit set in both frames.
    block().ENGINE_Type = 0x80;
    window->CheckBox_Turbocharged->setChecked(true);
    emit window->CheckBox_Turbocharged->clicked(true);
    expectOneWrite({1, 1, 3}, {0x81});
    window->CheckBox_Turbocharged->setChecked(false);
    emit window->CheckBox_Turbocharged->clicked(false);
    expectOneWrite({1, 1, 3}, {0x80});

    // The caption beside the button says the state, the button what it does.
    struct Case
    {
        uint8_t before, after;
        const char* caption;
        const char* state;
    };
    // Display value 3 means the filter is off. Values 0, 1 and 2 switch to 3, and only 3 switches
    // back to 0.
    for (Case c :
         {Case{0, 3, "Enable", "Display filter: off"}, Case{3, 0, "Disable", "Display filter: on"},
          Case{1, 3, "Enable", "Display filter: off"},
          Case{2, 3, "Enable", "Display filter: off"}}) {
        block().GAS_LEVEL_SENSOR_Display = c.before;
        emit window->Button_LPG_FilterOFF->clicked();
        expectOneWrite({1, 5, 4}, {c.after});
        EXPECT_EQ(window->Button_LPG_FilterOFF->text(), c.caption);
        EXPECT_EQ(window->Label_Filter->text(), c.state);
    }
}

TEST_F(ConfigurationTest, TpsCapturesWorkEvenWhileHiddenAndBandsAreOrdered)
{
    show();
    // With the sensor marked as not connected the capture buttons are hidden, yet F5 and F6 still
    // capture.
    block().TPS_SENSOR_Connected = 0;
    window->RefreshConfiguration();
    EXPECT_TRUE(window->ShadowButton_TPS_0->isHidden());
    EXPECT_TRUE(window->Label_TPS_MAX->isHidden());

    block().TPS_SENSOR_Max = 200;
    block().TPS = 153;
    // F5 stores the live reading as closed and sends it at once.
    EXPECT_TRUE(pressKey(window.get(), Qt::Key_F5));
    expectOneWrite({1, 4, 1}, {153});
    // Full open below closed cannot work: refused with both readings, nothing written.
    block().TPS = 51;
    messages.clear();
    // Full open at 51 would be below closed at 153, so the capture is refused and the stored 200
    // stays.
    EXPECT_TRUE(pressKey(window.get(), Qt::Key_F6));
    expectNothingSent();
    EXPECT_EQ(block().TPS_SENSOR_Max, 200);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Throttle full open (" + QLocale().toString(1.0, 'f', 2) +
                                       " V) must be higher than throttle closed (" +
                                       QLocale().toString(3.0, 'f', 2) + " V)"))
        << messages[0].toStdString();
    // The label keeps showing the stored 200 at 51 counts per volt.
    EXPECT_EQ(window->Label_TPS_MAX->text(), QLocale().toString(200 / 51.0, 'f', 2) + " V");
    for (const char* language : {"en", "pl"}) {
        Translator::instance().setLanguage(language);
        // onModal renders the refusal dialog in each language while it is open, after growing it
        // to its minimum size hint.
        shown.onModal = [&](TForm& form) {
            form.resize(form.size().expandedTo(form.minimumSizeHint()));
            render(&form, QStringLiteral("configuration-tps-refused-%1").arg(language));
        };
        pressKey(window.get(), Qt::Key_F6);
    }
    Translator::instance().setLanguage("en");
    expectNothingSent();

    // A file may still bring them the other way round: the bands are drawn in order.
    block().TPS_SENSOR_Max = 51;
    window->RefreshConfiguration();
    EXPECT_DOUBLE_EQ(window->LineMeter_TPS->BandAt(0).to, 1.0);
    EXPECT_DOUBLE_EQ(window->LineMeter_TPS->BandAt(1).from, 1.0);
    EXPECT_DOUBLE_EQ(window->LineMeter_TPS->BandAt(1).to, 3.0);
    EXPECT_DOUBLE_EQ(window->LineMeter_TPS->BandAt(2).from, 3.0);
    EXPECT_DOUBLE_EQ(window->LineMeter_TPS->BandAt(2).to, 5.0);
    EXPECT_EQ(window->Label_TPS_MIN->text(), QLocale().toString(3.0, 'f', 2) + " V");
    EXPECT_EQ(window->Label_TPS_MAX->text(), QLocale().toString(1.0, 'f', 2) + " V");

    // Showing the controls moves nothing: the box and the dial beside it keep their places.
    QCoreApplication::processEvents();
    const QRect box = window->GroupBox_TPS->geometry();
    const QRect dial = window->AngularMeter_RPM->geometry();
    // Showing the TPS controls must not shift the group box or the dial beside it.
    choose(window->ComboBox_TPS, 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->ShadowButton_TPS_MAX->isHidden());
    EXPECT_EQ(window->GroupBox_TPS->geometry(), box);
    EXPECT_EQ(window->AngularMeter_RPM->geometry(), dial);
    choose(window->ComboBox_TPS, 0);
    EXPECT_TRUE(window->ShadowButton_TPS_MAX->isHidden());
}

TEST_F(ConfigurationTest, ListsFollowTheEcuModelAndFirmwareOnEveryShow)
{
    struct Case
    {
        uint32_t version;
        int gasLevelItems;
        bool injectionTypeShown;
    };
    // Below 10600 the gas level list has two items and injection type is shown. 10650 has five
    // items with injection type hidden, and version 0 has five items with it shown.
    for (Case c : {Case{10550, 2, true}, Case{10599, 2, true}, Case{10600, 2, false},
                   Case{10650, 5, false}, Case{0, 5, true}}) {
        SCOPED_TRACE(c.version);
        block().ECU_Firmware_Version = c.version;
        show();
        EXPECT_EQ(window->ComboBox_GasLevel_Type->count(), c.gasLevelItems);
        EXPECT_EQ(!window->ComboBox_Injection_Type->isHidden(), c.injectionTypeShown);
        EXPECT_EQ(!window->Label_Injection_Type->isHidden(), c.injectionTypeShown);
        // Closing between cases makes each show() rebuild the lists for the new version.
        window->close();
    }
    block().ECU_Channel_Count = 4;
    block().ENGINE_No_Cylinders = 6;
    block().RPM_SENSOR_Source = 4;
    show();
    // Four channels give four cylinder items, so a stored 6 has no item and the list shows none
    // (index -1).
    EXPECT_EQ(window->ComboBox_Cylinder_No->count(), 4);
    EXPECT_EQ(window->ComboBox_RPM_CoilCount->count(), 5);
    EXPECT_EQ(window->ComboBox_Cylinder_No->currentIndex(), -1);
    EXPECT_EQ(window->ComboBox_RPM_CoilCount->currentText(), "4");
    EXPECT_EQ(block().ENGINE_No_Cylinders, 6) << "nothing is corrected in the block";
}

TEST_F(ConfigurationTest, RefreshRunsOnReplyHundredOnlyWhileShown)
{
    block().ENGINE_Dispacement = 1999;
    block().ENGINE_Nozzle_Diameter = 12;
    // A routed reply for the configuration node is ignored while the window is hidden, leaving the
    // edit empty.
    main->Connection().Replies().Route(Nodes::Configuration);
    EXPECT_EQ(window->Edit_Dispacement->text(), "") << "hidden: nothing refreshed";
    show();
    EXPECT_EQ(window->Edit_Dispacement->text(), "1999");
    EXPECT_EQ(window->ComboBox_Nozzle->currentText(), "1,0");
    block().ENGINE_Dispacement = 2400;
    block().ENGINE_Nozzle_Diameter = 0;
    block().CHANGE_OVER_RPM_ON = 1800;
    block().CHANGE_OVER_RPM_Cut_Off = 6000;
    main->Connection().Replies().Route(Nodes::Configuration);
    EXPECT_EQ(window->Edit_Dispacement->text(), "2400");
    // A nozzle value with no item shows no selection.
    EXPECT_EQ(window->ComboBox_Nozzle->currentIndex(), -1);
    // The dial takes the same truncated percents as RpmDialZones: 1800 gives 22, and 6000 gives 75
    // - 22 = 53.
    EXPECT_EQ(window->AngularMeter_RPM->Percent1(), 22);
    EXPECT_EQ(window->AngularMeter_RPM->Percent2(), 53);
}

TEST_F(ConfigurationTest, LiveStripRunsOnlyWhileShownAndTemperaturesNeedIgnition)
{
    // The timer runs only while the window is shown, every 300 ms.
    EXPECT_FALSE(window->Timer_Read->isActive());
    show();
    EXPECT_TRUE(window->Timer_Read->isActive());
    EXPECT_EQ(window->Timer_Read->interval(), 300);

    connectToEcu();
    block().RPM = 850;
    block().TPS = 102;
    block().T_gas = -5;
    block().T_redukt = 60;
    block().Status_Flags = 0;
    window->Timer_ReadTimer();
    EXPECT_EQ(window->Strip->VrLabel_RPM->Text(), "850");
    // The dial takes RPM in thousands, so 850 shows as 0.85, and TPS 102 is 2.0 V at 51 counts per
    // volt.
    EXPECT_DOUBLE_EQ(window->AngularMeter_RPM->Value(), 0.85);
    EXPECT_DOUBLE_EQ(window->LineMeter_TPS->Value(), 2.0);
    // With Status_Flags bit 0 clear the temperature edits show dashes, and setting it shows the
    // values with a degree sign.
    EXPECT_EQ(window->Edit_Rail_Temp->text(), "  ---");
    block().Status_Flags = 1;
    window->Timer_ReadTimer();
    EXPECT_EQ(window->Edit_Rail_Temp->text(), QString::fromUtf8("-5\u00B0C"));
    EXPECT_EQ(window->Edit_Red_Temp->text(), QString::fromUtf8("60\u00B0C"));

    window->close();
    EXPECT_FALSE(window->Timer_Read->isActive());
}

TEST_F(ConfigurationTest, KeysSwitchPagesCaptureAndClose)
{
    show();
    EXPECT_TRUE(pressKey(window.get(), Qt::Key_F8));
    EXPECT_EQ(window->PageControl1->currentIndex(), 1);
    EXPECT_TRUE(window->Button_Inject_Sys->Latched());
    EXPECT_FALSE(window->Button_Engine->Latched());
    EXPECT_TRUE(pressKey(window.get(), Qt::Key_F7));
    EXPECT_EQ(window->PageControl1->currentIndex(), 0);
    // Shift+F5 is not handled, so no capture is made and nothing is queued.
    EXPECT_FALSE(pressKey(window.get(), Qt::Key_F5, Qt::ShiftModifier));
    expectNothingSent();
    EXPECT_TRUE(pressKey(window.get(), Qt::Key_Escape));
    EXPECT_FALSE(window->isVisible());
}

// A change made on the screen reaches the simulated ECU and its engine follows it: with two
// cylinders set, only two gas injectors work once the car runs on gas.
TEST_F(ConfigurationTest, CylinderCountReachesTheSimulatedEngine)
{
    connectToEcu();
    block().ECU_Channel_Count = 4;
    show();
    // Item 1 is two cylinders, since the items run from one cylinder upward.
    choose(window->ComboBox_Cylinder_No, 1);
    // Change over at once: cold, low-pressure, falling-speed conditions.
    CONTROLLER_BLOCK& b = block();
    // Low thresholds and no delay let the simulated ECU change over to gas within the 60 ticks
    // below.
    b.CHANGE_OVER_Rail_Temperature_ON = b.CHANGE_OVER_Reducer_Temperature_ON = 5;
    b.CHANGE_OVER_Rail_Temperature_OFF = b.CHANGE_OVER_Reducer_Temperature_OFF = 1;
    b.CHANGE_OVER_RPM_ON = 1000;
    b.CHANGE_OVER_RPM_OFF = 200;
    b.CHANGE_OVER_Type_of_ChangeOver = 0x02;
    b.CHANGE_OVER_Petrol_to_gas_delay = 0;
    b.CHANGE_OVER_Pressure_OFF = 20;
    b.CHANGE_OVER_Pressure_ON = 50;
    // These settings are written straight into the block, so the group is sent by hand.
    main->Connection().SendNode({2, 1, 0});
    for (int i = 0; i < 60; ++i)
        tick();
    EXPECT_EQ(sim->Ecu().data().Block().ENGINE_No_Cylinders, 2);
    EXPECT_EQ(block().Ster, 2);
    // 0x03 sets bits 0 and 1 only, so exactly two injectors are active.
    EXPECT_EQ(block().Injectors_Active, 0x03);
}

// Every list that edits a setting offers the catalogue's words for it, in either language.
TEST_F(ConfigurationTest, EveryListShowsItsSettingsWordsInBothLanguages)
{
    // Version 0 shows the injection type list, so it is filled like the rest.
    block().ECU_Firmware_Version = 0;
    const std::pair<QComboBox*, const char*> lists[] = {
        {window->ComboBox_Injection_Type, "ENGINE_Injection_Type"},
        {window->ComboBox_Type_of_Revolution_Sygnal, "RPM_SENSOR_Type"},
        {window->ComboBox_LambdaType, "LAMBDA_SENSOR_Type"},
        {window->ComboBox_TPS, "TPS_SENSOR_Connected"},
        {window->ComboBox_GasLevel_Type, "GAS_LEVEL_SENSOR_Type"},
        {window->ComboBox_Temperatur_Red_Type, "RED_TEMPERATURE_SENSOR"},
        {window->ComboBox_Temperatur_Rail_Type, "RAIL_TEMPERATURE_SENSOR"},
        {window->ComboBox_Injector_Type, "INJECTOR"},
    };
    for (const char* language : {"en", "pl"}) {
        Translator::instance().setLanguage(language);
        // Lists are rebuilt in the current language before showing, and each is compared with the
        // catalogue's words for its field run through Translate.
        window->TranslateComponents();
        show();
        for (const auto& [box, field] : lists) {
            SCOPED_TRACE(std::string(language) + " " + field);
            QStringList words;
            for (std::string_view word : ValueWords(*FindParameter(field)))
                words << Translate(QString::fromUtf8(word.data(), qsizetype(word.size())));
            QStringList items;
            for (int i = 0; i < box->count(); ++i)
                items << box->itemText(i);
            EXPECT_EQ(items, words);
        }
        window->close();
    }
    // The Polish catalogue has the words: a list left in English would pass above.
    EXPECT_NE(window->ComboBox_Injection_Type->itemText(0), "Sequential");
    Translator::instance().setLanguage("en");
    window->TranslateComponents();
}

// Lists, edits and check boxes alike grey when the link is lost: what they show may no longer
// be what the ECU holds.
TEST_F(ConfigurationTest, BoundControlsGreyWhenTheLinkIsLost)
{
    connectToEcu();
    // Reading the configuration group first gives every bound control a fresh value before the
    // link is lost.
    readGroup(Nodes::Configuration);
    show();
    const std::initializer_list<QWidget*> controls = {
        window->ComboBox_Cylinder_No, window->Edit_Dispacement, window->CheckBox_Turbocharged,
        window->ComboBox_Injector_Type};
    for (QWidget* w : controls)
        EXPECT_FALSE(FieldBindings::ShownStale(w)) << w->objectName().toStdString();

    loseLink();
    for (QWidget* w : controls)
        EXPECT_TRUE(FieldBindings::ShownStale(w)) << w->objectName().toStdString();
}

TEST_F(ConfigurationTest, BothPagesInEnglishAndPolishRenderToPictures)
{
    connectToEcu();
    CONTROLLER_BLOCK& b = block();
    b.ECU_Channel_Count = 4;
    // These values fill both pages with realistic content before the pictures are taken.
    b.ECU_Firmware_Version = 10650;
    b.ENGINE_No_Cylinders = 4;
    b.ENGINE_Dispacement = 1598;
    b.ENGINE_Nozzle_Diameter = 20;
    b.TPS_SENSOR_Connected = 1;
    b.TPS_SENSOR_Min = 31;
    b.TPS_SENSOR_Max = 219;
    b.LAMBDA_SENSOR_Type = 0;
    fillLiveValues();
    for (const char* language : {"en", "pl"}) {
        Translator::instance().setLanguage(language);
        window->TranslateComponents();
        show();
        // One timer pass loads the live values before each page is rendered.
        window->Timer_ReadTimer();
        window->Button_EngineClick();
        render(window.get(), QStringLiteral("configuration-engine-%1").arg(language));
        window->Button_Inject_SysClick();
        render(window.get(), QStringLiteral("configuration-injection-%1").arg(language));
        window->close();
    }
    Translator::instance().setLanguage("en");
    window->TranslateComponents();
}

} // namespace

namespace {

// Ctrl+Z in the configuration window takes back its own newest change, and only that: a map
// cell changed on the calibration window's map page since stays. The status line names it.
TEST_F(ConfigurationTest, CtrlZTakesBackOnlyThisWindowsChangeAndNamesIt)
{
    connectToEcu();
    sim->Ecu().data().Block().ENGINE_Dispacement = 1600;
    // Reading the group loads the ECU's 1600 so the window starts from the ECU's value.
    readGroup({1, 0, 0});
    show();
    ASSERT_EQ(window->Edit_Dispacement->text(), "1600");
    window->Edit_Dispacement->setText("1800");
    window->Edit_DispacementKeyDown(Qt::Key_Return);
    const uint16_t cell = block().Map[0];
    block().Map[0] = uint16_t(cell + 1);
    // The map cell change is sent with the map page as its source, so it lands in another window's
    // undo history.
    main->Connection().SendNode(Nodes::Calibration, ChangeSource::MapPage);
    // Ticks let both frames reach the simulated ECU before the undo.
    for (int i = 0; i < 6; ++i)
        tick();
    ASSERT_EQ(sim->Ecu().data().Block().ENGINE_Dispacement, 1800);

    EXPECT_TRUE(pressKey(window.get(), Qt::Key_Z, Qt::ControlModifier));
    EXPECT_EQ(window->Label_Status->text(), "Undone: Engine displacement 1800 → 1600 cm³");
    EXPECT_EQ(window->Edit_Dispacement->text(), "1600");
    EXPECT_EQ(block().Map[0], cell + 1) << "another window's change was taken back";
    // The undo queues a single frame, for the displacement field only.
    std::vector<FRAME_RECORD> frames = queued();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].Path, FieldNode("ENGINE_Dispacement"));
    for (int i = 0; i < 4; ++i)
        tick();
    EXPECT_EQ(sim->Ecu().data().Block().ENGINE_Dispacement, 1600);
    EXPECT_EQ(sim->Ecu().data().Block().Map[0], cell + 1);
    render(window.get(), QStringLiteral("configuration-after-undo-en"));

    // A second Ctrl+Z finds nothing, because only this window's one change was on its history.
    EXPECT_TRUE(pressKey(window.get(), Qt::Key_Z, Qt::ControlModifier));
    EXPECT_EQ(window->Label_Status->text(), "Nothing to undo.");
    Translator::instance().setLanguage("pl");
    // Redo in Polish restores 1800, and the status line uses the Polish wording.
    EXPECT_TRUE(pressKey(window.get(), Qt::Key_Y, Qt::ControlModifier));
    EXPECT_TRUE(window->Label_Status->text().startsWith("Ponowiono: "))
        << window->Label_Status->text().toStdString();
    EXPECT_EQ(window->Edit_Dispacement->text(), "1800");
    render(window.get(), QStringLiteral("configuration-after-redo-pl"));
    Translator::instance().setLanguage("en");
}

} // namespace

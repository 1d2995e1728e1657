/*
 * Tests the calibration window against the fixture's controller block and outgoing frame queue:
 * the change-over lists, the injection map grid and its marker, the switch panel, the read timer
 * and the page keys. Most tests set fields in block(), then call RefreshCalibration or route a
 * reply so the window reads them. They drive a list through choose and check the queued frames
 * with expectOneWrite or expectNothingSent. Each test gets a new window registered with main's
 * forms. The Translator is one shared instance, so every test that changes language sets English
 * again before it ends.
 */
#include "../config/ScreenFixture.h"
#include "calibration/MapTableModel.h"
#include "calibration/MapPage.h"
#include "calibration/Unit_Kalibracja.h"
#include "model/Nodes.h"
#include "model/ParameterCatalogue.h"
#include "runtime/Translator.h"
#include "widgets/LedShape.h"
#include "widgets/LiveStrip.h"
#include "widgets/Look.h"
#include "widgets/ShadowButton.h"
#include "widgets/SwitchPanel.h"
#include "widgets/ValueLabel.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>

namespace {

using ChangeOverRules::MapCell;

class CalibrationTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        // A new window per test, so list contents, inserted values and timer state never carry
        // over from the previous test.
        window = std::make_unique<TForm_Kalibracja>(main->Context());
        main->Forms().Register(FormId::Calibration, window.get());
    }
    void TearDown() override
    {
        // Autocalibration mode keeps the timer running after a close, as TimerKeepsPolling shows.
        // Clearing it first lets this close stop the timer whatever the test left in the block.
        block().AUTOCALIBRATION_Mode = 0;
        window->close();
    }

    void show()
    {
        window->resize(1024, 768);
        window->show();
        // Events are processed and the queue is emptied so that frames caused by showing the
        // window do not count against a test's later expectNothingSent or expectOneWrite.
        QCoreApplication::processEvents();
        clearQueue();
    }
    QString cellText(int row, int column) const
    {
        // The grid shows the model's data as text, so the cell is compared as a string, such as
        // "117".
        return window->Map->StringGrid_Mapa_wtrysku->model()->index(row, column).data().toString();
    }
    // The user picks the item with this text.
    static void choose(QComboBox* box, const QString& text)
    {
        // ASSERT_GE only leaves this helper, not the test, so a missing text still fails the test
        // but the caller goes on.
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt sends only on user choice, so it is
        // emitted by hand to run the window's handler as a click would.
        emit box->activated(index);
    }
    QStringList items(QComboBox* box) const
    {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    }

    std::unique_ptr<TForm_Kalibracja> window;
};

TEST_F(CalibrationTest, OrderChecksRefuseWithTheirMessageAndPutTheListBack)
{
    show();
    // OFF is 10 and ON is 30, so ON must stay above 10; "5" and "10" are refused, since equal
    // counts as refused.
    block().CHANGE_OVER_Rail_Temperature_OFF = 10;
    block().CHANGE_OVER_Rail_Temperature_ON = 30;
    window->RefreshCalibration();

    for (const char* refused : {"5", "10"}) {
        choose(window->CB_Gas_Temp_ON, refused);
        expectNothingSent();
        // The refused choice sends nothing, and the list returns to the stored value 30 rather
        // than keeping the refused text.
        EXPECT_EQ(window->CB_Gas_Temp_ON->currentText(), "30");
    }
    EXPECT_EQ(messages, QStringList({QString::fromUtf8("Value must be greater than 10 \u00B0C"),
                                     QString::fromUtf8("Value must be greater than 10 \u00B0C")}));
    choose(window->CB_Gas_Temp_ON, "15");
    // 15 passes the check and goes out as a single byte to node 2.1.4.
    expectOneWrite({2, 1, 4}, {15});

    messages.clear();
    block().CHANGE_OVER_Pressure_ON = 50;
    block().CHANGE_OVER_Pressure_OFF = 30;
    window->RefreshCalibration();
    // OFF must stay below ON, which is 50, shown as "0,50". Choosing that same value is refused
    // just like a greater one.
    choose(window->CB_Pressure_OFF, "0,50");
    expectNothingSent();
    // The limit is written as the list beside it writes values, whatever the system's locale.
    EXPECT_EQ(messages, QStringList{"Value must be less than 0,50 bar"});
    EXPECT_EQ(window->CB_Pressure_OFF->currentText(), "0,30");
    choose(window->CB_Pressure_OFF, "0,40");
    // Pressure is stored in hundredths of a bar, so "0,40" is sent as 40.
    expectOneWrite({2, 1, 8}, {40});
}

TEST_F(CalibrationTest, EveryListSendsItsNodeWithTheStoredValue)
{
    show();
    struct Case
    {
        QComboBox* box;
        const char* text;
        NodePath node;
        std::vector<uint8_t> payload;
    };
    // The payloads show each setting's stored form. RPM is two bytes, low byte first, so 2500 =
    // 0x09C4 is sent as C4 09. The delay "0,5" is 500 = 0x01F4, and the pressure "1,10" is 110.
    const Case cases[] = {
        {window->CB_RPM_ON, "2500", {2, 1, 1}, {0xC4, 0x09}},
        {window->CB_RPM_OFF, "600", {2, 1, 2}, {0x58, 0x02}},
        {window->CB_Max_RMP_on_Gas, "5500", {2, 1, 3}, {0x7C, 0x15}},
        {window->CB_Gas_Temp_OFF, "5", {2, 1, 5}, {5}},
        {window->CB_Reducer_Temp_ON, "70", {2, 1, 6}, {70}},
        {window->CB_Reducer_Temp_OFF, "15", {2, 1, 7}, {15}},
        {window->CB_Pressure_ON, "1,10", {2, 1, 9}, {110}},
        {window->CB_ChangeOver_Delay, "0,5", {2, 1, 10}, {0xF4, 0x01}},
        {window->CB_RisingFalling, "Falling", {2, 1, 12}, {0x02}},
        {window->CB_Overlapp_Time_OFF, "-5", {2, 1, 13}, {0x27}},
        {window->CB_Overlapp_Time_ON, "5", {2, 1, 13}, {0x2C}},
    };
    // The direction field starts at 0, so "Falling" yields just bit 1 (0x02). The overlap field
    // starts at 0x77, where both halves read 0.
    block().CHANGE_OVER_Type_of_ChangeOver = 0;
    block().CHANGE_OVER_Overlapping_Time = 0x77;
    window->RefreshCalibration();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        choose(c.box, c.text);
        expectOneWrite(c.node, c.payload);
    }
}

// The change-over direction is one bit of its field, named with its words by the catalogue.
TEST_F(CalibrationTest, DirectionListSetsItsBitOnlyInTheWordsOfEitherLanguage)
{
    // Bit 0 is set beforehand, so the writes show that only bit 1 changes: 0x03 for Falling, 0x01
    // back for Rising.
    block().CHANGE_OVER_Type_of_ChangeOver = 0x01;
    show();
    choose(window->CB_RisingFalling, "Falling");
    expectOneWrite({2, 1, 12}, {0x03});
    choose(window->CB_RisingFalling, "Rising");
    expectOneWrite({2, 1, 12}, {0x01});

    const ParameterInfo& type = *FindParameter("CHANGE_OVER_Type_of_ChangeOver");
    // Entry 1 of the named bits is the direction; its clear and set words are item 0 and item 1 of
    // the list.
    const NamedBit& direction = NamedBits(type)[1];
    for (const char* language : {"en", "pl"}) {
        SCOPED_TRACE(language);
        Translator::instance().setLanguage(language);
        window->TranslateComponents();
        const QStringList words = {Translate(QString::fromUtf8(direction.clear.data())),
                                   Translate(QString::fromUtf8(direction.set.data()))};
        const QStringList items = {window->CB_RisingFalling->itemText(0),
                                   window->CB_RisingFalling->itemText(1)};
        EXPECT_EQ(window->CB_RisingFalling->count(), 2);
        EXPECT_EQ(items, words);
    }
    // After the loop the language is Polish, so the second item must differ from the English word.
    EXPECT_NE(window->CB_RisingFalling->itemText(1), "Falling") << "Polish words";
    Translator::instance().setLanguage("en");
    window->TranslateComponents();
}

TEST_F(CalibrationTest, ValuesMissingFromAListAreInsertedFirstOnce)
{
    block().CHANGE_OVER_RPM_ON = 1750;
    block().CHANGE_OVER_Petrol_to_gas_delay = 1500;
    block().CHANGE_OVER_Pressure_ON = 105;
    // The high nibble 0 gives 0 - 7 = -7 for OFF, and the low nibble F gives 15 - 7 = 8 for ON.
    block().CHANGE_OVER_Overlapping_Time = 0x0F; // -7 and 8: not in the overlap lists
    window->RefreshCalibration();
    // Refreshing twice checks that a missing value is inserted once, not again on each refresh.
    window->RefreshCalibration();
    EXPECT_EQ(items(window->CB_RPM_ON).count("1750"), 1);
    EXPECT_EQ(items(window->CB_RPM_ON).first(), "1750");
    EXPECT_EQ(window->CB_RPM_ON->currentText(), "1750");
    EXPECT_EQ(window->CB_RPM_ON->count(), 22);
    // 1500 is shown as "1,5", the delay in thousandths with one decimal. Pressure 105 is shown as
    // "1,05".
    EXPECT_EQ(window->CB_ChangeOver_Delay->currentText(), "1,5");
    EXPECT_EQ(window->CB_Pressure_ON->currentText(), "1,05");
    // Overlap values outside the list are not inserted: the lists keep their 11 items and select
    // nothing.
    EXPECT_EQ(window->CB_Overlapp_Time_OFF->currentIndex(), -1);
    EXPECT_EQ(window->CB_Overlapp_Time_ON->currentIndex(), -1);
    EXPECT_EQ(window->CB_Overlapp_Time_ON->count(), 11);

    show();
    block().CHANGE_OVER_Pressure_ON = 80;
    window->RefreshCalibration();
    // The value 1,05 inserted earlier stays in the list after the stored value moves to 80, and
    // choosing it sends 105.
    choose(window->CB_Pressure_ON, "1,05");
    expectOneWrite({2, 1, 9}, {105});
    block().CHANGE_OVER_Overlapping_Time = 0x77;
    window->RefreshCalibration();
    // 0x77 puts 7 in both nibbles, and 7 - 7 gives 0 for both lists, so they select again.
    EXPECT_EQ(window->CB_Overlapp_Time_OFF->currentText(), "0");
    EXPECT_EQ(window->CB_Overlapp_Time_ON->currentText(), "0");
}

// Every change-over list offers what the catalogue lists for its setting, in either
// language: the numbers as the lists write them, the direction's words translated.
TEST_F(CalibrationTest, EveryListShowsItsSettingsItemsInBothLanguages)
{
    // Both overlap lists are built from the one overlap setting, so they must offer the same
    // items.
    const std::pair<QComboBox*, const char*> lists[] = {
        {window->CB_RPM_ON, "CHANGE_OVER_RPM_ON"},
        {window->CB_RPM_OFF, "CHANGE_OVER_RPM_OFF"},
        {window->CB_Max_RMP_on_Gas, "CHANGE_OVER_RPM_Cut_Off"},
        {window->CB_Gas_Temp_ON, "CHANGE_OVER_Rail_Temperature_ON"},
        {window->CB_Gas_Temp_OFF, "CHANGE_OVER_Rail_Temperature_OFF"},
        {window->CB_Reducer_Temp_ON, "CHANGE_OVER_Reducer_Temperature_ON"},
        {window->CB_Reducer_Temp_OFF, "CHANGE_OVER_Reducer_Temperature_OFF"},
        {window->CB_Pressure_ON, "CHANGE_OVER_Pressure_ON"},
        {window->CB_Pressure_OFF, "CHANGE_OVER_Pressure_OFF"},
        {window->CB_ChangeOver_Delay, "CHANGE_OVER_Petrol_to_gas_delay"},
        {window->CB_Overlapp_Time_OFF, "CHANGE_OVER_Overlapping_Time"},
        {window->CB_Overlapp_Time_ON, "CHANGE_OVER_Overlapping_Time"},
        {window->CB_RisingFalling, "CHANGE_OVER_Type_of_ChangeOver"},
    };
    const NamedBit& direction = NamedBits(*FindParameter("CHANGE_OVER_Type_of_ChangeOver"))[1];
    for (const char* language : {"en", "pl"}) {
        Translator::instance().setLanguage(language);
        window->TranslateComponents();
        show();
        for (const auto& [box, name] : lists) {
            SCOPED_TRACE(std::string(language) + " " + name);
            const ParameterInfo& info = *FindParameter(name);
            QStringList expected;
            if (box == window->CB_RisingFalling) {
                expected << Translate(QString::fromUtf8(direction.clear.data()))
                         << Translate(QString::fromUtf8(direction.set.data()));
            } else {
                const NumberPair* pair = PairOf(info);
                // A setting split over two lists takes its items from the pair's own listing; any
                // other setting takes the catalogue's list of values.
                const ListedValues list = pair ? pair->each : ListValues(info, 8, 0);
                for (int i = 0; i < list.count; ++i)
                    expected << QString::fromStdString(ListText(info, list.At(i)));
            }
            EXPECT_EQ(items(box), expected);
        }
        // The window is closed so that the next language's show starts from a hidden window, as
        // the first pass did.
        window->close();
    }
    Translator::instance().setLanguage("en");
    window->TranslateComponents();
}

// A bound list greys while its value may not be the ECU's: the link lost, until the group is
// read again.
TEST_F(CalibrationTest, ListsGreyWhileTheirValuesAreNotTheEcus)
{
    connectToEcu();
    // Reading the calibration group in this connection makes the bound values the ECU's, so
    // nothing is grey yet.
    readGroup(Nodes::Calibration);
    for (QWidget* w : std::initializer_list<QWidget*>{window->CB_RPM_ON, window->CB_RisingFalling,
                                                      window->CB_Overlapp_Time_ON})
        EXPECT_FALSE(FieldBindings::ShownStale(w));
    // The colour is taken while fresh, so the check below can tell that greying really changed it.
    const QColor fresh = window->CB_RPM_ON->palette().color(QPalette::Text);

    loseLink();
    for (QWidget* w : std::initializer_list<QWidget*>{window->CB_RPM_ON, window->CB_RisingFalling,
                                                      window->CB_Overlapp_Time_ON})
        EXPECT_TRUE(FieldBindings::ShownStale(w));
    // Greyed in the colour of the other screens' old values.
    EXPECT_EQ(window->CB_RPM_ON->palette().color(QPalette::Text), Look::StaleDigits);
    EXPECT_NE(fresh, Look::StaleDigits);
    show();
    render(window.get(), QStringLiteral("calibration-changeover-stale-en"));

    // Back again: still grey until the calibration group is read in this connection.
    connectToEcu();
    // A reconnect plus a refresh from the block is not enough; only the group read in the new
    // connection clears the grey.
    window->RefreshCalibration();
    EXPECT_TRUE(FieldBindings::ShownStale(window->CB_RPM_ON));
    readGroup(Nodes::Calibration);
    EXPECT_FALSE(FieldBindings::ShownStale(window->CB_RPM_ON));
}

TEST_F(CalibrationTest, DirectionAndOverlapShowFromVersion10600OrUnknown)
{
    show();
    struct Case
    {
        uint32_t version;
        bool shown;
    };
    // Versions below 10600 hide the direction and overlap widgets. 10600 and above show them, and
    // so does 0.
    for (Case c : {Case{10550, false}, Case{10599, false}, Case{10600, true}, Case{10650, true},
                   Case{0, true}}) {
        block().ECU_Firmware_Version = c.version;
        // Routing the calibration reply is what applies the version, so each case goes through a
        // reply, not a direct refresh.
        main->Connection().Replies().Route(Nodes::Calibration);
        for (QWidget* w : std::initializer_list<QWidget*>{
                 window->CB_RisingFalling, window->Label_RisingFalling,
                 window->CB_Overlapp_Time_OFF, window->CB_Overlapp_Time_ON, window->Label_Overlap,
                 window->Label_Cycles})
            EXPECT_EQ(!w->isHidden(), c.shown) << c.version;
    }
}

TEST_F(CalibrationTest, RefreshRunsOnReplyTwoHundredEvenWhileHidden)
{
    // The window is never shown here, so the results prove the reply refreshes the lists and grid
    // while hidden.
    ASSERT_FALSE(window->isVisible());
    block().CHANGE_OVER_RPM_OFF = 500;
    // The map is laid out row by row with six columns, so index 6 * 2 + 1 = 13 is row 2, column 1.
    block().Map[6 * 2 + 1] = 117;
    block().CHANGE_OVER_Type_of_ChangeOver = 0x02;
    main->Connection().Replies().Route(Nodes::Calibration);
    EXPECT_EQ(window->CB_RPM_OFF->currentText(), "500");
    EXPECT_EQ(window->CB_RisingFalling->currentIndex(), 1);
    EXPECT_EQ(cellText(2, 1), "117");
    EXPECT_EQ(cellText(0, 0), "100");
}

// The model is a view of the block, never a copy that could fall behind it: a reply tells
// every view of the whole map at once.
TEST_F(CalibrationTest, MapModelReadsTheBlockAndTellsItsViewsOfARefresh)
{
    auto* model = qobject_cast<MapTableModel*>(window->Map->StringGrid_Mapa_wtrysku->model());
    ASSERT_NE(model, nullptr);
    // The value is written straight into the block, with no reply, and the model shows it at once,
    // so the model reads the block instead of holding a copy.
    block().Map[MapOperations::Index(14, 5)] = 321;
    EXPECT_EQ(model->index(14, 5).data().toString(), "321") << "read from the block as it is";
    EXPECT_EQ(model->Values()[MapOperations::Index(14, 5)], 321);
    // Row 15 is past the last of the 15 rows, so its index is invalid.
    EXPECT_FALSE(model->index(15, 0).isValid());

    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    main->Connection().Replies().Route(Nodes::Calibration);
    // One signal from (0,0) to (14,5) covers all 90 cells, instead of one signal per cell.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>(), model->index(0, 0));
    EXPECT_EQ(changed[0][1].value<QModelIndex>(), model->index(14, 5));
}

TEST_F(CalibrationTest, MapGridHeadingsAndWholeGroupSend)
{
    const QAbstractItemModel* grid = window->Map->StringGrid_Mapa_wtrysku->model();
    EXPECT_EQ(grid->rowCount(), 15);
    EXPECT_EQ(grid->columnCount(), 6);
    EXPECT_EQ(grid->headerData(0, Qt::Horizontal).toString(), "1000");
    EXPECT_EQ(grid->headerData(5, Qt::Horizontal).toString(), "6000");
    EXPECT_EQ(grid->headerData(0, Qt::Vertical).toString(), "1 ms");
    EXPECT_EQ(grid->headerData(14, Qt::Vertical).toString(), "15 ms");
    EXPECT_EQ(window->Map->Label_MapCorner->text(), "RPM/inj");

    window->SendCalibration();
    // SendCalibration sends the whole calibration group, map included, as expectMapSent checks.
    expectMapSent();

    window->Map->SelectCells(QRect(QPoint(0, 1), QPoint(1, 2)));
    EXPECT_EQ(window->Map->Selection(), QRect(QPoint(0, 1), QPoint(1, 2)));
}

TEST_F(CalibrationTest, MarkerStandsInTheCellOfTheOperatingPoint)
{
    show();
    window->Button_MapClick();
    QCoreApplication::processEvents();
    struct Case
    {
        uint16_t rpm;
        uint16_t petrolUs;
        MapCell cell;
    };
    for (Case c : {Case{850, 2500, {2, 0}}, Case{7200, 16000, {14, 5}}, Case{1000, 999, {0, 1}},
                   Case{4999, 14000, {14, 4}}}) {
        block().RPM = c.rpm;
        block().Petrol_inj = c.petrolUs;
        window->Timer_ReadTimer();
        EXPECT_EQ(window->Map->MarkerCell(), c.cell);
        // Checked against the grid as it is laid out, not against the formula.
        const QRect cellRect = window->Map->StringGrid_Mapa_wtrysku->visualRect(
            window->Map->StringGrid_Mapa_wtrysku->model()->index(c.cell.row, c.cell.column));
        EXPECT_TRUE(cellRect.contains(window->Map->B_W->geometry())) << c.rpm << " " << c.petrolUs;
        // The marker sits in the cell's bottom-right corner, so its bottom-right must match the
        // cell's exactly.
        EXPECT_EQ(window->Map->B_W->geometry().bottomRight(), cellRect.bottomRight());
    }
    // The marker is a disabled button, so clicks on it do nothing.
    EXPECT_FALSE(window->Map->B_W->isEnabled());
}

// Without fresh live values the switch panel shows no fuel or gas level and the map shows
// no operating point, as the strip shows dashes; a reply brings them back.
TEST_F(CalibrationTest, SwitchLedsAndMarkerGoDarkWhenNothingIsFresh)
{
    connectToEcu();
    show();
    window->Button_MapClick();
    fillLiveValues();
    auto litLeds = [&] {
        int lit = 0;
        for (LedShape* led : window->Map->Panel1->Leds())
            lit += led->Colour() == Look::BrightGreen || led->Colour() == Look::Red;
        return lit;
    };
    main->Connection().Replies().Route(Nodes::Live);
    window->Timer_ReadTimer();
    EXPECT_GT(litLeds(), 0);
    EXPECT_GT(window->Map->Panel1->LitLevelLeds(), 0);
    EXPECT_TRUE(window->Map->B_W->isVisibleTo(window.get()));

    // A second and more without a live reply: the block still holds the old values.
    for (int i = 0; i < 8; ++i)
        window->Timer_ReadTimer();
    EXPECT_EQ(litLeds(), 0);
    EXPECT_FALSE(window->Map->B_W->isVisibleTo(window.get()));
    for (const char* language : {"en", "pl"}) {
        Translator::instance().setLanguage(language);
        window->TranslateComponents();
        render(window.get(), QStringLiteral("calibration-map-stale-%1").arg(language));
    }
    Translator::instance().setLanguage("en");
    window->TranslateComponents();

    // One live reply and a tick make the levels and marker return, without any reconnect.
    main->Connection().Replies().Route(Nodes::Live);
    window->Timer_ReadTimer();
    EXPECT_GT(window->Map->Panel1->LitLevelLeds(), 0);
    EXPECT_TRUE(window->Map->B_W->isVisibleTo(window.get()));
}

TEST_F(CalibrationTest, TimerKeepsPollingAfterACloseDuringAnAutocalibration)
{
    show();
    EXPECT_TRUE(window->TimerRunning());
    EXPECT_EQ(window->Timer_Read->interval(), 200);
    int refreshes = 0;
    QObject::connect(&main->Connection(), &EcuConnection::autocalibrationRefresh,
                     [&] { ++refreshes; });

    block().AUTOCALIBRATION_Mode = 1;
    // The window takes the autocalibration flag from the block on a tick, so this tick must come
    // before the close for the timer to keep running.
    window->Timer_ReadTimer(); // the flag follows the block from this tick
    window->close();
    EXPECT_TRUE(window->TimerRunning());
    clearQueue();

    int polls = 0;
    for (int tickNo = 1; tickNo <= 15; ++tickNo) {
        window->Timer_ReadTimer();
        for (const FRAME_RECORD& f : queued()) {
            EXPECT_EQ(bytes(f), expectedRead({2, 4, 0}));
            ++polls;
        }
        clearQueue();
    }
    // 15 ticks with a poll on every fifth give polls at ticks 5, 10 and 15.
    EXPECT_EQ(polls, 3) << "one poll of 2.4.0 every fifth tick";
    // 16 refreshes come from one per tick: the tick before the close plus the 15 in the loop.
    EXPECT_EQ(refreshes, 16);

    // The ECU ends the run: polling stops; the timer stops at the next close.
    block().AUTOCALIBRATION_Mode = 0;
    for (int i = 0; i < 10; ++i)
        window->Timer_ReadTimer();
    expectNothingSent();
    // After the ECU ends the run, showing and closing again is what stops the timer; the ticks
    // alone left it running.
    show();
    window->close();
    EXPECT_FALSE(window->TimerRunning());
}

TEST_F(CalibrationTest, ClosingWithoutAutocalibrationStopsTheTimer)
{
    show();
    window->close();
    EXPECT_FALSE(window->TimerRunning());
    // Ticks called by hand after the close still send nothing, so the handler itself checks that
    // polling is off, not just the timer.
    for (int i = 0; i < 6; ++i)
        window->Timer_ReadTimer();
    expectNothingSent();
}

TEST_F(CalibrationTest, SwitchButtonByFirmware)
{
    show();
    block().ECU_Firmware_Version = 10600;
    block().ECU_Switch_Request = 0;
    window->Map->Panel1->Button_centralka->click();
    // From firmware 10600 the switch button writes a request of 1 to node 5.16.0.
    expectOneWrite({5, 16, 0}, {1});
    block().ECU_Firmware_Version = 10599;
    block().Ster = 3;
    // Below 10600 the same button instead writes to node 3.1.0. The handler is called directly and
    // reaches the same code as the panel's button.
    window->Button_centralkaClick();
    expectOneWrite({3, 1, 0}, {1});
}

TEST_F(CalibrationTest, KeysSwitchPagesAndCloseOpensOtherWindows)
{
    show();
    EXPECT_TRUE(pressKey(window.get(), Qt::Key_F8));
    // F8 opens the map page and latches the map button; F7 returns to page 0.
    EXPECT_EQ(window->PageControl1->currentIndex(), 1);
    EXPECT_TRUE(window->Button_Map->Latched());
    EXPECT_TRUE(pressKey(window.get(), Qt::Key_F7));
    EXPECT_EQ(window->PageControl1->currentIndex(), 0);
    EXPECT_TRUE(pressKey(window.get(), Qt::Key_F5));
    EXPECT_TRUE(pressKey(window.get(), Qt::Key_F6));
    // F5 and F6 are handled keys, but in this state neither queues a frame.
    expectNothingSent();
    EXPECT_TRUE(pressKey(window.get(), Qt::Key_F10));
    EXPECT_FALSE(window->isVisible());
}

// A change made on the screen reaches the simulated ECU, and its engine follows it: with
// the change-over set to cold, low and falling, the idling car goes over to gas.
TEST_F(CalibrationTest, ChangeOverSettingsReachTheSimulatedEngine)
{
    connectToEcu();
    show();
    choose(window->CB_Gas_Temp_OFF, "1");
    choose(window->CB_Gas_Temp_ON, "5");
    choose(window->CB_Reducer_Temp_OFF, "1");
    choose(window->CB_Reducer_Temp_ON, "5");
    choose(window->CB_RPM_ON, "1000");
    choose(window->CB_RisingFalling, "Falling");
    choose(window->CB_ChangeOver_Delay, "0,0");
    choose(window->CB_Pressure_OFF, "0,20");
    choose(window->CB_Pressure_ON, "0,50");
    // Sixty ticks let the queued writes reach the simulator and its engine respond.
    for (int i = 0; i < 60; ++i)
        tick();
    const CONTROLLER_BLOCK& ecu = sim->Ecu().data().Block();
    EXPECT_EQ(ecu.CHANGE_OVER_Rail_Temperature_ON, 5);
    EXPECT_EQ(ecu.CHANGE_OVER_RPM_ON, 1000);
    EXPECT_EQ(ecu.CHANGE_OVER_Type_of_ChangeOver & 2, 2);
    // The block here is the screen's copy, refreshed from live replies, so Ster shows the
    // simulated ECU's state.
    EXPECT_EQ(block().Ster, 2) << "the live values report gas";
    EXPECT_GT(block().Gas_inj, 0);
}

TEST_F(CalibrationTest, BothPagesInEnglishAndPolishRenderToPictures)
{
    connectToEcu();
    fillLiveValues();
    block().ECU_Firmware_Version = 10650;
    block().CHANGE_OVER_RPM_ON = 1750;
    for (int i = 0; i < 90; ++i)
        block().Map[i] = static_cast<uint16_t>(92 + (i * 7) % 23);
    window->RefreshCalibration();
    for (const char* language : {"en", "pl"}) {
        Translator::instance().setLanguage(language);
        window->TranslateComponents();
        show();
        window->Button_ChangeClick();
        // A tick before rendering fills the live values and, on the map page, places the marker.
        window->Timer_ReadTimer();
        render(window.get(), QStringLiteral("calibration-changeover-%1").arg(language));
        window->Button_MapClick();
        window->Map->SelectCells(QRect(QPoint(1, 2), QPoint(2, 4)));
        QCoreApplication::processEvents();
        window->Timer_ReadTimer();
        render(window.get(), QStringLiteral("calibration-map-%1").arg(language));
        // Closing between languages makes each pass start with show from a hidden window.
        window->close();
    }
    Translator::instance().setLanguage("en");
    window->TranslateComponents();
}

} // namespace

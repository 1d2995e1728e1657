/*
 * Drives the calibration window's map page the way a user would: keys, mouse drags, the context
 * menu, the value dialog and the clipboard. It checks the map cells, the grid's text and colours,
 * the status line and what reaches the ECU. MapPageTest registers the window and value dialog as
 * the program does and resets every cell to 100. Most tests call showMap first, then clearQueue
 * before the step under test, so that expectMapSent or expectNothingSent judges that step alone.
 * Dwell tests feed live refreshes or capture files and read the time per cell back from the grid.
 */
#include "calibration/MapPage.h"

#include "../config/ScreenFixture.h"
#include "calibration/MapTableModel.h"
#include "calibration/Unit_Kalibracja.h"
#include "calibration/Unit_Value.h"
#include "live/CaptureFile.h"
#include "model/Nodes.h"
#include "model/ParameterCatalogue.h"
#include "runtime/Translator.h"
#include "widgets/Look.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <bitset>
#include <cmath>

namespace {

// The calibration window on its map page, with the value dialog, as the program registers
// them; every cell 100 but for a slope down the first column.
class MapPageTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        // Both forms take the main form's context, and registering them under their FormId is what
        // lets the map page's ShowValueDialog open this `value` dialog.
        window = std::make_unique<TForm_Kalibracja>(main->Context());
        value = std::make_unique<TForm_Value>(main->Context());
        main->Forms().Register(FormId::Calibration, window.get());
        main->Forms().Register(FormId::Value, value.get());
        resetMap();
    }
    // Hides the value dialog, the change list and the window, so that nothing shown by one test is
    // still visible in the next.
    void TearDown() override
    {
        value->hide();
        window->Map->Form_Changes->hide();
        window->hide();
    }
    void resetMap()
    {
        for (uint16_t& cell : block().Map)
            cell = 100;
        // The grid's model shows the map only after this refresh, so every test starts from a grid
        // of 100s.
        window->RefreshCalibration();
    }
    void showMap()
    {
        // A fixed size keeps cell positions and rendered pictures the same from run to run.
        window->resize(1024, 768);
        window->show();
        window->Button_MapClick();
        // Lets the page switch and first layout happen before keys or mouse events arrive;
        // clearQueue then drops whatever showing the page sent.
        QCoreApplication::processEvents();
        clearQueue();
    }
    QTableView* grid() const { return window->Map->StringGrid_Mapa_wtrysku; }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(grid(), Qt::Key(k), modifiers);
    }
    // The map is stored row after row with six columns to a row, over 15 rows (QRect(0, 0, 6, 15)
    // is the whole map). For example, cell(14, 5) is Map[89], the last cell.
    uint16_t& cell(int row, int column) { return block().Map[6 * row + column]; }

    std::unique_ptr<TForm_Kalibracja> window;
    std::unique_ptr<TForm_Value> value;
};

TEST_F(MapPageTest, EveryOperationKeyActsOnTheSelectionAndSendsTheGroupOnce)
{
    // QRect selections are (column, row, width, height), while row and column name the single cell
    // checked afterwards.
    struct Case
    {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QRect selection;
        int row, column, expected; // one cell to look at afterwards
        int changed;               // cells the key changed
    };
    // Worked examples: "both" spans rows 10–13 and columns 0–3 with corners 100, 130, 130 and 160,
    // so cell (11, 1) is 100 + 30/3 + 30/3 = 120, and the 12 cells that are not corners change.
    // "along rows" runs from 100 to 130 over columns 0–3 and fills 110 and 120.
    const Case cases[] = {
        {"plus", Qt::Key_Plus, Qt::NoModifier, QRect(0, 0, 2, 2), 1, 1, 101, 4},
        {"shifted plus", Qt::Key_Plus, Qt::ShiftModifier, QRect(0, 0, 1, 1), 0, 0, 101, 1},
        {"minus", Qt::Key_Minus, Qt::NoModifier, QRect(5, 14, 1, 1), 14, 5, 99, 1},
        {"times", Qt::Key_Asterisk, Qt::NoModifier, QRect(0, 0, 6, 15), 7, 3, 101, 90},
        {"divide", Qt::Key_Slash, Qt::NoModifier, QRect(2, 3, 1, 4), 6, 2, 99, 4},
        {"fill", Qt::Key_F, Qt::NoModifier, QRect(0, 0, 6, 1), 0, 5, 50, 5},
        {"along rows", Qt::Key_H, Qt::NoModifier, QRect(0, 4, 4, 1), 4, 1, 110, 2},
        {"along columns", Qt::Key_V, Qt::NoModifier, QRect(5, 0, 1, 4), 1, 5, 110, 2},
        {"both", Qt::Key_B, Qt::NoModifier, QRect(0, 10, 4, 4), 11, 1, 120, 12},
        {"smooth", Qt::Key_S, Qt::NoModifier, QRect(2, 7, 1, 1), 7, 2, 110, 1},
    };
    showMap();
    // Every key is pressed under both languages, so an operation must not depend on translated
    // text.
    for (const char* language : {"en", "pl"}) {
        Translator::instance().setLanguage(language);
        window->TranslateComponents();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(language) + " " + c.name);
            resetMap();
            const char* name = c.name;
            // The edges the interpolations start from, and a cell to smooth toward.
            if (std::string_view(name) == "fill")
                cell(0, 0) = 50;
            if (std::string_view(name) == "along rows")
                cell(4, 3) = 130;
            if (std::string_view(name) == "along columns")
                cell(3, 5) = 130;
            if (std::string_view(name) == "both") {
                cell(10, 3) = 130;
                cell(13, 0) = 130;
                cell(13, 3) = 160;
            }
            if (std::string_view(name) == "smooth")
                cell(6, 2) = 180;
            // Changes are counted against the model's values, which already hold the edge cells
            // written above.
            const MapOperations::Map before = window->Map->Model()->Values();
            window->Map->SelectCells(c.selection);
            // Drops anything queued by selecting, so the send that is checked afterwards comes
            // from the key alone.
            clearQueue();
            key(c.key, c.modifiers);
            EXPECT_EQ(cell(c.row, c.column), c.expected);
            int changed = 0;
            for (size_t i = 0; i < before.size(); ++i)
                changed += block().Map[i] != before[i];
            EXPECT_EQ(changed, c.changed);
            // The grid's text must show the new value as well, not only the block behind it.
            EXPECT_EQ(grid()->model()->index(c.row, c.column).data().toString(),
                      QString::number(c.expected));
            // Each operation sends the map group exactly once, however many cells it changed.
            expectMapSent();
        }
    }
    // The menu action below is found by its English text, so English is restored first.
    Translator::instance().setLanguage("en");
    window->TranslateComponents();

    // The mouse: the grid's right button offers the same operations.
    resetMap();
    window->Map->SelectCells(QRect(0, 0, 2, 1));
    // The signal is emitted directly, as the grid would emit it on a right click at that point of
    // the viewport.
    emit grid()->customContextMenuRequested(QPoint(10, 10));
    ASSERT_TRUE(window->Map->Menu_Map->isVisible());
    QAction* raise = nullptr;
    for (QAction* action : window->Map->Menu_Map->actions())
        if (action->text().startsWith("Raise by 1 %"))
            raise = action;
    ASSERT_NE(raise, nullptr);
    render(window->Map->Menu_Map, QStringLiteral("map-menu-en"));
    // The menu is closed before the action is triggered, as a click on the action would close it.
    window->Map->Menu_Map->close();
    raise->trigger();
    EXPECT_EQ(cell(0, 1), 101);
    expectMapSent();

    // An operation that changes nothing sends nothing: along a row of one cell.
    resetMap();
    // A selection one column wide and three rows tall has no cells between its ends along a row,
    // so H changes nothing.
    window->Map->SelectCells(QRect(2, 2, 1, 3));
    key(Qt::Key_H);
    expectNothingSent();
    // The keys mean nothing on the change-over page.
    window->Button_ChangeClick();
    key(Qt::Key_Plus);
    EXPECT_EQ(cell(2, 2), 100);
    expectNothingSent();
}

TEST_F(MapPageTest, ResultsBeyondTheRangeAreHeldAndTheWindowSaysHowMany)
{
    showMap();
    cell(0, 0) = 9999;
    cell(0, 1) = 9990;
    // Selects row 0, columns 0 to 2.
    window->Map->SelectCells(QRect(0, 0, 3, 1));
    key(Qt::Key_Asterisk); // 101 %: 10099 and 10090 held at 9999, the third cell 101
    EXPECT_EQ(cell(0, 0), 9999);
    EXPECT_EQ(cell(0, 1), 9999);
    EXPECT_EQ(cell(0, 2), 101);
    EXPECT_EQ(window->Map->StatusText(), "2 cells held at the limits (0 to 9999).");
    expectMapSent();

    // Only held cells: nothing changes, nothing is sent, still said.
    window->Map->SelectCells(QRect(0, 0, 1, 1));
    key(Qt::Key_Plus);
    EXPECT_EQ(window->Map->StatusText(), "1 cell held at the limits (0 to 9999).");
    expectNothingSent();

    // The value dialog's new choices hold at the bounds too, and are said the same way.
    window->Map->SelectCells(QRect(1, 1, 2, 1));
    // Set after selecting: subtracting 40 gives 30 − 40 = −10, which is held at 0, and 100 − 40 =
    // 60 for the other cell.
    cell(1, 1) = 30;
    window->Map->ShowValueDialog();
    value->RadioButton_Subtract->setChecked(true);
    value->Edit_Value->setText("40");
    value->Button_OKClick();
    EXPECT_EQ(cell(1, 1), 0);
    EXPECT_EQ(cell(1, 2), 60);
    EXPECT_EQ(window->Map->StatusText(), "1 cell held at the limits (0 to 9999).");
    expectMapSent();
    window->Map->ShowValueDialog();
    // 103 % of 60 is 61.8, shown as 62, and 0 stays 0. No cell is held, so the status is cleared.
    value->RadioButton_Multiply->setChecked(true);
    value->Edit_Value->setText("103");
    value->Button_OKClick();
    EXPECT_EQ(cell(1, 1), 0);
    EXPECT_EQ(cell(1, 2), 62);
    EXPECT_EQ(window->Map->StatusText(), "");
    expectMapSent();
}

TEST_F(MapPageTest, UndoAndRedoOfMapAndSettingsReachTheEcuByteForByteAndAreListed)
{
    connectToEcu();
    // Both groups read in this connection, as the download does: changes may go.
    main->Connection().RequestNode(Nodes::Configuration);
    main->Connection().RequestNode(Nodes::Calibration);
    for (int i = 0; i < 10; ++i)
        tick();
    showMap();
    // Collects, in order, the bytes that the configuration and calibration nodes mark in the
    // block, so two states of the ECU can be compared byte for byte.
    auto settings = [](CONTROLLER_DATA& data) {
        std::bitset<CONTROLLER_DATA::BlockSize> mask;
        CONTROLLER_DATA::MarkNode(Nodes::Configuration, mask);
        CONTROLLER_DATA::MarkNode(Nodes::Calibration, mask);
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < mask.size(); ++i)
            if (mask.test(i))
                bytes.push_back(data.Bytes()[i]);
        return bytes;
    };
    CONTROLLER_DATA& ecu = sim->Ecu().data();
    const std::vector<uint8_t> start = settings(ecu);
    const uint16_t cylinders = block().ENGINE_No_Cylinders;

    // A setting of the configuration, as its window sends it, then the whole map raised.
    block().ENGINE_No_Cylinders = uint8_t(cylinders == 6 ? 4 : 6);
    main->Connection().SendNode(FieldNode("ENGINE_No_Cylinders"));
    const uint16_t first = cell(0, 0);
    window->Map->SelectCells(QRect(0, 0, 6, 15));
    key(Qt::Key_Plus);
    // Ticks let the queued sends reach the simulated ECU.
    for (int i = 0; i < 20; ++i)
        tick();
    const std::vector<uint8_t> changed = settings(ecu);
    ASSERT_NE(changed, start);

    // One row per operation of this page, with its cells; the configuration's change is
    // another window's and not listed here.
    key(Qt::Key_F11);
    QTreeWidget* list = window->Map->List_Changes;
    ASSERT_TRUE(window->Map->Form_Changes->isVisible());
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Correction map, cells changed: 90");
    EXPECT_EQ(list->topLevelItem(0)->text(1), "90");
    for (const char* language : {"en", "pl"}) {
        Translator::instance().setLanguage(language);
        window->TranslateComponents();
        QCoreApplication::processEvents();
        render(window->Map->Form_Changes, QStringLiteral("map-changes-%1").arg(language));
    }
    Translator::instance().setLanguage("en");
    window->TranslateComponents();
    window->Map->Form_Changes->close();

    // The page takes back its own operation only: the map is the ECU's again, the number of
    // cylinders changed in another window stays.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(cell(0, 0), first) << "the grid's block takes the old map at once";
    EXPECT_EQ(grid()->model()->index(0, 0).data().toString(), QString::number(first));
    for (int i = 0; i < 20; ++i)
        tick();
    EXPECT_EQ(ecu.Block().Map[0], first);
    // The cylinder count was changed outside this page, so undo leaves it and the settings stay
    // unlike the start.
    EXPECT_NE(ecu.Block().ENGINE_No_Cylinders, cylinders);
    EXPECT_NE(settings(ecu), start);
    // The page held one operation, already taken back, so F3 finds nothing to undo and says so.
    key(Qt::Key_F3);
    EXPECT_EQ(window->Map->StatusText(), "Nothing to undo.");

    key(Qt::Key_Y, Qt::ControlModifier);
    key(Qt::Key_F9);
    for (int i = 0; i < 20; ++i)
        tick();
    // After redo the ECU's bytes equal those after the raise, so the raised map is sent again in
    // full.
    EXPECT_EQ(settings(ecu), changed);
    EXPECT_EQ(cell(0, 0), first + 1);

    // A change-over setting taken back on its own page: the list shows the old value again.
    window->Button_ChangeClick();
    QComboBox* rpm = window->CB_RPM_ON;
    const QString before = rpm->currentText();
    // Picks an entry different from the current one, so the choice is always a change.
    const int other = rpm->currentIndex() == 0 ? 1 : 0;
    rpm->setCurrentIndex(other);
    // setCurrentIndex does not emit activated, so the signal a user's choice would emit is raised
    // by hand.
    emit rpm->activated(other);
    ASSERT_NE(rpm->currentText(), before);
    // The combo box takes Ctrl+Z itself and returns to its previous entry.
    QTest::keyClick(rpm, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rpm->currentText(), before);
}

TEST_F(MapPageTest, CopiedCellsPastedBackSendTheSameCellsAndBadTextIsRefusedWithItsReason)
{
    showMap();
    // Gives each cell its own value, from 80 to 169, so a paste in the wrong place would show.
    for (int i = 0; i < 90; ++i)
        block().Map[i] = uint16_t(80 + i);
    window->RefreshCalibration();
    const MapOperations::Map original = window->Map->Model()->Values();
    window->Map->SelectCells(QRect(0, 0, 6, 15));
    key(Qt::Key_C, Qt::ControlModifier);
    const QString copied = QApplication::clipboard()->text();
    // The copy carries headings: a corner label and then the column headings, starting at 1000 and
    // 2000.
    EXPECT_TRUE(copied.startsWith("RPM/inj\t1000\t2000")) << copied.toStdString();
    expectNothingSent();

    // Smoothing changes the map so the paste has something to restore; clearQueue drops the
    // smoothing's send.
    key(Qt::Key_S);
    clearQueue();
    ASSERT_NE(window->Map->Model()->Values(), original);
    // Pasted at the cursor, one cell selected.
    window->Map->SelectCells(QRect(0, 0, 1, 1));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(window->Map->Model()->Values(), original);
    expectMapSent();

    // Spreadsheet cells without headings into a selection of their size.
    QApplication::clipboard()->setText("7\t8\r\n9\t10\r\n");
    window->Map->SelectCells(QRect(4, 13, 2, 2));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(cell(14, 5), 10);
    expectMapSent();

    struct Refused
    {
        const char* text;
        QRect selection;
        const char* reason;
    };
    // The fit case places three columns at column 4, which would need columns 4 to 6 of a
    // six-column map. Each refused paste leaves the map unchanged and sends nothing.
    const Refused refused[] = {
        {"1\t2\n3\tx\n", QRect(0, 0, 1, 1), "Not pasted: row 2, column 2 is not a number (x)."},
        {"1\t10000\n", QRect(0, 0, 1, 1),
         "Not pasted: row 1, column 2 holds 10000, outside 0 to 9999."},
        {"1\t2\t3\n", QRect(4, 0, 1, 1),
         "Not pasted: a block of 1 row by 3 columns does not fit the selection or the map from "
         "the cursor."},
        {"1\t2\n3\n", QRect(0, 0, 1, 1), "Not pasted: row 2 has 1 cell, the first row has 2."},
        {"", QRect(0, 0, 1, 1), "Nothing to paste: the clipboard holds no cells."},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.text);
        const MapOperations::Map before = window->Map->Model()->Values();
        QApplication::clipboard()->setText(QString::fromUtf8(r.text));
        window->Map->SelectCells(r.selection);
        key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(window->Map->StatusText(), r.reason);
        EXPECT_EQ(window->Map->Model()->Values(), before);
        expectNothingSent();
    }
}

// WCAG's contrast ratio of two colours.
double contrast(const QColor& a, const QColor& b)
{
    auto channel = [](double c) {
        // Turns an sRGB channel from 0 to 1 into linear light before it is weighted.
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    auto luminance = [&](const QColor& c) {
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double x = luminance(a) + 0.05;
    const double y = luminance(b) + 0.05;
    return std::max(x, y) / std::min(x, y);
}

TEST_F(MapPageTest, CellsAreColouredAroundAHundredWithReadableTextOnEveryColour)
{
    // Cell i holds values[i] at row i / 6 and column i % 6, so 9999 sits at row 1, column 4.
    const int values[] = {0, 50, 70, 85, 99, 100, 101, 115, 130, 150, 9999};
    for (size_t i = 0; i < std::size(values); ++i)
        block().Map[i] = uint16_t(values[i]);
    window->RefreshCalibration();
    const QAbstractItemModel* model = grid()->model();
    auto ground = [&](size_t i) {
        return model->index(int(i) / 6, int(i) % 6).data(Qt::BackgroundRole).value<QColor>();
    };
    for (size_t i = 0; i < std::size(values); ++i) {
        SCOPED_TRACE(values[i]);
        const QColor ink =
            model->index(int(i) / 6, int(i) % 6).data(Qt::ForegroundRole).value<QColor>();
        // 4.5 is the WCAG contrast needed for normal text, checked for the ink on every
        // background.
        EXPECT_GE(contrast(ground(i), ink), 4.5);
    }
    EXPECT_EQ(ground(5), Look::FieldGround) << "100 % is the plain ground";
    EXPECT_GT(ground(0).blue(), ground(0).red()) << "lean is blue";
    EXPECT_GT(ground(10).red(), ground(10).blue()) << "rich is red";
    // 0 and 50 get the same colour, so the blue scale has reached its end by 50.
    EXPECT_EQ(ground(0), ground(1)) << "the scale is full beyond its span";
    EXPECT_GT(ground(3).blue(), ground(4).blue()) << "leaner is bluer";
    EXPECT_GT(ground(7).red(), ground(6).red()) << "richer is redder";
}

TEST_F(MapPageTest, TimePerCellFromTheLiveValuesAndFromACaptureAndThePicturesOfBoth)
{
    connectToEcu();
    showMap();
    // Values from 75 to 124, so the coloured renders show both sides of 100.
    for (int i = 0; i < 90; ++i)
        block().Map[i] = uint16_t(75 + (i * 7) % 50);
    window->RefreshCalibration();
    // The engine at 2350 rpm and 3.25 ms for ten refreshes: two seconds in one cell.
    for (int i = 0; i < 10; ++i) {
        tick();
        fillLiveValues();
        window->Timer_ReadTimer();
    }
    const ChangeOverRules::MapCell at = window->Map->MarkerCell();
    EXPECT_NEAR(window->Map->Dwell().Seconds(at.row, at.column), 2.0, 1e-9);
    EXPECT_FALSE(window->Map->Trail().Points().empty());
    // T switches the grid to the time per cell, where unreached cells show "-"; pressing it again
    // brings back the values.
    key(Qt::Key_T);
    ASSERT_TRUE(window->Map->DwellShown());
    EXPECT_EQ(grid()->model()->index(at.row, at.column).data().toString(), "2.0 s");
    EXPECT_EQ(grid()->model()->index(0, 0).data().toString(), "-");
    key(Qt::Key_T);
    EXPECT_EQ(grid()->model()->index(0, 0).data().toString(), QString::number(block().Map[0]));

    // A capture of three rows at 1000 rpm and 1 ms and one at 6000 rpm and 15 ms, and a
    // longer drive over much of the map.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("drive.dat"));
    const QString longer = folder.filePath(QStringLiteral("longer.dat"));
    // Petrol_inj is written in microseconds, so 1000 is the 1 ms of the comment above.
    auto write = [](const QString& name, const std::vector<std::pair<int, int>>& points) {
        CaptureFile file;
        ASSERT_EQ(file.Open(name.toStdString()), CaptureFile::Status::Ok);
        CONTROLLER_BLOCK row{};
        for (auto [rpm, us] : points) {
            row.RPM = uint16_t(rpm);
            row.Petrol_inj = uint16_t(us);
            ASSERT_EQ(file.WriteRow(row), CaptureFile::Status::Ok);
        }
    };
    // Three rows land in one cell and one row in another, so 2 of the 90 cells are reached and 88
    // are not.
    write(path, {{1000, 1000}, {1000, 1000}, {1000, 1000}, {6000, 15000}});
    std::vector<std::pair<int, int>> drive;
    // Rpm from 1200 to 4999 and injection from 2000 to 8900 µs, in steps of 100.
    for (int i = 0; i < 400; ++i)
        drive.push_back({1200 + (i * 37) % 3800, 2000 + (i * 13) % 70 * 100});
    write(longer, drive);
    // The picker stands in for the file dialog, so O loads this path without a window.
    window->Map->SetCaptureFilePicker([&] { return path; });
    key(Qt::Key_O);
    ASSERT_TRUE(window->Map->DwellShown());
    const MapDwell& dwell = window->Map->Dwell();
    EXPECT_EQ(dwell.CellsNeverReached(), 88);
    // Each captured row counts 0.15 s, so four rows give 0.6 s.
    EXPECT_NEAR(dwell.TotalSeconds(), 4 * 0.15, 1e-9);
    EXPECT_EQ(window->Map->StatusText(), "Time per cell from drive.dat: 88 cells never reached.");

    for (const char* language : {"en", "pl"}) {
        Translator::instance().setLanguage(language);
        window->TranslateComponents();
        // The time per cell of a drive over the whole map, then the coloured values.
        window->Map->LoadCapture(longer);
        window->Map->SelectCells(QRect(1, 2, 2, 3));
        QCoreApplication::processEvents();
        render(window.get(), QStringLiteral("map-time-per-cell-%1").arg(language));
        key(Qt::Key_T);
        QCoreApplication::processEvents();
        render(window.get(), QStringLiteral("map-coloured-%1").arg(language));
    }
    Translator::instance().setLanguage("en");
    window->TranslateComponents();
}

} // namespace

namespace {

// Where a cell of the grid is on its viewport.
QPoint centre(QTableView* grid, int row, int column)
{
    // visualRect is in viewport coordinates, which is where the mouse events are sent.
    return grid->visualRect(grid->model()->index(row, column)).center();
}

// Whether any pixel of the cell's picture has the cursor's colour.
bool drawnAsCursor(QTableView* grid, const QImage& picture, int row, int column)
{
    // Scans every pixel of the cell's rectangle for an exact match with the cursor colour.
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (picture.pixelColor(x, y) == Look::MapCursor)
                return true;
    return false;
}

TEST_F(MapPageTest, FillCopiesTheCellASelectionStartedFromWhichIsDrawnAsTheCursor)
{
    showMap();
    // A drag from (row 2, column 1) down to (row 5, column 3).
    cell(2, 1) = 50;
    cell(5, 3) = 70;
    window->RefreshCalibration();
    QWidget* viewport = grid()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, centre(grid(), 2, 1));
    QTest::mouseMove(viewport, centre(grid(), 4, 2));
    QTest::mouseMove(viewport, centre(grid(), 5, 3));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, centre(grid(), 5, 3));
    // The drag covers columns 1 to 3 and rows 2 to 5, which is (1, 2, 3, 4) as (column, row,
    // width, height).
    ASSERT_EQ(window->Map->Selection(), QRect(1, 2, 3, 4));
    // The cursor stays at the cell the drag started from, (column 1, row 2), not at the cell where
    // it ended.
    EXPECT_EQ(window->Map->Cursor(), QPoint(1, 2));
    const QImage picture = viewport->grab().toImage();
    EXPECT_TRUE(drawnAsCursor(grid(), picture, 2, 1));
    EXPECT_FALSE(drawnAsCursor(grid(), picture, 5, 3));
    EXPECT_FALSE(drawnAsCursor(grid(), picture, 3, 2));
    clearQueue();
    // F copies the cursor's 50 into all 12 cells of the selection.
    key(Qt::Key_F);
    for (int r = 2; r <= 5; ++r)
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(cell(r, k), 50) << r << "," << k;
    expectMapSent();

    // Stretched with Shift and the arrows from (row 10, column 0): the same.
    cell(10, 0) = 60;
    window->RefreshCalibration();
    window->Map->SelectCells(QRect(0, 10, 1, 1));
    // Two steps right and one down from (row 10, column 0) give columns 0–2 and rows 10–11, with
    // the cursor left at the start.
    key(Qt::Key_Right, Qt::ShiftModifier);
    key(Qt::Key_Right, Qt::ShiftModifier);
    key(Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_EQ(window->Map->Selection(), QRect(0, 10, 3, 2));
    EXPECT_EQ(window->Map->Cursor(), QPoint(0, 10));
    key(Qt::Key_F);
    EXPECT_EQ(cell(11, 2), 60);
    // An arrow without Shift moves the cursor itself.
    key(Qt::Key_Down);
    // Without Shift the cursor moves to row 12 in the grid's current column.
    EXPECT_EQ(window->Map->Cursor(), QPoint(grid()->currentIndex().column(), 12));
}

TEST_F(MapPageTest, ACapturesTimePerCellTakesNoLiveTimeUntilTheLiveLayerIsShownAgain)
{
    connectToEcu();
    showMap();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("idle.dat"));
    {
        CaptureFile file;
        ASSERT_EQ(file.Open(path.toStdString()), CaptureFile::Status::Ok);
        CONTROLLER_BLOCK row{};
        row.RPM = 1000;
        row.Petrol_inj = 1000;
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(file.WriteRow(row), CaptureFile::Status::Ok);
    }
    window->Map->LoadCapture(path);
    ASSERT_TRUE(window->Map->DwellShown());
    EXPECT_EQ(window->Map->Label46->text(), "Time per cell from a capture [s] ");
    const QString status = window->Map->StatusText();
    // Keeps every cell's shown text, so it can be compared after the live refreshes.
    std::vector<QString> shown;
    for (int i = 0; i < 90; ++i)
        shown.push_back(grid()->model()->index(i / 6, i % 6).data().toString());
    // Ten live refreshes with the engine elsewhere on the map.
    for (int i = 0; i < 10; ++i) {
        tick();
        fillLiveValues();
        window->Timer_ReadTimer();
    }
    // The live refreshes add nothing to the capture's 0.6 s.
    EXPECT_NEAR(window->Map->Dwell().TotalSeconds(), 4 * 0.15, 1e-9) << "the capture's alone";
    for (int i = 0; i < 90; ++i)
        EXPECT_EQ(grid()->model()->index(i / 6, i % 6).data().toString(), shown[size_t(i)]) << i;
    EXPECT_EQ(window->Map->StatusText(), status);

    // T hides the capture's layer; T again shows the live time, kept all along.
    key(Qt::Key_T);
    EXPECT_FALSE(window->Map->DwellShown());
    EXPECT_EQ(window->Map->Label46->text(), "Map of correction coefficients [%] ");
    EXPECT_EQ(window->Map->StatusText(), "") << "the file is no longer named";
    // Shown again, the live layer has the 2.0 s counted while the capture was on screen.
    key(Qt::Key_T);
    EXPECT_EQ(window->Map->Label46->text(), "Time per cell [s] ");
    const ChangeOverRules::MapCell at = window->Map->MarkerCell();
    EXPECT_NEAR(window->Map->Dwell().Seconds(at.row, at.column), 2.0, 1e-9);
    EXPECT_EQ(grid()->model()->index(at.row, at.column).data().toString(), "2.0 s");
}

TEST_F(MapPageTest, EditsAreRefusedWhileTheGridShowsTheTimePerCell)
{
    showMap();
    window->Map->SelectCells(QRect(0, 0, 6, 15));
    // The clipboard holds cells, so a paste would change the map if it were not refused.
    QApplication::clipboard()->setText("7\t8\n");
    key(Qt::Key_T);
    ASSERT_TRUE(window->Map->DwellShown());
    const MapOperations::Map before = window->Map->Model()->Values();
    const QString refusal = QStringLiteral(
        "Nothing changed: the grid shows the time per cell, not the map. T shows the map.");
    // Every kind of edit: operation keys, Return and paste. None of them may change the map, open
    // the value dialog or send anything.
    const std::pair<int, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Plus, {}},     {Qt::Key_Minus, {}},
        {Qt::Key_Asterisk, {}}, {Qt::Key_S, {}},
        {Qt::Key_F, {}},        {Qt::Key_B, {}},
        {Qt::Key_Return, {}},   {Qt::Key_V, Qt::ControlModifier}};
    for (const char* language : {"en", "pl"}) {
        Translator::instance().setLanguage(language);
        window->TranslateComponents();
        EXPECT_EQ(window->Map->Label46->text(), Translate(QStringLiteral("Time per cell [s] ")));
        for (const auto& [k, modifiers] : keys) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(k));
            window->Map->SelectCells(QRect(0, 0, 2, 2));
            // Copying clears the status, so the refusal checked below must come from the key
            // itself.
            window->Map->CopyCells(); // says nothing: the status is empty
            key(k, modifiers);
            EXPECT_EQ(window->Map->Model()->Values(), before);
            EXPECT_FALSE(value->isVisible());
            expectNothingSent();
            EXPECT_EQ(window->Map->StatusText(), Translate(refusal));
        }
    }
    // Checked while Polish is set: the refusal has a translation, so it differs from the English.
    EXPECT_NE(Translate(refusal), refusal) << "in both catalogues";
    Translator::instance().setLanguage("en");
    window->TranslateComponents();
    key(Qt::Key_T);
    key(Qt::Key_Plus);
    // With the map shown again, the last 2×2 selection is raised, so cell (0, 0) becomes 101.
    EXPECT_EQ(cell(0, 0), 101);
    expectMapSent();
}

TEST_F(MapPageTest, HostilePastesAreRefusedAtOnceAndTheirTextIsShownPlainOnOneLine)
{
    showMap();
    window->Map->SelectCells(QRect(0, 0, 1, 1));
    const MapOperations::Map before = window->Map->Model()->Values();
    // Text that is markup for a picture, used to show that the status shows it as characters.
    const QString picture = QStringLiteral("<img src=\"/usr/share/pixmaps/debian-logo.png\">");
    struct Case
    {
        const char* name;
        QString text;
        QString reason; // the status, or its start
    };
    // The first two are refused while the cells are read, with the bad text cut short; the last
    // three are refused for their size alone.
    const Case cases[] = {
        {"markup", QStringLiteral("1\t") + picture + QStringLiteral("\n"),
         QStringLiteral("Not pasted: row 1, column 2 is not a number (<img src=")},
        {"a long cell", QStringLiteral("1\t") + QString(127, u'x'),
         QStringLiteral("Not pasted: row 1, column 2 is not a number (xxx")},
        {"10 MB", QString(10 * 1024 * 1024, u'1'),
         QStringLiteral("Not pasted: the clipboard holds far more text than a whole map.")},
        {"a line of a", QString(200 * 1024, u'a'),
         QStringLiteral("Not pasted: the clipboard holds far more text than a whole map.")},
        {"line ends", QString(200 * 1024, u'\n'),
         QStringLiteral("Not pasted: the clipboard holds far more text than a whole map.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::clipboard()->setText(c.text);
        key(Qt::Key_V, Qt::ControlModifier);
        const QString status = window->Map->StatusText();
        EXPECT_TRUE(status.startsWith(c.reason)) << status.toStdString();
        // However long the pasted text, the status stays within 160 characters on a single line.
        EXPECT_LE(status.size(), 160);
        EXPECT_FALSE(status.contains(u'\n'));
        EXPECT_EQ(window->Map->Model()->Values(), before);
        expectNothingSent();
    }
    // Plain text format stops the label from reading the pasted markup as rich text.
    EXPECT_EQ(window->Map->Label_Status->textFormat(), Qt::PlainText);
    // Shown as text: the label holds the characters, not a picture.
    QApplication::clipboard()->setText(QStringLiteral("1\t") + picture);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(window->Map->StatusText().contains(QStringLiteral("<img src=\"/usr/share")));
    render(window.get(), QStringLiteral("map-paste-refused-en"));

    // Messages from outside text in the information dialog are text too.
    main->Context().ShowInfo(picture, false);
    EXPECT_EQ(info.Label->textFormat(), Qt::PlainText);
    info.close();

    // Counted words in Polish: one, a few, many.
    Translator::instance().setLanguage("pl");
    window->TranslateComponents();
    // Polish takes three forms of the counted noun, chosen by the number: 1, 2 to 4, and 5.
    const std::pair<const char*, const char*> counted[] = {
        {"1\t2\n3\n", "Nie wklejono: wiersz 2 ma 1 komórkę, a pierwszy wiersz 2."},
        {"1\t2\t3\n4\t5\t6\t7\t8\n", "Nie wklejono: wiersz 2 ma 5 komórek, a pierwszy wiersz 3."},
        {"1\t2\t3\t4\t5\n1\t2\n", "Nie wklejono: wiersz 2 ma 2 komórki, a pierwszy wiersz 5."},
        {"1\t2\t3\n", "Nie wklejono: blok (1 wiersz × 3 kolumny) nie mieści się w zaznaczeniu "
                      "ani w mapie od kursora."},
    };
    // From column 4 only two columns fit, so three-column blocks that are not ragged are refused
    // for their size.
    window->Map->SelectCells(QRect(4, 0, 1, 1));
    for (const auto& [text, reason] : counted) {
        QApplication::clipboard()->setText(QString::fromUtf8(text));
        key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(window->Map->StatusText(), QString::fromUtf8(reason));
    }
    render(window.get(), QStringLiteral("map-paste-refused-pl"));
    Translator::instance().setLanguage("en");
    window->TranslateComponents();
}

} // namespace

/*
 * Tests what the transfer window does with settings files on a simulated ECU. Loading queues write
 * frames only for the groups that differ, after the difference view is answered with Enter.
 * Refused files change nothing, send nothing and show one message. An old-format file is converted
 * only after a yes. The file also covers saving, the F2 picker, the buttons and keys, printing,
 * status texts and settings left out of a load. queuedFrames reads the link queue without emptying
 * it. carSettings builds a block whose every file field has an allowed value, and sameFileFields
 * compares only the bytes the file carries.
 */
#include "TransferTestSupport.h"
#include "dialogs/Unit_SaveOpenFile.h"
#include "i18n/IniFile.h"
#include "model/ParameterCatalogue.h"
#include "model/SettingsFile.h"
#include "runtime/Translator.h"
#include "support/Screenshot.h"
#include "transfer/Unit_Komunikacja.h"
#include "transfer/Unit_Store.h"
#include "widgets/ShadowButton.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// These are the node paths written frames go to: group 1 is the configuration, group 2 the
// calibration, and the last is the store and factory-reset command.
constexpr NodePath Configuration{1, 0, 0};
constexpr NodePath Calibration{2, 0, 0};
constexpr NodePath StoreCommand{5, 14, 0};

std::string local(const QString& path)
{
    // encodeName gives the byte form of the path, which the std::string-taking SettingsFile calls
    // receive.
    return QFile::encodeName(path).toStdString();
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A marker replaces the content of an unreadable file, so a byte comparison fails instead of
    // matching an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A block whose settings differ from the defaults in every field the file carries, each
// value one its field allows.
CONTROLLER_BLOCK carSettings()
{
    // The block is zero-initialised, so every byte outside the file's fields stays zero.
    CONTROLLER_BLOCK block{};
    auto* bytes = reinterpret_cast<uint8_t*>(&block);
    for (const SettingsFile::Field& f : SettingsFile::fields()) {
        // Keys can carry trailing spaces, which are trimmed before the parameter is looked up by
        // name.
        std::string_view name = f.key;
        while (name.back() == ' ')
            name.remove_suffix(1);
        const ValueRange allowed = AllowedValues(*FindParameter(name));
        // span is the size of the allowed range, capped at what the field's bytes can hold; for a
        // one-byte field the cap is 256.
        const long long span = std::min(allowed.max - allowed.min + 1, 1LL << (8 * f.width));
        // Each field takes a value that depends on its offset. For example, offset 5, minimum 0
        // and span 9 give (17 + 15) % 9 = 5.
        const long long value = allowed.min + (17 + f.offset * 3) % span;
        // The value is stored low byte first.
        for (int i = 0; i < f.width; ++i)
            bytes[f.offset + i] = uint8_t(value >> (8 * i));
    }
    // Each map cell gets low byte cell+40 and high byte cell%3, so cell 0 is 40, cell 1 is 297 and
    // cell 2 is 554.
    for (int cell = 0; cell < SettingsFile::MapRows * SettingsFile::MapColumns; ++cell) {
        bytes[SettingsFile::MapOffset + 2 * cell] = uint8_t(cell + 40);
        bytes[SettingsFile::MapOffset + 2 * cell + 1] = uint8_t(cell % 3);
    }
    return block;
}

// True when every field the file carries has the same bytes in both blocks.
::testing::AssertionResult sameFileFields(const CONTROLLER_BLOCK& a, const CONTROLLER_BLOCK& b)
{
    auto* x = reinterpret_cast<const uint8_t*>(&a);
    auto* y = reinterpret_cast<const uint8_t*>(&b);
    // The message names the first field whose bytes differ; the map is compared as one run of
    // two-byte cells.
    for (const SettingsFile::Field& f : SettingsFile::fields())
        if (std::memcmp(x + f.offset, y + f.offset, f.width) != 0)
            return ::testing::AssertionFailure() << f.key << " differs";
    const size_t map = SettingsFile::MapRows * SettingsFile::MapColumns * 2;
    if (std::memcmp(x + SettingsFile::MapOffset, y + SettingsFile::MapOffset, map) != 0)
        return ::testing::AssertionFailure() << "Map differs";
    return ::testing::AssertionSuccess();
}

// Each test gets a fresh harness. window() returns the transfer form, and path() places names in
// the harness's folder.
class TransferTest : public ::testing::Test
{
protected:
    TForm_Komunikacja* window() { return program.form<TForm_Komunikacja>(); }
    QString path(const QString& name) const { return program.shown.folder() + "/" + name; }
    QString saveCar(const QString& name, const CONTROLLER_BLOCK& block)
    {
        QString file = path(name);
        // EXPECT is used rather than ASSERT because gtest's ASSERT macros only work in functions
        // returning void.
        EXPECT_TRUE(SettingsFile::save(local(file), block, SettingsFile::DefaultKey).ok());
        return file;
    }

    ProgramHarness program;
};

TEST_F(TransferTest, LoadWhileConnectedQueuesConfigurationThenCalibrationOnly)
{
    ASSERT_TRUE(program.connectToEcu());
    program.settle();
    const CONTROLLER_BLOCK car = carSettings();
    QString file = saveCar("Golf.md4", car);

    // The default key, Return, answers the difference view, so the load is sent.
    EXPECT_TRUE(window()->LoadFile(file));
    // The block is updated at once, before any frame has left the queue.
    EXPECT_TRUE(sameFileFields(program.ecu().Block(), car));
    const QList<QueuedFrame> frames = queuedFrames(program.ecu().Communication());
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0].code, COMMUNICATION::CodeWrite);
    EXPECT_EQ(frames[0].path, Configuration);
    EXPECT_EQ(frames[1].path, Calibration);
    // The calibration frame carries the whole node, not only the leaves the file holds.
    EXPECT_EQ(frames[1].payload.size(), CONTROLLER_DATA::NodeSize(Calibration))
        << "the whole calibration goes out, leaves the file lacks included";
    EXPECT_TRUE(program.infos.isEmpty());
}

// What a file would change is shown before anything is sent: Esc sends nothing, Enter
// sends only the groups that differ, and a file the ECU already holds sends nothing.
TEST_F(TransferTest, LoadingShowsWhatChangesAndSendsOnlyTheGroupsThatDifferAfterEnter)
{
    ASSERT_TRUE(program.connectToEcu());
    program.settle();
    const CONTROLLER_BLOCK ecu = program.ecu().Block();
    CONTROLLER_BLOCK mapOnly = ecu;
    // Cell 7 is lowered by a fifth with integer arithmetic; a value of 100 would become 80.
    mapOnly.Map[7] = uint16_t(ecu.Map[7] * 8 / 10);
    CONTROLLER_BLOCK cylinders = mapOnly;
    // Choosing between 3 and 4 guarantees that the cylinder count differs from the ECU's.
    cylinders.ENGINE_No_Cylinders = ecu.ENGINE_No_Cylinders == 3 ? 4 : 3;

    // A file equal to the ECU still shows the view once, but LoadFile returns false and queues
    // nothing.
    EXPECT_FALSE(window()->LoadFile(saveCar("Same.md4", ecu)));
    ASSERT_EQ(program.differences.size(), 1);
    EXPECT_EQ(program.differences[0].summary,
              "No difference: the ECU already holds these settings. Nothing is sent.");
    EXPECT_FALSE(program.differences[0].sendable);
    EXPECT_TRUE(program.ecu().Communication().QueueEmpty());

    program.differenceKey = Qt::Key_Escape;
    EXPECT_FALSE(window()->LoadFile(saveCar("MapOnly.md4", mapOnly)));
    // The whole block must be byte-identical after Escape.
    EXPECT_EQ(std::memcmp(&ecu, &program.ecu().Block(), sizeof ecu), 0) << "Esc changes nothing";
    EXPECT_TRUE(program.ecu().Communication().QueueEmpty());

    program.differenceKey = Qt::Key_Return;
    // The file saved above is loaded again, this time answered with Return.
    EXPECT_TRUE(window()->LoadFile(path("MapOnly.md4")));
    const DifferencePage& map = program.differences.last();
    EXPECT_EQ(map.heading, "Load MapOnly.md4 into the ECU");
    EXPECT_EQ(map.summary, "Settings that differ: 0. Map cells that differ: 1.");
    ASSERT_EQ(map.cells.size(), 90);
    EXPECT_EQ(map.cells[7].shade, -3);
    // A changed cell's text starts with U+2212, the minus sign, rather than a hyphen.
    EXPECT_TRUE(map.cells[7].text.startsWith(QChar(0x2212))) << map.cells[7].text.toStdString();
    EXPECT_EQ(map.cells[8].text, "");
    QList<QueuedFrame> frames = queuedFrames(program.ecu().Communication());
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0].path, Calibration) << "the configuration did not change";

    // settle sends the calibration frame. The map now equals the ECU's, so the next load differs
    // only in the configuration.
    program.settle();
    EXPECT_TRUE(window()->LoadFile(saveCar("Cylinders.md4", cylinders)));
    const DifferencePage& page = program.differences.last();
    ASSERT_EQ(page.rows.size(), 1);
    EXPECT_EQ(page.rows[0].name, "Number of cylinders");
    EXPECT_EQ(page.rows[0].before, QString::number(ecu.ENGINE_No_Cylinders));
    EXPECT_EQ(page.rows[0].after, QString::number(cylinders.ENGINE_No_Cylinders));
    EXPECT_EQ(page.beforeTitle, "ECU");
    EXPECT_EQ(page.afterTitle, "Cylinders.md4");
    frames = queuedFrames(program.ecu().Communication());
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0].path, Configuration) << "the map now matches";
}

// F8 compares the ECU with a file and sends nothing, whatever key leaves the view.
TEST_F(TransferTest, ComparingWithAFileSendsNothing)
{
    ASSERT_TRUE(program.connectToEcu());
    program.settle();
    CONTROLLER_BLOCK car = program.ecu().Block();
    car.ENGINE_No_Cylinders = car.ENGINE_No_Cylinders == 3 ? 4 : 3;
    const QString file = saveCar("Polo.md4", car);
    QList<DifferencePage> pages;
    program.onDifference = [&](TForm_Difference& view) {
        pages << view.Page();
        // NextSource(0) switches the comparison to the file against itself, which gives the "No
        // difference." page.
        view.NextSource(0); // the file against itself
        pages << view.Page();
    };
    EXPECT_TRUE(window()->CompareFile(file));
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0].beforeTitle, "ECU");
    EXPECT_EQ(pages[0].afterTitle, "Polo.md4");
    ASSERT_EQ(pages[0].rows.size(), 1);
    EXPECT_EQ(pages[0].rows[0].name, "Number of cylinders");
    EXPECT_FALSE(pages[0].sendable);
    EXPECT_EQ(pages[1].summary, "No difference.");
    EXPECT_TRUE(program.ecu().Communication().QueueEmpty());
    // Comparing leaves the block as it was.
    EXPECT_NE(program.ecu().Block().ENGINE_No_Cylinders, car.ENGINE_No_Cylinders);

    // With the link lost the block is no longer known to be the ECU's, and is not named so.
    program.ecu().ResetLink();
    pages.clear();
    program.onDifference = [&](TForm_Difference& view) {
        pages << view.Page();
        // The first call is the English round and the second the Polish one, which the picture
        // names follow.
        SaveScreenshot(&view, QStringLiteral("difference-comparison-not-current-%1")
                                  .arg(pages.size() == 1 ? "en" : "pl"));
    };
    EXPECT_TRUE(window()->CompareFile(file));
    Translator::instance().setLanguage("pl");
    EXPECT_TRUE(window()->CompareFile(file));
    Translator::instance().setLanguage("en");
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0].beforeTitle, "Program's copy (not current)");
    EXPECT_EQ(pages[1].beforeTitle, "Kopia w programie (nieaktualna)");
}

// Every file here once loaded in part, or with its values wrapped, and was sent.
TEST_F(TransferTest, RefusedFilesChangeNothingSendNothingAndSayWhy)
{
    ASSERT_TRUE(program.connectToEcu());
    program.settle();
    // Files are enciphered with the default key, so these cases test contents, not deciphering.
    auto encipheredFile = [&](const char* name, const std::string& text) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(SettingsFile::encipher(text, SettingsFile::DefaultKey, bytes).ok());
        writeAll(path(name),
                 QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    };
    const std::string good = SettingsFile::iniText(carSettings());
    // with replaces the first occurrence of from in the good text.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        return text;
    };
    // These strings are exact lines of the good text, built from the same carSettings values, so
    // with can find them.
    const std::string cylinders =
        "ENGINE_No_Cylinders=" + std::to_string(carSettings().ENGINE_No_Cylinders);
    const std::string displacement =
        "ENGINE_Dispacement=" + std::to_string(carSettings().ENGINE_Dispacement);
    const std::string firstCell = "Map=" + std::to_string(carSettings().Map[0]) + ",";
    writeAll(path("Damaged.md4"), QByteArray("not eight bytes"));
    writeAll(path("Empty.md4"), QByteArray());
    // The third map cell is "x", and the message counts cells from 1.
    encipheredFile("BadMap.md4", "[CONFIGURATION]\r\nENGINE_No_Cylinders=3\r\n"
                                 "[CALLIBRATION]\r\nMap=90,91,x,\r\n");
    // Everything before the [CALLIBRATION] section is kept, so the file has a configuration and no
    // map.
    encipheredFile("ConfigurationOnly.md4", good.substr(0, good.find("[CALLIBRATION]")));
    encipheredFile("Cylinders300.md4", with(cylinders, "ENGINE_No_Cylinders=300"));
    encipheredFile("DisplacementMinus1.md4", with(displacement, "ENGINE_Dispacement=-1"));
    encipheredFile("Cell70000.md4", with(firstCell, "Map=70000,"));
    encipheredFile("CellMinus5.md4", with(firstCell, "Map=-5,"));
    // A saved file with one cipher block in its middle damaged.
    const QString saved = saveCar("OneBadBlock.md4", carSettings());
    QByteArray bytes = readAll(saved);
    // Flipping one bit of the middle byte damages a single cipher block. The message is then
    // expected to start with only the refusal line.
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x08);
    writeAll(saved, bytes);

    const QString refused = "%1 was not loaded and nothing was sent to the ECU.\n";
    struct Case
    {
        const char* file;
        // message is compared as a prefix of the info text.
        QString message; // the start of what the installer is shown
    } cases[] = {
        {"Missing.md4", "Error opening file:\nMissing.md4"},
        {"Damaged.md4", "Incorrect format or file\nis damaged.\nIt may also have been saved "
                        "with another key\n([Security] SettingsFileKey of Setup.ini)."},
        {"Empty.md4", refused.arg("Empty.md4") + "The file holds none of the settings keys"},
        {"ConfigurationOnly.md4", refused.arg("ConfigurationOnly.md4") +
                                      "The file holds no map (key Map in [CALLIBRATION])"},
        {"BadMap.md4",
         refused.arg("BadMap.md4") + "Map cell 3 'x' is not a number\nOther problems: 1"},
        // The setting named as the screens name it, in their units, and the count of the rest.
        {"Cylinders300.md4", refused.arg("Cylinders300.md4") +
                                 "Number of cylinders: 300 is outside 1 to 8\n"
                                 "No other problem was found."},
        {"DisplacementMinus1.md4", refused.arg("DisplacementMinus1.md4") +
                                       "Engine displacement: -1 cm³ is outside 0 to 9999 cm³"},
        {"Cell70000.md4",
         refused.arg("Cell70000.md4") + "Map cell 1 value 70000 is outside 0 to 65535"},
        {"CellMinus5.md4",
         refused.arg("CellMinus5.md4") + "Map cell 1 value -5 is outside 0 to 65535"},
        {"OneBadBlock.md4", refused.arg("OneBadBlock.md4")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        program.infos.clear();
        const CONTROLLER_BLOCK before = program.ecu().Block();
        EXPECT_FALSE(window()->LoadFile(path(c.file)));
        // Each refused file must leave the block byte for byte, queue nothing and show exactly one
        // message.
        EXPECT_EQ(std::memcmp(&before, &program.ecu().Block(), sizeof before), 0);
        EXPECT_TRUE(program.ecu().Communication().QueueEmpty());
        ASSERT_EQ(program.infos.size(), 1);
        EXPECT_TRUE(program.infos[0].startsWith(c.message)) << program.infos[0].toStdString();
    }

    // On a four-channel ECU five cylinders are refused too, with the range this ECU allows.
    encipheredFile("Cylinders5.md4", with(cylinders, "ENGINE_No_Cylinders=5"));
    // Four channels narrow the allowed cylinder count to 1 to 4.
    program.ecu().Block().ECU_Channel_Count = 4;
    program.infos.clear();
    EXPECT_FALSE(window()->LoadFile(path("Cylinders5.md4")));
    EXPECT_EQ(program.infos,
              QStringList{refused.arg("Cylinders5.md4") +
                          "Number of cylinders: 5 is outside 1 to 4, what this ECU with 4 "
                          "channels allows\nNo other problem was found."});

    // The reason is shown in the installer's language, the setting too.
    Translator::instance().setLanguage("pl");
    program.infos.clear();
    EXPECT_FALSE(window()->LoadFile(path("Cylinders300.md4")));
    EXPECT_FALSE(window()->LoadFile(path("Cylinders5.md4")));
    EXPECT_FALSE(window()->LoadFile(path("Damaged.md4")));
    Translator::instance().setLanguage("en");
    EXPECT_EQ(program.infos,
              (QStringList{"Plik Cylinders300.md4 nie został wczytany i nic nie wysłano do ECU.\n"
                           "Liczba cylindrów: 300 jest poza zakresem od 1 do 4, na jaki pozwala "
                           "to ECU (kanałów: 4)\nNie znaleziono innych problemów.",
                           "Plik Cylinders5.md4 nie został wczytany i nic nie wysłano do ECU.\n"
                           "Liczba cylindrów: 5 jest poza zakresem od 1 do 4, na jaki pozwala "
                           "to ECU (kanałów: 4)\nNie znaleziono innych problemów.",
                           "Nieprawidłowy format pliku lub\nplik jest zniszczony.\nMógł też "
                           "zostać zapisany z innym kluczem\n([Security] SettingsFileKey w "
                           "Setup.ini)."}));
}

TEST_F(TransferTest, OldFormatFileIsConvertedInPlaceOnlyAfterYes)
{
    ASSERT_TRUE(program.connectToEcu());
    program.settle();
    // The record has the old format's size and is zero everywhere except the bytes set below.
    QByteArray record(int(SettingsFile::OldFormatSize), '\0');
    record[0] = 6;     // ENGINE_No_Cylinders
    record[5] = 15;    // ENGINE_Nozzle_Diameter
    // The low byte 0x20 and high byte 0x03 make 0x0320, which is 800 rpm.
    record[36] = 0x20; // CHANGE_OVER_RPM_ON, low byte
    record[37] = 0x03;
    const QString file = path("Old.md4");
    writeAll(file, record);

    // With answerYes false, the harness answers the question with N.
    program.answerYes = false;
    EXPECT_FALSE(window()->LoadFile(file));
    EXPECT_EQ(program.questions,
              QStringList{"File will be converted to a new format.\nDo you want to continue?"});
    EXPECT_EQ(readAll(file), record) << "a declined conversion leaves the file byte for byte";
    EXPECT_TRUE(program.ecu().Communication().QueueEmpty());

    program.answerYes = true;
    EXPECT_TRUE(window()->LoadFile(file));
    const QByteArray converted = readAll(file);
    // The converted file changes size and is a whole number of 8-byte cipher blocks.
    EXPECT_NE(converted.size(), record.size());
    EXPECT_EQ(converted.size() % 8, 0);
    EXPECT_EQ(SettingsFile::classify(local(file)).kind, SettingsFile::FileClass::CurrentFormat);
    EXPECT_EQ(program.ecu().Block().ENGINE_No_Cylinders, 6);
    EXPECT_EQ(program.ecu().Block().CHANGE_OVER_RPM_ON, 0x0320);
    EXPECT_EQ(queuedFrames(program.ecu().Communication()).size(), 2);
}

TEST_F(TransferTest, A260ByteFileThatHoldsNoSettingsIsRefusedBeforeTheQuestion)
{
    ASSERT_TRUE(program.connectToEcu());
    program.settle();
    QByteArray random(int(SettingsFile::OldFormatSize), '\0');
    // A xorshift generator with shifts 13, 17 and 5 fills the record with repeatable bytes; each
    // step keeps the low byte.
    uint32_t x = 88172645u;
    for (char& byte : random) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        byte = char(x);
    }
    const QString file = path("Photo.md4");
    writeAll(file, random);
    const CONTROLLER_BLOCK before = program.ecu().Block();

    EXPECT_FALSE(window()->LoadFile(file));
    // The check happens before the question is asked, so nothing is asked and the file is
    // untouched.
    EXPECT_TRUE(program.questions.isEmpty()) << "nothing to convert, so nobody is asked";
    ASSERT_EQ(program.infos.size(), 1);
    EXPECT_TRUE(program.infos[0].startsWith("Photo.md4 is not a settings file of the old format; "
                                            "it was neither converted nor loaded.\n"))
        << program.infos[0].toStdString();
    EXPECT_EQ(readAll(file), random);
    EXPECT_EQ(std::memcmp(&before, &program.ecu().Block(), sizeof before), 0);
    EXPECT_TRUE(program.ecu().Communication().QueueEmpty());

    // An old record with one value out of range is a settings file: the value is named.
    QByteArray record(int(SettingsFile::OldFormatSize), '\0');
    record[0] = 4;  // cylinders
    record[5] = 15; // nozzle
    // A lambda probe type of 9 is outside 0 to 6, which makes the record an old settings file with
    // one bad value.
    record[8] = 9;  // lambda probe: no such type
    const QString old = path("Old.md4");
    writeAll(old, record);
    program.infos.clear();
    EXPECT_FALSE(window()->LoadFile(old));
    EXPECT_TRUE(program.questions.isEmpty());
    EXPECT_EQ(program.infos,
              QStringList{"Old.md4 is an old-format settings file with a value out of range; it "
                          "was neither converted nor loaded.\nLambda probe: 9 is outside 0 to 6\n"
                          "No other problem was found."});
    EXPECT_EQ(readAll(old), record);
}

TEST_F(TransferTest, SavedFileLoadsBackGroupsOneAndTwoAndAFailedSaveSaysWhich)
{
    // The block is set without a connection; saving reads only the block and queues nothing.
    program.ecu().Block() = carSettings();
    const CONTROLLER_BLOCK saved = program.ecu().Block();
    EXPECT_TRUE(window()->SaveFile(path("Passat.md4")));
    EXPECT_TRUE(program.ecu().Communication().QueueEmpty()) << "saving sends nothing";

    // Not before the ECU's own settings are read: the block holds the program's defaults.
    program.ecu().Block() = CONTROLLER_BLOCK{};
    EXPECT_FALSE(window()->LoadFile(path("Passat.md4")));
    EXPECT_EQ(program.ecu().PendingWrites(), 0);
    ASSERT_EQ(program.infos.size(), 1);
    EXPECT_TRUE(program.infos[0].startsWith("The ECU's settings have not been read yet"))
        << program.infos[0].toStdString();

    ASSERT_TRUE(program.connectToEcu());
    program.settle();
    EXPECT_TRUE(window()->LoadFile(path("Passat.md4")));
    EXPECT_TRUE(sameFileFields(program.ecu().Block(), saved));

    // The folder does not exist, so the save fails and a second info names the file.
    EXPECT_FALSE(window()->SaveFile(path("no-such-folder/Polo.md4")));
    ASSERT_EQ(program.infos.size(), 2);
    EXPECT_TRUE(program.infos[1].startsWith("Error saving file:\nPolo.md4\n"))
        << program.infos[1].toStdString();
}

TEST_F(TransferTest, LoadThroughThePickerWithTheF2Key)
{
    ASSERT_TRUE(program.connectToEcu());
    program.settle();
    const CONTROLLER_BLOCK car = carSettings();
    saveCar("Astra.md4", car);
    saveCar("Corsa.md4", CONTROLLER_BLOCK{});
    // The picker chooses its first row; the check below expects that row to be Astra.md4.
    program.onOtherModal = [](TForm& form) {
        auto* picker = qobject_cast<TForm_SaveOpenFile*>(&form);
        ASSERT_NE(picker, nullptr);
        picker->Grid->selectRow(0);
        picker->AcceptFile();
    };
    // Setup.ini names no folder yet: point it at the test folder.
    IniFile ini;
    ini.WriteString("Folders", "CarsConfiguration", local(program.shown.folder()));
    ASSERT_TRUE(ini.Save(local(program.shown.iniPath())));

    // pressKey returns false when the window ignores the key, and no modal is opened.
    EXPECT_FALSE(pressKey(window(), Qt::Key_F2, Qt::ShiftModifier));
    EXPECT_EQ(program.shown.modalCount, 0) << "F2 with Shift does nothing";
    pressKey(window(), Qt::Key_F2);
    // The chosen path uses the platform's separators.
    EXPECT_EQ(program.form<TForm_SaveOpenFile>()->ChosenPath(),
              QDir::toNativeSeparators(path("Astra.md4")));
    EXPECT_TRUE(sameFileFields(program.ecu().Block(), car));
    EXPECT_EQ(queuedFrames(program.ecu().Communication()).size(), 2);
}

TEST_F(TransferTest, EcuButtonsFollowTheConnectionButTheirKeysAlwaysWork)
{
    // Before any connection, the ECU buttons are disabled but the file button is enabled.
    window()->FormShow();
    EXPECT_FALSE(window()->ShadowButton_Save_to_EPROM->isEnabled());
    EXPECT_FALSE(window()->ShadowButton_EPROM_Reset->isEnabled());
    EXPECT_TRUE(window()->ShadowButton_PLIK_ON->isEnabled());

    auto* store = program.form<TForm_Store>();
    store->Label_Store->setText("Set controller password (8 chars)");
    // F4 opens the store window even while its button is disabled, and keeps the heading that was
    // set.
    pressKey(window(), Qt::Key_F4);
    EXPECT_TRUE(store->isVisible());
    EXPECT_EQ(store->Label_Store->text(), "Set controller password (8 chars)")
        << "the key keeps the heading";
    store->close();

    // Without an ECU read there is nothing to compare and no ECU to restore: nothing is
    // held for whichever ECU connects next.
    pressKey(window(), Qt::Key_F5);
    EXPECT_EQ(program.infos, QStringList{"No ECU is connected."});
    EXPECT_TRUE(program.differences.isEmpty());
    EXPECT_TRUE(program.ecu().Communication().QueueEmpty());

    program.clearQueue();
    ASSERT_TRUE(program.connectToEcu());
    // Timers are held by the harness, so the state timer is called by hand to refresh the buttons.
    window()->Timer_StateTimer();
    EXPECT_TRUE(window()->ShadowButton_Save_to_EPROM->isEnabled());
    EXPECT_TRUE(window()->ShadowButton_EPROM_Reset->isEnabled());
    // Clicking the button, unlike F4, sets the heading.
    window()->ShadowButton_Save_to_EPROM->click();
    EXPECT_TRUE(store->isVisible());
    EXPECT_EQ(store->Label_Store->text(),
              "To store settings set the controller's password (8 chars)");
    store->close();

    // What the factory settings change is shown first; Esc sends nothing, Enter the command.
    program.clearQueue();
    program.ecu().Block().ENGINE_No_Cylinders = 6;
    // F5 shows what the factory settings would change. Escape queues nothing, and Return queues a
    // single one-byte write to the command node.
    program.differenceKey = Qt::Key_Escape;
    pressKey(window(), Qt::Key_F5);
    EXPECT_TRUE(program.ecu().Communication().QueueEmpty()) << "declined";
    program.differenceKey = Qt::Key_Return;
    pressKey(window(), Qt::Key_F5);
    ASSERT_EQ(program.differences.size(), 2);
    EXPECT_EQ(program.differences.last().heading, "Restore the ECU's factory settings");
    ASSERT_FALSE(program.differences.last().rows.isEmpty());
    EXPECT_EQ(program.differences.last().rows.first().name, "Number of cylinders");
    EXPECT_EQ(queuedFrames(program.ecu().Communication()),
              QList<QueuedFrame>{writeFrame(StoreCommand, QByteArray(1, '\x02'))});
    // The block keeps 6, since only the command is sent.
    EXPECT_EQ(program.ecu().Block().ENGINE_No_Cylinders, 6)
        << "the ECU restores them itself and is read again";
}

// Printing says so in place of the last file saved. The installer picks the PDF-file
// printer in the print dialog.
TEST_F(TransferTest, PrintingSaysTheReportWentToThePrinterInPlaceOfTheLastSave)
{
    ASSERT_TRUE(program.connectToEcu());
    ASSERT_TRUE(window()->SaveFile(path("Golf.md4")));
    EXPECT_TRUE(window()->Label_Status->text().startsWith("Saved as"));
    const QString pdf = path("printed.pdf");
    // The print dialog blocks inside the click, so a timer polls every 20 ms for it, picks the
    // last printer entry, fills the file name and accepts.
    QTimer dialogWatch;
    dialogWatch.setInterval(20);
    QObject::connect(&dialogWatch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialogWatch.stop();
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        // If the dialog's widgets are missing, the test records a failure and rejects the dialog,
        // so the click returns.
        if (!printers || !file) {
            ADD_FAILURE() << "the dialog offers no PDF-file printer";
            dialog->reject();
            return;
        }
        printers->setCurrentIndex(printers->count() - 1);
        file->setText(pdf);
        dialog->accept();
    });
    dialogWatch.start();
    window()->ShadowButton_Print->click();
    EXPECT_EQ(window()->Label_Status->text(), "Report sent to the printer.");
    EXPECT_TRUE(QFileInfo::exists(pdf));
}

// The status says what the ECU last did with a store or a factory reset, never an older
// request's text; in both languages.
TEST(TransferStatus, StoreAndFactoryResetSayWhatTheEcuDidInPlaceOfAnOlderText)
{
    // Each language gets its own harness, so the status starts empty.
    for (const char* language : {"en", "pl"}) {
        SCOPED_TRACE(language);
        ProgramHarness program;
        Translator::instance().setLanguage(language);
        auto* window = program.form<TForm_Komunikacja>();
        window->TranslateComponents();
        ASSERT_TRUE(program.connectToEcu());
        window->resize(1024, 768);
        window->show();
        // An ECU that already holds its factory settings is sent nothing.
        pressKey(window, Qt::Key_F5);
        EXPECT_EQ(window->Label_Status->text(),
                  Translate("The ECU already holds its factory settings: nothing was sent."));
        EXPECT_TRUE(program.ecu().Communication().QueueEmpty());
        // Changing one setting gives F5 a difference, and the default Return sends the command.
        program.ecu().Block().CHANGE_OVER_RPM_ON = 2200;
        pressKey(window, Qt::Key_F5);
        const QString requested = window->Label_Status->text();
        EXPECT_EQ(requested, Translate("Factory settings requested: the ECU restarts with them "
                                       "and is read again."));
        // The harness ticks up to five times, until the status text changes.
        for (int i = 0; i < 5 && window->Label_Status->text() == requested; ++i)
            program.tick();
        EXPECT_EQ(window->Label_Status->text(),
                  Translate("The ECU restores its factory settings. It restarts with them and "
                            "is read again."));

        // The ECU restarts; back on the link, the installer stores the settings.
        program.sim->Advance(5000);
        ASSERT_TRUE(program.connectToEcu());
        auto* store = program.form<TForm_Store>();
        pressKey(window, Qt::Key_F4);
        EXPECT_TRUE(window->Label_Status->text().isEmpty()) << "an older text stays";
        store->close();
        // Storing a new password goes through the connection directly; the status text follows
        // within up to eight ticks.
        ASSERT_TRUE(program.ecu().StoreNewPassword("12345678"));
        for (int i = 0; i < 8 && window->Label_Status->text().isEmpty(); ++i)
            program.tick();
        EXPECT_EQ(window->Label_Status->text(),
                  Translate("Settings stored in the ECU. It restarts and is read again."));
        SaveScreenshot(window, QStringLiteral("transfer-stored-%1").arg(language));
        window->close();
        Translator::instance().setLanguage("en");
    }
}

} // namespace

namespace {

// Five settings differ and two are left out with Space: Enter sends only the other three and
// the map; the ECU keeps its own two values, and one undo takes back the whole load.
TEST_F(TransferTest, ItemsLeftOutOfALoadKeepTheEcusValues)
{
    ASSERT_TRUE(program.connectToEcu());
    program.settle();
    const CONTROLLER_BLOCK ecu = program.ecu().Block();
    CONTROLLER_BLOCK car = ecu;
    // Five settings and one map cell differ; the casts wrap if a sum overflows the field.
    car.ENGINE_No_Cylinders = ecu.ENGINE_No_Cylinders == 3 ? 4 : 3;
    car.ENGINE_Dispacement = uint16_t(ecu.ENGINE_Dispacement + 100);
    car.CHANGE_OVER_RPM_ON = uint16_t(ecu.CHANGE_OVER_RPM_ON + 200);
    car.CHANGE_OVER_Pressure_ON = uint8_t(ecu.CHANGE_OVER_Pressure_ON + 5);
    car.TPS_SENSOR_Min = uint8_t(ecu.TPS_SENSOR_Min + 9);
    car.Map[4] = uint16_t(ecu.Map[4] + 12);
    const QString file = saveCar("Astra.md4", car);

    int page = 0;
    program.onDifference = [&](TForm_Difference& view) {
        // The view is expected to show the five settings and the map, six rows in all.
        ASSERT_EQ(view.Page().rows.size(), 6) << "five settings and the map";
        view.TranslateComponents(); // in the language of this round
        // Space on rows 1 and 3 leaves those two settings out of the load.
        for (int row : {1, 3}) {
            view.List_Settings->setCurrentItem(view.List_Settings->topLevelItem(row));
            pressKey(&view, Qt::Key_Space);
        }
        EXPECT_TRUE(view.Page().rows[1].leftOut);
        EXPECT_TRUE(view.Page().rows[3].leftOut);
        EXPECT_FALSE(view.Page().rows[5].leftOut);
        // page++ yields 0 in the first round, which is Polish, and 1 in the English one.
        SaveScreenshot(&view, QStringLiteral("difference-left-out-%1").arg(page++ ? "en" : "pl"));
    };
    // The first round, in Polish, is declined with Escape; the second is sent with Return.
    program.differenceKey = Qt::Key_Escape;
    Translator::instance().setLanguage("pl");
    EXPECT_FALSE(window()->LoadFile(file));
    Translator::instance().setLanguage("en");
    program.differenceKey = Qt::Key_Return;
    EXPECT_TRUE(window()->LoadFile(file));
    // Twenty ticks let the queued frames reach the simulated ECU.
    program.ticks(20);
    // held refers to the simulator's own data, so the same reference shows the ECU after the undo
    // too.
    const CONTROLLER_BLOCK& held = program.sim->Ecu().data().Block();
    // Each comparison adds 0 or 1; 3 is the five differing settings minus the two left out.
    const int changed = (held.ENGINE_No_Cylinders != ecu.ENGINE_No_Cylinders) +
                        (held.ENGINE_Dispacement != ecu.ENGINE_Dispacement) +
                        (held.TPS_SENSOR_Min != ecu.TPS_SENSOR_Min) +
                        (held.CHANGE_OVER_RPM_ON != ecu.CHANGE_OVER_RPM_ON) +
                        (held.CHANGE_OVER_Pressure_ON != ecu.CHANGE_OVER_Pressure_ON);
    EXPECT_EQ(changed, 3) << "only the settings chosen reached the ECU";
    EXPECT_EQ(held.Map[4], car.Map[4]);
    EXPECT_EQ(program.ecu().Block().ENGINE_Dispacement, held.ENGINE_Dispacement)
        << "the screens show what the ECU holds";

    // One undo of the configuration window takes back the whole load.
    ASSERT_TRUE(program.ecu().UndoChange(ChangeSource::Load));
    program.ticks(20);
    EXPECT_EQ(held.ENGINE_No_Cylinders, ecu.ENGINE_No_Cylinders);
    EXPECT_EQ(held.Map[4], ecu.Map[4]);
    EXPECT_FALSE(program.ecu().UndoChange(ChangeSource::Load));
}

} // namespace

/*
 * Renders the transfer windows and dialogs to pictures in English and Polish, and checks layout
 * facts as it goes: the difference view fits 1024×768, the picker's date column shows whole dates,
 * and refused files show no send button. Each test builds a ProgramHarness, which hosts the
 * program's windows on a simulated ECU and passes every modal window to callbacks. A test sets
 * onDifference, onOtherModal or shown.onModal to inspect and capture a window while it is modal;
 * the harness then answers it with a key. Each test that switches language sets it back to
 * English, so the next test starts in English.
 */
#include "TransferTestSupport.h"
#include "dialogs/Unit_Difference.h"
#include "dialogs/Unit_Info.h"
#include "dialogs/Unit_OpenFolder.h"
#include "dialogs/Unit_Progress.h"
#include "dialogs/Unit_SaveOpenFile.h"
#include "history/DifferencePages.h"
#include "i18n/IniFile.h"
#include "model/SettingsFile.h"
#include "runtime/Translator.h"
#include "support/Screenshot.h"
#include "transfer/PasswordMessage.h"
#include "transfer/Unit_Komunikacja.h"
#include "transfer/Unit_Password.h"
#include "transfer/Unit_Store.h"
#include "widgets/ShadowButton.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTableWidget>
#include <QTreeWidget>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// Saves what the window looks like for people to look at; checks that it drew something.
void render(QWidget* window, const QString& name, QSize size)
{
    // The size is applied before the window is shown, so its first layout happens at the size the
    // picture is taken at.
    window->resize(size);
    window->show();
    SaveScreenshot(window, name);
}

// The difference view at the laptop's size in both languages: a file that changes settings
// of both groups, lowers and raises map cells by every size, and sets more cylinders than
// this four-channel ECU has. Every column is in sight and nothing is sent.
TEST(TransferScreenshots, DifferenceViewInBothLanguages)
{
    // connectToEcu reads groups 1 and 2, without which nothing may be written. settle then empties
    // the queue, so a later QueueEmpty reflects only what the difference view sent.
    ProgramHarness program;
    ASSERT_TRUE(program.connectToEcu());
    program.settle();
    // This is a reference to the connection's own block. Editing it changes what the program
    // believes the ECU holds, and sends no frame.
    CONTROLLER_BLOCK& ecu = program.ecu().Block();
    // With four channels the ECU allows at most four cylinders, so the file's six cylinders below
    // are refused.
    ecu.ECU_Channel_Count = 4;
    ecu.ENGINE_No_Cylinders = 4;
    // Every cell starts at 100, so the offsets below give exact differences: a column-0 cell
    // becomes 80 and a column-5 cell becomes 120.
    for (uint16_t& cell : ecu.Map)
        cell = 100;
    // The file starts as a copy of the ECU, so only the fields set after this line differ.
    CONTROLLER_BLOCK file = ecu;
    file.ENGINE_No_Cylinders = 6;
    file.ENGINE_Dispacement = 1598;
    file.LAMBDA_SENSOR_Type = 2;
    file.TPS_SENSOR_Min = 40;
    // The cast wraps modulo 65536 if the sum overflows the field.
    file.CHANGE_OVER_RPM_ON = uint16_t(ecu.CHANGE_OVER_RPM_ON + 300);
    file.CHANGE_OVER_Reducer_Temperature_ON = 35;
    // There is one offset per map column, lowering and raising by three sizes each. Only rows 0 to
    // 7 of the 15 change, so the view shows both changed cells and equal ones.
    const int changes[] = {-20, -10, -3, 3, 10, 20};
    for (int r = 0; r < 15; ++r)
        for (int c = 0; c < 6; ++c)
            if (r < 8)
                file.Map[r * 6 + c] = uint16_t(100 + changes[c]);

    // SCOPED_TRACE tags any failure with the language of the round.
    for (const char* language : {"en", "pl"}) {
        SCOPED_TRACE(language);
        // TranslateComponents re-applies the texts to a form that already exists, so each picture
        // shows this round's language.
        ASSERT_TRUE(Translator::instance().setLanguage(language));
        auto* view = program.form<TForm_Difference>();
        view->TranslateComponents();
        // The harness calls this while the view is modal, before it presses differenceKey.
        program.onDifference = [&](TForm_Difference& form) {
            render(&form, QString("difference-view-%1").arg(language), {1024, 768});
            // The larger of the layout's hint and the set minimum is the smallest size the form
            // can take, and it must fit a 1024×768 screen.
            const QSize least = form.minimumSizeHint().expandedTo(form.minimumSize());
            EXPECT_LE(least.width(), 1024);
            EXPECT_LE(least.height(), 768);
            EXPECT_TRUE(form.Label_Refused->isVisible());
            EXPECT_FALSE(form.Button_Send->isVisible()) << "a refused file cannot be sent";
            // A hidden horizontal scroll bar means every column of the settings list fits.
            EXPECT_FALSE(form.List_Settings->horizontalScrollBar()->isVisible());
            // The whole map in sight: six columns, fifteen rows, none scrolled away.
            EXPECT_EQ(form.Grid_Map->columnCount(), 6);
            // The header height plus every row height must fit in the grid's height; if the sum
            // were larger, some rows would be scrolled out of sight.
            int height = form.Grid_Map->horizontalHeader()->height();
            for (int r = 0; r < form.Grid_Map->rowCount(); ++r)
                height += form.Grid_Map->rowHeight(r);
            EXPECT_LE(height, form.Grid_Map->height());
            form.Label_Refused->clear();
        };
        // Write returns Refused because six cylinders exceed the four that this ECU allows, and
        // nothing is queued.
        EXPECT_EQ(DifferencePages::Write(program.startup->Context(),
                                         Translate("Load %1 into the ECU").arg("Golf IV 1.6.md4"),
                                         "Golf IV 1.6.md4", file),
                  DifferencePages::Outcome::Refused);
        EXPECT_TRUE(program.ecu().Communication().QueueEmpty());

        // A file this ECU can hold: Enter is offered.
        file.ENGINE_No_Cylinders = 3;
        program.onDifference = [&](TForm_Difference& form) {
            render(&form, QString("difference-view-sendable-%1").arg(language), {1024, 768});
            EXPECT_TRUE(form.Button_Send->isVisible());
            EXPECT_FALSE(form.Label_Refused->isVisible());
        };
        // Escape declines a sendable page, so Write reports Declined and nothing is queued.
        program.differenceKey = Qt::Key_Escape;
        EXPECT_EQ(DifferencePages::Write(program.startup->Context(),
                                         Translate("Load %1 into the ECU").arg("Golf IV 1.6.md4"),
                                         "Golf IV 1.6.md4", file),
                  DifferencePages::Outcome::Declined);
        // Return, six cylinders and an empty callback are restored, so the next language round
        // starts from the same refused file and default key.
        program.differenceKey = Qt::Key_Return;
        file.ENGINE_No_Cylinders = 6;
        program.onDifference = {};
        view->hide();
    }
    // English is restored for the tests that follow.
    Translator::instance().setLanguage("en");
}

// The picker's list in both languages, with a long car name, a file it leaves out and the
// dialogs that refuse a name: the date column shows whole dates, the name takes the rest.
TEST(TransferScreenshots, PickerListAndRefusalsInBothLanguages)
{
    ProgramHarness program;
    // mkpath creates the cars folder under the harness's folder if it does not exist.
    const QString folder = program.shown.folder() + "/cars";
    QDir().mkpath(folder);
    // One name has 150 extra characters, which tests that the name column takes the rest of the
    // width while the date column stays whole.
    const QStringList cars = {"Golf IV 1.6", "Astra G", "Passat B5 TDI",
                              "Octavia 1.8T combi LPG sequential " +
                                  QString(150, QLatin1Char('x'))};
    // Each file gets the next day at the same time, so the date column shows distinct dates.
    int day = 1;
    for (const QString& car : cars) {
        QFile f(folder + "/" + car + ".md4");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        // The write is flushed before the time is set, so a pending write landing later cannot
        // move the modification time again.
        f.flush();
        f.setFileTime(QDateTime(QDate(2024, 3, day++), QTime(14, 5, 30)),
                      QFileDevice::FileModificationTime);
    }
    // The picker takes its folder from the ini file's [Folders] CarsConfiguration, so that entry
    // is pointed at the test folder.
    IniFile ini;
    ini.WriteString("Folders", "CarsConfiguration", folder.toStdString());
    ASSERT_TRUE(ini.Save(program.shown.iniPath().toStdString()));
    // A name that is not valid text, which the list leaves out and counts.
    std::FILE* raw = std::fopen((QFile::encodeName(folder) + "/Bad\xff.md4").constData(), "w");
    ASSERT_NE(raw, nullptr);
    std::fclose(raw);

    auto* picker = program.form<TForm_SaveOpenFile>();
    auto* info = program.form<TForm_Info>();
    for (const char* language : {"en", "pl"}) {
        ASSERT_TRUE(Translator::instance().setLanguage(language));
        picker->TranslateComponents();
        info->TranslateComponents();
        // onOtherModal also receives the other modal windows; only the picker is captured here.
        program.onOtherModal = [&](TForm& form) {
            if (&form != picker)
                return;
            render(picker, QString("picker-list-%1").arg(language), {1024, 768});
            QTableWidget* grid = picker->Grid;
            // The first row's date is measured with the grid's own font, so the check holds
            // whatever font the platform uses.
            const int dateWidth = grid->fontMetrics().horizontalAdvance(grid->item(0, 1)->text());
            EXPECT_GE(grid->columnWidth(1), dateWidth) << "the whole date is visible";
            EXPECT_GE(grid->columnWidth(0), grid->viewport()->width() / 2);
            // Together the two columns fill the viewport, within 2 pixels.
            EXPECT_GE(grid->columnWidth(0) + grid->columnWidth(1), grid->viewport()->width() - 2);
            // The label is shown because the file with the invalid name was left out of the list.
            EXPECT_TRUE(picker->Label_LeftOut->isVisible());
            picker->VrShadowButton1Click();
        };
        picker->PickFile(TForm_SaveOpenFile::OpenMode);

        // The refusal of a name too long, as the information dialog shows it.
        const auto usual = program.shown.onModal;
        program.shown.onModal = [&](TForm& form) {
            if (&form == info)
                render(info, QString("info-long-name-%1").arg(language), form.size());
        };
        // The figures 255 and 304 fill the template, and a 240-character line with no spaces shows
        // how the dialog wraps a long unbroken name.
        info->ShowMessage(Translate("The car name is too long for this folder: a file name there "
                                    "can take %1 bytes with \".md4\" (a letter with an accent "
                                    "takes two), this one takes %2.")
                                  .arg(255)
                                  .arg(304) +
                              "\n" + QString(240, QLatin1Char('G')),
                          true);
        program.shown.onModal = [&](TForm& form) {
            if (&form == info)
                render(info, QString("info-password-characters-%1").arg(language), form.size());
        };
        info->ShowMessage(PasswordCharactersMessage(), true);
        program.shown.onModal = usual;

        // A password character without a byte of its own, in the set-password window.
        auto* store = program.form<TForm_Store>();
        store->TranslateComponents();
        store->ShowForm();
        // The Polish letters in this password are the characters that the store window refuses.
        store->Edit_Password->setText(QString::fromUtf8("zażółć"));
        render(store, QString("store-refused-%1").arg(language), store->size());
        store->close();
    }
    Translator::instance().setLanguage("en");
}

// Renders each transfer window once, in English: the transfer window without a connection, the
// picker in open and save mode, the folder picker, the password window and its challenge, the
// store window and the progress window.
TEST(TransferScreenshots, EveryTransferWindowRendersToAPicture)
{
    ProgramHarness program;
    auto* transfer = program.form<TForm_Komunikacja>();
    transfer->FormShow();
    render(transfer, "transfer-disconnected", {1024, 768});
    transfer->hide();

    // The picker on a folder with a few cars.
    const QString folder = program.shown.folder() + "/cars";
    // An archive subfolder sits beside the car files in the folder the picker lists.
    QDir().mkpath(folder + "/archive");
    const char* cars[] = {"Golf IV 1.6", "Astra G", "Passat B5 TDI", "Octavia 1.8T"};
    int day = 1;
    for (const char* car : cars) {
        QFile f(folder + "/" + car + ".md4");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.flush();
        f.setFileTime(QDateTime(QDate(2024, 3, day++), QTime(14, 5, 30)),
                      QFileDevice::FileModificationTime);
    }
    IniFile ini;
    ini.WriteString("Folders", "CarsConfiguration", folder.toStdString());
    ASSERT_TRUE(ini.Save(program.shown.iniPath().toStdString()));
    auto* picker = program.form<TForm_SaveOpenFile>();
    program.onOtherModal = [&](TForm& form) {
        if (&form != picker)
            return;
        // Row 1 is selected so the picture shows a chosen file.
        picker->Grid->selectRow(1);
        render(picker, "picker-open", {1024, 768});
    };
    picker->PickFile(TForm_SaveOpenFile::OpenMode);
    program.onOtherModal = [&](TForm& form) {
        if (&form != picker)
            return;
        picker->Edit_FileName->setText("Golf IV 1.6 LPG");
        render(picker, "picker-save", {1024, 768});
    };
    picker->PickFile(TForm_SaveOpenFile::SaveMode);

    auto* folders = program.form<TForm_OpenFolder>();
    folders->SetFolder(folder);
    program.onOtherModal = [&](TForm& form) {
        if (&form == folders)
            render(folders, "folder-picker", form.size());
    };
    folders->PickFolder();

    auto* password = program.form<TForm_Password>();
    password->AskPassword();
    password->Edit_Pass->setText("1234");
    render(password, "password", password->size());
    password->Label_ForgottenClick();
    // Exactly eight bytes are copied into the block's password field; no terminating zero is
    // written.
    std::memcpy(program.ecu().Block().ECU_Password, "K7QX2MZA", 8);
    password->ShowChallenge();
    render(password, "password-challenge", password->size());
    password->hide();

    auto* store = program.form<TForm_Store>();
    store->ShowForm();
    store->Label_Store->setText("To store settings set the controller's password (8 chars)");
    store->Edit_Password->setText("ABCDEFGH");
    store->Edit_Password_Confirm->setText("ABCDEFGH");
    render(store, "store", store->size());
    store->hide();

    auto* progress = program.form<TForm_Progress>();
    progress->ShowForm();
    // Calling the timer handler 20 times by hand advances the progress as if the timer had fired
    // 20 times, without waiting.
    for (int i = 0; i < 20; ++i)
        progress->TimerTimer();
    render(progress, "progress", progress->size());
    progress->close();
}

TEST(TransferScreenshots, ARefusedSettingsFileSaysWhyInEachLanguage)
{
    ProgramHarness program;
    const QString file = program.shown.folder() + "/Golf IV 1.6.md4";
    CONTROLLER_DATA car;
    car.Block().ENGINE_No_Cylinders = 12;
    car.Block().Map[4] = 0; // two problems: the second is counted, not listed
    std::string text = SettingsFile::iniText(car.Block());
    // The first ",0," in the text becomes ",,", which leaves an empty value where that zero stood.
    text.replace(text.find(",0,"), 3, ",,");
    std::vector<uint8_t> bytes;
    // The file is enciphered with the default key, so it deciphers and only its contents are
    // refused.
    ASSERT_TRUE(SettingsFile::encipher(text, SettingsFile::DefaultKey, bytes).ok());
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    out.close();

    // language is a QString here so that it can be joined to the picture names.
    for (const QString language : {"en", "pl"}) {
        Translator::instance().setLanguage(language);
        // shown counts info dialogs; each refused load must raise exactly one.
        int shown = 0;
        program.shown.onModal = [&](TForm& form) {
            if (auto* info = qobject_cast<TForm_Info*>(&form)) {
                ++shown;
                render(info, "settings-refused-" + language, info->size());
            }
        };
        EXPECT_FALSE(program.form<TForm_Komunikacja>()->LoadFile(file));
        EXPECT_EQ(shown, 1);
    }
    // One that does not decipher: damaged, or saved with another key.
    const QString foreign = program.shown.folder() + "/Passat B5.md4";
    QFile foreignFile(foreign);
    ASSERT_TRUE(foreignFile.open(QIODevice::WriteOnly));
    // This content is 15 bytes, not a whole number of 8-byte cipher blocks, so the file cannot be
    // deciphered.
    foreignFile.write("not eight bytes");
    foreignFile.close();
    for (const QString language : {"en", "pl"}) {
        Translator::instance().setLanguage(language);
        int shown = 0;
        program.shown.onModal = [&](TForm& form) {
            if (auto* info = qobject_cast<TForm_Info*>(&form)) {
                ++shown;
                render(info, "settings-damaged-" + language, info->size());
            }
        };
        EXPECT_FALSE(program.form<TForm_Komunikacja>()->LoadFile(foreign));
        EXPECT_EQ(shown, 1);
    }
    Translator::instance().setLanguage("en");
}

} // namespace

/*
 * Exercises the car-file picker and the folder chooser as modal windows inside a ProgramHarness.
 * PickFile runs the picker modally, and the harness passes each modal window it shows to
 * onOtherModal. A test sets that callback to act as the user inside the window, and then checks
 * what PickFile returned and the path that was chosen. The cars folder is kept in the ini under
 * Folders/CarsConfiguration. The fixture writes it there before each test, and iniFolder reads it
 * back.
 */
#include "TransferTestSupport.h"
#include "dialogs/Unit_OpenFolder.h"
#include "dialogs/Unit_SaveOpenFile.h"
#include "i18n/IniFile.h"
#include "widgets/ShadowButton.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTableWidget>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

class PickerTest : public ::testing::Test
{
protected:
    // Runs before each test: it creates cars/archive under the shown folder and points the ini at
    // cars, so the picker opens there.
    PickerTest()
    {
        folder = program.shown.folder() + "/cars";
        QDir().mkpath(folder + "/archive");
        setFolderInIni(folder);
    }

    TForm_SaveOpenFile* picker() { return program.form<TForm_SaveOpenFile>(); }
    TForm_OpenFolder* folders() { return program.form<TForm_OpenFolder>(); }

    // An ASSERT inside a void helper ends only the helper, not the test that called it.
    void setFolderInIni(const QString& value)
    {
        IniFile ini;
        ini.WriteString("Folders", "CarsConfiguration", value.toStdString());
        ASSERT_TRUE(ini.Save(program.shown.iniPath().toStdString()));
    }
    // The third argument is the answer when the key is missing, so an absent entry can be told
    // apart from an empty one.
    QString iniFolder() const
    {
        IniFile ini = IniFile::Load(program.shown.iniPath().toStdString());
        return QString::fromStdString(ini.ReadString("Folders", "CarsConfiguration", "<absent>"));
    }
    // Writes a one-byte file into the cars folder and sets its modification time to written.
    void makeFile(const QString& name, const QDateTime& written)
    {
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.flush(); // a write still buffered would stamp the file again on close
        ASSERT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
    }
    // Texts of one grid column from top to bottom: column 0 holds names and column 1 holds dates.
    QStringList column(int c)
    {
        QStringList texts;
        for (int r = 0; r < picker()->Grid->rowCount(); ++r)
            texts << picker()->Grid->item(r, c)->text();
        return texts;
    }
    // Runs the picker with `user` acting inside it; returns its answer.
    bool pick(int mode, std::function<void(TForm_SaveOpenFile&)> user)
    {
        // user is captured by value, so the callback stays valid after pick returns. Only the
        // picker window is handed to user, and any other modal window gets no action.
        program.onOtherModal = [user](TForm& form) {
            if (auto* p = qobject_cast<TForm_SaveOpenFile*>(&form))
                user(*p);
        };
        return picker()->PickFile(mode);
    }
    QString native(const QString& name) const
    {
        return QDir::toNativeSeparators(folder + "/" + name);
    }

    ProgramHarness program;
    QString folder;
};

TEST_F(PickerTest, ListsMd4FilesOfAnyCaseSortedByNameOrByDateText)
{
    // The German locale gives day.month.year dates, which the date-text checks below rely on.
    picker()->SetLocale(QLocale(QLocale::German, QLocale::Germany)); // day.month.year
    makeFile("Golf.md4", QDateTime(QDate(2004, 12, 31), QTime(10, 0, 0)));
    makeFile("audi.MD4", QDateTime(QDate(2005, 1, 2), QTime(9, 30, 5)));
    makeFile("Zafira.md4", QDateTime(QDate(2006, 3, 1), QTime(8, 0, 0)));
    // notes.txt is not listed, while audi.MD4 is listed despite its upper-case extension.
    makeFile("notes.txt", QDateTime(QDate(2006, 3, 1), QTime(8, 0, 0)));

    QStringList names, dates;
    EXPECT_TRUE(pick(TForm_SaveOpenFile::OpenMode, [&](TForm_SaveOpenFile& p) {
        names = column(0);
        // After the date sort, row 0 is Zafira, so Zafira.md4 is the chosen path.
        p.RadioButton_SortByDate->click();
        dates = column(1);
        p.Grid->selectRow(0);
        p.AcceptFile();
    }));
    EXPECT_EQ(names, QStringList({"audi", "Golf", "Zafira"})) << "a to z compare as A to Z";
    ASSERT_EQ(dates.size(), 3);
    EXPECT_TRUE(dates[0].startsWith("01.03.06 08:00:00")) << dates[0].toStdString();
    EXPECT_TRUE(dates[1].startsWith("02.01.05 09:30:05")) << "the date text decides, not the time";
    EXPECT_TRUE(dates[2].startsWith("31.12.04"));
    EXPECT_EQ(picker()->ChosenPath(), native("Zafira.md4"));

    // A file listed from Golf.MD4-style names is opened under its own spelling.
    EXPECT_TRUE(pick(TForm_SaveOpenFile::OpenMode, [&](TForm_SaveOpenFile& p) {
        p.RadioButton_SortByName->click();
        p.Grid->selectRow(0);
        // Selecting a row puts the name without its extension into the field, which stays disabled
        // in open mode.
        EXPECT_EQ(p.Edit_FileName->text(), "audi");
        EXPECT_FALSE(p.Edit_FileName->isEnabled());
        pressKey(p.Grid, Qt::Key_Return);
    }));
    EXPECT_EQ(picker()->ChosenPath(), native("audi.MD4"));
    EXPECT_EQ(picker()->Label_Title->text(), "OPENING");
}

TEST_F(PickerTest, SavingOverAnExistingFileAsksAndStaysOnNo)
{
    makeFile("Golf.md4", QDateTime::currentDateTime());
    bool stayed = false;
    // The harness gives answerYes as its reply to the overwrite question: No for the first attempt
    // and Yes for the second.
    program.answerYes = false;
    EXPECT_TRUE(pick(TForm_SaveOpenFile::SaveMode, [&](TForm_SaveOpenFile& p) {
        EXPECT_FALSE(p.Button_SaveOpen->isEnabled());
        p.Edit_FileName->setText("Golf");
        EXPECT_TRUE(p.Button_SaveOpen->isEnabled());
        p.Button_SaveOpenClick();
        stayed = p.isVisible() && !p.Result() && p.Edit_FileName->selectedText() == "Golf";
        program.answerYes = true;
        pressKey(p.Edit_FileName, Qt::Key_Return);
    }));
    EXPECT_TRUE(stayed) << "NO keeps the picker open with the name selected";
    // Two questions, one for each attempt on the existing name.
    ASSERT_EQ(program.questions.size(), 2);
    EXPECT_EQ(program.questions[0],
              "The file: 'Golf.md4'\nalready exists.\nDo you want to overwrite?");
    EXPECT_EQ(picker()->ChosenPath(), native("Golf.md4"));
    EXPECT_EQ(picker()->Label_Title->text(), "SAVING");

    // A new name is accepted without a question.
    EXPECT_TRUE(pick(TForm_SaveOpenFile::SaveMode, [](TForm_SaveOpenFile& p) {
        p.Edit_FileName->setText("Passat B5");
        p.Button_SaveOpenClick();
    }));
    // The count is still two, because a new name asks no question.
    EXPECT_EQ(program.questions.size(), 2);
    EXPECT_EQ(picker()->ChosenPath(), native("Passat B5.md4"));
}

TEST_F(PickerTest, ALongCarNameTheFolderCanHoldIsSavedAndListed)
{
    // 251 characters and ".md4" fill the 255 bytes of a file name.
    const QString name(251, QLatin1Char('L'));
    ASSERT_TRUE(pick(TForm_SaveOpenFile::SaveMode, [&](TForm_SaveOpenFile& p) {
        p.Edit_FileName->setText(name);
        p.AcceptFile();
    }));
    EXPECT_TRUE(program.infos.isEmpty());
    // A real file is saved at the chosen path so the open run below has something to list. Save
    // reports a failure through error.
    IniFile settings;
    settings.WriteString("CONFIGURATION", "CYLINDERS", "4");
    std::string error;
    ASSERT_TRUE(settings.Save(picker()->ChosenPath().toStdString(), &error)) << error;
    // The 251-character name is listed in full. VrShadowButton1Click closes without a choice, so
    // PickFile returns false.
    EXPECT_FALSE(pick(TForm_SaveOpenFile::OpenMode, [&](TForm_SaveOpenFile& p) {
        EXPECT_EQ(column(0), QStringList{name});
        p.VrShadowButton1Click();
    }));
}

TEST_F(PickerTest, FilesThatCannotBeListedUsablyAreCountedNotHidden)
{
    makeFile("Golf.md4", QDateTime::currentDateTime());
    makeFile("Locked.md4", QDateTime::currentDateTime());
    // With write-only permission, Locked.md4 cannot be read by an ordinary user.
    QFile::setPermissions(folder + "/Locked.md4", QFileDevice::WriteOwner);
    // A name that is not valid UTF-8 cannot be shown or opened by its shown name.
    const QByteArray broken = QFile::encodeName(folder) + "/Bad\xff\xfe.md4";
    QFile raw;
    ASSERT_TRUE(raw.open(::fopen(broken.constData(), "w"), QIODevice::WriteOnly,
                         QFileDevice::AutoCloseHandle));
    raw.close();
    // A process running as root can still read Locked.md4, so the expected result depends on it.
    // Under root only the badly named file is left out (1); otherwise both are (2).
    const bool rootReadsAll = QFileInfo(folder + "/Locked.md4").isReadable();

    QStringList names;
    QString leftOut;
    bool shownLeftOut = false;
    EXPECT_FALSE(pick(TForm_SaveOpenFile::OpenMode, [&](TForm_SaveOpenFile& p) {
        names = column(0);
        leftOut = p.Label_LeftOut->text();
        shownLeftOut = p.Label_LeftOut->isVisible();
        p.VrShadowButton1Click();
    }));
    const int expected = rootReadsAll ? 1 : 2;
    EXPECT_EQ(names, rootReadsAll ? QStringList({"Golf", "Locked"}) : QStringList{"Golf"});
    EXPECT_TRUE(shownLeftOut);
    EXPECT_EQ(leftOut, QString("Files left out of the list: %1. They cannot be read, or their "
                               "names are not valid text.")
                           .arg(expected));
    QFile::setPermissions(folder + "/Locked.md4", QFileDevice::WriteOwner | QFileDevice::ReadOwner);
}

TEST_F(PickerTest, NamesThatAreNoCarNameAreRefusedAndCancelKeepsThePreviousPath)
{
    // A first successful save sets the path that every refusal below must leave unchanged.
    ASSERT_TRUE(pick(TForm_SaveOpenFile::SaveMode, [](TForm_SaveOpenFile& p) {
        p.Edit_FileName->setText("Golf");
        p.AcceptFile();
    }));
    const QString previous = picker()->ChosenPath();

    // 300 letters plus ".md4" come to 304 bytes, over the 255-byte limit.
    const QString tooLong(300, QLatin1Char('G'));
    for (const QString& name : {QString(), QString("../Golf"), QString("cars/Golf"),
                                QString("..\\Golf"), QString(".."), tooLong}) {
        SCOPED_TRACE(name.toStdString());
        program.infos.clear();
        bool refused = false;
        EXPECT_FALSE(pick(TForm_SaveOpenFile::SaveMode, [&](TForm_SaveOpenFile& p) {
            p.Edit_FileName->setText(name);
            p.AcceptFile();
            // A refusal keeps the picker open with no result, the focus on the name field and the
            // whole name selected for retyping.
            refused = p.isVisible() && !p.Result() && p.focusWidget() == p.Edit_FileName &&
                      p.Edit_FileName->selectedText() == p.Edit_FileName->text();
            // F10 ends the picker without a choice, so PickFile returns false.
            pressKey(&p, Qt::Key_F10);
        }));
        EXPECT_TRUE(refused);
        EXPECT_EQ(picker()->ChosenPath(), previous);
        // Every refusal of a typed name says why.
        if (name.isEmpty())
            EXPECT_TRUE(program.infos.isEmpty());
        else if (name == tooLong)
            EXPECT_EQ(program.infos,
                      QStringList{"The car name is too long for this folder: a file name there "
                                  "can take 255 bytes with \".md4\" (a letter with an accent "
                                  "takes two), this one takes 304."});
        else
            EXPECT_EQ(program.infos, QStringList{"A car name cannot hold / or \\ and cannot be . "
                                                 "or .. : it names a file in the chosen folder."});
    }
    // Cancelling an open run keeps the previous path as well.
    EXPECT_FALSE(pick(TForm_SaveOpenFile::OpenMode,
                      [](TForm_SaveOpenFile& p) { p.VrShadowButton1Click(); }));
    EXPECT_EQ(picker()->ChosenPath(), previous);
}

TEST_F(PickerTest, ChangingTheFolderWritesSetupIniAndListsTheNewFolder)
{
    // Creates an empty Old.md4 in archive, and the temporary QFile closes it at once.
    QFile(folder + "/archive/Old.md4").open(QIODevice::WriteOnly);
    // This one callback serves both windows. F2 in the picker opens the folder chooser as a nested
    // modal, which this callback handles by choosing archive and pressing OK. Back in the picker,
    // the archive listing is checked and Old is accepted.
    program.onOtherModal = [this](TForm& form) {
        if (auto* p = qobject_cast<TForm_SaveOpenFile*>(&form)) {
            pressKey(p, Qt::Key_F2);
            EXPECT_EQ(p->Label_Folder->text(), QDir::toNativeSeparators(folder + "/archive"));
            EXPECT_EQ(column(0), QStringList{"Old"});
            p->Grid->selectRow(0);
            p->AcceptFile();
        } else if (auto* f = qobject_cast<TForm_OpenFolder*>(&form)) {
            EXPECT_EQ(f->LabelDir->text(), QDir::toNativeSeparators(folder));
            auto items = f->DirectoryListBox->findItems("archive", Qt::MatchExactly);
            ASSERT_EQ(items.size(), 1);
            f->DirectoryListBox->setCurrentItem(items[0]);
            f->DirectoryListBoxOpen();
            f->Button_OKClick();
        }
    };
    EXPECT_TRUE(picker()->PickFile(TForm_SaveOpenFile::OpenMode));
    // OK writes the new folder into the ini in native form.
    EXPECT_EQ(iniFolder(), QDir::toNativeSeparators(folder + "/archive"));
    EXPECT_EQ(picker()->ChosenPath(), QDir::toNativeSeparators(folder + "/archive/Old.md4"));

    // Cancelled: nothing written, the file picker stays where it was.
    setFolderInIni(folder);
    // Button_ChangeClick opens the chooser and Escape cancels it, so the picker's folder and the
    // ini both stay as they were.
    program.onOtherModal = [this](TForm& form) {
        if (auto* p = qobject_cast<TForm_SaveOpenFile*>(&form)) {
            p->Button_ChangeClick();
            EXPECT_EQ(p->CurrentFolder(), QDir::toNativeSeparators(folder));
            p->VrShadowButton1Click();
        } else if (auto* f = qobject_cast<TForm_OpenFolder*>(&form)) {
            pressKey(f, Qt::Key_Escape);
        }
    };
    EXPECT_FALSE(picker()->PickFile(TForm_SaveOpenFile::OpenMode));
    EXPECT_EQ(iniFolder(), QDir::toNativeSeparators(folder));
}

TEST_F(PickerTest, AVolumeThatCannotBeListedIsReportedAndThePreviousOneStays)
{
    const QString gone = program.shown.folder() + "/unmounted";
    // Two drives are offered: the shown folder and a path that was never created.
    folders()->SetDrives({program.shown.folder(), gone});
    folders()->SetFolder(folder);
    program.onOtherModal = [&](TForm& form) {
        auto* f = qobject_cast<TForm_OpenFolder*>(&form);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->DriveComboBox->currentData().toString(), program.shown.folder());
        // Choosing the missing drive is refused. The combo box goes back to the first drive, the
        // listed folder stays, and one info message names the drive.
        f->DriveComboBox->setCurrentIndex(1);
        f->DriveComboBoxChange();
        EXPECT_EQ(f->DriveComboBox->currentData().toString(), program.shown.folder());
        EXPECT_EQ(f->LabelDir->text(), QDir::toNativeSeparators(folder));
        f->Button_CancelClick();
    };
    EXPECT_FALSE(folders()->PickFolder());
    ASSERT_EQ(program.infos.size(), 1);
    EXPECT_EQ(program.infos[0], "Drive '" + QDir::toNativeSeparators(gone) +
                                    ":' is not ready to use.\nPlease select another one.");
}

} // namespace

// The service history as the program keeps it: visits recorded from the connection to the
// simulated ECU, the main window's line on the next visit, the history window and the
// installation report read back from its PDF.

#include "PostgresTestServer.h"
#include "TransferTestSupport.h"
#include "calibration/Unit_Value.h"
#include "connection/AppContext.h"
#include "history/HistoryRecorder.h"
#include "history/InstallationReport.h"
#include "history/ReportOutput.h"
#include "history/SettingTexts.h"
#include "history/Unit_History.h"
#include "i18n/IniFile.h"
#include "i18n/MoCatalogue.h"
#include "i18n/MoEmbedded.h"
#include "i18n/SetupKeys.h"
#include "model/SettingsFile.h"
#include "runtime/Translator.h"
#include "shell/Unit_Main.h"
#include "shell/Unit_Options.h"
#include "support/Screenshot.h"
#include "transfer/Unit_Komunikacja.h"
#include "transfer/Unit_Password.h"
#include "widgets/ShadowButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <QTimer>
#include <QTreeWidget>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// pdftotext writes to standard output ("-"). A failed or timed-out run (30 s) returns empty text,
// so checks on it fail on missing words instead of hanging.
QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The line of the PDF text that starts with `name`, its blanks folded and the "fi" the font
// draws as one glyph read as two letters.
QString lineOf(const QString& text, const QString& name)
{
    for (QString line : text.split(QLatin1Char('\n'))) {
        // simplified also trims and folds the wide gaps -layout puts between columns, so a table
        // row reads "name value" with single spaces.
        line = line.simplified().replace(QChar(0xFB01), QStringLiteral("fi"));
        if (line.startsWith(name))
            return line;
    }
    return {};
}

// Every setting of the report by its catalogue field name and by its name in the language
// now chosen.
struct NamedSetting
{
    QString field;
    QString shown;
};
// Walks the catalogue with a default block. It keeps only what VisitRules::InReport allows and
// takes one entry per row ShowSetting gives, since one parameter can give several rows. Lists
// built in two languages line up index by index because both walks see the same catalogue and
// block.
QList<NamedSetting> settingNames()
{
    QList<NamedSetting> names;
    const CONTROLLER_BLOCK block = CONTROLLER_DATA().Block();
    for (const ParameterInfo& info : ParameterCatalogue())
        if (VisitRules::InReport(info))
            for (const VisitRules::ShownSetting& row : VisitRules::ShowSetting(info, block))
                names.append({QString::fromUtf8(info.name.data(), qsizetype(info.name.size())),
                              SettingTexts::Name(row)});
    return names;
}

// The text holds each Polish name and neither the field names nor the English names.
void expectOnlyPolishNames(const QString& text, const QStringList& required)
{
    // The language is switched twice to build both lists, and it is left Polish on return.
    // TearDown sets English back for the next test.
    Translator::instance().setLanguage(QStringLiteral("en"));
    const QList<NamedSetting> english = settingNames();
    Translator::instance().setLanguage(QStringLiteral("pl"));
    const QList<NamedSetting> polish = settingNames();
    for (int i = 0; i < english.size(); ++i) {
        EXPECT_FALSE(text.contains(english[i].field)) << english[i].field.toStdString();
        // A name that is the same in both languages is not looked for as English, or every Polish
        // text holding it would fail.
        if (english[i].shown != polish[i].shown) {
            // Case-insensitive, so an English name written in another case, as in a heading, is
            // still caught.
            EXPECT_FALSE(text.contains(english[i].shown, Qt::CaseInsensitive))
                << english[i].shown.toStdString();
        }
    }
    for (const QString& name : required)
        EXPECT_TRUE(text.contains(name)) << name.toStdString();
}

// What one print dialog looked like and what was done with it; the dialog runs its own event
// loop, so a timer finds it once it is up.
struct PrintDialogSeen
{
    bool shown = false;
    QString title;
    QStringList texts; // its buttons and labels
};
// QPrintDialog::exec runs its own event loop, so nothing after the key press runs until the dialog
// closes. The timer fires from inside that loop instead. It must be built before the key that
// opens the dialog, and it acts once, since it stops as soon as it finds the dialog.
class PrintDialogHandler
{
public:
    // `toFile` empty: cancel the dialog; else choose the PDF-file printer with that file,
    // as the installer would in the dialog, and print.
    explicit PrintDialogHandler(const QString& toFile)
    {
        // 20 ms between looks: fast enough that the dialog is handled at once, and cheap while
        // nothing is up.
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this, toFile] {
            // activeModalWidget finds the dialog without a pointer to it. Any other modal window
            // is ignored until the print dialog is the one on top.
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            m_timer.stop();
            seen.shown = true;
            seen.title = dialog->windowTitle();
            // The texts are taken before accept or reject, while the dialog's children still
            // exist.
            for (const QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
                seen.texts << b->text();
            for (const QLabel* l : dialog->findChildren<QLabel*>())
                seen.texts << l->text();
            if (toFile.isEmpty()) {
                dialog->reject();
                return;
            }
            auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
            auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
            // Without these two children the handler cannot pick a file printer. It rejects so
            // exec returns and the test goes on to fail instead of waiting forever.
            if (!printers || !file) {
                ADD_FAILURE() << "the dialog offers no PDF-file printer";
                dialog->reject();
                return;
            }
            printers->setCurrentIndex(printers->count() - 1); // "Print to File (PDF)"
            file->setText(toFile);
            dialog->accept();
        });
        m_timer.start();
    }

    PrintDialogSeen seen;

private:
    QTimer m_timer;
};

// A PDF's words in order, whatever the resolution did to the spacing.
QStringList pdfWords(const QString& pdf)
{
    // Printing and exporting lay words out at different resolutions, so only the sequence of words
    // is compared, not the blanks between them.
    return pdfText(pdf).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// At 1024 x 768 the comparison shows each setting's name whole and keys that tell the two
// sides apart as drawn (cut to their width).
void expectSidesReadable(TForm_Difference& view)
{
    // 1024 x 768 is the smallest size checked. processEvents lets the layout run, so column and
    // key widths are the final ones.
    view.resize(1024, 768);
    view.show();
    QApplication::processEvents();
    const QFontMetrics names(view.List_Settings->font());
    for (int i = 0; i < view.List_Settings->topLevelItemCount(); ++i) {
        const QString name = view.List_Settings->topLevelItem(i)->text(0);
        // 8 pixels over the text width leaves room for the cell's own margins, so no name is cut
        // by the column.
        EXPECT_GE(view.List_Settings->columnWidth(0), names.horizontalAdvance(name) + 8)
            << name.toStdString();
    }
    // The key is compared as drawn: elided to its width less 16 pixels. Two long titles that
    // differ only past the cut would look the same to the installer.
    auto drawn = [](const ShadowButton* key) {
        return QFontMetrics(key->font()).elidedText(key->text(), Qt::ElideRight, key->width() - 16);
    };
    EXPECT_NE(drawn(view.Button_Before), drawn(view.Button_After))
        << drawn(view.Button_Before).toStdString();
}

class HistoryProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp skips the test body too. Every test here reads PDFs or shares the
        // fixture that needs the tool.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
        // Each test gets its own SQLite file inside a QTemporaryDir, removed with the fixture, so
        // visits never carry over between tests.
        location.sqliteFile = dir.filePath(QStringLiteral("history.sqlite"));
    }
    // Translator is one instance for the whole run. Tests that switch to Polish would otherwise
    // leave later tests reading Polish texts.
    void TearDown() override { Translator::instance().setLanguage(QStringLiteral("en")); }

    // Order matters: the history is opened before connecting, so the visit opened when the ECU is
    // identified is recorded. The download and settle then make the program's block the ECU's.
    std::unique_ptr<ProgramHarness> startProgram(SimEcuOptions options = {})
    {
        auto program = std::make_unique<ProgramHarness>(options);
        program->startup->OpenHistory(location);
        EXPECT_TRUE(program->startup->History().Available());
        EXPECT_TRUE(program->connectToEcu());
        program->runDownload();
        program->settle();
        return program;
    }

    // The visit the done-when of the feature describes: two settings changed, then quit.
    void visitChangingTwoSettings()
    {
        // A fresh file has no earlier visit of this serial, so the line says it is the first.
        auto program = startProgram();
        HistoryRecorder& history = program->startup->History();
        ASSERT_TRUE(history.VisitOpen());
        EXPECT_EQ(history.LastSeenText(), QStringLiteral("First visit of this ECU."));
        CONTROLLER_BLOCK& block = program->ecu().Block();
        cylindersBefore = block.ENGINE_No_Cylinders;
        rpmBefore = block.CHANGE_OVER_RPM_ON;
        // Each change is made in the program's block, then sent as its node. The ECU acknowledges
        // it, and one "change" event per send is recorded, which the first test decodes.
        block.ENGINE_No_Cylinders = 3;
        program->ecu().SendNode({1, 1, 1});
        block.CHANGE_OVER_RPM_ON = uint16_t(rpmBefore + 300);
        program->ecu().SendNode({2, 1, 1});
        // A store and a settings file, recorded as events.
        block.ECU_Store_Command = 1;
        program->ecu().SendNode({5, 14, 0});
        program->settle();
        // The saved file's base name becomes the visit's car, as the first test checks on the
        // stored visit.
        RecordVisitEvent(&history, VisitRules::EventKind::FileSaved,
                         dir.filePath(QStringLiteral("Golf IV 1.6.md4")));
        // The serial is kept because visits are looked up by it after the program is gone.
        serial = block.ECU_Serial_Number;
        // FormClose ends the visit, so its end time is valid when the store is read.
        program->startup->Main()->FormClose();
    }

    // The history window shown with the visit before this one selected; null (after a
    // failure) when there is none.
    TForm_History* showEarlierVisit(ProgramHarness& program)
    {
        // form<> gives the program's own history window, so what it shows is what the recorder
        // wrote.
        auto* window = program.form<TForm_History>();
        window->show();
        QApplication::processEvents();
        // The list is newest first: row 0 is the visit this start opened, row 1 the one before.
        if (window->List_Visits->topLevelItemCount() < 2) {
            ADD_FAILURE() << "no earlier visit";
            return nullptr;
        }
        window->List_Visits->setCurrentItem(window->List_Visits->topLevelItem(1));
        return window;
    }

    QTemporaryDir dir;
    HistoryLocation location;
    // Kept from visitChangingTwoSettings so later tests can build the texts they expect from the
    // real before values.
    int cylindersBefore = 0;
    int rpmBefore = 0;
    qint32 serial = 0;
};

TEST_F(HistoryProgramTest, AVisitRecordsAcknowledgedChangesAndTheNextSaysWhatDiffersNow)
{
    visitChangingTwoSettings();

    // A second HistoryStore on the same file reads what the recorder wrote, now that the program
    // is gone.
    HistoryStore store;
    ASSERT_EQ(store.Open(location), HistoryStore::State::Ready);
    const QList<VisitRecord> visits = store.Visits(serial);
    ASSERT_EQ(visits.size(), 1);
    EXPECT_TRUE(visits[0].ended.isValid());
    EXPECT_EQ(visits[0].car, QStringLiteral("Golf IV 1.6"));
    QStringList kinds;
    QStringList changes;
    // Every event adds its kind. Only events with a node that parses also yield changes, so
    // "stored" and "file-saved" add no line.
    for (const VisitEventRecord& e : store.Events(visits[0].id)) {
        kinds << e.kind;
        NodePath node;
        if (!VisitRules::ParseNodeText(e.node.toStdString(), &node))
            continue;
        for (const auto& d : VisitRules::CompareNodeBytes(
                 node, VisitRules::Bytes(e.oldBytes.begin(), e.oldBytes.end()),
                 VisitRules::Bytes(e.newBytes.begin(), e.newBytes.end())))
            changes << QString::fromStdString(d.name + " " + d.before + " -> " + d.after);
    }
    // The kinds are in the order the actions happened: the two acknowledged writes, the store,
    // then the file recorded by hand.
    EXPECT_EQ(kinds, QStringList({"change", "change", "stored", "file-saved"}));
    EXPECT_EQ(changes,
              QStringList({QStringLiteral("number of cylinders %1 -> 3").arg(cylindersBefore),
                           QStringLiteral("change-over engine speed %1 -> %2")
                               .arg(rpmBefore)
                               .arg(rpmBefore + 300)}));

    // The next day: a fresh simulated ECU with the same serial holds its defaults again.
    store.Close();
    // A new simulated ECU with the same serial starts from its defaults, so both settings the last
    // visit changed now differ from how it left them.
    auto program = startProgram();
    const QString line = program->startup->Main()->Label_History->text();
    EXPECT_TRUE(line.startsWith(QStringLiteral("Last seen "))) << line.toStdString();
    // 2 settings: the cylinders and the change-over speed; the stored command changes no setting.
    EXPECT_TRUE(line.endsWith(QStringLiteral("2 settings differ from how that visit left them.")))
        << line.toStdString();
    TForm_Main* mainWindow = program->startup->Main();
    // Resized and shown only for the screenshot, then hidden so it does not stay in later steps.
    mainWindow->resize(1280, 800);
    mainWindow->show();
    SaveScreenshot(mainWindow, QStringLiteral("main-last-seen-en"));
    mainWindow->hide();

    // A change of language words the line anew, and back.
    program->form<TForm_Options>()->ApplyLanguage(QStringLiteral("pl"));
    // The line is built again in Polish, not translated piece by piece; no English phrase is left
    // in it.
    const QString polish = mainWindow->Label_History->text();
    EXPECT_TRUE(polish.startsWith(QStringLiteral("Ostatnio widziany "))) << polish.toStdString();
    EXPECT_FALSE(polish.contains(QStringLiteral("settings differ"))) << polish.toStdString();
    program->form<TForm_Options>()->ApplyLanguage(QStringLiteral("en"));
    // Back in English the line is the same text as before, word for word.
    EXPECT_EQ(mainWindow->Label_History->text(), line);
}

// The changes of a visit as "name before -> after", in the order the ECU acknowledged them.
QStringList changesOf(HistoryStore& store, qint64 visit)
{
    // Only "change" events count, so the store command and saved files never show up as settings.
    QStringList changes;
    for (const VisitEventRecord& e : store.Events(visit)) {
        NodePath node;
        // A node text that does not parse is skipped, not counted as a change.
        if (e.kind != QLatin1String("change") ||
            !VisitRules::ParseNodeText(e.node.toStdString(), &node))
            continue;
        for (const auto& d : VisitRules::CompareNodeBytes(
                 node, VisitRules::Bytes(e.oldBytes.begin(), e.oldBytes.end()),
                 VisitRules::Bytes(e.newBytes.begin(), e.newBytes.end())))
            changes << QString::fromStdString(d.name + " " + d.before + " -> " + d.after);
    }
    return changes;
}

// Every change the ECU acknowledged is in the history, whatever sent it: a map cell from the
// value window (which redraws the grid as for a read), and a change made while the link was
// down, sent after the question. The same ECU back soon continues the visit; back after the
// visit was given up, it is a new one.
TEST_F(HistoryProgramTest, EveryAcknowledgedChangeIsRecordedAndAShortLossContinuesTheVisit)
{
    // Both passes run the same steps. Only the time allowed to come back decides whether the
    // second change joins the first visit or starts a new one.
    for (const bool backSoon : {true, false}) {
        SCOPED_TRACE(backSoon ? "back soon" : "back after the visit ended");
        // A new folder per pass, so the second pass does not find the first pass's visits.
        QTemporaryDir folder;
        location.sqliteFile = folder.filePath(QStringLiteral("history.sqlite"));
        auto program = startProgram();
        HistoryRecorder& history = program->startup->History();
        // A window of 0 means any lost link ends the visit at once.
        if (!backSoon)
            history.SetContinueWithin(0);
        CONTROLLER_BLOCK& block = program->ecu().Block();
        const int cellBefore = block.Map[0];
        auto* value = program->form<TForm_Value>();
        // The value window edits one cell. The history is expected to show cell (0, 0) moving by
        // the 7 entered, recorded like any other acknowledged write.
        value->EditCells({0, 0, 0, 0}, QPoint());
        value->Edit_Value->setText(QStringLiteral("7"));
        value->Button_OKClick();
        program->settle();
        // No pending writes: the ECU answered the cell before the link is broken.
        ASSERT_EQ(program->ecu().PendingWrites(), 0);

        // Replies stop; the installer changes a setting meanwhile; the link is given up.
        program->sim->Ecu().setDropProbability(1.0);
        const int displacementBefore = block.ENGINE_Dispacement;
        block.ENGINE_Dispacement = uint16_t(displacementBefore + 7);
        program->ecu().SendNode({1, 1, 2});
        // At most 15 ticks, enough for the program to give up the link. The loop stops as soon as
        // it does.
        for (int i = 0; i < 15 && program->ecu().Connected(); ++i)
            program->tick();
        // HoldingChanges: the unacknowledged displacement is kept to be sent after reconnecting.
        ASSERT_TRUE(program->ecu().HoldingChanges());
        QCoreApplication::processEvents();
        // After the loss the visit stays open only when it may still be continued.
        EXPECT_EQ(history.VisitOpen(), backSoon);

        program->sim->Ecu().setDropProbability(0.0);
        // answerYes makes the harness agree to the question about sending the held change on
        // reconnect.
        program->answerYes = true;
        ASSERT_TRUE(program->connectToEcu());
        program->runDownload();
        QCoreApplication::processEvents();
        program->settle();
        EXPECT_EQ(program->ecu().PendingWrites(), 0);
        // The simulated ECU now holds the +7, so the held change was really sent.
        EXPECT_EQ(program->sim->Ecu().data().Block().ENGINE_Dispacement, displacementBefore + 7);
        serial = block.ECU_Serial_Number;
        program->startup->Main()->FormClose();
        program.reset();

        HistoryStore store;
        ASSERT_EQ(store.Open(location), HistoryStore::State::Ready);
        const QList<VisitRecord> visits = store.Visits(serial); // the latest first
        // Back soon: one visit holds both changes. Back late: the loss ended the first, and the
        // held change belongs to a second.
        ASSERT_EQ(visits.size(), backSoon ? 1 : 2);
        QStringList changes;
        // Walking backwards puts the visits oldest first, so the changes come out in the order
        // they were acknowledged.
        for (auto v = visits.crbegin(); v != visits.crend(); ++v) {
            EXPECT_TRUE(v->ended.isValid());
            changes << changesOf(store, v->id);
        }
        ASSERT_EQ(changes.size(), 2) << changes.join(" | ").toStdString();
        // MapCellName gives the cell's name as stored, so the expectation does not repeat how
        // cells are named.
        EXPECT_EQ(changes[0], QStringLiteral("%1 %2 -> %3")
                                  .arg(QString::fromStdString(VisitRules::MapCellName(0, 0)))
                                  .arg(cellBefore)
                                  .arg(cellBefore + 7));
        EXPECT_TRUE(changes[1].endsWith(
            QStringLiteral(" %1 -> %2").arg(displacementBefore).arg(displacementBefore + 7)))
            << changes[1].toStdString();
        if (!backSoon) {
            // visits[0] is the newest: the held displacement is recorded under the visit that sent
            // it.
            EXPECT_EQ(changesOf(store, visits[0].id).size(), 1) << "the later visit sent it";
        }
    }
}

// A wrong password is answered by the ECU: nothing waits to be sent, quitting warns of
// nothing, and it is no change of the visit.
TEST_F(HistoryProgramTest, AWrongPasswordIsNoChangeWaitingToBeSent)
{
    // A locked ECU: the password window appears before any download.
    SimEcuOptions options;
    options.locked = true;
    options.password = "ABCD1234";
    ProgramHarness program(options);
    program.startup->OpenHistory(location);
    auto* password = program.form<TForm_Password>();
    program.ecu().Connect();
    program.ticks(2);
    ASSERT_TRUE(password->isVisible());
    // Two wrong passwords in turn: each keeps the window up, and no write waits on either.
    for (const char* text : {"WRONG", "WRONGER1"}) {
        password->Edit_Pass->setText(QString::fromLatin1(text));
        pressKey(password->Edit_Pass, Qt::Key_Return);
        program.ticks(2);
        ASSERT_TRUE(password->isVisible()) << text;
        EXPECT_EQ(program.ecu().PendingWrites(), 0) << text;
    }
    // Only the right password opens the connection and the download.
    password->Edit_Pass->setText(QStringLiteral("ABCD1234"));
    pressKey(password->Edit_Pass, Qt::Key_Return);
    program.ticks(2);
    ASSERT_TRUE(program.ecu().Connected());
    program.runDownload();
    program.settle();
    EXPECT_EQ(program.ecu().PendingWrites(), 0);
    program.questions.clear();
    // FormCloseQuery asks exactly one question. It must not be the warning about unsent changes,
    // since a refused password left nothing to send.
    EXPECT_TRUE(program.startup->Main()->FormCloseQuery());
    ASSERT_EQ(program.questions.size(), 1);
    EXPECT_FALSE(program.questions[0].contains(QStringLiteral("Changes not yet in the ECU")))
        << program.questions[0].toStdString();
}

// A visit whose program was killed is ended at the next start, its end unknown, and the
// window says so in both languages.
TEST_F(HistoryProgramTest, AVisitCutByACrashIsEndedAtTheNextStartWithItsEndUnknown)
{
    // 700001 is the serial the simulated ECU reports, which the assertion after startProgram
    // confirms.
    constexpr qint32 SimSerial = 700001;
    {
        HistoryStore store;
        ASSERT_EQ(store.Open(location), HistoryStore::State::Ready);
        VisitRecord v;
        v.serial = SimSerial;
        v.ecuType = QStringLiteral("OX704S");
        // Started an hour ago and never ended, as a killed program leaves a visit.
        v.started = QDateTime::currentDateTimeUtc().addSecs(-3600);
        v.configuration = QByteArray(int(VisitRules::ConfigurationSize), '\0');
        v.identity = QByteArray(16, '\0');
        // BeginVisit returns the new row's id, and 0 or less means it was not written.
        const qint64 id = store.BeginVisit(v);
        ASSERT_GT(id, 0);
        // Written by a run of the program that has ended.
        QSqlQuery q(QSqlDatabase::database(store.ConnectionName()));
        // A different owner marks the visit as another run's. At start the program ends it with
        // its end unknown rather than take it over.
        ASSERT_TRUE(q.exec(
            QStringLiteral("UPDATE visit SET owner = 'another-boot 1 1' WHERE id = %1").arg(id)));
    }
    auto program = startProgram();
    ASSERT_EQ(program->ecu().Block().ECU_Serial_Number, SimSerial);
    // Flush writes what the recorder still holds before the window reads the store.
    program->startup->History().Flush();
    auto* window = program->form<TForm_History>();
    window->resize(1024, 768);
    window->show();
    window->SelectEcu(SimSerial);
    QApplication::processEvents();
    auto ends = [&] {
        QStringList texts;
        for (int i = 0; i < window->List_Visits->topLevelItemCount(); ++i)
            texts << window->List_Visits->topLevelItem(i)->text(1);
        return texts;
    };
    // Newest first: this run's visit is open, and the cut one shows its end as unknown.
    EXPECT_EQ(ends(), QStringList({"open", "end unknown"}));
    SaveScreenshot(window, QStringLiteral("history-cut-en"));
    program->form<TForm_Options>()->ApplyLanguage(QStringLiteral("pl"));
    window->hide();
    // Hiding and showing again rebuilds the list in the new language.
    window->show();
    window->SelectEcu(SimSerial);
    QApplication::processEvents();
    EXPECT_EQ(ends(), QStringList({"otwarta", "koniec nieznany"}));
    SaveScreenshot(window, QStringLiteral("history-cut-pl"));
    window->hide();
    HistoryStore store;
    ASSERT_EQ(store.Open(location), HistoryStore::State::Ready);
    // Newest first, so the last entry is the cut visit, now flagged cut.
    EXPECT_TRUE(store.Visits(SimSerial).constLast().cut);
}

TEST_F(HistoryProgramTest, TheHistoryWindowShowsTheChangesAndSendsAStoredConfigurationBack)
{
    visitChangingTwoSettings();
    // Polish is set before the program starts, so the main window's first history line is made in
    // Polish.
    Translator::instance().setLanguage(QStringLiteral("pl"));
    auto program = startProgram();
    TForm_Main* mainWindow = program->startup->Main();
    // TranslateComponents renames the window's own texts, which were built before the switch.
    mainWindow->TranslateComponents();
    mainWindow->resize(1280, 800);
    mainWindow->show();
    SaveScreenshot(mainWindow, QStringLiteral("main-last-seen-pl"));
    mainWindow->hide();
    Translator::instance().setLanguage(QStringLiteral("en"));
    auto* transfer = program->form<TForm_Komunikacja>();
    transfer->TranslateComponents();
    transfer->resize(1280, 800);
    transfer->show();
    SaveScreenshot(transfer, QStringLiteral("transfer-report-keys-en"));
    transfer->hide();
    auto* window = program->form<TForm_History>();
    window->TranslateComponents();
    ASSERT_NE(window, nullptr);
    window->resize(1280, 800);
    window->show();
    QApplication::processEvents();
    ASSERT_GE(window->List_Visits->topLevelItemCount(), 2) << "this visit and the last one";
    // Row 1, the earlier visit, holds the two changes and the store.
    window->List_Visits->setCurrentItem(window->List_Visits->topLevelItem(1));
    QStringList shown;
    for (int i = 0; i < window->List_Changes->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = window->List_Changes->topLevelItem(i);
        // Name, before and after joined and folded to single spaces, so column padding does not
        // matter.
        shown << (item->text(0) + " " + item->text(1) + " " + item->text(2)).simplified();
    }
    EXPECT_TRUE(shown.contains(QStringLiteral("Number of cylinders %1 → 3").arg(cylindersBefore)))
        << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Stored in the ECU")));
    SaveScreenshot(window, QStringLiteral("history-en"));
    // The language chosen in the options window reaches the history window too.
    program->form<TForm_Options>()->ApplyLanguage(QStringLiteral("pl"));
    // The title and key of the history window follow ApplyLanguage without being reopened.
    EXPECT_EQ(window->Label_Title->text(), QStringLiteral("HISTORIA SERWISOWA"));
    EXPECT_EQ(window->Button_Print->text().trimmed(), QStringLiteral("F7 Drukuj"));
    // Opening the visit again fills the changes list anew, now with Polish names and units.
    window->OpenVisit(window->SelectedVisit());
    QStringList polish;
    for (int i = 0; i < window->List_Changes->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = window->List_Changes->topLevelItem(i);
        for (int c = 0; c < window->List_Changes->columnCount(); ++c)
            polish << item->text(c);
    }
    expectOnlyPolishNames(polish.join(QLatin1Char(' ')),
                          {QStringLiteral("Liczba cylindrów"),
                           QStringLiteral("Obroty przełączenia"), QStringLiteral("obr/min")});
    SaveScreenshot(window, QStringLiteral("history-pl"));
    // Full screen, in Polish: every column of every list in sight, none behind a scroll bar.
    window->resize(window->screen()->size());
    QApplication::processEvents();
    // All three lists must fit at full screen: the sum of column widths may not pass the visible
    // width.
    for (QTreeWidget* list : {window->List_Ecus, window->List_Visits, window->List_Changes}) {
        int columns = 0;
        for (int c = 0; c < list->columnCount(); ++c)
            columns += list->columnWidth(c);
        EXPECT_LE(columns, list->viewport()->width()) << list->headerItem()->text(0).toStdString();
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    }
    SaveScreenshot(window, QStringLiteral("history-pl-full-screen"));

    // Saved as a settings file, the visit's configuration reads back.
    const QString file = dir.filePath(QStringLiteral("restored.md4"));
    // The visit's configuration is written as a settings file the ordinary loader reads back.
    ASSERT_TRUE(window->SaveVisitAsFile(file));
    CONTROLLER_BLOCK restored{};
    ASSERT_TRUE(SettingsFile::load(file.toStdString(), restored, SettingsFile::DefaultKey).ok());
    EXPECT_EQ(restored.ENGINE_No_Cylinders, 3);

    // Sent to the ECU after the difference view, through the ordinary writes of groups 1
    // and 2.
    auto writes = [&] {
        // Only write frames count. Reads queued by the program are not a sign that anything was
        // sent.
        QList<QueuedFrame> frames;
        for (const QueuedFrame& f : queuedFrames(program->ecu().Communication()))
            if (f.code == COMMUNICATION::CodeWrite)
                frames.append(f);
        return frames;
    };
    // differenceKey is the key the harness presses in the difference view. Esc closes it, so
    // nothing is queued.
    program->differenceKey = Qt::Key_Escape;
    window->SendVisitToEcu();
    // One page was shown, and its rows say what would be sent.
    ASSERT_EQ(program->differences.size(), 1);
    EXPECT_TRUE(writes().isEmpty());
    QStringList listed;
    // The language is still Polish from the options window, so the view names settings in Polish.
    for (const DifferencePage::Row& row : program->differences[0].rows)
        listed << row.name + " " + row.before + " → " + row.after;
    EXPECT_EQ(
        listed,
        QStringList(
            {QStringLiteral("Liczba cylindrów %1 → 3").arg(cylindersBefore),
             QStringLiteral("Obroty przełączenia %1 → %2").arg(rpmBefore).arg(rpmBefore + 300)}));
    // Enter in the same view sends this time.
    program->differenceKey = Qt::Key_Return;
    window->SendVisitToEcu();
    const QList<QueuedFrame> frames = writes();
    ASSERT_EQ(frames.size(), 2);
    // One write for group 1 and one for group 2, each whole, not one per setting.
    EXPECT_EQ(frames[0].path, (NodePath{1, 0, 0}));
    EXPECT_EQ(frames[1].path, (NodePath{2, 0, 0}));
    EXPECT_EQ(window->Label_Info->text(),
              Translate("The settings of this visit are on their way to the ECU."));
    program->settle();
    // After settle the ECU has acknowledged both writes and holds 3 cylinders.
    EXPECT_EQ(program->sim->Ecu().data().Block().ENGINE_No_Cylinders, 3);
    window->hide();
}

// F8 puts the ECU back as the open visit downloaded it: after the difference view, byte for
// byte in groups 1 and 2, and recorded as an event of its own.
TEST_F(HistoryProgramTest, PuttingAVisitBackRestoresWhatItDownloadedAfterTheView)
{
    auto program = startProgram();
    HistoryRecorder& history = program->startup->History();
    ASSERT_TRUE(history.VisitOpen());
    CONTROLLER_BLOCK& block = program->ecu().Block();
    const uint8_t cylinders = block.ENGINE_No_Cylinders;
    // 3 unless it already is 3, then 2, so the value surely changes whatever the defaults are.
    block.ENGINE_No_Cylinders = uint8_t(cylinders == 3 ? 2 : 3);
    program->ecu().SendNode({1, 1, 1});
    // The cell is raised by 25. Putting the visit back lowers it again, which the view shades as a
    // large drop.
    block.Map[10] = uint16_t(block.Map[10] + 25);
    program->ecu().SendNode({2, 0, 0});
    program->settle();
    // The ECU holds the change before F8, so there is something to put back.
    ASSERT_NE(program->sim->Ecu().data().Block().ENGINE_No_Cylinders, cylinders);

    auto* window = program->form<TForm_History>();
    window->show();
    QApplication::processEvents();
    program->differenceKey = Qt::Key_Escape;
    pressKey(window, Qt::Key_F8);
    // With Esc, F8 still shows exactly one view and then stops.
    ASSERT_EQ(program->differences.size(), 1);
    EXPECT_TRUE(program->ecu().Communication().QueueEmpty()) << "Esc sends nothing";
    const DifferencePage& page = program->differences[0];
    EXPECT_TRUE(
        page.heading.startsWith(QStringLiteral("Put the ECU back as it was when this visit began")))
        << page.heading.toStdString();
    // The setting, and the map as one item the installer may leave out.
    ASSERT_EQ(page.rows.size(), 2);
    EXPECT_EQ(page.rows[0].name, QStringLiteral("Number of cylinders"));
    EXPECT_TRUE(page.rows[1].map);
    // Cell 10 going back down by 25 is shaded -3, the strongest fall.
    EXPECT_EQ(page.cells.value(10).shade, -3);

    program->differenceKey = Qt::Key_Return;
    pressKey(window, Qt::Key_F8);
    program->settle();
    // Flush writes the restore event before a second store reads it.
    history.Flush();
    HistoryStore store;
    ASSERT_EQ(store.Open(location), HistoryStore::State::Ready);
    const std::optional<VisitRecord> visit =
        store.FindVisit(history.Serial(), history.CurrentVisit());
    ASSERT_TRUE(visit);
    // What the simulated ECU holds after the restore, as configuration bytes.
    const VisitRules::Bytes held = VisitRules::ConfigurationOf(program->sim->Ecu().data().Block());
    // Each group is compared byte for byte, so unnamed bytes must match too, not only the screens'
    // settings.
    for (NodePath group : {NodePath{1, 0, 0}, NodePath{2, 0, 0}}) {
        CONTROLLER_BLOCK downloaded{};
        CONTROLLER_BLOCK now{};
        ASSERT_TRUE(VisitRules::ApplyConfiguration(
            VisitRules::Bytes(visit->configuration.begin(), visit->configuration.end()),
            downloaded));
        ASSERT_TRUE(VisitRules::ApplyConfiguration(held, now));
        // Both sides go through ApplyConfiguration into empty blocks, so only the bytes of the
        // group itself are compared.
        EXPECT_EQ(VisitRules::NodeBytes(now, group), VisitRules::NodeBytes(downloaded, group))
            << int(group.a);
    }
    QStringList kinds;
    for (const VisitEventRecord& e : store.Events(visit->id))
        kinds << e.kind;
    // The restore is its own kind of event, apart from ordinary changes.
    EXPECT_TRUE(kinds.contains(QStringLiteral("visit-restored"))) << kinds.join(' ').toStdString();
    EXPECT_EQ(window->Label_Info->text(),
              QStringLiteral("The ECU is being put back as it was when this visit began."));

    // Put back already: the view says so and nothing is sent.
    program->clearQueue();
    // A second F8 once the ECU matches shows a view with no rows and queues nothing.
    pressKey(window, Qt::Key_F8);
    EXPECT_TRUE(program->differences.last().rows.isEmpty());
    EXPECT_TRUE(program->ecu().Communication().QueueEmpty());
    window->hide();
}

// F9 compares any two of the visit as it found and as it left the ECU, the ECU itself and
// the open visit; F2 and F3 step either side, nothing is sent, and the page prints.
TEST_F(HistoryProgramTest, AnyTwoConfigurationsCompareAndPrintWithoutSendingAnything)
{
    visitChangingTwoSettings();
    {
        // The visit left one map cell changed too: the map beside the list leaves it the
        // least room, with both sides' long names over its columns.
        HistoryStore store;
        ASSERT_EQ(store.Open(location), HistoryStore::State::Ready);
        // value(0) is the newest visit, the one visitChangingTwoSettings ended.
        const VisitRecord visit = store.Visits(serial).value(0);
        CONTROLLER_BLOCK left{};
        // LeftConfiguration is how that visit left the ECU. One map cell is changed in it and
        // written back directly.
        const QByteArray bytes = store.LeftConfiguration(visit);
        ASSERT_TRUE(
            VisitRules::ApplyConfiguration(VisitRules::Bytes(bytes.begin(), bytes.end()), left));
        left.Map[10] = uint16_t(left.Map[10] + 25);
        // The store's own connection is used for the raw UPDATE, so it writes to the same file.
        QSqlQuery q(QSqlDatabase::database(store.ConnectionName()));
        q.prepare(QStringLiteral("UPDATE visit SET end_configuration = ? WHERE id = ?"));
        const VisitRules::Bytes changed = VisitRules::ConfigurationOf(left);
        q.addBindValue(
            QByteArray(reinterpret_cast<const char*>(changed.data()), qsizetype(changed.size())));
        q.addBindValue(visit.id);
        ASSERT_TRUE(q.exec());
    }
    auto program = startProgram();
    TForm_History* window = showEarlierVisit(*program);
    ASSERT_TRUE(window);

    // The file the visit saved, still there: two cylinders.
    CONTROLLER_BLOCK saved = program->ecu().Block();
    // The file the visit recorded as saved is written now with 2 cylinders, so the comparison can
    // step to it.
    saved.ENGINE_No_Cylinders = 2;
    ASSERT_TRUE(SettingsFile::save(dir.filePath(QStringLiteral("Golf IV 1.6.md4")).toStdString(),
                                   saved, SettingsFile::DefaultKey)
                    .ok());
    QList<DifferencePage> pages;
    const QString pdf = dir.filePath(QStringLiteral("comparison.pdf"));
    // onDifference runs while the view is up. The four pages are collected before it closes.
    program->onDifference = [&](TForm_Difference& view) {
        EXPECT_FALSE(view.Button_Send->isVisible()) << "a comparison sends nothing";
        expectSidesReadable(view);
        SaveScreenshot(&view, QStringLiteral("history-compare-en"));
        // Page() captures the view's current pair of sides and rows.
        pages << view.Page();
        view.NextSource(1); // as found, against the ECU
        pages << view.Page();
        view.NextSource(0); // as left, against the ECU
        pages << view.Page();
        view.NextSource(1); // as left, against the file the visit saved
        pages << view.Page();
        // The page is printed to a PDF through a QPdfWriter, not a printer, so its text can be
        // read back.
        QPdfWriter writer(pdf);
        view.PrintPage(writer);
        view.resize(1024, 768);
        view.show();
        SaveScreenshot(&view, QStringLiteral("difference-comparison-en"));
        EXPECT_TRUE(view.Button_Before->isVisible());
        EXPECT_TRUE(view.Button_Print->isVisible());
    };
    // F9 opens the comparison; the collected pages are checked after it closes.
    pressKey(window, Qt::Key_F9);
    // Four pages: the first pair and three steps.
    ASSERT_EQ(pages.size(), 4);
    auto rows = [](const DifferencePage& page) {
        QStringList out;
        for (const DifferencePage::Row& row : page.rows)
            out << row.name + " " + row.before + " → " + row.after;
        return out;
    };
    // The first pair is the visit as it found and as it left the ECU.
    EXPECT_TRUE(pages[0].beforeTitle.startsWith("As found at the visit of "))
        << pages[0].beforeTitle.toStdString();
    EXPECT_TRUE(pages[0].afterTitle.startsWith("As left by the visit of "))
        << pages[0].afterTitle.toStdString();
    const QStringList changed{QStringLiteral("Number of cylinders %1 → 3").arg(cylindersBefore),
                              QStringLiteral("Change-over engine speed %1 → %2")
                                  .arg(rpmBefore)
                                  .arg(rpmBefore + 300)};
    EXPECT_EQ(rows(pages[0]), changed);
    // The fresh ECU holds what the visit found.
    EXPECT_EQ(pages[1].afterTitle, QStringLiteral("ECU"));
    // The new ECU holds its defaults, which is what the visit found, so that pair has no
    // difference.
    EXPECT_EQ(pages[1].summary, QStringLiteral("No difference."));
    // As left against the ECU: the same two settings that the visit changed.
    EXPECT_EQ(rows(pages[2]).size(), 2);
    EXPECT_EQ(pages[3].afterTitle, QStringLiteral("Golf IV 1.6.md4"));
    // The file's 2 against the visit's 3 as it left.
    EXPECT_EQ(rows(pages[3]).value(0), QStringLiteral("Number of cylinders 3 → 2"));
    EXPECT_TRUE(program->ecu().Communication().QueueEmpty());
    // The printed page holds the comparison's names and side titles.
    const QString printed = pdfText(pdf);
    EXPECT_TRUE(printed.contains(QStringLiteral("Number of cylinders"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("As left by the visit"))) << printed.toStdString();

    // In Polish: the sides named in the case the heading needs, still told apart.
    program->form<TForm_Options>()->ApplyLanguage(QStringLiteral("pl"));
    // The second run of F9 reads the Polish heading and checks the keys again.
    QString heading;
    program->onDifference = [&](TForm_Difference& view) {
        expectSidesReadable(view);
        heading = view.Label_Heading->text();
        SaveScreenshot(&view, QStringLiteral("history-compare-pl"));
    };
    pressKey(window, Qt::Key_F9);
    program->form<TForm_Options>()->ApplyLanguage(QStringLiteral("en"));
    // The heading puts each side's name in the grammatical form the Polish sentence needs.
    EXPECT_TRUE(heading.startsWith(QStringLiteral("Porównanie: Stan zastany podczas wizyty z ")))
        << heading.toStdString();
    EXPECT_TRUE(heading.contains(QStringLiteral(" oraz Stan pozostawiony po wizycie z ")))
        << heading.toStdString();
    window->hide();
}

TEST_F(HistoryProgramTest, AStoredConfigurationASettingsFileWouldRefuseIsNotSent)
{
    visitChangingTwoSettings();
    {
        HistoryStore store;
        ASSERT_EQ(store.Open(location), HistoryStore::State::Ready);
        // The newest visit, whose end configuration is replaced next.
        const qint64 visit = store.Visits(serial).value(0).id;
        CONTROLLER_BLOCK bad{};
        const QByteArray left = store.LeftConfiguration(visit);
        ASSERT_TRUE(
            VisitRules::ApplyConfiguration(VisitRules::Bytes(left.begin(), left.end()), bad));
        // 200 cylinders, a value no channel count allows.
        bad.ENGINE_No_Cylinders = 200;
        const VisitRules::Bytes bytes = VisitRules::ConfigurationOf(bad);
        // EndVisit writes the visit's end time and its end configuration again.
        ASSERT_TRUE(store.EndVisit(
            visit, QDateTime::currentDateTimeUtc(),
            QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))));
    }
    auto program = startProgram();
    TForm_History* window = showEarlierVisit(*program);
    ASSERT_TRUE(window);
    const uint8_t cylinders = program->ecu().Block().ENGINE_No_Cylinders;
    // Sending the stored configuration shows the difference view before anything is written.
    window->SendVisitToEcu();
    // Named in the view with the same reason a settings file with that value is refused with,
    // and Enter sends nothing.
    ASSERT_EQ(program->differences.size(), 1);
    const DifferencePage& page = program->differences[0];
    // Held to this ECU's channel count, as a file loaded into it is.
    const std::vector<SettingsProblem> fileProblems = [&] {
        // The same value in a settings file, checked against the same channel count.
        CONTROLLER_BLOCK b = CONTROLLER_DATA().Block();
        b.ENGINE_No_Cylinders = 200;
        // textProblems checks the file's text as loading it would, so its first problem is the
        // reason the view must give too.
        return SettingsFile::textProblems(SettingsFile::iniText(b),
                                          program->ecu().Block().ECU_Channel_Count);
    }();
    ASSERT_FALSE(fileProblems.empty());
    EXPECT_TRUE(page.heading.startsWith(QStringLiteral("Send the settings of the visit of ")))
        << page.heading.toStdString();
    ASSERT_FALSE(page.refused.isEmpty());
    // The refusal text is made by the same SettingTexts::Problem, so the two can never word it
    // differently.
    EXPECT_EQ(page.refused[0], SettingTexts::Problem(fileProblems[0]));
    EXPECT_TRUE(page.refused[0].contains(QStringLiteral("200")));
    // sendable false: Enter in this view does nothing.
    EXPECT_FALSE(page.sendable);
    EXPECT_EQ(window->Label_Info->text(), QStringLiteral("Nothing was sent."));
    for (const QueuedFrame& f : queuedFrames(program->ecu().Communication()))
        EXPECT_NE(f.code, COMMUNICATION::CodeWrite) << "nothing sent";
    // The program's block keeps its cylinder count; a refused send does not touch it either.
    EXPECT_EQ(program->ecu().Block().ENGINE_No_Cylinders, cylinders) << "the block kept too";
    window->hide();
}

TEST_F(HistoryProgramTest, TheReportOfAVisitListsIdentitySettingsMapAndErrorsInBothLanguages)
{
    visitChangingTwoSettings();
    HistoryStore store;
    ASSERT_EQ(store.Open(location), HistoryStore::State::Ready);
    const qint64 visit = store.Visits(serial).value(0).id;
    // Error events added by hand: read, deleted, then read again with nothing in it.
    VisitEventRecord errors;
    errors.at = QDateTime::currentDateTimeUtc();
    errors.kind = QStringLiteral("errors-read");
    // The detail is the codes read, separated by spaces: 3 and 112.
    errors.detail = QStringLiteral("3 112");
    ASSERT_TRUE(store.AddEvent(visit, errors));
    // Read, deleted, and read again empty: the report still lists what was read.
    VisitEventRecord deleted = errors;
    // A delete carries no codes.
    deleted.kind = QStringLiteral("errors-deleted");
    deleted.detail.clear();
    ASSERT_TRUE(store.AddEvent(visit, deleted));
    // The second read finds no codes. The report must still list what the first read found, marked
    // deleted.
    VisitEventRecord empty = errors;
    empty.detail.clear();
    ASSERT_TRUE(store.AddEvent(visit, empty));
    ReportData data;
    // FromVisit builds the report from the stored visit alone.
    ASSERT_TRUE(ReportOutput::FromVisit(store, *store.Visit(visit), &data));
    data.workshop = QStringLiteral("Gas Garage Nowak");
    // Row 4, column 2 of the map set to 137. Row 4 is the "5 ms" line of the map table, as row 0
    // is "1 ms" in the report of a file.
    data.block.Map[4 * CONTROLLER_DATA::MapColumns + 2] = 137;

    // Written under the screenshot folder so the generated reports stay to look at after the run.
    const QString pdf = QStringLiteral(OX_SCREENSHOT_DIR "/report-en.pdf");
    QDir().mkpath(QStringLiteral(OX_SCREENSHOT_DIR));
    QString error;
    // WritePdf fills error when it returns false. It is printed with the failure.
    ASSERT_TRUE(InstallationReport::WritePdf(data, pdf, &error)) << error.toStdString();
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Gas Garage Nowak")));
    // The serial is the one the visit recorded.
    EXPECT_EQ(lineOf(text, QStringLiteral("Serial number:")),
              QStringLiteral("Serial number: %1").arg(serial));
    EXPECT_EQ(lineOf(text, QStringLiteral("Car:")), QStringLiteral("Car: Golf IV 1.6"));
    EXPECT_EQ(lineOf(text, QStringLiteral("Number of cylinders")),
              QStringLiteral("Number of cylinders 3"));
    EXPECT_EQ(lineOf(text, QStringLiteral("Injection type")),
              QStringLiteral("Injection type Sequential"));
    EXPECT_TRUE(lineOf(text, QStringLiteral("ECU version:")).contains(QStringLiteral("/1.06.00/")))
        << "as the main window shows it";
    EXPECT_EQ(lineOf(text, QStringLiteral("Change-over engine speed")),
              QStringLiteral("Change-over engine speed %1 rpm").arg(rpmBefore + 300));
    // The map line is found by its row head, and 137 must sit in it with spaces on both sides as a
    // cell of its own.
    EXPECT_TRUE(lineOf(text, QStringLiteral("5 ms")).contains(QStringLiteral(" 137 ")))
        << lineOf(text, QStringLiteral("5 ms")).toStdString();
    // Code 3 gets its text and the note that it was deleted during the visit.
    EXPECT_EQ(lineOf(text, QStringLiteral("3 Reducer")),
              QStringLiteral("3 Reducer temperature too high deleted in this visit"));
    // Code 112's text is not fixed here, only its note.
    EXPECT_TRUE(
        lineOf(text, QStringLiteral("112 ")).endsWith(QStringLiteral("deleted in this visit")))
        << lineOf(text, QStringLiteral("112 ")).toStdString();
    // Codes were read, so the report must not say there were none, even though the last read was
    // empty.
    EXPECT_FALSE(text.contains(QStringLiteral("No error codes.")));
    // The ECU did not ask for its password in this visit and none was set: nobody knows.
    EXPECT_EQ(lineOf(text, QStringLiteral("Controller password:")),
              QStringLiteral("Controller password: unknown (the ECU did not ask for it)"));
    // Every setting in the screens' words and units: named bits, list words, no raw codes.
    const std::pair<const char*, const char*> rows[] = {
        {"Turbocharged", "no"},
        {"Change over when the engine speed is", "Rising"},
        {"Back to petrol on low gas level", "no"},
        {"Gas level sensor", "RX 11 segments"},
        {"Holding current mode", "by duty"},
        {"Gas level display filter", "on"},
        {"Number of coils", "1"},
        {"Throttle closed", "0.39 V"},
        {"Change-over gas pressure", "0.80 bar"},
    };
    // Each name's line must end in exactly the value the screens show, with units and list words.
    for (const auto& [name, value] : rows)
        EXPECT_EQ(lineOf(text, QString::fromUtf8(name)),
                  QString::fromUtf8(name) + QLatin1Char(' ') + QString::fromUtf8(value));
    // None of these may appear: raw hex, internal names or rows not meant for the report.
    for (const char* raw : {"0x", "raw", "Injection offset", "Pressure sensor", "gauge"})
        EXPECT_FALSE(text.contains(QLatin1String(raw), Qt::CaseInsensitive)) << raw;
    // Page numbering "Page 1 of ..." shows the total page count was known when page 1 was drawn.
    EXPECT_TRUE(text.contains(QStringLiteral("Page 1 of ")));
    EXPECT_FALSE(text.contains(QStringLiteral("12345678"))) << "never the password";
    // The appendix: what the visit changed, as it found the ECU and as it left it.
    const qsizetype appendixAt = text.indexOf(QStringLiteral("Appendix: what this visit changed"));
    // Everything after the appendix heading is searched separately, so its lines are not confused
    // with the main settings table.
    ASSERT_GE(appendixAt, 0);
    const QString appendix = text.mid(appendixAt);
    // The appendix table's column heads.
    EXPECT_EQ(lineOf(appendix, QStringLiteral("Setting")),
              QStringLiteral("Setting At the start At the end Unit"));
    // Blanks as the text reader spaces them: only the words and figures count.
    EXPECT_EQ(lineOf(appendix, QStringLiteral("Number of cylinders")).remove(' '),
              QStringLiteral("Numberofcylinders%1→3").arg(cylindersBefore));
    // The unit follows the after value in the appendix too.
    EXPECT_EQ(lineOf(appendix, QStringLiteral("Change-over engine speed")).remove(' '),
              QStringLiteral("Change-overenginespeed%1→%2rpm").arg(rpmBefore).arg(rpmBefore + 300));

    // The same data written again in Polish; TearDown switches back.
    Translator::instance().setLanguage(QStringLiteral("pl"));
    const QString polishPdf = QStringLiteral(OX_SCREENSHOT_DIR "/report-pl.pdf");
    ASSERT_TRUE(InstallationReport::WritePdf(data, polishPdf, &error));
    const QString polish = pdfText(polishPdf);
    EXPECT_TRUE(polish.contains(QStringLiteral("Raport z instalacji")))
        << polish.left(300).toStdString();
    EXPECT_TRUE(polish.contains(QStringLiteral("Strona 1 z ")));
    // The cylinder count after the visit, under its Polish name.
    EXPECT_EQ(lineOf(polish, QStringLiteral("Liczba cylindrów")),
              QStringLiteral("Liczba cylindrów 3"));
    EXPECT_EQ(lineOf(polish, QStringLiteral("Obroty przełączenia")),
              QStringLiteral("Obroty przełączenia %1 obr/min").arg(rpmBefore + 300));
    EXPECT_EQ(lineOf(polish, QStringLiteral("Rodzaj wtrysku")),
              QStringLiteral("Rodzaj wtrysku Sekwencyjny"));
    EXPECT_EQ(lineOf(polish, QStringLiteral("Przepustnica zamknięta")),
              QStringLiteral("Przepustnica zamknięta 0,39 V"));
    EXPECT_EQ(lineOf(polish, QStringLiteral("Turbodoładowanie")),
              QStringLiteral("Turbodoładowanie nie"));
    EXPECT_TRUE(
        lineOf(polish, QStringLiteral("3 Zbyt")).endsWith(QStringLiteral("usunięty w tej wizycie")))
        << lineOf(polish, QStringLiteral("3 Zbyt")).toStdString();
    // The map's column heads in Polish units, one per column, separated by spaces.
    EXPECT_EQ(lineOf(polish, QStringLiteral("1000 obr/min")),
              QStringLiteral("1000 obr/min 2000 obr/min 3000 obr/min 4000 obr/min 5000 obr/min "
                             "6000 obr/min"))
        << "the column heads stand apart";
    // Every setting name in Polish must be in the Polish report, and no English one.
    QStringList every;
    for (const NamedSetting& n : settingNames())
        every << n.shown;
    expectOnlyPolishNames(polish, every);

    // A visit that named no car: the word agrees with "car" in Polish, and English is plain.
    data.car.clear();
    // The car cleared: Polish says "nieznany" to agree with "car", while English says "not known".
    const QString noCarPdf = QStringLiteral(OX_SCREENSHOT_DIR "/report-no-car-pl.pdf");
    ASSERT_TRUE(InstallationReport::WritePdf(data, noCarPdf, &error));
    EXPECT_EQ(lineOf(pdfText(noCarPdf), QStringLiteral("Samochód:")),
              QStringLiteral("Samochód: nieznany"));
    // English again for the same no-car data.
    Translator::instance().setLanguage(QStringLiteral("en"));
    ASSERT_TRUE(InstallationReport::WritePdf(data, noCarPdf, &error));
    EXPECT_EQ(lineOf(pdfText(noCarPdf), QStringLiteral("Car:")), QStringLiteral("Car: not known"));
}

TEST_F(HistoryProgramTest, APasswordSetInAnEarlierVisitIsReportedAndALongNameStaysOnThePage)
{
    visitChangingTwoSettings();
    {
        HistoryStore store;
        ASSERT_EQ(store.Open(location), HistoryStore::State::Ready);
        // The newest visit gets a password event.
        const qint64 visit = store.Visits(serial).value(0).id;
        VisitEventRecord password;
        // A fixed UTC time, so the report's date of the earlier visit is known exactly.
        password.at = QDateTime(QDate(2026, 3, 9), QTime(10, 0), QTimeZone::utc());
        password.kind = QStringLiteral("password-set");
        ASSERT_TRUE(store.AddEvent(visit, password));
    }
    // The next day the ECU, unlocked, does not ask: the earlier visit is what is known.
    auto program = startProgram();
    // FromConnection reads the live connection: the ECU did not ask for a password now, but an
    // earlier visit set one.
    ReportData data = ReportOutput::FromConnection(program->startup->Main()->Context());
    EXPECT_EQ(data.password, ReportData::Password::SetEarlier);
    // A workshop name of 10000 letters, far more than a line holds.
    data.workshop = QString(10000, QLatin1Char('W'));
    const QString pdf = dir.filePath(QStringLiteral("next.pdf"));
    QString error;
    ASSERT_TRUE(InstallationReport::WritePdf(data, pdf, &error)) << error.toStdString();
    const QString text = pdfText(pdf);
    EXPECT_EQ(lineOf(text, QStringLiteral("Controller password:")),
              QStringLiteral("Controller password: set in the visit of 2026-03-09"));
    // The name ends at the page's edge: the page holds fewer than 150 of its letters.
    const QString name = lineOf(text, QStringLiteral("WWW"));
    // The name is cut at the page edge, so fewer than 150 letters are on its line.
    EXPECT_LT(name.size(), 150);
    // The ellipsis shows it was cut rather than wrapped onto more lines.
    EXPECT_TRUE(name.endsWith(QStringLiteral("…"))) << name.left(40).toStdString();
}

TEST_F(HistoryProgramTest, ThePrintDialogComesFromBothWindowsAndPrintsWhatThePdfHolds)
{
    visitChangingTwoSettings();
    auto program = startProgram();
    // This file must not exist after the cancelled print, and must exist after the real one.
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));

    // Data transfer, F7 (the history window's key for it too): cancelled, nothing printed
    // and nothing said.
    auto* transfer = program->form<TForm_Komunikacja>();
    // The transfer window's texts are translated before the key, so its dialog title is in the
    // current language.
    transfer->TranslateComponents();
    transfer->show();
    {
        // The handler lives in this block only: its timer is gone before the next dialog, which
        // gets a handler of its own.
        PrintDialogHandler cancel{QString()};
        pressKey(transfer, Qt::Key_F7);
        EXPECT_TRUE(cancel.seen.shown) << "F7 on the data transfer window offers the print dialog";
        // The dialog is titled for the report, not Qt's default title.
        EXPECT_EQ(cancel.seen.title, QStringLiteral("Print report"));
    }
    transfer->hide();
    // A cancel says nothing to the installer.
    EXPECT_TRUE(program->infos.isEmpty()) << program->infos.join(" | ").toStdString();
    EXPECT_FALSE(QFile::exists(printed));

    // History, F7 on the last visit: printed to a PDF file, the same text as the PDF export.
    auto* window = program->form<TForm_History>();
    window->TranslateComponents();
    window->show();
    QApplication::processEvents();
    ASSERT_GE(window->List_Visits->topLevelItemCount(), 2);
    // Row 1, the earlier visit.
    window->List_Visits->setCurrentItem(window->List_Visits->topLevelItem(1));
    {
        // The handler picks the file printer and names printed as the output.
        PrintDialogHandler print{printed};
        pressKey(window, Qt::Key_F7);
        EXPECT_TRUE(print.seen.shown) << "F7 on the history window offers the print dialog";
    }
    EXPECT_TRUE(program->infos.isEmpty()) << program->infos.join(" | ").toStdString();
    // The file exists only if the dialog was accepted and the report printed.
    ASSERT_TRUE(QFile::exists(printed));
    HistoryStore store;
    ASSERT_EQ(store.Open(location), HistoryStore::State::Ready);
    ReportData data;
    // The same visit exported through WritePdf, to compare with what was printed.
    ASSERT_TRUE(
        ReportOutput::FromVisit(store, *store.FindVisit(serial, window->SelectedVisit()), &data));
    const QString exported = dir.filePath(QStringLiteral("exported.pdf"));
    QString error;
    ASSERT_TRUE(InstallationReport::WritePdf(data, exported, &error)) << error.toStdString();
    // Only words are compared, since the two outputs space them differently.
    const QStringList words = pdfWords(printed);
    EXPECT_TRUE(words.contains(QString::number(serial)));
    EXPECT_EQ(words, pdfWords(exported));

    // In Polish the dialog is Polish, Qt's own texts too.
    Translator::instance().setLanguage(QStringLiteral("pl"));
    // Qt's own translations must be loaded, or the dialog's Qt texts would stay English.
    EXPECT_TRUE(Translator::instance().QtTranslationsLoaded());
    window->TranslateComponents();
    {
        PrintDialogHandler cancel{QString()};
        pressKey(window, Qt::Key_F7);
        EXPECT_EQ(cancel.seen.title, QStringLiteral("Drukuj raport"));
        // Texts from Qt's dialog itself, not from the program, in Polish.
        for (const char* qtText : {"&Opcje >>", "&Właściwości", "Anuluj"})
            EXPECT_TRUE(cancel.seen.texts.contains(QString::fromUtf8(qtText)))
                << qtText << " in " << cancel.seen.texts.join(" | ").toStdString();
    }
    window->hide();
    EXPECT_TRUE(program->infos.isEmpty());
}

TEST(HistoryCatalogueTest, EverySettingNameUnitAndValueWordHasAPolishEntry)
{
    // The Polish catalogue built into the program.
    const auto catalogue = MoCatalogue::fromBytes(EmbeddedCatalogue("pl/LC_MESSAGES/default.mo"));
    ASSERT_TRUE(catalogue.has_value());
    // An entry is looked up by its English text as the key.
    auto has = [&](std::string_view key) { return catalogue->find(key).has_value(); };
    CONTROLLER_BLOCK block = CONTROLLER_DATA().Block();
    for (const ParameterInfo& info : ParameterCatalogue()) {
        // Only settings need names. Other catalogue fields are left out.
        if (!VisitRules::IsSetting(info))
            continue;
        EXPECT_TRUE(has(SettingName(info))) << info.name;
        const VisitRules::ShownValue shown = VisitRules::ShowValue(info, block);
        // An empty unit needs no entry.
        EXPECT_TRUE(shown.unit.empty() || has(shown.unit))
            << info.name << " [" << shown.unit << "]";
        for (std::string_view word : ValueWords(info))
            EXPECT_TRUE(has(word)) << info.name << ": " << word;
        for (const NamedBit& bit : NamedBits(info))
            for (std::string_view text : {bit.name, bit.clear, bit.set})
                EXPECT_TRUE(has(text)) << info.name << ": " << text;
    }
    // Words used for settings outside the catalogue's own lists.
    for (const char* word : {"on", "off", "0 - signal from rev-counter"})
        EXPECT_TRUE(has(word)) << word;
    // The pattern map cells are named with must be translatable too.
    EXPECT_TRUE(has(VisitRules::MapCellPattern));
}

#ifdef MD4_PATH
// MD4_PATH, when defined, is the path of the command-line program, which runs here as a child
// process.
TEST_F(HistoryProgramTest, Md4ReportMakesTheReportOfASettingsFileWithoutADisplay)
{
    // A file the program itself could have saved: the defaults with a few settings of a car.
    CONTROLLER_DATA defaults;
    // The defaults of a data object, so the file holds every setting, not only the three changed.
    CONTROLLER_BLOCK block = defaults.Block();
    block.ENGINE_No_Cylinders = 6;
    block.CHANGE_OVER_RPM_ON = 1700;
    block.Map[0] = 91;
    const QString car = dir.filePath(QStringLiteral("Astra G.md4"));
    ASSERT_TRUE(SettingsFile::save(car.toStdString(), block, SettingsFile::DefaultKey).ok());
    // A Setup.ini of its own, passed with --setup, so the run reads no settings of the machine.
    const QString setup = dir.filePath(QStringLiteral("Setup.ini"));
    {
        QFile f(setup);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The language and the workshop name the report uses.
        f.write("[Locale]\nLanguage=en\n[Report]\nWorkshopName=Auto Gaz Kowalski\n");
    }
    const QString pdf = dir.filePath(QStringLiteral("astra.pdf"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no QT_QPA_PLATFORM and no DISPLAY the child has no display at all, and the report must
    // still be made.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    // Returns the exit status and standard error. A run longer than 60 s is cut off by the wait.
    auto md4 = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(MD4_PATH), args);
        p.waitForFinished(60000);
        return std::make_pair(p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError()));
    };
    // "report" takes the settings file, then the PDF to write.
    const auto made = md4({"--setup", setup, "report", car, pdf});
    ASSERT_EQ(made.first, 0) << made.second.toStdString();
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Auto Gaz Kowalski")));
    EXPECT_EQ(lineOf(text, QStringLiteral("Car:")), QStringLiteral("Car: Astra G"));
    EXPECT_EQ(lineOf(text, QStringLiteral("Number of cylinders")),
              QStringLiteral("Number of cylinders 6"));
    // Map row 0 is the "1 ms" line, and its first cell is the 91 set above.
    EXPECT_TRUE(lineOf(text, QStringLiteral("1 ms")).startsWith(QStringLiteral("1 ms 91 ")));

    // A file that lacks settings: absent, as md4 show says, not 0 (an engine of 0 cm³).
    std::string partial = "[CONFIGURATION]\r\nENGINE_No_Cylinders=4\r\n[CALLIBRATION]\r\nMap=";
    // A map of the full size, 100 in every cell, and nothing else besides the cylinder count.
    for (int cell = 0; cell < CONTROLLER_DATA::MapRows * CONTROLLER_DATA::MapColumns; ++cell)
        partial += "100,";
    std::vector<uint8_t> sealed;
    // The same enciphering a saved file gets, so the loader reads the partial text.
    ASSERT_TRUE(SettingsFile::encipher(partial + "\r\n", SettingsFile::DefaultKey, sealed).ok());
    const QString partialCar = dir.filePath(QStringLiteral("Partial.md4"));
    // Written as raw bytes, not through save, so the missing settings really are missing.
    ASSERT_TRUE(SettingsFile::writeFile(partialCar.toStdString(), sealed).ok());
    const QString partialPdf = dir.filePath(QStringLiteral("partial.pdf"));
    const auto partialMade = md4({"--setup", setup, "report", partialCar, partialPdf});
    ASSERT_EQ(partialMade.first, 0) << partialMade.second.toStdString();
    const QString partialText = pdfText(partialPdf);
    EXPECT_EQ(lineOf(partialText, QStringLiteral("Number of cylinders")),
              QStringLiteral("Number of cylinders 4"));
    EXPECT_EQ(lineOf(partialText, QStringLiteral("Engine displacement")),
              QStringLiteral("Engine displacement absent"));
    EXPECT_EQ(lineOf(partialText, QStringLiteral("Change-over engine speed")),
              QStringLiteral("Change-over engine speed absent"));
    // The report notes that loading the file keeps the ECU's value for what it lacks.
    EXPECT_TRUE(partialText.contains(QStringLiteral("loading it keeps the ECU's value")));
    // A whole file's settings keep their values; those no settings file holds are absent.
    EXPECT_FALSE(lineOf(text, QStringLiteral("Engine displacement")).contains("absent"));
    // A setting no settings file holds is absent even in a whole file's report.
    EXPECT_TRUE(lineOf(partialText, QStringLiteral("Injector opening time")).endsWith("absent"));

    // In Polish when Setup.ini says so, as the program would be.
    {
        QFile f(setup);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The workshop name is gone from this Setup.ini; only the language changes what the report
        // says.
        f.write("[Locale]\nLanguage=pl\n");
    }
    const QString polishPdf = dir.filePath(QStringLiteral("astra-pl.pdf"));
    const auto polish = md4({"--setup", setup, "report", car, polishPdf});
    ASSERT_EQ(polish.first, 0) << polish.second.toStdString();
    const QString polishText = pdfText(polishPdf);
    EXPECT_EQ(lineOf(polishText, QStringLiteral("Liczba cylindrów")),
              QStringLiteral("Liczba cylindrów 6"));
    EXPECT_TRUE(polishText.contains(QStringLiteral("Raport z instalacji")));
    // Only the Polish names, and one of them by name.
    expectOnlyPolishNames(polishText, {QStringLiteral("Obroty przełączenia")});
    Translator::instance().setLanguage(QStringLiteral("en"));

    // A file it cannot read: a clear message, a failure status, the old report untouched.
    const QByteArray before = [&] {
        // The earlier report's bytes, which a failed run must leave as they are.
        QFile f(pdf);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    QFile junk(dir.filePath(QStringLiteral("junk.md4")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 333 bytes of one letter: not a settings file the loader can read.
    junk.write(QByteArray(333, 'z'));
    junk.close();
    // A missing file and an unreadable one both fail the same way.
    for (const QString& bad : {dir.filePath(QStringLiteral("missing.md4")), junk.fileName()}) {
        const auto refused = md4({"--setup", setup, "report", bad, pdf});
        EXPECT_NE(refused.first, 0) << bad.toStdString();
        // The message is prefixed with the program's name.
        EXPECT_TRUE(refused.second.startsWith(QStringLiteral("md4: ")))
            << refused.second.toStdString();
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The failed run did not touch the existing report.
        EXPECT_EQ(f.readAll(), before);
    }
}

// What a report run may do to files on disk: never leave half a report, never replace the
// settings it reports, never put a regular file in place of a device.
TEST_F(HistoryProgramTest, Md4ReportNeverDestroysAFile)
{
    // A saved file of the defaults, reported on by every run below.
    const QString car = dir.filePath(QStringLiteral("Corsa C.md4"));
    ASSERT_TRUE(
        SettingsFile::save(car.toStdString(), CONTROLLER_DATA().Block(), SettingsFile::DefaultKey)
            .ok());
    const QString setup = dir.filePath(QStringLiteral("Setup.ini"));
    {
        QFile f(setup);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Locale]\nLanguage=en\n");
    }
    // Empty when the file cannot be opened, so a missing file compares unequal to any content.
    auto readAll = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // `fileLimit` > 0: the disk takes no more than that many bytes of any one file, as a disk
    // that runs out part-way does (the system refuses the write that would pass it).
    auto md4 = [&](const QString& out, qint64 fileLimit = 0, const QString& in = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        p.setProcessEnvironment(env);
        // The modifier runs in the child before the program starts. Ignoring SIGXFSZ makes a write
        // past RLIMIT_FSIZE fail with "File too large" instead of killing the process, as a full
        // disk would fail it.
        p.setChildProcessModifier([fileLimit] {
            if (fileLimit <= 0)
                return;
            ::signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limit alike, so the child cannot raise it.
            const struct rlimit limit
            {
                rlim_t(fileLimit), rlim_t(fileLimit)
            };
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        // An empty in means the saved settings file.
        p.start(QStringLiteral(MD4_PATH),
                {"--setup", setup, "report", in.isEmpty() ? car : in, out});
        p.waitForFinished(60000);
        return std::make_pair(p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError()));
    };

    // The disk runs out part-way: a failure said, the older report kept whole, no leftover.
    const QString report = dir.filePath(QStringLiteral("old.pdf"));
    // A whole report first, to be kept.
    ASSERT_EQ(md4(report).first, 0);
    const QByteArray older = readAll(report);
    // Over 8192 bytes, so a 4096-byte limit stops a new report halfway through.
    ASSERT_GT(older.size(), 8192);
    // Hidden files are listed too, so a leftover temporary file would show.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    // The limited run must fail partway.
    const auto full = md4(report, 4096);
    // Status 6 is the failure status of a write the disk refused, the same one the full device
    // gives below.
    EXPECT_EQ(full.first, 6) << full.second.toStdString();
    EXPECT_TRUE(full.second.contains(QStringLiteral("File too large")) ||
                full.second.contains(QStringLiteral("No space left")))
        << full.second.toStdString();
    // The old report is whole: the new one was not written over it.
    EXPECT_EQ(readAll(report), older);
    // No file was left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);

    // The settings file itself as the output, by its name, another spelling or a hard link.
    const QByteArray settings = readAll(car);
    // A hard link is a second name for the same file.
    const QString linked = dir.filePath(QStringLiteral("linked.md4"));
    // link returns 0 on success.
    ASSERT_TRUE(::link(QFile::encodeName(car).constData(), QFile::encodeName(linked).constData()) ==
                0);
    // The file by its name, by a path with "/./" in it, and by the hard link. Each is the file
    // being read.
    for (const QString& same : {car, dir.path() + QStringLiteral("/./Corsa C.md4"), linked}) {
        const auto refused = md4(same);
        // Status 1: the output is refused before anything is written.
        EXPECT_EQ(refused.first, 1) << same.toStdString();
        EXPECT_TRUE(refused.second.contains(QStringLiteral("itself, read by this command")))
            << refused.second.toStdString();
        // The settings file keeps its bytes, whichever name was given.
        EXPECT_EQ(readAll(car), settings) << same.toStdString();
    }

    // A device is written as itself and stays a device. Run as root, a fault would replace
    // the system's own /dev/null: twins of the two devices in the test's folder stand in.
    QString null = QStringLiteral("/dev/null");
    QString fullDevice = QStringLiteral("/dev/full");
    // A root run writes to twins of the devices in the test folder instead of the system's own.
    if (::geteuid() == 0) {
        null = dir.filePath(QStringLiteral("null"));
        fullDevice = dir.filePath(QStringLiteral("full"));
        if (::mknod(QFile::encodeName(null).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
            ::mknod(QFile::encodeName(fullDevice).constData(), S_IFCHR | 0666, makedev(1, 7)) != 0)
            GTEST_SKIP() << "run as root where devices cannot be made: the device case is left";
    }
    // The null device takes the report and the run succeeds.
    const auto toNull = md4(null);
    EXPECT_EQ(toNull.first, 0) << toNull.second.toStdString();
    const auto toFull = md4(fullDevice);
    // The full device refuses the write: status 6 and "No space left".
    EXPECT_EQ(toFull.first, 6) << toFull.second.toStdString();
    EXPECT_TRUE(toFull.second.contains(QStringLiteral("No space left")))
        << toFull.second.toStdString();
    for (const QString& device : {null, fullDevice}) {
        struct stat st
        {
        };
        // stat must still find a character device at each path, not a regular file put in its
        // place.
        ASSERT_EQ(::stat(QFile::encodeName(device).constData(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << device.toStdString() << " is still a device";
    }
}
#endif

} // namespace

// The events of a visit whose kind is `kind`, by their detail, in the order written.
static QStringList detailsOf(HistoryStore& store, qint64 visit, VisitRules::EventKind kind)
{
    // Events are read back in the order the store returns them, which the tests treat as the order
    // written.
    QStringList out;
    for (const VisitEventRecord& e : store.Events(visit))
        if (e.kind == QLatin1String(VisitRules::EventKindText(kind)))
            out << e.detail;
    return out;
}

// Waits, handling events, until `done` holds (generous: the machine may be loaded).
template <class F> static bool eventually(F done)
{
    // At most 600 rounds of 50 ms, about 30 s, then one last look.
    for (int i = 0; i < 600 && !done(); ++i) {
        QApplication::processEvents();
        QThread::msleep(50);
    }
    // The last call gives the answer even when the loop ran out.
    return done();
}

// A real small disk (a tmpfs of its own, which takes root; skipped where mounting is not
// allowed) filled up in the middle of a visit, then freed.
TEST_F(HistoryProgramTest, AFullDiskIsSaidWhileItLastsAndWhatWaitedIsWrittenWhenSpaceReturns)
{
    // A new empty folder to mount on.
    QTemporaryDir disk;
    // mounting needs root. Anywhere else the test skips, not fails.
    if (::geteuid() != 0 ||
        ::mount("tmpfs", QFile::encodeName(disk.path()).constData(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "a small filesystem cannot be mounted here";
    // The destructor unmounts even when an ASSERT returns early. MNT_DETACH lets it succeed while
    // a file on the disk is still open.
    struct Unmount
    {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{QFile::encodeName(disk.path())};
    // The history file is put on the small disk.
    location.sqliteFile = disk.filePath(QStringLiteral("history.sqlite"));
    QStringList said;
    auto program = startProgram();
    HistoryRecorder& history = program->startup->History();
    // Every problem the recorder reports is caught, so its absence can be checked.
    QObject::connect(&history, &HistoryRecorder::problem,
                     [&](const QString& text) { said << text; });
    // Retries every 100 ms, so writing after space returns does not wait long.
    history.SetRetryInterval(100);
    ASSERT_TRUE(history.VisitOpen());
    // The opening of the visit is written while there is room. The status is empty.
    history.Flush();
    EXPECT_TRUE(history.StatusText().isEmpty());

    // Every byte of the disk taken.
    const QByteArray fillerPath = QFile::encodeName(disk.filePath(QStringLiteral("filler")));
    // The filler file that takes the disk.
    const int fd = ::open(fillerPath.constData(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    const QByteArray block(4096, 'x');
    // Whole 4096-byte blocks until a write fails.
    while (::write(fd, block.constData(), size_t(block.size())) > 0) {
    }
    // Then single bytes, to take what is left of a partial block.
    while (::write(fd, block.constData(), 1) > 0) {
    }
    ::close(fd);

    // Enough to need more room than the journal had, and a change the ECU acknowledges.
    const QString longName = QString(1500, QLatin1Char('n'));
    // 40 events with names of about 1500 letters, too much to fit in what room the journal had
    // left.
    for (int i = 0; i < 40; ++i)
        RecordVisitEvent(&history, VisitRules::EventKind::FileSaved,
                         dir.filePath(longName + QString::number(i)));
    // One change the ECU acknowledges, written while the disk is full too.
    CONTROLLER_BLOCK& ecuBlock = program->ecu().Block();
    ecuBlock.ENGINE_No_Cylinders = 3;
    program->ecu().SendNode({1, 1, 1});
    program->settle();
    // Flush tries to write and meets the full disk.
    history.Flush();
    QApplication::processEvents();

    // Said on the main window's line, not as history switched off.
    const QString full = history.StatusText();
    // The status names the full disk.
    EXPECT_TRUE(full.contains(QStringLiteral("the disk is full"))) << full.toStdString();
    TForm_Main* mainWindow = program->startup->Main();
    EXPECT_TRUE(mainWindow->Label_History->text().endsWith(full))
        << mainWindow->Label_History->text().toStdString();
    // The history stays available: a full disk is a wait, not history switched off.
    EXPECT_TRUE(history.Available());
    // The problem signal is not used for a full disk.
    EXPECT_TRUE(said.isEmpty()) << said.join(QLatin1Char('|')).toStdString();
    // Quitting now would lose what waits: the quit question says so.
    program->questions.clear();
    // One question, and it says what is waiting in memory.
    EXPECT_TRUE(mainWindow->FormCloseQuery());
    ASSERT_EQ(program->questions.size(), 1u);
    EXPECT_TRUE(program->questions[0].startsWith(
        QStringLiteral("History is not being written: the disk is full.\nWhat waits in memory")))
        << program->questions[0].toStdString();
    // Polling resumes after the quit question.
    program->ecu().ResumePolling();
    auto* window = program->form<TForm_History>();
    window->resize(1024, 768);
    window->show();
    QApplication::processEvents();
    // The history window's source line shows the same status.
    EXPECT_TRUE(window->Label_Source->text().contains(full));
    SaveScreenshot(window, QStringLiteral("history-disk-full-en"));
    program->form<TForm_Options>()->ApplyLanguage(QStringLiteral("pl"));
    window->hide();
    window->show();
    QApplication::processEvents();
    EXPECT_TRUE(window->Label_Source->text().contains(QStringLiteral("dysk jest pełny")))
        << window->Label_Source->text().toStdString();
    EXPECT_TRUE(mainWindow->Label_History->text().contains(QStringLiteral("dysk jest pełny")))
        << mainWindow->Label_History->text().toStdString();
    mainWindow->resize(1024, 768);
    mainWindow->show();
    SaveScreenshot(mainWindow, QStringLiteral("main-disk-full-pl"));
    mainWindow->hide();
    SaveScreenshot(window, QStringLiteral("history-disk-full-pl"));
    window->hide();
    program->form<TForm_Options>()->ApplyLanguage(QStringLiteral("en"));

    // Space again: what waited is written, by itself, and the line goes.
    ASSERT_EQ(::unlink(fillerPath.constData()), 0);
    // Freed space is found by the retry without any call from the test.
    EXPECT_TRUE(eventually([&] { return history.StatusText().isEmpty(); }));
    // The status is gone from the main window's line.
    EXPECT_FALSE(mainWindow->Label_History->text().contains(full));
    program->questions.clear();
    // The quit question no longer mentions the disk.
    EXPECT_TRUE(mainWindow->FormCloseQuery());
    ASSERT_EQ(program->questions.size(), 1u);
    EXPECT_FALSE(program->questions[0].contains(QStringLiteral("disk is full")));
    // The visit is found later by ECU serial and visit id.
    const QString uuid = history.CurrentVisit();
    const qint32 ecu = history.Serial();
    program->startup->Main()->FormClose();
    program.reset();

    HistoryStore store;
    ASSERT_EQ(store.Open(location), HistoryStore::State::Ready);
    // The visit reached the file after space came back.
    ASSERT_TRUE(store.FindVisit(ecu, uuid));
    const qint64 visit = store.FindVisit(ecu, uuid)->id;
    QStringList expected;
    for (int i = 0; i < 40; ++i)
        expected << dir.filePath(longName + QString::number(i));
    // All 40 file events were written, none lost.
    const QStringList details = detailsOf(store, visit, VisitRules::EventKind::FileSaved);
    EXPECT_EQ(details.size(), 40);
    // In the order they were recorded.
    EXPECT_TRUE(details == expected) << "written in order";
    // The acknowledged change is there too.
    EXPECT_EQ(changesOf(store, visit).size(), 1);
    EXPECT_TRUE(store.Visit(visit)->ended.isValid());
    // Still no problem signalled from start to end.
    EXPECT_TRUE(said.isEmpty()) << said.join(QLatin1Char('|')).toStdString();
}

// The server stopped, then started again, while programs use it: the local history stands in
// and says so, and the server is used again by itself.
TEST_F(HistoryProgramTest, WhileTheServerIsAwayThisPCsHistoryIsShownAndSaidSo)
{
    // The server test needs Qt's PostgreSQL driver, and skips without it.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        GTEST_SKIP() << "Qt's PostgreSQL driver (libqt6sql6-psql) is missing";
    // A test server started for this test.
    TestServer server;
    QString error;
    if (!server.Start(&error))
        GTEST_SKIP() << error.toStdString();
    const HistoryLocation serverLocation = server.Location();
    // Only the server's connection fields are copied. The SQLite file stays the one in the test
    // folder, as this PC's history.
    location.server = serverLocation.server;
    location.port = serverLocation.port;
    location.database = serverLocation.database;
    location.user = serverLocation.user;

    // The serial of the simulated ECU, seen through the server.
    qint32 serial = 0;
    {
        // A first visit, which reaches the server.
        auto program = startProgram();
        HistoryRecorder& history = program->startup->History();
        // The first visit is written to the server.
        EXPECT_TRUE(history.ShowsServer());
        EXPECT_EQ(history.LastSeenText(), QStringLiteral("First visit of this ECU."));
        serial = program->ecu().Block().ECU_Serial_Number;
        program->startup->Main()->FormClose();
    }
    // Stopped between the two starts.
    server.Stop();

    auto program = startProgram();
    HistoryRecorder& history = program->startup->History();
    // Fast retries, so the server is found soon after it returns.
    history.SetRetryInterval(100);
    // Started without the server, the recorder shows this PC's history.
    EXPECT_FALSE(history.ShowsServer());
    const QString line = program->startup->Main()->Label_History->text();
    EXPECT_TRUE(line.startsWith(QStringLiteral("Last seen "))) << line.toStdString();
    // The last-seen line says where its data comes from.
    EXPECT_TRUE(line.endsWith(QStringLiteral("(From this PC's history, not the server's.)")))
        << line.toStdString();
    auto* window = program->form<TForm_History>();
    window->resize(1024, 768);
    // Hiding and showing again makes the window read the history anew.
    auto showWindow = [&] {
        window->hide();
        window->show();
        QApplication::processEvents();
    };
    auto listed = [&] {
        // Serials are read from the rows' data, not their texts.
        QList<qint32> serials;
        for (int i = 0; i < window->List_Ecus->topLevelItemCount(); ++i)
            serials << window->List_Ecus->topLevelItem(i)->data(0, Qt::UserRole).toInt();
        return serials;
    };
    showWindow();
    // The local file knows the same ECU as the server.
    EXPECT_EQ(listed(), QList<qint32>{serial});
    EXPECT_EQ(window->Label_Source->text(),
              QStringLiteral("Shown: this PC's history, not the server's."));
    SaveScreenshot(window, QStringLiteral("history-local-en"));
    program->form<TForm_Options>()->ApplyLanguage(QStringLiteral("pl"));
    showWindow();
    EXPECT_FALSE(window->Label_Source->text().contains(QStringLiteral("Shown")));
    EXPECT_TRUE(program->startup->Main()->Label_History->text().startsWith(
        QStringLiteral("Ostatnio widziany ")));
    SaveScreenshot(window, QStringLiteral("history-local-pl"));
    program->form<TForm_Options>()->ApplyLanguage(QStringLiteral("en"));

    // Back: found by itself, and shown again.
    ASSERT_TRUE(server.Restart(&error)) << error.toStdString();
    // The retry finds the server without a restart of the program.
    EXPECT_TRUE(eventually([&] { return history.ShowsServer(); }));
    showWindow();
    EXPECT_EQ(window->Label_Source->text(), QStringLiteral("Shown: the history on the server."));
    EXPECT_EQ(listed(), QList<qint32>{serial});

    // Stopped and started again between two looks: the dropped connection is made anew.
    server.Stop();
    // Stopped and started between two looks, so the recorder's old connection is dead.
    ASSERT_TRUE(server.Restart(&error)) << error.toStdString();
    showWindow();
    EXPECT_EQ(window->Label_Source->text(), QStringLiteral("Shown: the history on the server."));
    EXPECT_EQ(listed(), QList<qint32>{serial});
    // No error line from the dropped connection.
    EXPECT_TRUE(window->Label_Info->text().isEmpty()) << window->Label_Info->text().toStdString();
    window->hide();
}

// Without Qt's PostgreSQL driver a server set in the options cannot be reached until the
// driver is installed: said once, the history kept on this PC. Run in a child process of its
// own whose Qt finds only the SQLite driver.
TEST_F(HistoryProgramTest, AMissingServerDriverIsSaidOnceAndTheHistoryIsKeptOnThisPC)
{
    // The variable is absent in the normal run, which starts a child and checks it; the child has
    // it set, and runs the test itself.
    const QString onlySqlite = qEnvironmentVariable("OX_ONLY_SQLITE_DRIVER");
    if (onlySqlite.isEmpty()) {
        // Where Qt itself looks for plugins; the SQLite driver is linked from there.
        const QString sqlite = QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                               QStringLiteral("/sqldrivers/libqsqlite.so");
        if (!QFile::exists(sqlite))
            GTEST_SKIP() << "the SQLite driver is not where Qt says its plugins are";
        // A plugin folder holding only the SQLite driver.
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("plugins/sqldrivers"))));
        ASSERT_TRUE(QFile::link(sqlite, dir.filePath(QStringLiteral("plugins/sqldrivers/"
                                                                    "libqsqlite.so"))));
        // The same test binary, run again for this test alone.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variable tells the child where its one-driver plugin folder is.
        env.insert(QStringLiteral("OX_ONLY_SQLITE_DRIVER"),
                   dir.filePath(QStringLiteral("plugins")));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // --gtest_filter picks only this test.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=HistoryProgramTest."
                                    "AMissingServerDriverIsSaidOnceAndTheHistoryIsKeptOnThisPC")});
        ASSERT_TRUE(child.waitForFinished(180000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // The child ran one test and it passed.
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
        // The parent's work ends here; the checks below run only in the child.
        return;
    }
    // With only that folder, Qt finds SQLite and not PostgreSQL.
    QCoreApplication::setLibraryPaths({onlySqlite});
    ASSERT_FALSE(QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")));
    ASSERT_TRUE(QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")));
    // A server is set but can never be reached without its driver.
    location.server = QStringLiteral("history.example");
    location.database = QStringLiteral("history");
    QStringList said;
    ProgramHarness program;
    HistoryRecorder& history = program.startup->History();
    // The problem signal is caught from the start, so a second message would be seen.
    QObject::connect(&history, &HistoryRecorder::problem,
                     [&](const QString& text) { said << text; });
    // Opening with a server set and no driver.
    program.startup->OpenHistory(location);
    history.SetRetryInterval(50);
    ASSERT_TRUE(program.connectToEcu());
    program.runDownload();
    program.settle();
    // Five waits of 60 ms, each longer than the 50 ms retry, give several retries. The message
    // must still be said once.
    for (int i = 0; i < 5; ++i) {
        QThread::msleep(60);
        QApplication::processEvents();
    }
    ASSERT_TRUE(history.VisitOpen());
    const QString uuid = history.CurrentVisit();
    const qint32 ecu = history.Serial();
    history.EndVisit();
    history.Flush();
    QApplication::processEvents();
    // Exactly one message, the driver one.
    EXPECT_EQ(said, QStringList({QStringLiteral("The PostgreSQL driver of the history server is "
                                                "not installed; the history is kept on this PC "
                                                "only.")}));
    EXPECT_TRUE(history.Available());
    EXPECT_FALSE(history.ShowsServer());
    // The same location with no server: only this PC's file.
    HistoryLocation local = location;
    local.server.clear();
    HistoryStore store;
    ASSERT_EQ(store.Open(local), HistoryStore::State::Ready);
    ASSERT_TRUE(store.FindVisit(ecu, uuid));
    EXPECT_TRUE(store.FindVisit(ecu, uuid)->ended.isValid());
}

namespace {

// A stored configuration of the wrong length is named damaged wherever it would be used: the
// main window's line, the report, the comparison; never read as settings.
TEST_F(HistoryProgramTest, ADamagedStoredConfigurationIsNamedDamagedEverywhere)
{
    visitChangingTwoSettings();
    {
        HistoryStore store;
        ASSERT_EQ(store.Open(location), HistoryStore::State::Ready);
        QSqlQuery q(QSqlDatabase::database(store.ConnectionName()));
        // Five bytes, the wrong length for a configuration. With no WHERE, every visit in the file
        // gets them.
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE visit SET configuration = x'0102030405', "
                                          "end_configuration = x'0102030405'")));
    }
    auto program = startProgram();
    // The main window's line says the stored settings are damaged.
    EXPECT_TRUE(program->startup->History().LastSeenText().contains(
        QStringLiteral("The settings stored for that visit are damaged")))
        << program->startup->History().LastSeenText().toStdString();
    // It does not count differences from damaged bytes.
    EXPECT_FALSE(program->startup->History().LastSeenText().contains(QStringLiteral("differ")));
    TForm_History* window = showEarlierVisit(*program);
    ASSERT_TRUE(window);
    pressKey(window, Qt::Key_F9);
    // F9 opens no comparison with the damaged visit.
    EXPECT_TRUE(program->differences.isEmpty()) << "nothing compared with it";
    EXPECT_TRUE(window->Label_Info->text().contains(QStringLiteral("damaged")))
        << window->Label_Info->text().toStdString();
    HistoryStore store;
    ASSERT_EQ(store.Open(location), HistoryStore::State::Ready);
    ReportData data;
    // The last in the list is the oldest visit, whose stored settings are damaged.
    ASSERT_TRUE(ReportOutput::FromVisit(store, store.Visits(serial).constLast(), &data));
    const QString pdf = dir.filePath(QStringLiteral("damaged.pdf"));
    QString error;
    ASSERT_TRUE(InstallationReport::WritePdf(data, pdf, &error)) << error.toStdString();
    // The text is folded to single spaces, so a wrapped sentence still matches.
    const QString text = pdfText(pdf).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("The settings stored for this visit are damaged")))
        << text.left(400).toStdString();
    // No setting is read from the damaged bytes.
    EXPECT_FALSE(text.contains(QStringLiteral("Number of cylinders")));
    window->hide();
}

// Two reports of one visit in one minute are two files; a car name longer than a file name
// holds is shortened in the file's name (the report keeps it whole).
TEST_F(HistoryProgramTest, ReportsOfOneMinuteKeepTheirOwnNamesAndALongCarNameIsShortened)
{
    auto program = startProgram();
    AppContext& context = program->startup->Main()->Context();
    ReportData data = ReportOutput::FromConnection(context);
    // The process id in the car name keeps the files of runs in parallel apart.
    data.car = QStringLiteral("Golf %1").arg(QCoreApplication::applicationPid());
    // Both saved in the same minute; the second must get a name of its own.
    const QString first = ReportOutput::SavePdf(context, data);
    const QString second = ReportOutput::SavePdf(context, data);
    // 300 letters of two UTF-8 bytes each are 600 bytes, more than a file name holds.
    data.car = QString(300, QChar(0x0119)); // "ę", two bytes each
    const QString longOne = ReportOutput::SavePdf(context, data);
    const QStringList said = program->infos;
    for (const QString& file : {first, second, longOne})
        QFile::remove(file);
    ASSERT_FALSE(first.isEmpty()) << said.join(QLatin1Char('|')).toStdString();
    ASSERT_FALSE(second.isEmpty()) << said.join(QLatin1Char('|')).toStdString();
    // The second file does not take the first one's name.
    EXPECT_NE(first, second) << "the second does not replace the first";
    ASSERT_FALSE(longOne.isEmpty()) << said.join(QLatin1Char('|')).toStdString();
    // The name is cut to 255 bytes or fewer.
    EXPECT_LE(QFileInfo(longOne).fileName().toUtf8().size(), 255);
    // The name still starts with the car's letters.
    EXPECT_TRUE(QFileInfo(longOne).fileName().startsWith(QString(10, QChar(0x0119))));
}

// The workshop of two PCs and a server: PC-A (ECU 700001) does two visits, PC-B (ECU 800020)
// one with its map at 90, so PC-A's next visit has on its own file the row number PC-B's
// visit has on the server. Everything PC-A does with "this visit" is its own ECU's visit.
TEST_F(HistoryProgramTest, PutBackAfterAnotherPCsVisitsRestoresThisEcusOwnVisit)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        GTEST_SKIP() << "Qt's PostgreSQL driver (libqt6sql6-psql) is missing";
    TestServer server;
    QString error;
    if (!server.Start(&error))
        GTEST_SKIP() << error.toStdString();
    // Both PCs use the same server, but each has its own SQLite file.
    auto pc = [&](const QString& file) {
        HistoryLocation l = server.Location();
        l.sqliteFile = dir.filePath(file);
        return l;
    };
    SimEcuOptions ecuA;
    ecuA.serialNumber = 700001;
    SimEcuOptions ecuB;
    ecuB.serialNumber = 800020;
    location = pc(QStringLiteral("pc-a.sqlite"));
    // Two visits of ECU A on PC A, taking rows 1 and 2 on both the server and A's file.
    for (int i = 0; i < 2; ++i)
        startProgram(ecuA)->startup->Main()->FormClose();
    location = pc(QStringLiteral("pc-b.sqlite"));
    {
        auto program = startProgram(ecuB);
        CONTROLLER_BLOCK& block = program->ecu().Block();
        // B's map at 90 everywhere, so any cell of B's visit shown for A would be seen.
        std::fill(std::begin(block.Map), std::end(block.Map), uint16_t(90));
        program->ecu().SendNode({2, 0, 0});
        program->settle();
        program->startup->Main()->FormClose();
    }
    {
        HistoryStore shared;
        ASSERT_EQ(shared.Open(server.Location()), HistoryStore::State::Ready);
        ASSERT_EQ(shared.Visits(700001).size(), 2);
        ASSERT_EQ(shared.Visits(800020).size(), 1);
        // Row 3 on the server is B's visit.
        ASSERT_EQ(shared.Visits(800020)[0].id, 3) << "the row PC-A's next visit has on its file";
    }

    location = pc(QStringLiteral("pc-a.sqlite"));
    auto program = startProgram(ecuA);
    HistoryRecorder& history = program->startup->History();
    ASSERT_TRUE(history.ShowsServer());
    ASSERT_TRUE(history.VisitOpen());
    // The line speaks of A's own last visit.
    EXPECT_TRUE(program->startup->Main()->Label_History->text().endsWith(
        QStringLiteral("Settings as that visit left them.")))
        << program->startup->Main()->Label_History->text().toStdString();
    {
        // A's own file is opened apart from the server, to read its row number.
        HistoryLocation own = location;
        own.server.clear();
        HistoryStore mine;
        ASSERT_EQ(mine.Open(own), HistoryStore::State::Ready);
        history.Flush();
        // On A's file the new visit is row 3 too, the row B's visit has on the server.
        ASSERT_EQ(mine.FindVisit(700001, history.CurrentVisit()).value_or(VisitRecord{}).id, 3);
    }
    const uint16_t ownCell = program->ecu().Block().Map[0];
    // A's cell differs from B's 90, so the cells show whose map is used.
    ASSERT_NE(ownCell, 90);
    CONTROLLER_BLOCK& block = program->ecu().Block();
    const uint8_t cylinders = block.ENGINE_No_Cylinders;
    // 3, or 2 if it already is 3.
    block.ENGINE_No_Cylinders = uint8_t(cylinders == 3 ? 2 : 3);
    program->ecu().SendNode({1, 1, 1});
    program->settle();

    // The data-transfer report's appendix starts from this ECU's visit.
    const ReportData report = ReportOutput::FromConnection(program->startup->Main()->Context());
    // The report's appendix starts from A's visit, not B's.
    ASSERT_TRUE(report.appendix);
    EXPECT_EQ(report.appendix->before.Map[0], ownCell);
    EXPECT_EQ(report.appendix->before.ENGINE_No_Cylinders, cylinders);

    auto* window = program->form<TForm_History>();
    window->show();
    QApplication::processEvents();
    program->differenceKey = Qt::Key_Return;
    // F8 with Enter puts the visit back.
    pressKey(window, Qt::Key_F8);
    program->settle();
    ASSERT_EQ(program->differences.size(), 1);
    const DifferencePage& page = program->differences[0];
    // Only the cylinder change is offered.
    ASSERT_EQ(page.rows.size(), 1);
    EXPECT_EQ(page.rows[0].name, QStringLiteral("Number of cylinders"));
    // No cell differs, so B's map is not what is put back.
    for (const DifferencePage::Cell& cell : page.cells)
        ASSERT_EQ(cell.shade, 0) << "no cell of the other ECU's map is offered";
    const CONTROLLER_BLOCK& held = program->sim->Ecu().data().Block();
    // The ECU holds A's own values again.
    EXPECT_EQ(held.ENGINE_No_Cylinders, cylinders);
    EXPECT_EQ(held.Map[0], ownCell);
    window->hide();
}

// A disk full when the program starts (a new file, then an existing one): what the visit does
// is kept in memory, the quit question names it, and it is written once there is room.
TEST_F(HistoryProgramTest, ADiskFullAtTheStartKeepsTheVisitInMemoryUntilThereIsRoom)
{
    for (const bool existing : {false, true}) {
        // A new disk for each pass.
        QTemporaryDir disk;
        // A 2 MB disk, filled before the program starts.
        if (::geteuid() != 0 || ::mount("tmpfs", QFile::encodeName(disk.path()).constData(),
                                        "tmpfs", 0, "size=2m") != 0)
            GTEST_SKIP() << "a small filesystem cannot be mounted here";
        struct Unmount
        {
            QByteArray path;
            ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
        } unmount{QFile::encodeName(disk.path())};
        location.sqliteFile = disk.filePath(QStringLiteral("history.sqlite"));
        // Existing: the store is opened once, so the file is made while there is room.
        if (existing) {
            HistoryStore earlier;
            ASSERT_EQ(earlier.Open(location), HistoryStore::State::Ready);
        }
        const QByteArray fillerPath = QFile::encodeName(disk.filePath(QStringLiteral("filler")));
        const int fd = ::open(fillerPath.constData(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // 4096-byte writes, then single bytes.
        const QByteArray chunk(4096, 'x');
        while (::write(fd, chunk.constData(), size_t(chunk.size())) > 0) {
        }
        while (::write(fd, chunk.constData(), 1) > 0) {
        }
        ::close(fd);

        // The harness is built before the history is opened, so the problem signal is caught from
        // the start.
        auto program = std::make_unique<ProgramHarness>();
        QStringList said;
        HistoryRecorder& history = program->startup->History();
        QObject::connect(&history, &HistoryRecorder::problem,
                         [&](const QString& text) { said << text; });
        // The history is opened on the full disk.
        program->startup->OpenHistory(location);
        history.SetRetryInterval(100);
        ASSERT_TRUE(program->connectToEcu());
        program->runDownload();
        program->settle();
        ASSERT_TRUE(history.VisitOpen());
        RecordVisitEvent(&history, VisitRules::EventKind::FileSaved,
                         dir.filePath(QStringLiteral("Golf.md4")));
        history.Flush();
        QApplication::processEvents();
        // WritesWaiting: the visit waits in memory.
        EXPECT_TRUE(history.WritesWaiting()) << existing;
        EXPECT_TRUE(history.StatusText().contains(QStringLiteral("the disk is full")))
            << existing << history.StatusText().toStdString();
        // A full disk sends no problem signal.
        EXPECT_TRUE(said.isEmpty()) << existing << said.join(QLatin1Char('|')).toStdString();
        program->questions.clear();
        // One question, and it names the full disk.
        EXPECT_TRUE(program->startup->Main()->FormCloseQuery());
        ASSERT_EQ(program->questions.size(), 1u);
        EXPECT_TRUE(program->questions[0].startsWith(
            QStringLiteral("History is not being written: the disk is full.")))
            << program->questions[0].toStdString();
        // Polling resumes after the quit question.
        program->ecu().ResumePolling();

        // Removing the filler frees the disk.
        QFile::remove(QString::fromLocal8Bit(fillerPath));
        // The retry writes what waited.
        EXPECT_TRUE(eventually([&] { return !history.WritesWaiting(); })) << existing;
        EXPECT_TRUE(history.Available()) << existing;
        const QString uuid = history.CurrentVisit();
        const qint32 ecu = history.Serial();
        program->startup->Main()->FormClose();
        program.reset();
        HistoryStore store;
        ASSERT_EQ(store.Open(location), HistoryStore::State::Ready);
        const std::optional<VisitRecord> visit = store.FindVisit(ecu, uuid);
        ASSERT_TRUE(visit) << existing;
        EXPECT_TRUE(visit->ended.isValid());
        // The visit holds the one file event.
        EXPECT_EQ(store.Events(visit->id).size(), 1);
    }
}

// The ECU asks for its password before it says who it is: the visit it opens records it, and
// a later visit in the same run, where nothing asked, does not inherit it.
TEST_F(HistoryProgramTest, ThePasswordRequestIsAnEventOfItsOwnVisit)
{
    SimEcuOptions options;
    options.locked = true;
    options.password = "ABCD1234";
    // A locked ECU with a known password.
    auto program = std::make_unique<ProgramHarness>(options);
    // History opened before connecting, so the password request is recorded.
    program->startup->OpenHistory(location);
    HistoryRecorder& history = program->startup->History();
    auto* password = program->form<TForm_Password>();
    program->ecu().Connect();
    program->ticks(2);
    ASSERT_TRUE(password->isVisible());
    password->Edit_Pass->setText(QStringLiteral("ABCD1234"));
    pressKey(password->Edit_Pass, Qt::Key_Return);
    program->ticks(2);
    ASSERT_TRUE(program->ecu().Connected());
    program->runDownload();
    program->settle();
    ASSERT_TRUE(history.VisitOpen());
    // The request belongs to this visit.
    EXPECT_TRUE(history.PasswordSet());
    // The report says the password was set in this visit.
    EXPECT_EQ(ReportOutput::FromConnection(program->startup->Main()->Context()).password,
              ReportData::Password::Set);
    const QString asked = history.CurrentVisit();
    const qint32 ecu = history.Serial();
    history.EndVisit();
    // A new visit in the same run; no password was asked in it.
    history.EcuIdentified(); // another visit, nothing asked in it
    history.Flush();
    // The new visit does not inherit the request.
    EXPECT_FALSE(history.PasswordSet());
    // Known from the earlier visit, as such: not as asked in this one.
    EXPECT_EQ(ReportOutput::FromConnection(program->startup->Main()->Context()).password,
              ReportData::Password::SetEarlier);
    HistoryStore store;
    ASSERT_EQ(store.Open(location), HistoryStore::State::Ready);
    const std::optional<VisitRecord> visit = store.FindVisit(ecu, asked);
    ASSERT_TRUE(visit);
    ReportData data;
    ASSERT_TRUE(ReportOutput::FromVisit(store, *visit, &data));
    // The stored visit keeps its own request.
    EXPECT_EQ(data.password, ReportData::Password::Set);
    const QString pdf = dir.filePath(QStringLiteral("asked.pdf"));
    QString error;
    ASSERT_TRUE(InstallationReport::WritePdf(data, pdf, &error)) << error.toStdString();
    // The PDF line says it was set, with no visit date.
    EXPECT_EQ(lineOf(pdfText(pdf), QStringLiteral("Controller password:")),
              QStringLiteral("Controller password: set"));
}

} // namespace

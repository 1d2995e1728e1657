// The service history as the program keeps it: visits recorded from the connection to the
// simulated ECU, the main window's line on the next visit, the history window and the
// installation report read back from its PDF.

#include "TransferTestSupport.h"
#include "history/HistoryRecorder.h"
#include "history/InstallationReport.h"
#include "history/ReportOutput.h"
#include "history/SettingTexts.h"
#include "history/Unit_History.h"
#include "i18n/MoCatalogue.h"
#include "i18n/MoEmbedded.h"
#include "model/SettingsFile.h"
#include "runtime/Translator.h"
#include "shell/Unit_Options.h"
#include "support/Screenshot.h"
#include "transfer/Unit_Komunikacja.h"
#include "widgets/ShadowButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The line of the PDF text that starts with `name`, its blanks folded.
QString lineOf(const QString& text, const QString& name)
{
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (line.trimmed().startsWith(name))
            return line.simplified();
    return {};
}

// Every setting of the report by its catalogue field name and by its name in the language
// now chosen.
struct NamedSetting
{
    QString field;
    QString shown;
};
QList<NamedSetting> settingNames()
{
    QList<NamedSetting> names;
    for (const ParameterInfo& info : ParameterCatalogue())
        if (VisitRules::IsSetting(info))
            names.append({QString::fromUtf8(info.name.data(), qsizetype(info.name.size())),
                          SettingTexts::Name(info)});
    return names;
}

// The text holds each Polish name and neither the field names nor the English names.
void expectOnlyPolishNames(const QString& text, const QStringList& required)
{
    Translator::instance().setLanguage(QStringLiteral("en"));
    const QList<NamedSetting> english = settingNames();
    Translator::instance().setLanguage(QStringLiteral("pl"));
    const QList<NamedSetting> polish = settingNames();
    for (int i = 0; i < english.size(); ++i) {
        EXPECT_FALSE(text.contains(english[i].field)) << english[i].field.toStdString();
        if (english[i].shown != polish[i].shown) {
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
class PrintDialogHandler
{
public:
    // `toFile` empty: cancel the dialog; else choose the PDF-file printer with that file,
    // as the installer would in the dialog, and print.
    explicit PrintDialogHandler(const QString& toFile)
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this, toFile] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            m_timer.stop();
            seen.shown = true;
            seen.title = dialog->windowTitle();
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
    return pdfText(pdf).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

class HistoryProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
        location.sqliteFile = dir.filePath(QStringLiteral("history.sqlite"));
    }
    void TearDown() override { Translator::instance().setLanguage(QStringLiteral("en")); }

    std::unique_ptr<ProgramHarness> startProgram()
    {
        auto program = std::make_unique<ProgramHarness>();
        program->startup->Main()->OpenHistory(location);
        EXPECT_TRUE(program->startup->Main()->History().Available());
        EXPECT_TRUE(program->connectToEcu());
        program->runDownload();
        program->settle();
        return program;
    }

    // The visit the done-when of the feature describes: two settings changed, then quit.
    void visitChangingTwoSettings()
    {
        auto program = startProgram();
        HistoryRecorder& history = program->startup->Main()->History();
        ASSERT_TRUE(history.VisitOpen());
        EXPECT_EQ(history.LastSeenText(), QStringLiteral("First visit of this ECU."));
        CONTROLLER_BLOCK& block = program->ecu().Block();
        cylindersBefore = block.ENGINE_No_Cylinders;
        rpmBefore = block.CHANGE_OVER_RPM_ON;
        block.ENGINE_No_Cylinders = 3;
        program->ecu().SendNode({1, 1, 1});
        block.CHANGE_OVER_RPM_ON = uint16_t(rpmBefore + 300);
        program->ecu().SendNode({2, 1, 1});
        // A store and a settings file, recorded as events.
        block.ECU_Store_Command = 1;
        program->ecu().SendNode({5, 14, 0});
        program->settle();
        RecordVisitEvent(&history, VisitRules::EventKind::FileSaved,
                         dir.filePath(QStringLiteral("Golf IV 1.6.md4")));
        serial = block.ECU_Serial_Number;
        program->startup->Main()->FormClose();
    }

    QTemporaryDir dir;
    HistoryLocation location;
    int cylindersBefore = 0;
    int rpmBefore = 0;
    qint32 serial = 0;
};

TEST_F(HistoryProgramTest, AVisitRecordsAcknowledgedChangesAndTheNextSaysWhatDiffersNow)
{
    visitChangingTwoSettings();

    HistoryStore store;
    ASSERT_EQ(store.Open(location), HistoryStore::State::Ready);
    const QList<VisitRecord> visits = store.Visits(serial);
    ASSERT_EQ(visits.size(), 1);
    EXPECT_TRUE(visits[0].ended.isValid());
    EXPECT_EQ(visits[0].car, QStringLiteral("Golf IV 1.6"));
    QStringList kinds;
    QStringList changes;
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
    EXPECT_EQ(kinds, QStringList({"change", "change", "stored", "file-saved"}));
    EXPECT_EQ(changes,
              QStringList({QStringLiteral("number of cylinders %1 -> 3").arg(cylindersBefore),
                           QStringLiteral("change-over engine speed %1 -> %2")
                               .arg(rpmBefore)
                               .arg(rpmBefore + 300)}));

    // The next day: a fresh simulated ECU with the same serial holds its defaults again.
    store.Close();
    auto program = startProgram();
    const QString line = program->startup->Main()->Label_History->text();
    EXPECT_TRUE(line.startsWith(QStringLiteral("Last seen "))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral("2 settings differ from how that visit left them.")))
        << line.toStdString();
    TForm_Main* mainWindow = program->startup->Main();
    mainWindow->resize(1280, 800);
    mainWindow->show();
    SaveScreenshot(mainWindow, QStringLiteral("main-last-seen-en"));
    mainWindow->hide();

    // A change of language words the line anew, and back.
    program->form<TForm_Options>()->ApplyLanguage(QStringLiteral("pl"));
    const QString polish = mainWindow->Label_History->text();
    EXPECT_TRUE(polish.startsWith(QStringLiteral("Ostatnio widziany "))) << polish.toStdString();
    EXPECT_FALSE(polish.contains(QStringLiteral("settings differ"))) << polish.toStdString();
    program->form<TForm_Options>()->ApplyLanguage(QStringLiteral("en"));
    EXPECT_EQ(mainWindow->Label_History->text(), line);
}

TEST_F(HistoryProgramTest, TheHistoryWindowShowsTheChangesAndSendsAStoredConfigurationBack)
{
    visitChangingTwoSettings();
    Translator::instance().setLanguage(QStringLiteral("pl"));
    auto program = startProgram();
    TForm_Main* mainWindow = program->startup->Main();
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
    window->List_Visits->setCurrentItem(window->List_Visits->topLevelItem(1));
    QStringList shown;
    for (int i = 0; i < window->List_Changes->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = window->List_Changes->topLevelItem(i);
        shown << (item->text(0) + " " + item->text(1) + " " + item->text(2)).simplified();
    }
    EXPECT_TRUE(shown.contains(QStringLiteral("Number of cylinders %1 → 3").arg(cylindersBefore)))
        << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Stored in the ECU")));
    SaveScreenshot(window, QStringLiteral("history-en"));
    // The language chosen in the options window reaches the history window too.
    program->form<TForm_Options>()->ApplyLanguage(QStringLiteral("pl"));
    EXPECT_EQ(window->Label_Title->text(), QStringLiteral("HISTORIA SERWISOWA"));
    EXPECT_EQ(window->Button_Print->text().trimmed(), QStringLiteral("F7 Drukuj"));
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
    ASSERT_TRUE(window->SaveVisitAsFile(file));
    CONTROLLER_BLOCK restored{};
    ASSERT_TRUE(SettingsFile::load(file.toStdString(), restored, SettingsFile::DefaultKey).ok());
    EXPECT_EQ(restored.ENGINE_No_Cylinders, 3);

    // Sent to the ECU after a question, through the ordinary writes of groups 1 and 2.
    auto writes = [&] {
        QList<QueuedFrame> frames;
        for (const QueuedFrame& f : queuedFrames(program->ecu().Communication()))
            if (f.code == COMMUNICATION::CodeWrite)
                frames.append(f);
        return frames;
    };
    program->answerYes = false;
    window->SendVisitToEcu();
    EXPECT_EQ(program->questions.size(), 1);
    EXPECT_TRUE(writes().isEmpty());
    program->answerYes = true;
    window->SendVisitToEcu();
    const QList<QueuedFrame> frames = writes();
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0].path, (NodePath{1, 0, 0}));
    EXPECT_EQ(frames[1].path, (NodePath{2, 0, 0}));
    program->settle();
    EXPECT_EQ(program->sim->Ecu().data().Block().ENGINE_No_Cylinders, 3);
    window->hide();
}

TEST_F(HistoryProgramTest, TheReportOfAVisitListsIdentitySettingsMapAndErrorsInBothLanguages)
{
    visitChangingTwoSettings();
    HistoryStore store;
    ASSERT_EQ(store.Open(location), HistoryStore::State::Ready);
    const qint64 visit = store.Visits(serial).value(0).id;
    VisitEventRecord errors;
    errors.at = QDateTime::currentDateTimeUtc();
    errors.kind = QStringLiteral("errors-read");
    errors.detail = QStringLiteral("3 112");
    ASSERT_TRUE(store.AddEvent(visit, errors));
    ReportData data;
    ASSERT_TRUE(ReportOutput::FromVisit(store, visit, &data));
    data.workshop = QStringLiteral("Gas Garage Nowak");
    data.block.Map[4 * CONTROLLER_DATA::MapColumns + 2] = 137;

    const QString pdf = QStringLiteral(OX_SCREENSHOT_DIR "/report-en.pdf");
    QDir().mkpath(QStringLiteral(OX_SCREENSHOT_DIR));
    QString error;
    ASSERT_TRUE(InstallationReport::WritePdf(data, pdf, &error)) << error.toStdString();
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Gas Garage Nowak")));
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
    EXPECT_TRUE(lineOf(text, QStringLiteral("5 ms")).contains(QStringLiteral(" 137 ")))
        << lineOf(text, QStringLiteral("5 ms")).toStdString();
    EXPECT_FALSE(lineOf(text, QStringLiteral("3 ")).isEmpty()) << "error code 3 listed";
    EXPECT_TRUE(text.contains(QStringLiteral("Page 1 of ")));
    EXPECT_FALSE(text.contains(QStringLiteral("12345678"))) << "never the password";

    Translator::instance().setLanguage(QStringLiteral("pl"));
    const QString polishPdf = QStringLiteral(OX_SCREENSHOT_DIR "/report-pl.pdf");
    ASSERT_TRUE(InstallationReport::WritePdf(data, polishPdf, &error));
    const QString polish = pdfText(polishPdf);
    EXPECT_TRUE(polish.contains(QStringLiteral("Raport z instalacji")))
        << polish.left(300).toStdString();
    EXPECT_TRUE(polish.contains(QStringLiteral("Strona 1 z ")));
    EXPECT_EQ(lineOf(polish, QStringLiteral("Liczba cylindrów")),
              QStringLiteral("Liczba cylindrów 3"));
    EXPECT_EQ(lineOf(polish, QStringLiteral("Obroty przełączenia")),
              QStringLiteral("Obroty przełączenia %1 obr/min").arg(rpmBefore + 300));
    EXPECT_EQ(lineOf(polish, QStringLiteral("Rodzaj wtrysku")),
              QStringLiteral("Rodzaj wtrysku Sekwencyjny"));
    EXPECT_EQ(lineOf(polish, QStringLiteral("1000 obr/min")),
              QStringLiteral("1000 obr/min 2000 obr/min 3000 obr/min 4000 obr/min 5000 obr/min "
                             "6000 obr/min"))
        << "the column heads stand apart";
    QStringList every;
    for (const NamedSetting& n : settingNames())
        every << n.shown;
    expectOnlyPolishNames(polish, every);

    // A visit that named no car: the word agrees with "car" in Polish, and English is plain.
    data.car.clear();
    const QString noCarPdf = QStringLiteral(OX_SCREENSHOT_DIR "/report-no-car-pl.pdf");
    ASSERT_TRUE(InstallationReport::WritePdf(data, noCarPdf, &error));
    EXPECT_EQ(lineOf(pdfText(noCarPdf), QStringLiteral("Samochód:")),
              QStringLiteral("Samochód: nieznany"));
    Translator::instance().setLanguage(QStringLiteral("en"));
    ASSERT_TRUE(InstallationReport::WritePdf(data, noCarPdf, &error));
    EXPECT_EQ(lineOf(pdfText(noCarPdf), QStringLiteral("Car:")), QStringLiteral("Car: not known"));
}

TEST_F(HistoryProgramTest, ThePrintDialogComesFromBothWindowsAndPrintsWhatThePdfHolds)
{
    visitChangingTwoSettings();
    auto program = startProgram();
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));

    // Data transfer, F7 (the history window's key for it too): cancelled, nothing printed
    // and nothing said.
    auto* transfer = program->form<TForm_Komunikacja>();
    transfer->TranslateComponents();
    transfer->show();
    {
        PrintDialogHandler cancel{QString()};
        pressKey(transfer, Qt::Key_F7);
        EXPECT_TRUE(cancel.seen.shown) << "F7 on the data transfer window offers the print dialog";
        EXPECT_EQ(cancel.seen.title, QStringLiteral("Print report"));
    }
    transfer->hide();
    EXPECT_TRUE(program->infos.isEmpty()) << program->infos.join(" | ").toStdString();
    EXPECT_FALSE(QFile::exists(printed));

    // History, F7 on the last visit: printed to a PDF file, the same text as the PDF export.
    auto* window = program->form<TForm_History>();
    window->TranslateComponents();
    window->show();
    QApplication::processEvents();
    ASSERT_GE(window->List_Visits->topLevelItemCount(), 2);
    window->List_Visits->setCurrentItem(window->List_Visits->topLevelItem(1));
    {
        PrintDialogHandler print{printed};
        pressKey(window, Qt::Key_F7);
        EXPECT_TRUE(print.seen.shown) << "F7 on the history window offers the print dialog";
    }
    EXPECT_TRUE(program->infos.isEmpty()) << program->infos.join(" | ").toStdString();
    ASSERT_TRUE(QFile::exists(printed));
    HistoryStore store;
    ASSERT_EQ(store.Open(location), HistoryStore::State::Ready);
    ReportData data;
    ASSERT_TRUE(ReportOutput::FromVisit(store, window->SelectedVisit(), &data));
    const QString exported = dir.filePath(QStringLiteral("exported.pdf"));
    QString error;
    ASSERT_TRUE(InstallationReport::WritePdf(data, exported, &error)) << error.toStdString();
    const QStringList words = pdfWords(printed);
    EXPECT_TRUE(words.contains(QString::number(serial)));
    EXPECT_EQ(words, pdfWords(exported));

    // In Polish the dialog is Polish, Qt's own texts too.
    Translator::instance().setLanguage(QStringLiteral("pl"));
    EXPECT_TRUE(Translator::instance().QtTranslationsLoaded());
    window->TranslateComponents();
    {
        PrintDialogHandler cancel{QString()};
        pressKey(window, Qt::Key_F7);
        EXPECT_EQ(cancel.seen.title, QStringLiteral("Drukuj raport"));
        for (const char* qtText : {"&Opcje >>", "&Właściwości", "Anuluj"})
            EXPECT_TRUE(cancel.seen.texts.contains(QString::fromUtf8(qtText)))
                << qtText << " in " << cancel.seen.texts.join(" | ").toStdString();
    }
    window->hide();
    EXPECT_TRUE(program->infos.isEmpty());
}

TEST(HistoryCatalogueTest, EverySettingNameUnitAndValueWordHasAPolishEntry)
{
    const auto catalogue = MoCatalogue::fromBytes(EmbeddedCatalogue("pl/LC_MESSAGES/default.mo"));
    ASSERT_TRUE(catalogue.has_value());
    auto has = [&](std::string_view key) { return catalogue->find(key).has_value(); };
    CONTROLLER_BLOCK block = CONTROLLER_DATA().Block();
    for (const ParameterInfo& info : ParameterCatalogue()) {
        if (!VisitRules::IsSetting(info))
            continue;
        EXPECT_TRUE(has(SettingName(info))) << info.name;
        const VisitRules::ShownValue shown = VisitRules::ShowValue(info, block);
        EXPECT_TRUE(shown.unit.empty() || has(shown.unit))
            << info.name << " [" << shown.unit << "]";
        for (std::string_view word : ValueWords(info))
            EXPECT_TRUE(has(word)) << info.name << ": " << word;
    }
    EXPECT_TRUE(has(VisitRules::MapCellPattern));
}

#ifdef MD4_PATH
TEST_F(HistoryProgramTest, Md4ReportMakesTheReportOfASettingsFileWithoutADisplay)
{
    // A file the program itself could have saved: the defaults with a few settings of a car.
    CONTROLLER_DATA defaults;
    CONTROLLER_BLOCK block = defaults.Block();
    block.ENGINE_No_Cylinders = 6;
    block.CHANGE_OVER_RPM_ON = 1700;
    block.Map[0] = 91;
    const QString car = dir.filePath(QStringLiteral("Astra G.md4"));
    ASSERT_TRUE(SettingsFile::save(car.toStdString(), block, SettingsFile::DefaultKey).ok());
    const QString setup = dir.filePath(QStringLiteral("Setup.ini"));
    {
        QFile f(setup);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Locale]\nLanguage=en\n[Report]\nWorkshopName=Auto Gaz Kowalski\n");
    }
    const QString pdf = dir.filePath(QStringLiteral("astra.pdf"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    auto md4 = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(MD4_PATH), args);
        p.waitForFinished(60000);
        return std::make_pair(p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError()));
    };
    const auto made = md4({"--setup", setup, "report", car, pdf});
    ASSERT_EQ(made.first, 0) << made.second.toStdString();
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Auto Gaz Kowalski")));
    EXPECT_EQ(lineOf(text, QStringLiteral("Car:")), QStringLiteral("Car: Astra G"));
    EXPECT_EQ(lineOf(text, QStringLiteral("Number of cylinders")),
              QStringLiteral("Number of cylinders 6"));
    EXPECT_TRUE(lineOf(text, QStringLiteral("1 ms")).startsWith(QStringLiteral("1 ms 91 ")));

    // In Polish when Setup.ini says so, as the program would be.
    {
        QFile f(setup);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Locale]\nLanguage=pl\n");
    }
    const QString polishPdf = dir.filePath(QStringLiteral("astra-pl.pdf"));
    const auto polish = md4({"--setup", setup, "report", car, polishPdf});
    ASSERT_EQ(polish.first, 0) << polish.second.toStdString();
    const QString polishText = pdfText(polishPdf);
    EXPECT_EQ(lineOf(polishText, QStringLiteral("Liczba cylindrów")),
              QStringLiteral("Liczba cylindrów 6"));
    EXPECT_TRUE(polishText.contains(QStringLiteral("Raport z instalacji")));
    expectOnlyPolishNames(polishText, {QStringLiteral("Obroty przełączenia")});
    Translator::instance().setLanguage(QStringLiteral("en"));

    // A file it cannot read: a clear message, a failure status, the old report untouched.
    const QByteArray before = [&] {
        QFile f(pdf);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    QFile junk(dir.filePath(QStringLiteral("junk.md4")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(333, 'z'));
    junk.close();
    for (const QString& bad : {dir.filePath(QStringLiteral("missing.md4")), junk.fileName()}) {
        const auto refused = md4({"--setup", setup, "report", bad, pdf});
        EXPECT_NE(refused.first, 0) << bad.toStdString();
        EXPECT_TRUE(refused.second.startsWith(QStringLiteral("md4: ")))
            << refused.second.toStdString();
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
    }
}
#endif

} // namespace

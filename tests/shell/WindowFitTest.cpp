/*
 * Checks that every registered form and the capture viewer fit a 1024 x 768 screen in English and
 * in Polish. The first test compares each window's least layout size with the screen. The second
 * shows the windows found cut off, full screen and windowed, checks their size and that every
 * visible child lies inside, and saves a screenshot of each. SetUp refuses any other screen size;
 * TearDown puts back English and full-screen mode because both are process-wide.
 */
#include "ShellTestSupport.h"
#include "connection/FormRegistry.h"
#include "history/Unit_History.h"
#include "live/CaptureFile.h"
#include "live/CaptureViewer.h"
#include "runtime/Translator.h"
#include "serial/LinkTestRun.h"
#include "shell/Startup.h"
#include "shell/Unit_Main.h"
#include "shell/Unit_Options.h"
#include "support/Screenshot.h"
#include "support/SimComPort.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// The installer's laptop: every window fits it in both languages, full screen and as an
// ordinary window. CTest runs this on an offscreen screen of exactly that size, so the
// windows scale as they do there.
constexpr QSize Laptop(1024, 768);

// The size a window's layout cannot go below: anything wider or taller is cut off.
QString tooLarge(QWidget* window)
{
    // Polishing applies the style first, so the size hint reflects the style the window is really
    // drawn with.
    window->ensurePolished();
    // Takes the larger of the hint and the explicit minimum in each dimension. A hint of 900 x 700
    // with a minimum of 1100 x 600 gives 1100 x 700, which is reported as too wide.
    const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
    // An empty string means the window fits, so callers can compare with QString() and print the
    // text as the failure message.
    if (least.width() <= Laptop.width() && least.height() <= Laptop.height())
        return {};
    return QStringLiteral("%1 needs at least %2 x %3")
        .arg(window->objectName())
        .arg(least.width())
        .arg(least.height());
}

void writeCapture(const QString& path)
{
    CaptureFile file;
    // encodeName turns the path into the local 8-bit file-name encoding for CaptureFile's
    // std::string interface.
    ASSERT_EQ(file.Open(QFile::encodeName(path).toStdString()), CaptureFile::Status::Ok);
    CONTROLLER_BLOCK b{};
    // 300 rows: Ster is 1 for the first 100 and 2 for the rest. RPM climbs from 800 to 800 + 10 *
    // 299 = 3790, TPS cycles 0..199 and Lambda1 cycles 0..39, while vl[0] holds a large negative
    // value.
    for (int i = 0; i < 300; ++i) {
        b.Ster = i < 100 ? 1 : 2;
        b.RPM = uint16_t(800 + 10 * i);
        b.TPS = uint8_t(i % 200);
        b.Lambda1 = uint8_t(i % 40);
        b.vl[0] = -70000;
        file.SetDebugColumns(true);
        ASSERT_EQ(file.WriteRow(b), CaptureFile::Status::Ok);
    }
}

class WindowFitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        ASSERT_TRUE(screen);
        ASSERT_EQ(screen->geometry().size(), Laptop)
            << "run on a 1024 x 768 screen (CTest sets the offscreen screen's size)";
    }
    void TearDown() override
    {
        Translator::instance().setLanguage(QStringLiteral("en"));
        TForm::SetWindowed(false);
    }

    ShownMessages shown;
};

TEST_F(WindowFitTest, EveryWindowFitsTheLaptopScreenInBothLanguages)
{
    Startup startup(std::make_unique<SimComPort>());
    CONTROLLER_BLOCK& b = startup.Main()->Connection().Block();
    // Eight channels give the widest per-channel rows.
    b.ECU_Channel_Count = 8;
    TForm_CaptureViewer viewer;
    const QString capture = shown.folder() + QStringLiteral("/drive.dat");
    writeCapture(capture);
    ASSERT_TRUE(viewer.Open(capture));

    const QList<TForm*> forms = startup.Main()->Forms().All();
    // At least 19 forms must be registered, so an empty or shrunken registry cannot pass
    // unnoticed.
    ASSERT_GE(forms.size(), 19);
    for (const char* language : {"en", "pl"}) {
        SCOPED_TRACE(language);
        startup.Options()->ApplyLanguage(QString::fromLatin1(language));
        // The viewer is not one of the registered forms, so it has to be retranslated on its own.
        viewer.TranslateComponents();
        for (TForm* form : forms)
            EXPECT_EQ(tooLarge(form), QString()) << tooLarge(form).toStdString();
        EXPECT_EQ(tooLarge(&viewer), QString()) << tooLarge(&viewer).toStdString();
    }
}

// The windows the installer found cut off, full screen and windowed, in both languages, for
// people to look at; their texts end inside the window.
TEST_F(WindowFitTest, TheWindowsFoundCutOffShowWholeOnTheLaptop)
{
    Startup startup(std::make_unique<SimComPort>());
    startup.Main()->Connection().Block().ECU_Channel_Count = 8; // the widest injector row
    TForm_CaptureViewer viewer;
    const QString capture = shown.folder() + QStringLiteral("/drive.dat");
    writeCapture(capture);
    ASSERT_TRUE(viewer.Open(capture));
    auto* history = startup.Main()->Forms().Get<TForm_History>();
    ASSERT_TRUE(history);

    for (bool windowed : {false, true}) {
        // Switches every form between full screen and windowed before any is shown.
        TForm::SetWindowed(windowed);
        for (const char* language : {"en", "pl"}) {
            SCOPED_TRACE(std::string(language) + (windowed ? " windowed" : " full screen"));
            startup.Options()->ApplyLanguage(QString::fromLatin1(language));
            viewer.TranslateComponents();
            // The options window with a link test's report, the longest it shows.
            LinkTestFigures figures;
            // 41 accepted + 12 damaged + 7 missing make up the 60 exchanges, with 3 late.
            figures.exchanges = 60;
            figures.accepted = 41;
            figures.damaged = 12;
            figures.missing = 7;
            figures.late = 3;
            figures.roundTripMedianMs = 48;
            figures.roundTripP95Ms = 230;
            startup.Options()->Label_LinkReport->setText(
                LinkTestReportText(QStringLiteral("/dev/ttyUSB0"), figures, {}, {}));
            // The report's container is shown so the long report text takes part in the layout.
            startup.Options()->Label_LinkReport->parentWidget()->show();
            const QString suffix =
                QStringLiteral("%1%2").arg(language, windowed ? "-windowed" : "");
            const FormRegistry& forms = startup.Main()->Forms();
            for (TForm* form : {static_cast<TForm*>(startup.Options()),
                                static_cast<TForm*>(&viewer), static_cast<TForm*>(history),
                                forms.Find(FormId::Transfer), forms.Find(FormId::Calibration),
                                forms.Find(FormId::Value), forms.Find(FormId::Diagnostics)}) {
                form->ShowForm();
                QApplication::processEvents();
                EXPECT_LE(form->width(), Laptop.width()) << form->objectName().toStdString();
                EXPECT_LE(form->height(), Laptop.height()) << form->objectName().toStdString();
                // Nothing laid out runs past the window's edges.
                for (QWidget* child : form->findChildren<QWidget*>()) {
                    // Hidden children take no room, and a child that is a window of its own is not
                    // bound by this form's edges.
                    if (!child->isVisible() || child->isWindow())
                        continue;
                    // The child's rectangle in the form's coordinates, which must lie inside
                    // form->rect().
                    const QRect at(child->mapTo(form, QPoint(0, 0)), child->size());
                    EXPECT_TRUE(form->rect().contains(at))
                        << form->objectName().toStdString() << ": "
                        << child->metaObject()->className() << " "
                        << child->objectName().toStdString();
                }
                SaveScreenshot(
                    form, QStringLiteral("fit-%1-%2").arg(form->objectName().toLower(), suffix));
                // Hidden before the next form is shown, so each screenshot and check sees one
                // window.
                form->hide();
            }
        }
    }
}

} // namespace

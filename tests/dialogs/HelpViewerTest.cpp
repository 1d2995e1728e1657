/*
 * Tests the help viewer, which loads a wiring diagram picture, scrolls it by keys or by dragging
 * with the left button, prints it, and closes on Enter, Escape or F10. Fixture tests write a JPEG
 * into a scratch folder, show it in an 800 x 600 window and read the scroll bars to see where the
 * view is. The two last tests instead press F1 in a full main window, once with the diagram the
 * build draws and once with a broken file under the diagram's name. Each test turns windowed mode
 * on and back off at its end.
 */
#include "ShellTestSupport.h"
#include "dialogs/Unit_Help.h"
#include "dialogs/Unit_Info.h"
#include "runtime/Translator.h"
#include "shell/Startup.h"
#include "shell/Unit_Main.h"
#include "support/Screenshot.h"
#include "support/SimComPort.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

// A JPEG picture of the given size with something drawn on it.
QString writePicture(const QString& folder, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::darkBlue, 6));
    painter.drawRect(image.rect().adjusted(3, 3, -3, -3));
    painter.drawLine(0, 0, size.width(), size.height());
    painter.end();
    // Every call writes the same file name, the one F1 later looks for in the program folder, so
    // each call replaces the picture written before.
    const QString path = folder + "/schOX700.jpg";
    EXPECT_TRUE(image.save(path, "JPG", 90));
    return path;
}

// The viewer in an 800 x 600 window, as the user would see it after F1.
class HelpViewerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TForm::SetWindowed(true);
        program =
            std::make_unique<Startup>(std::make_unique<SimComPort>(), Startup::Windows::MainOnly);
        main = program->Main();
        main->SetProgramFolder(shown.folder());
        help = std::make_unique<TForm_Help>(main->Context());
    }
    void TearDown() override
    {
        help.reset();
        program.reset();
        TForm::SetWindowed(false);
    }

    void showPicture(QSize size)
    {
        // Hiding, resizing and showing again makes the viewer work out anew whether each direction
        // needs dragging; processEvents lets the layout and scroll bars settle before the test
        // reads them.
        ASSERT_TRUE(help->LoadPicture(writePicture(shown.folder(), size)));
        help->hide();
        help->resize(800, 600);
        help->show();
        QCoreApplication::processEvents();
    }
    QScrollBar* horizontal() const { return help->ScrollBox_Image->horizontalScrollBar(); }
    QScrollBar* vertical() const { return help->ScrollBox_Image->verticalScrollBar(); }
    QPoint position() const { return {horizontal()->value(), vertical()->value()}; }

    ShownMessages shown;
    std::unique_ptr<Startup> program;
    TForm_Main* main = nullptr;
    std::unique_ptr<TForm_Help> help;
};

TEST_F(HelpViewerTest, DragsOnlyAlongDirectionsInWhichThePictureDoesNotFit)
{
    struct Case
    {
        QSize picture;
        bool horizontal;
        bool vertical;
    };
    // A picture wider or taller than the window makes that direction draggable; the repeated 400 x
    // 300 case checks that the flags set by the 2000 x 1500 picture are cleared again.
    const Case cases[] = {
        {{400, 300}, false, false}, {{1600, 300}, true, false}, {{300, 1600}, false, true},
        {{2000, 1500}, true, true}, {{400, 300}, false, false}, // computed anew at each showing
    };
    for (const Case& c : cases) {
        showPicture(c.picture);
        EXPECT_EQ(help->HorizontalDrag(), c.horizontal) << c.picture.width();
        EXPECT_EQ(help->VerticalDrag(), c.vertical) << c.picture.height();
    }
}

TEST_F(HelpViewerTest, EachKeyMovesByOneFiftiethOfTheRange)
{
    showPicture({2000, 1500});
    // These asserts fix the scroll range as the picture size, so one fiftieth is 2000 / 50 = 40
    // pixels across and 1500 / 50 = 30 down.
    ASSERT_EQ(horizontal()->maximum() + horizontal()->pageStep(), 2000);
    ASSERT_EQ(vertical()->maximum() + vertical()->pageStep(), 1500);
    struct Step
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        QPoint expected;
    };
    // Page Down and Page Up move by the same 30 as Down and Up, and a step above zero leaves the
    // value at zero.
    const Step steps[] = {
        {Qt::Key_Right, Qt::NoModifier, {40, 0}},
        {Qt::Key_Right, Qt::NoModifier, {80, 0}},
        {Qt::Key_Left, Qt::NoModifier, {40, 0}},
        {Qt::Key_Right, Qt::ShiftModifier, {80, 0}}, // modifiers are not looked at
        {Qt::Key_Down, Qt::NoModifier, {80, 30}},
        {Qt::Key_PageDown, Qt::NoModifier, {80, 60}},
        {Qt::Key_Up, Qt::NoModifier, {80, 30}},
        {Qt::Key_PageUp, Qt::NoModifier, {80, 0}},
        {Qt::Key_PageUp, Qt::NoModifier, {80, 0}}, // held at the limit
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(pressKey(help.get(), s.key, s.modifiers));
        EXPECT_EQ(position(), s.expected) << s.key;
    }
    // Sixty steps of 40 would reach 2400, more than the maximum of 2000 less the page step, so the
    // value stops at the maximum.
    for (int i = 0; i < 60; ++i)
        pressKey(help.get(), Qt::Key_Right);
    EXPECT_EQ(horizontal()->value(), horizontal()->maximum());
}

TEST_F(HelpViewerTest, EnterEscAndF10Close)
{
    // Each key closes the viewer; showPicture opens it again before the next key.
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_F10}) {
        showPicture({400, 300});
        pressKey(help.get(), key);
        EXPECT_FALSE(help->isVisible()) << key;
    }
}

TEST_F(HelpViewerTest, ThePictureFollowsTheMouseWhileTheLeftButtonIsHeld)
{
    showPicture({2000, 1500});
    pressKey(help.get(), Qt::Key_Right);
    pressKey(help.get(), Qt::Key_Down);
    ASSERT_EQ(position(), QPoint(40, 30));

    // Only the left button starts a drag, so moving after a right press leaves the view where it
    // was.
    help->ImageMouseDown(Qt::RightButton, {500, 500});
    EXPECT_FALSE(help->Dragging());
    help->ImageMouseMove({400, 400});
    EXPECT_EQ(position(), QPoint(40, 30));

    help->ImageMouseDown(Qt::LeftButton, {500, 500});
    EXPECT_TRUE(help->Dragging());
    // The view moves against the mouse from the press point: from (40, 30) with the press at (500,
    // 500), a move to (460, 490) gives 40 + 40 = 80 and 30 + 10 = 40; a move to (540, 520) gives
    // 40 - 40 = 0 and 30 - 20 = 10.
    help->ImageMouseMove({460, 490});
    EXPECT_EQ(position(), QPoint(80, 40));
    help->ImageMouseMove({540, 520});
    EXPECT_EQ(position(), QPoint(0, 10));
    help->ImageMouseUp();
    EXPECT_FALSE(help->Dragging());
    // Once the button is released, moves no longer scroll.
    help->ImageMouseMove({300, 300});
    EXPECT_EQ(position(), QPoint(0, 10));

    // The same through real mouse events on the picture.
    auto send = [this](QEvent::Type type, QPoint screen, Qt::MouseButtons buttons) {
        // The local position stays at (10, 10) while only the screen position changes, so the drag
        // is reckoned from screen coordinates: from (0, 10), pressing at (500, 500) and moving to
        // (470, 480) gives (30, 30).
        QMouseEvent event(type, QPointF(10, 10), QPointF(screen),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(help->Image, &event);
    };
    send(QEvent::MouseButtonPress, {500, 500}, Qt::LeftButton);
    send(QEvent::MouseMove, {470, 480}, Qt::LeftButton);
    EXPECT_EQ(position(), QPoint(30, 30));
    send(QEvent::MouseButtonRelease, {470, 480}, Qt::NoButton);
    EXPECT_FALSE(help->Dragging());
}

TEST_F(HelpViewerTest, PrintsTheDiagramOnOnePortraitPage)
{
    // The printer starts in landscape so the test can see PrintDiagram turn it to portrait for the
    // 700 x 990 picture.
    ASSERT_TRUE(help->LoadPicture(writePicture(shown.folder(), {700, 990})));
    const QString pdf = shown.folder() + "/diagram.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageOrientation(QPageLayout::Landscape);
    ASSERT_TRUE(help->PrintDiagram(printer));
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // More than 1000 bytes and the %PDF- header show that a document with content was written.
    EXPECT_GT(file.size(), 1000);
    EXPECT_TRUE(file.read(5) == "%PDF-");
}

TEST_F(HelpViewerTest, NothingIsPrintedWhenTheDiagramFileIsGone)
{
    const QString picture = writePicture(shown.folder(), {400, 300});
    ASSERT_TRUE(help->LoadPicture(picture));
    // The file is removed after loading, and printing then fails without creating the PDF, so the
    // loaded picture alone is not enough to print.
    ASSERT_TRUE(QFile::remove(picture));
    const QString pdf = shown.folder() + "/diagram.pdf";
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    EXPECT_FALSE(help->PrintDiagram(printer));
    EXPECT_FALSE(QFileInfo::exists(pdf));
}

TEST(HelpFromMainWindow, F1ShowsTheBuiltDiagramInTheViewer)
{
    ShownMessages shown;
    TForm::SetWindowed(true);
    {
        Startup startup(std::make_unique<SimComPort>());
        TForm_Main* main = startup.Main();
        // OX_PROGRAM_DIR points the main window at the folder holding the diagrams the build
        // draws.
        main->SetProgramFolder(OX_PROGRAM_DIR);
        pressKey(main, Qt::Key_F1);
        auto* help = main->Forms().Get<TForm_Help>();
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->isVisible());
        EXPECT_EQ(help->DiagramPath(), QString(OX_PROGRAM_DIR) + "/schOX700.jpg");
        // Drawn for a portrait page and legible at its natural size.
        const QSize picture = help->Image->pixmap().size();
        EXPECT_GT(picture.height(), picture.width());
        EXPECT_GE(picture.width(), 1400);

        // At 1024 x 768 a picture at least 1400 wide and taller than it is wide cannot fit either
        // way, so both drags are on.
        help->resize(1024, 768);
        QCoreApplication::processEvents();
        EXPECT_TRUE(help->HorizontalDrag());
        EXPECT_TRUE(help->VerticalDrag());
        SaveScreenshot(help, "help-diagram");
        EXPECT_EQ(help->Pomoc1->title(), "Wiring diagram");
        EXPECT_EQ(help->Drukuj1->text(), "Print...");
        pressKey(help, Qt::Key_F10);
        EXPECT_FALSE(help->isVisible());

        // In Polish the drawing with Polish labels, drawn by the build, and a Polish menu.
        ASSERT_TRUE(Translator::instance().setLanguage("pl"));
        QCoreApplication::processEvents();
        pressKey(main, Qt::Key_F1);
        // In Polish the viewer takes the diagram from the locale/pl folder, and that drawing has
        // the same pixel size as the English one.
        EXPECT_EQ(help->DiagramPath(), QString(OX_PROGRAM_DIR) + "/locale/pl/schOX700.jpg");
        EXPECT_EQ(help->Image->pixmap().size(), picture);
        EXPECT_EQ(help->Pomoc1->title(), "Schemat");
        EXPECT_EQ(help->Zakocz1->text(), QString::fromUtf8("Wyjście"));
        SaveScreenshot(help, "help-diagram-pl");
        pressKey(help, Qt::Key_F10);
        Translator::instance().setLanguage("en");
        QCoreApplication::processEvents();
    }
    TForm::SetWindowed(false);
}

TEST(HelpFromMainWindow, AnUnreadableDiagramIsReportedAndTheViewerStaysClosed)
{
    ShownMessages shown;
    TForm::SetWindowed(true);
    {
        Startup startup(std::make_unique<SimComPort>());
        TForm_Main* main = startup.Main();
        main->SetProgramFolder(shown.folder());
        QFile junk(shown.folder() + "/schOX700.jpg");
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        // A file under the diagram's name but holding no picture makes F1 report through the
        // information dialog instead of opening the viewer; the dialog is closed before the main
        // window goes away.
        junk.write("not a picture");
        junk.close();
        pressKey(main, Qt::Key_F1);
        EXPECT_FALSE(main->Forms().Get<TForm_Help>()->isVisible());
        EXPECT_EQ(startup.Info()->Text(), "Diagram file: 'schOX700s.jpg' \nnot found.");
        startup.Info()->close();
    }
    TForm::SetWindowed(false);
}

} // namespace

/*
 * Drives the shell's dialogs, ShadowButton, Look and the TForm framework through Qt events and
 * checks them with GoogleTest. Most tests set the onModal callback of a ShownMessages object.
 * Inside it they send keys or mouse events to the form it is given and record what they see. They
 * check the outcome once AskQuestion or ShowMessage returns. The question tests cover which answer
 * each key or a window close gives and how the highlight follows the pointer, and the info tests
 * cover screen fitting, close keys and the text hook.
 */
#include "ShellTestSupport.h"
#include "dialogs/Unit_Info.h"
#include "dialogs/Unit_Question.h"
#include "widgets/Look.h"
#include "widgets/ShadowButton.h"

#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// One table row: name labels the generated test, keys are pressed in this order on the open
// question, and expected is the answer it must give.
struct KeyAnswer
{
    const char* name;
    std::vector<int> keys;
    bool expected;
};

// GoogleTest calls this overload to print a parameter, so a failing row is reported by its name.
void PrintTo(const KeyAnswer& c, std::ostream* os)
{
    *os << c.name;
}

class QuestionKeys : public ::testing::TestWithParam<KeyAnswer>
{
};

// The answer is checked both as the return value and as the Answer field, and the label must show
// the question that was asked.
TEST_P(QuestionKeys, AnswerFollowsTheKeysPressedWhileTheQuestionIsOpen)
{
    ShownMessages shown;
    TForm_Question question;
    const KeyAnswer& c = GetParam();
    // c refers to the current parameter, which stays valid while AskQuestion runs the callback.
    shown.onModal = [&](TForm& form) {
        for (int key : c.keys)
            pressKey(&form, key);
    };
    // A stale answer of the opposite kind must not leak through.
    question.Answer = !c.expected;
    EXPECT_EQ(question.AskQuestion("Quit?"), c.expected);
    EXPECT_EQ(question.Answer, c.expected);
    EXPECT_EQ(question.Label->text(), "Quit?");
}

// Enter alone gives NO, so NO is the key default; Left then Enter gives YES, and Right moves back
// to NO; keypad Enter acts like Return; T and Y answer YES, N and Esc answer NO; the last argument
// names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Table, QuestionKeys,
    ::testing::Values(
        KeyAnswer{"EnterRightAfterOpeningIsNo", {Qt::Key_Return}, false},
        KeyAnswer{"LeftThenEnterIsYes", {Qt::Key_Left, Qt::Key_Return}, true},
        KeyAnswer{"LeftRightEnterIsNo", {Qt::Key_Left, Qt::Key_Right, Qt::Key_Enter}, false},
        KeyAnswer{"TIsYesWithoutHighlight", {Qt::Key_T}, true},
        KeyAnswer{"YIsYesToo", {Qt::Key_Y}, true}, KeyAnswer{"NIsNo", {Qt::Key_N}, false},
        KeyAnswer{"EscIsNo", {Qt::Key_Escape}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The mouse lights YES alone and then leaves; Enter must then leave the dialog open, and T closes
// it so that AskQuestion can return.
TEST(QuestionDialog, EnterDoesNothingAfterTheMouseLeftTheButtons)
{
    ShownMessages shown;
    TForm_Question question;
    bool stillOpenAfterEnter = false;
    shown.onModal = [&](TForm& form) {
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(question.Button_Yes, &enter);
        EXPECT_TRUE(question.Button_Yes->Highlighted());
        EXPECT_FALSE(question.Button_No->Highlighted());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(question.Button_Yes, &leave);
        pressKey(&form, Qt::Key_Return);
        // Read before T is pressed, since T closes the dialog.
        stillOpenAfterEnter = form.isVisible();
        pressKey(&form, Qt::Key_T);
    };
    question.AskQuestion("Quit?");
    EXPECT_TRUE(stillOpenAfterEnter);
    EXPECT_TRUE(question.Answer);
}

// The same object answered YES first, so a NO after a close by the window system shows that no
// earlier answer carries over; ASSERT stops the test if the first question did not return YES.
TEST(QuestionDialog, ClosedByTheWindowSystemAnswersNoEvenAfterAYes)
{
    ShownMessages shown;
    TForm_Question question;
    shown.onModal = [](TForm& form) { pressKey(&form, Qt::Key_T); };
    ASSERT_TRUE(question.AskQuestion("First?"));
    shown.onModal = [](TForm& form) { form.close(); };
    EXPECT_FALSE(question.AskQuestion("Second?"));
}

// FormShow is called directly with no modal loop and must put the highlight back on NO after YES
// was lit alone.
TEST(QuestionDialog, OpensWithNoHighlightedEvenAfterTheMouseHighlightedYes)
{
    TForm_Question question;
    question.Button_Yes->HighlightAlone();
    question.FormShow();
    EXPECT_FALSE(question.Button_Yes->Highlighted());
    EXPECT_TRUE(question.Button_No->Highlighted());
}

TEST(QuestionDialog, APointerRestingWhereTheDialogOpensDoesNotMoveTheHighlight)
{
    ShownMessages shown;
    TForm_Question question;
    shown.onModal = [&](TForm& form) {
        // The dialog appears under the pointer: the window system reports an entry there.
        const QPointF resting = QCursor::pos();
        // The global position equals the current cursor position, so the pointer has not actually
        // moved.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), resting);
        QCoreApplication::sendEvent(question.Button_Yes, &enter);
        QMouseEvent still(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), resting, Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(question.Button_Yes, &still);
        EXPECT_FALSE(question.Button_Yes->Highlighted());
        EXPECT_TRUE(question.Button_No->Highlighted());
        pressKey(&form, Qt::Key_Return);
    };
    // The first pass checks that an entry and a move at the resting cursor position leave NO lit.
    EXPECT_FALSE(question.AskQuestion("Quit?")) << "Enter still means NO";

    // Once the pointer moves over YES, the installer has chosen it.
    shown.onModal = [&](TForm& form) {
        // Offset from the cursor by (7, 3), so this counts as a real movement over YES.
        const QPointF moved = QCursor::pos() + QPointF(7, 3);
        QMouseEvent move(QEvent::MouseMove, QPointF(6, 6), QPointF(6, 6), moved, Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(question.Button_Yes, &move);
        EXPECT_TRUE(question.Button_Yes->Highlighted());
        EXPECT_FALSE(question.Button_No->Highlighted());
        pressKey(&form, Qt::Key_Return);
    };
    EXPECT_TRUE(question.AskQuestion("Quit?"));
}

// Three oversized texts are tried: a two-line message with a 240-character name, a 70000-character
// run with no space to break at, and 20000 short words. Each must keep the dialog and its OK
// button inside the available screen area. The label must be tall enough for its wrapped text, and
// Text() must still return the whole string.
TEST(InfoDialog, LongTextsWrapAndAreCutSoTheDialogAndItsButtonStayOnTheScreen)
{
    ShownMessages shown;
    TForm_Info info;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QString carName = QString(240, QLatin1Char('G'));
    const QString portName = QString(70000, QLatin1Char('p'));
    QSize designSize;
    // The first short message records the size the dialog has by design.
    shown.onModal = [&](TForm& form) { designSize = form.size(); };
    info.ShowMessage("Done", true);

    for (const QString& text : {"The file: '" + carName + "'\nalready exists.",
                                "Could not open " + portName, QString("word ").repeated(20000)}) {
        QRect dialog, button;
        bool textWhole = false;
        shown.onModal = [&](TForm& form) {
            dialog = form.geometry();
            // The button's corner is mapped to global coordinates so that it can be compared with
            // the screen rectangle.
            button = QRect(info.Button_OK->mapToGlobal(QPoint(0, 0)), info.Button_OK->size());
            // heightForWidth gives the height the label needs at its current width; a smaller
            // actual height would clip lines.
            textWhole = info.Label->height() >= info.Label->heightForWidth(info.Label->width());
        };
        info.ShowMessage(text, true);
        EXPECT_TRUE(screen.contains(dialog)) << dialog.width() << "x" << dialog.height();
        EXPECT_TRUE(screen.contains(button));
        EXPECT_TRUE(textWhole) << "the wrapped text has the height it needs";
        EXPECT_EQ(info.Text(), text) << "the message itself is kept whole";
    }

    // The next short message is back at its own size, in the middle of the screen.
    QRect after;
    // After the long texts, a short message must return to the recorded design size.
    shown.onModal = [&](TForm& form) { after = form.geometry(); };
    info.ShowMessage("Done", true);
    EXPECT_EQ(after.size(), designSize);
    EXPECT_TRUE(screen.contains(after));
}

// Return and Esc close with no modifier and F10 closes with Shift held; F9 leaves the dialog open.
TEST(InfoDialog, ClosesOnEnterEscAndF10WhateverTheModifiers)
{
    ShownMessages shown;
    TForm_Info info;
    for (auto [key, modifiers] : {std::pair{Qt::Key_Return, Qt::NoModifier},
                                  {Qt::Key_Escape, Qt::NoModifier},
                                  {Qt::Key_F10, Qt::ShiftModifier}}) {
        bool closed = false;
        // Structured bindings cannot be captured by a lambda before C++20, so key and modifiers
        // are copied into init-captures.
        shown.onModal = [&, key = key, modifiers = modifiers](TForm& form) {
            pressKey(&form, key, modifiers);
            closed = !form.isVisible();
        };
        info.ShowMessage("Done", true);
        EXPECT_TRUE(closed) << key;
    }
    shown.onModal = [](TForm& form) {
        pressKey(&form, Qt::Key_F9);
        EXPECT_TRUE(form.isVisible()) << "other keys leave it open";
    };
    info.ShowMessage("Done", true);
}

// textOnShow overrides the given text and is called on every show, so the counter yields Status 1
// on the first show and Status 2 after close and ShowForm.
TEST(InfoDialog, TextOnShowHookSetsTheLabelEachTimeItIsShown)
{
    TForm_Info info(nullptr, false);
    int shows = 0;
    info.textOnShow = [&] { return QString("Status %1").arg(++shows); };
    info.ShowMessage("ignored", false);
    EXPECT_EQ(info.Text(), "Status 1");
    info.close();
    info.ShowForm();
    EXPECT_EQ(info.Text(), "Status 2");
    info.close();
}

// a and b keep the default group and page is moved to group 1. Entering b clears a, while page
// stays lit in its own group. Leaving b lights neither a nor b.
TEST(ShadowButtons, HoverPaintsOnlyTheButtonUnderTheMouseAndRespectsGroups)
{
    TForm form(TForm::Kind::Screen);
    ShadowButton a("   A", &form), b("   B", &form), page("Page", &form);
    page.SetGroup(1);
    page.HighlightAlone();
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&a, &enter);
    EXPECT_TRUE(a.Highlighted());
    QCoreApplication::sendEvent(&b, &enter);
    EXPECT_FALSE(a.Highlighted());
    EXPECT_TRUE(b.Highlighted());
    EXPECT_TRUE(page.Highlighted()) << "another group is not touched";
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&b, &leave);
    EXPECT_FALSE(a.Highlighted());
    EXPECT_FALSE(b.Highlighted());
    EXPECT_EQ(a.text(), "   A") << "leading blanks are part of the caption";
}

// Entering a disabled button clears a's highlight as the free area would, and off itself stays
// dark.
TEST(ShadowButtons, ADisabledButtonNeverLightsAndEveryFaceGetsReadableInk)
{
    TForm form(TForm::Kind::Screen);
    ShadowButton a("   A", &form), off("   F4", &form);
    off.setEnabled(false);
    a.HighlightAlone();
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&off, &enter);
    EXPECT_FALSE(off.Highlighted());
    EXPECT_FALSE(a.Highlighted()) << "over a disabled button as over the free area";
    // Even when a window highlights it from the keyboard, it is not painted maroon.
    off.SetHighlighted(true);
    off.resize(120, 40);
    // grab renders the widget offscreen; pixel (10, 10) lies on the button face.
    EXPECT_NE(off.grab().toImage().pixelColor(10, 10), Look::Maroon);

    const struct
    {
        QColor face;
        QColor ink;
    } faces[] = {{QColor(0, 255, 0), Qt::black},     {QColor(255, 255, 0), Qt::black},
                 {Look::Maroon, Look::Text},         {Look::ButtonFace, Look::Text},
                 {QColor(192, 192, 192), Qt::black}, {QColor(0, 0, 255), Look::Text}};
    // InkOn must give black on green, yellow and silver faces, and Look::Text on maroon, the
    // button face and blue.
    for (const auto& f : faces)
        EXPECT_EQ(Look::InkOn(f.face), f.ink) << f.face.name().toStdString();
}

// Windows name the palette's colours in their style sheets; Look alone turns them into colours.
TEST(Palette, NamedColoursBecomeTheirValuesAndUnknownNamesStay)
{
    // Sheet replaces each @Name with its palette value, which may be an rgba() form, and leaves
    // names outside the palette untouched.
    EXPECT_EQ(Look::Sheet(QStringLiteral("QLabel { background: @FieldGround; color: @Title; }")),
              QStringLiteral("QLabel { background: #0b1226; color: #ffe600; }"));
    EXPECT_EQ(Look::Sheet(QStringLiteral("border: 1px solid @FrameLine;@NoticeGround")),
              QStringLiteral("border: 1px solid #8090b0;rgba(0, 0, 0, 200)"));
    EXPECT_EQ(Look::Sheet(QStringLiteral("color: @NoSuchColour; x")),
              QStringLiteral("color: @NoSuchColour; x"));
}

TEST(FormFramework, KeysReachTheWindowBeforeTheFocusedControl)
{
    // Recorder claims only unmodified F2 and records it; every other key returns false and goes on
    // to the control.
    struct Recorder : TForm
    {
        Recorder() : TForm(Kind::Screen) {}
        QList<int> keys;
        bool FormKeyDown(QKeyEvent* event) override
        {
            if (event->key() != Qt::Key_F2 || !NoModifiers(event))
                return false;
            keys << event->key();
            return true;
        }
    } form;
    // The label is parented to the form, which owns and deletes it.
    auto* edit = new QLabel(&form);
    edit->setFocusPolicy(Qt::StrongFocus);
    // F2 is pressed on the focused child, yet the form's FormKeyDown sees it first and pressKey
    // reports it handled.
    EXPECT_TRUE(pressKey(edit, Qt::Key_F2));
    EXPECT_EQ(form.keys, QList<int>{Qt::Key_F2});
    for (auto modifier : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier})
        pressKey(edit, Qt::Key_F2, modifier);
    EXPECT_EQ(form.keys.size(), 1) << "modified keys do nothing";
}

TEST(FormFramework, EscAndF10CloseAsTheWindowSaysAndTheKeyTableActs)
{
    using CloseKeys = TForm::CloseKeys;
    struct Window : TForm
    {
        explicit Window(CloseKeys closeKeys) : TForm(Kind::Screen)
        {
            // The table rows give key, action, an optional condition, and an optional modifier
            // that must be held.
            SetCloseKeys(closeKeys, [this] { ++closings; });
            SetKeys({
                {Qt::Key_F2, [this] { ++f2; }},
                {Qt::Key_F3, [this] { ++f3; }, [this] { return f3Means; }},
                {Qt::Key_O, [this] { ++altO; }, {}, Qt::AltModifier},
            });
        }
        int closings = 0, f2 = 0, f3 = 0, altO = 0;
        bool f3Means = false;
    };
    struct Case
    {
        CloseKeys keys;
        int closingsByEscThenF10;
    };
    // The count after an unmodified Esc then F10 is 2 with both close keys, 1 with Esc only, and 0
    // with none.
    for (Case c : {Case{CloseKeys::EscAndF10, 2}, {CloseKeys::EscOnly, 1}, {CloseKeys::None, 0}}) {
        Window window(c.keys);
        auto* control = new QLabel(&window);
        control->setFocusPolicy(Qt::StrongFocus);
        pressKey(control, Qt::Key_Escape, Qt::ShiftModifier);
        pressKey(control, Qt::Key_F10, Qt::ControlModifier);
        EXPECT_EQ(window.closings, 0) << "modified Esc and F10 do nothing";
        pressKey(control, Qt::Key_Escape);
        pressKey(control, Qt::Key_F10);
        EXPECT_EQ(window.closings, c.closingsByEscThenF10);
    }

    Window window(CloseKeys::EscAndF10);
    auto* control = new QLabel(&window);
    control->setFocusPolicy(Qt::StrongFocus);
    // Shift+F2 does not match the unmodified F2 row, so f2 reaches only 1.
    pressKey(control, Qt::Key_F2, Qt::ShiftModifier);
    EXPECT_TRUE(pressKey(control, Qt::Key_F2));
    EXPECT_EQ(window.f2, 1);
    pressKey(control, Qt::Key_F3);
    EXPECT_EQ(window.f3, 0) << "a key whose condition does not hold is left to the control";
    window.f3Means = true;
    EXPECT_TRUE(pressKey(control, Qt::Key_F3));
    EXPECT_EQ(window.f3, 1);
    // Plain O does not match the Alt+O row.
    pressKey(control, Qt::Key_O);
    EXPECT_TRUE(pressKey(control, Qt::Key_O, Qt::AltModifier));
    EXPECT_EQ(window.altO, 1);
    // No row of the key table closes the window.
    EXPECT_EQ(window.closings, 0);
}

// RunWhileShown keeps the timer inactive before the first show. ShowForm starts it, and both close
// and hide stop it.
TEST(FormFramework, ScreenTimersRunOnlyWhileTheWindowIsShown)
{
    TForm form(TForm::Kind::Screen);
    // Parented to the form, which owns the timer.
    auto* timer = new QTimer(&form);
    timer->setInterval(150);
    form.RunWhileShown(timer);
    EXPECT_FALSE(timer->isActive());
    form.ShowForm();
    EXPECT_TRUE(timer->isActive());
    form.close();
    EXPECT_FALSE(timer->isActive());
    form.ShowForm();
    EXPECT_TRUE(timer->isActive());
    form.hide();
    EXPECT_FALSE(timer->isActive());
}

} // namespace

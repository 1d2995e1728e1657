/*
 * Shows a modal YES/NO dialog and returns the answer. AskQuestion sets the text, sizes the dialog
 * and shows it modally. The show calls FormShow, which sets the starting highlight and records
 * where the pointer rests. Until the pointer actually moves, eventFilter holds back the enter and
 * leave events of the buttons and label, so they cannot change the highlight. A button, a key or a
 * window close ends the dialog through answer() or closeEvent, and both leave the result in
 * Answer.
 */
#include "dialogs/Unit_Question.h"

#include "dialogs/DialogPicture.h"
#include "dialogs/MessageText.h"
#include "runtime/Translator.h"
#include "widgets/Look.h"
#include "widgets/ShadowButton.h"

#include <QCloseEvent>
#include <QCursor>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>

TForm_Question::TForm_Question(QWidget* parent) : TForm(Kind::Dialog, parent)
{
    setObjectName(QStringLiteral("Form_Question"));
    SetDesignSize(DesignWidth, 210);
    Label = new QLabel(this);
    Label->setAlignment(Qt::AlignCenter);
    Label->setWordWrap(true);
    // Messages quote file names, ports and replies: text, never markup that loads files.
    Label->setTextFormat(Qt::PlainText);
    Look::StyleText(Label, 16);
    Button_Yes = new ShadowButton(QString(), this);
    Button_No = new ShadowButton(QString(), this);
    // Both buttons get the same scaled minimum width, so YES and NO stay the same size whatever
    // the translated captions are.
    for (ShadowButton* b : {Button_Yes, Button_No}) {
        b->SetCaptionAlignment(Qt::AlignHCenter);
        b->setMinimumWidth(Look::ScaledPixels(this, 110));
    }

    auto* top = new QHBoxLayout;
    top->addWidget(MakeDialogPicture(QStringLiteral("question"), 56, this), 0, Qt::AlignTop);
    top->addWidget(Label, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(Button_Yes);
    bottom->addSpacing(24);
    bottom->addWidget(Button_No);
    bottom->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 14);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);

    // Hover is judged here first; the buttons and the window report moves of the pointer.
    setMouseTracking(true);
    // Installing the filter on the buttons, the label and the window itself routes their enter,
    // leave and move events through eventFilter before any widget handles them.
    for (QWidget* w : std::initializer_list<QWidget*>{Button_Yes, Button_No, Label}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    installEventFilter(this);

    connect(Button_Yes, &ShadowButton::clicked, this, &TForm_Question::Button_YesClick);
    connect(Button_No, &ShadowButton::clicked, this, &TForm_Question::Button_NoClick);
    TranslateComponents();
    bindKeys();
}

void TForm_Question::TranslateComponents()
{
    setWindowTitle(Translate(QStringLiteral("Question")));
    Label->setText(Translate(QStringLiteral("Do you really \nwant to quit program?")));
    Button_Yes->setText(Translate(QStringLiteral("YES")));
    Button_No->setText(Translate(QStringLiteral("NO")));
}

bool TForm_Question::AskQuestion(const QString& text, bool yesByDefault)
{
    m_yesByDefault = yesByDefault;
    // The text goes through MessageText::Fit as UTF-16 and comes back as a QString for the
    // plain-text label.
    Label->setText(QString::fromStdU16String(MessageText::Fit(text.toStdU16String())));
    // The size is worked out before the dialog is placed, never from the last question.
    m_messageHeight = FitMessageDialog(this, DesignWidth);
    ShowModal();
    // Cleared after the modal loop ends, so a later showing that does not go through AskQuestion
    // starts with NO highlighted.
    m_yesByDefault = false;
    return Answer;
}

// Clearing m_pointerMoved turns the pointer filter back on for this showing. The position recorded
// here is what later events are compared against.
void TForm_Question::FormShow()
{
    Button_Yes->SetHighlighted(m_yesByDefault);
    Button_No->SetHighlighted(!m_yesByDefault);
    m_pointerAtOpen = QCursor::pos();
    m_pointerMoved = false;
}

// Once the pointer has moved, every event passes straight to the base class.
bool TForm_Question::eventFilter(QObject* watched, QEvent* event)
{
    if (m_pointerMoved)
        return TForm::eventFilter(watched, event);
    auto* button = qobject_cast<ShadowButton*>(watched);
    switch (event->type()) {
    case QEvent::Enter:
        // The dialog opening under a resting pointer is no choice.
        if (static_cast<QEnterEvent*>(event)->globalPosition().toPoint() == m_pointerAtOpen)
            return true;
        // An entry at any other point counts as a real move, and the event goes on to the widget,
        // which can then take the highlight.
        m_pointerMoved = true;
        break;
    case QEvent::Leave:
        // While the pointer has not moved, leaving a widget is dropped, so the starting highlight
        // set from the keyboard default is never cleared.
        return true;
    case QEvent::MouseMove:
        // A move reported at the very point where the dialog opened is not a move, and the filter
        // stays on.
        if (static_cast<QMouseEvent*>(event)->globalPosition().toPoint() == m_pointerAtOpen)
            break;
        m_pointerMoved = true;
        // Its entry was held back while the pointer rested; now it counts.
        if (button)
            button->HighlightAlone();
        break;
    default:
        break;
    }
    return TForm::eventFilter(watched, event);
}

void TForm_Question::showEvent(QShowEvent* event)
{
    FormShow();
    TForm::showEvent(event);
}

// m_answering stays true across close(), so closeEvent can tell this answer from a close by the
// window system and keeps the value just set.
void TForm_Question::answer(bool yes)
{
    Answer = yes;
    m_answering = true;
    close();
    m_answering = false;
}

void TForm_Question::Button_YesClick()
{
    answer(true);
}

void TForm_Question::Button_NoClick()
{
    answer(false);
}

void TForm_Question::bindKeys()
{
    // Esc answers NO. F10 is not a close key here.
    SetCloseKeys(CloseKeys::EscOnly, [this] { answer(false); });
    // Return answers only while one of the two buttons is highlighted: YES if YES is highlighted,
    // otherwise NO.
    auto highlighted = [this] { return Button_Yes->Highlighted() || Button_No->Highlighted(); };
    SetKeys(
        {
            {Qt::Key_Left, [this] { Button_Yes->HighlightAlone(); }},
            {Qt::Key_Right, [this] { Button_No->HighlightAlone(); }},
            {Qt::Key_Return, [this] { answer(Button_Yes->Highlighted()); }, highlighted},
            {Qt::Key_N, [this] { answer(false); }},
            {Qt::Key_T, [this] { answer(true); }},
            // the first letter of YES as the English window writes it
            {Qt::Key_Y, [this] { answer(true); }},
        },
        HeldModifiers::Ignored);
}

void TForm_Question::closeEvent(QCloseEvent* event)
{
    // Closed by the window system without YES or NO: that is a NO, never a stale YES.
    if (!m_answering)
        Answer = false;
    TForm::closeEvent(event);
}

// The message height from AskQuestion is a floor on the height: a base hint of 180 and a message
// needing 230 give 230.
QSize TForm_Question::minimumSizeHint() const
{
    const QSize hint = TForm::minimumSizeHint();
    return {hint.width(), std::max(hint.height(), m_messageHeight)};
}

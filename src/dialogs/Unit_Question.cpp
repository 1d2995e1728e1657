#include "dialogs/Unit_Question.h"

#include "dialogs/DialogPicture.h"
#include "runtime/Translator.h"
#include "widgets/Look.h"
#include "widgets/ShadowButton.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

TForm_Question::TForm_Question(QWidget* parent) : TForm(Kind::Dialog, parent)
{
    setObjectName(QStringLiteral("Form_Question"));
    SetDesignSize(440, 210);
    Label = new QLabel(this);
    Label->setAlignment(Qt::AlignCenter);
    Label->setWordWrap(true);
    Look::StyleText(Label, 16);
    Button_Yes = new ShadowButton(QString(), this);
    Button_No = new ShadowButton(QString(), this);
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

    connect(Button_Yes, &ShadowButton::clicked, this, &TForm_Question::Button_YesClick);
    connect(Button_No, &ShadowButton::clicked, this, &TForm_Question::Button_NoClick);
    TranslateComponents();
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
    Label->setText(text);
    ShowModal();
    m_yesByDefault = false;
    return Answer;
}

void TForm_Question::FormShow()
{
    Button_Yes->SetHighlighted(m_yesByDefault);
    Button_No->SetHighlighted(!m_yesByDefault);
}

void TForm_Question::showEvent(QShowEvent* event)
{
    FormShow();
    TForm::showEvent(event);
}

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

bool TForm_Question::FormKeyDown(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        Button_Yes->HighlightAlone();
        return true;
    case Qt::Key_Right:
        Button_No->HighlightAlone();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (Button_Yes->Highlighted())
            answer(true);
        else if (Button_No->Highlighted())
            answer(false);
        else
            return false;
        return true;
    case Qt::Key_Escape:
    case Qt::Key_N:
        answer(false);
        return true;
    case Qt::Key_T:
        answer(true);
        return true;
    default:
        return false;
    }
}

void TForm_Question::closeEvent(QCloseEvent* event)
{
    // Closed by the window system without YES or NO: that is a NO, never a stale YES.
    if (!m_answering)
        Answer = false;
    TForm::closeEvent(event);
}

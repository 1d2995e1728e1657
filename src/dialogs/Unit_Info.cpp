/*
 * Shows an information dialog: a picture, a wrapped plain-text message and a centred OK button.
 * Every message goes through setMessage, which keeps the raw text for Text(), shows a fitted
 * version and works out the height the dialog needs; minimumSizeHint then reports at least that
 * height. ShowMessage chooses a modal or a modeless show. When textOnShow is set, each show
 * replaces the message before the base class handles the event. Return, OK and the base class's
 * close keys all close it.
 */
#include "dialogs/Unit_Info.h"

#include "dialogs/DialogPicture.h"
#include "dialogs/MessageText.h"
#include "runtime/Translator.h"
#include "widgets/Look.h"
#include "widgets/ShadowButton.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

TForm_Info::TForm_Info(QWidget* parent, bool translate)
    : TForm(Kind::Dialog, parent), m_translate(translate)
{
    setObjectName(QStringLiteral("Form_Info"));
    SetDesignSize(DesignWidth, 210);
    Label = new QLabel(this);
    Label->setAlignment(Qt::AlignCenter);
    Label->setWordWrap(true);
    // Messages quote file names, ports and replies: text, never markup that loads files.
    Label->setTextFormat(Qt::PlainText);
    Look::StyleText(Label, 16);
    Button_OK = new ShadowButton(QString(), this);
    Button_OK->SetCaptionAlignment(Qt::AlignHCenter);
    Button_OK->setMinimumWidth(Look::ScaledPixels(this, 120));

    auto* top = new QHBoxLayout;
    top->addWidget(MakeDialogPicture(QStringLiteral("info"), 56, this), 0, Qt::AlignTop);
    top->addWidget(Label, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(Button_OK);
    bottom->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 14);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);

    connect(Button_OK, &ShadowButton::clicked, this, &TForm_Info::Button_OKClick);
    // Set untranslated first, so a dialog built with translate = false still has a message and a
    // button text; TranslateComponents replaces both when translating.
    setMessage(QStringLiteral("Connection is already set"));
    Button_OK->setText(QStringLiteral("OK"));
    TranslateComponents();
    bindKeys();
}

void TForm_Info::TranslateComponents()
{
    if (!m_translate)
        return;
    setWindowTitle(Translate(QStringLiteral("Information")));
    setMessage(Translate(QStringLiteral("Connection is already set")));
    Button_OK->setText(Translate(QStringLiteral("OK")));
}

void TForm_Info::setMessage(const QString& text)
{
    m_text = text;
    // The label gets the fitted text, while m_text keeps the text as given.
    Label->setText(QString::fromStdU16String(MessageText::Fit(text.toStdU16String())));
    // The size is worked out before the dialog is placed, never from the last message.
    m_messageHeight = FitMessageDialog(this, DesignWidth);
}

void TForm_Info::ShowMessage(const QString& text, bool modal)
{
    setMessage(text);
    if (modal)
        ShowModal();
    else
        ShowForm();
}

QString TForm_Info::Text() const
{
    return m_text;
}

void TForm_Info::Button_OKClick()
{
    close();
}

void TForm_Info::bindKeys()
{
    SetKeys({{Qt::Key_Return, [this] { close(); }}}, HeldModifiers::Ignored);
}

void TForm_Info::showEvent(QShowEvent* event)
{
    // Set before the base show, so the new height is known when the dialog is sized and placed.
    if (textOnShow)
        setMessage(textOnShow());
    TForm::showEvent(event);
}

QSize TForm_Info::minimumSizeHint() const
{
    const QSize hint = TForm::minimumSizeHint();
    // Keeps the base width and takes the larger of the two heights, so a long message is never cut
    // off by a smaller layout hint.
    return {hint.width(), std::max(hint.height(), m_messageHeight)};
}

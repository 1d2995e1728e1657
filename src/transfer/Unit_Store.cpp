/*
 * Takes a new controller password twice and passes it to EcuConnection::StoreNewPassword, which
 * the connection asks for through newPasswordWanted. Each edit of either field runs a chain of
 * checks: refused characters first (PasswordText::FirstRefused on both fields), then the entry's
 * length, then whether the confirmation matches. Save is switched on only in
 * Edit_Password_ConfirmChange, after a match with no refused characters. Every show resets both
 * fields and the status, and every close wipes the typed text. Button_SaveClick checks length,
 * match and encoding again before sending, then closes and opens the progress form.
 */
#include "transfer/Unit_Store.h"

#include "connection/AppContext.h"
#include "connection/EcuConnection.h"
#include "runs/PasswordText.h"
#include "runtime/Translator.h"
#include "transfer/PasswordMessage.h"
#include "widgets/Look.h"
#include "widgets/ShadowButton.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
namespace {

const char* const EditStyle =
    "QLineEdit:disabled { background: @DisabledFieldGround; border-color: @DisabledFieldBorder; }";

} // namespace

TForm_Store::TForm_Store(AppContext& context, QWidget* parent)
    : TForm(Kind::Dialog, parent), m_context(context)
{
    setObjectName(QStringLiteral("Form_Store"));
    SetDesignSize(470, 260);
    buildWindow();
    // Set once and left untranslated here, since TranslateComponents does not touch Label_Store;
    // AskNewPassword with an empty heading keeps whatever is here.
    Label_Store->setText(QStringLiteral("To store settings set the controller password (8 chars)"));
    TranslateComponents();
    bindKeys();
    connect(&m_context.Ecu, &EcuConnection::newPasswordWanted, this, &TForm_Store::AskNewPassword);
}

void TForm_Store::AskNewPassword(const QString& heading)
{
    if (!heading.isEmpty())
        Label_Store->setText(heading);
    ShowForm();
}

void TForm_Store::buildWindow()
{
    setStyleSheet(Look::Sheet(Look::FieldStyleSheet() + QLatin1String(EditStyle)));
    Label_Store = new QLabel(this);
    Look::StyleTitle(Label_Store, 16);
    Label_Store->setWordWrap(true);
    Label_Store->setAlignment(Qt::AlignCenter);
    Label1 = new QLabel(this);
    Look::StyleText(Label1, 15);
    Label2 = new QLabel(this);
    Look::StyleText(Label2, 15);
    Edit_Password = new QLineEdit(this);
    Edit_Password_Confirm = new QLineEdit(this);
    for (QLineEdit* e : {Edit_Password, Edit_Password_Confirm}) {
        e->setEchoMode(QLineEdit::Password);
        // The cap means the ">=" test in Edit_PasswordChange is met only at exactly
        // PasswordText::Length characters.
        e->setMaxLength(int(PasswordText::Length));
        QFont f = e->font();
        f.setPixelSize(Look::ScaledPixels(this, 16));
        e->setFont(f);
    }
    // The confirmation stays locked until the entry reaches full length.
    Edit_Password_Confirm->setEnabled(false);
    Label_Status = new QLabel(QStringLiteral("-"), this);
    Look::StyleValue(Label_Status, 15);
    Label_Status->setAlignment(Qt::AlignCenter);
    // The list of allowed characters takes more than one line.
    Label_Status->setWordWrap(true);
    Button_Save = new ShadowButton(QString(), this);
    Button_Cancel = new ShadowButton(QString(), this);
    for (ShadowButton* b : {Button_Save, Button_Cancel}) {
        b->SetCaptionAlignment(Qt::AlignHCenter);
        b->setMinimumWidth(Look::ScaledPixels(this, 120));
        b->setMinimumHeight(Look::ScaledPixels(this, 34));
    }

    connect(Edit_Password, &QLineEdit::textChanged, this, &TForm_Store::Edit_PasswordChange);
    connect(Edit_Password_Confirm, &QLineEdit::textChanged, this,
            &TForm_Store::Edit_Password_ConfirmChange);
    connect(Button_Save, &ShadowButton::clicked, this, &TForm_Store::Button_SaveClick);
    connect(Button_Cancel, &ShadowButton::clicked, this, &TForm_Store::Button_CancelClick);

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(Look::ScaledPixels(this, 12));
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(Edit_Password, 0, 1);
    fields->addWidget(Label2, 1, 0);
    fields->addWidget(Edit_Password_Confirm, 1, 1);
    fields->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button_Save);
    buttons->addSpacing(Look::ScaledPixels(this, 20));
    buttons->addWidget(Button_Cancel);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->addWidget(Label_Store);
    layout->addSpacing(Look::ScaledPixels(this, 8));
    layout->addLayout(fields);
    layout->addWidget(Label_Status);
    layout->addStretch(1);
    layout->addLayout(buttons);
}

void TForm_Store::TranslateComponents()
{
    setWindowTitle(Translate(QStringLiteral("Store in ECU")));
    Label1->setText(Translate(QStringLiteral("Enter password")));
    Label2->setText(Translate(QStringLiteral("Re-enter password")));
    Button_Save->setText(Translate(QStringLiteral("Apply")));
    Button_Cancel->setText(Translate(QStringLiteral("Cancel")));
}

void TForm_Store::showEvent(QShowEvent* event)
{
    FormShow();
    TForm::showEvent(event);
}

void TForm_Store::FormShow()
{
    Edit_Password->clear();
    Edit_Password_Confirm->clear();
    Edit_Password_Confirm->setEnabled(false);
    Label_Status->setText(QStringLiteral("-"));
    // Runs on every show through showEvent, including a re-show requested by AskNewPassword, so no
    // earlier entry or enabled Save survives it.
    setSaveEnabled(false);
    Edit_Password->setFocus();
}

void TForm_Store::setSaveEnabled(bool enabled)
{
    Button_Save->setEnabled(enabled);
    Button_Save->SetHighlighted(enabled);
}

bool TForm_Store::refusedCharacters()
{
    for (QLineEdit* e : {Edit_Password, Edit_Password_Confirm}) {
        // Converted to UTF-32 so each code point is checked on its own; npos means nothing
        // refused. The first refusing field sets the message and returns.
        if (PasswordText::FirstRefused(e->text().toStdU32String()) != std::u32string::npos) {
            Label_Status->setText(PasswordCharactersMessage());
            setSaveEnabled(false);
            // The list of allowed characters takes lines the window was not given.
            if (isVisible() && layout() && layout()->hasHeightForWidth()) {
                // The window only ever grows here, to the height the wrapped message needs at the
                // current width; it never shrinks back.
                const int needed = layout()->totalHeightForWidth(width());
                if (needed > height())
                    resize(width(), needed);
            }
            return true;
        }
    }
    return false;
}

void TForm_Store::Edit_PasswordChange()
{
    if (refusedCharacters()) {
        // While a refused character remains, the confirmation cannot be typed into.
        Edit_Password_Confirm->setEnabled(false);
        return;
    }
    // With a length of 8, seven characters show "Password too short" and keep the confirmation
    // locked, while eight show "Password length OK" and unlock it.
    const bool longEnough = Edit_Password->text().size() >= qsizetype(PasswordText::Length);
    Label_Status->setText(longEnough ? Translate(QStringLiteral("Password length OK"))
                                     : Translate(QStringLiteral("Password too short")));
    // Locking the confirmation does not clear it; the match check below still compares its old
    // text.
    Edit_Password_Confirm->setEnabled(longEnough);
    // A confirmation that no longer matches the entry confirms nothing.
    if (Edit_Password->text() != Edit_Password_Confirm->text())
        setSaveEnabled(false);
}

void TForm_Store::Edit_Password_ConfirmChange()
{
    // refusedCharacters has already set the message and switched Save off.
    if (refusedCharacters())
        return;
    if (Edit_Password->text() != Edit_Password_Confirm->text()) {
        Label_Status->setText(Translate(QStringLiteral("Passwords don't match")));
        return;
    }
    Label_Status->setText(Translate(QStringLiteral("Password correct")));
    setSaveEnabled(true);
}

void TForm_Store::Button_SaveClick()
{
    const QString password = Edit_Password->text();
    // Guards against a press that comes while the entry is not exactly full length: Save is
    // switched off and nothing is sent.
    if (password.size() != qsizetype(PasswordText::Length)) {
        setSaveEnabled(false);
        return;
    }
    // Only a confirmed password may lock the ECU.
    if (password != Edit_Password_Confirm->text()) {
        Label_Status->setText(Translate(QStringLiteral("Passwords don't match")));
        setSaveEnabled(false);
        return;
    }
    // When encoding fails, refusedCharacters puts the list of allowed characters in the status
    // line.
    if (!PasswordText::Encode(password.toStdU32String())) {
        refusedCharacters();
        return;
    }
    // If the connection refuses, the window stays open with both entries intact.
    if (!m_context.Ecu.StoreNewPassword(password))
        return;
    setSaveEnabled(false);
    // The window closes, wiping both fields, before the progress form is shown.
    close();
    m_context.ShowForm(FormId::Progress);
}

void TForm_Store::Button_CancelClick()
{
    close();
}

void TForm_Store::closeEvent(QCloseEvent* event)
{
    // The typed passwords do not outlive the window.
    Edit_Password->clear();
    // Cancel, Esc and a successful save all close through here, so each of them wipes both fields.
    Edit_Password_Confirm->clear();
    TForm::closeEvent(event);
}

void TForm_Store::bindKeys()
{
    SetCloseKeys(CloseKeys::EscOnly, [this] { Button_CancelClick(); });
    // Enter saves when Save is on; otherwise it hops from the entry to an unlocked confirmation,
    // and in any other case it does nothing.
    auto enter = [this] {
        if (Button_Save->isEnabled())
            Button_SaveClick();
        else if (focusWidget() == Edit_Password && Edit_Password_Confirm->isEnabled())
            Edit_Password_Confirm->setFocus();
    };
    SetKeys({{Qt::Key_Return, enter}});
}

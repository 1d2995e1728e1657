/*
 * Shows the password prompt when the connection emits passwordRequired, hands the typed text to
 * EcuConnection::UnlockEcu, and shows a recovery challenge when passwordChallengeReceived arrives.
 * The form keeps one flag, m_submitted. It is set once a password goes out, and cleared by the
 * next prompt or by identityReceived, so a prompt that follows a submission reads as a
 * wrong-password notice. The recovery panel starts hidden. The underlined "Forgot password" label
 * toggles it, with its hover and click coming through the event filter. A challenge arriving opens
 * the panel too, and the window's height switches between ShortHeight and FullHeight with it.
 */
#include "transfer/Unit_Password.h"

#include "connection/AppContext.h"
#include "connection/EcuConnection.h"
#include "dialogs/DialogPicture.h"
#include "runtime/Translator.h"
#include "transfer/PasswordMessage.h"
#include "widgets/Look.h"
#include "widgets/ShadowButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// A field the program filled in (the challenge) reads as a value, in yellow.
const char* const EditStyle =
    "QLineEdit:disabled { color: @Title; border-color: @DisabledFieldBorder; }";

} // namespace

TForm_Password::TForm_Password(AppContext& context, QWidget* parent)
    : TForm(Kind::Dialog, parent), m_context(context)
{
    setObjectName(QStringLiteral("Form_Password"));
    SetDesignSize(380, ShortHeight);
    setMouseTracking(true);
    buildWindow();
    TranslateComponents();
    bindKeys();
    // At construction the window is not yet visible, so this only hides the panel and sets the
    // short design size; no resize happens.
    setRecoveryShown(false);

    EcuConnection& ecu = m_context.Ecu;
    connect(&ecu, &EcuConnection::passwordRequired, this, &TForm_Password::AskPassword);
    connect(&ecu, &EcuConnection::passwordChallengeReceived, this, &TForm_Password::ShowChallenge);
    // Once the ECU sends its identity the flag drops, so a later prompt gets the plain heading
    // rather than the wrong-password one.
    connect(&ecu, &EcuConnection::identityReceived, this, [this] { m_submitted = false; });
}

void TForm_Password::buildWindow()
{
    setStyleSheet(Look::Sheet(Look::FieldStyleSheet() + QLatin1String(EditStyle)));
    Label1 = new QLabel(this);
    Look::StyleTitle(Label1, 18);
    Edit_Pass = new QLineEdit(this);
    Edit_Pass->setEchoMode(QLineEdit::Password);
    Button_OK = new ShadowButton(QString(), this);
    Button_Cancel = new ShadowButton(QString(), this);
    // The Cancel button never shows; Esc and F4 reach CancelPassword through bindKeys instead.
    Button_Cancel->hide();
    Label_Forgotten = new QLabel(this);
    Look::StyleText(Label_Forgotten, 14);
    Label_Forgotten->setCursor(Qt::PointingHandCursor);
    // QLabel has no click signal, so hover and release on the label are caught in eventFilter.
    Label_Forgotten->installEventFilter(this);
    // Applies the underline at once, so the label looks like a link before the pointer ever
    // reaches it.
    setForgottenBold(false);

    Panel_Recovery = new QWidget(this);
    Edit_Random_Pass = new QLineEdit(Panel_Recovery);
    Edit_Random_Pass->setReadOnly(true);
    // Disabled as well as read-only, so the challenge takes the :disabled rule appended in
    // EditStyle.
    Edit_Random_Pass->setEnabled(false);
    Edit_Random_Pass->setAlignment(Qt::AlignCenter);
    Button_Make_Pass = new ShadowButton(QString(), Panel_Recovery);
    for (QLineEdit* e : {Edit_Pass, Edit_Random_Pass}) {
        QFont f = e->font();
        f.setPixelSize(Look::ScaledPixels(this, 17));
        e->setFont(f);
    }
    for (ShadowButton* b : {Button_OK, Button_Make_Pass}) {
        b->SetCaptionAlignment(Qt::AlignHCenter);
        b->setMinimumWidth(Look::ScaledPixels(this, 110));
        b->setMinimumHeight(Look::ScaledPixels(this, 34));
    }
    // Both buttons share group 0, which mouseMoveEvent clears with ShadowButton::ClearGroup when
    // the pointer moves over the form itself.
    Button_OK->SetGroup(0);
    Button_Make_Pass->SetGroup(0);

    connect(Button_OK, &ShadowButton::clicked, this, &TForm_Password::SubmitPassword);
    connect(Button_Make_Pass, &ShadowButton::clicked, this, &TForm_Password::Button_Make_PassClick);

    auto* recovery = new QVBoxLayout(Panel_Recovery);
    recovery->setContentsMargins(0, Look::ScaledPixels(this, 8), 0, 0);
    recovery->addWidget(Edit_Random_Pass);
    auto* generate = new QHBoxLayout;
    generate->addStretch(1);
    generate->addWidget(Button_Make_Pass);
    generate->addStretch(1);
    recovery->addLayout(generate);

    auto* entry = new QHBoxLayout;
    entry->addWidget(Edit_Pass, 1);
    entry->addSpacing(Look::ScaledPixels(this, 12));
    entry->addWidget(Button_OK);

    auto* header = new QHBoxLayout;
    header->addWidget(MakeDialogPicture(QStringLiteral("question"), 34, this));
    header->addWidget(Label1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->addLayout(header);
    layout->addLayout(entry);
    // The link sits at the foot of the short window, the recovery part below it.
    layout->addStretch(1);
    layout->addWidget(Label_Forgotten, 0, Qt::AlignLeft);
    layout->addWidget(Panel_Recovery);
}

void TForm_Password::TranslateComponents()
{
    setWindowTitle(Translate(QStringLiteral("Enter ECU password")));
    Label1->setText(Translate(QStringLiteral("Enter ECU password")));
    Button_OK->setText(Translate(QStringLiteral("OK")));
    Button_Cancel->setText(Translate(QStringLiteral("Cancel")));
    Label_Forgotten->setText(Translate(QStringLiteral("Forgot password")));
    Button_Make_Pass->setText(Translate(QStringLiteral("Generate key")));
}

bool TForm_Password::RecoveryShown() const
{
    return Panel_Recovery->isVisibleTo(this);
}

void TForm_Password::setRecoveryShown(bool shown)
{
    Panel_Recovery->setVisible(shown);
    // The design size follows the panel even while hidden, so the next show opens at the matching
    // height.
    SetDesignSize(380, shown ? FullHeight : ShortHeight);
    // Resizing only while shown; taking the larger of the scaled height and minimumSizeHint keeps
    // the layout from being squeezed below what it needs.
    if (isVisible())
        resize(width(), std::max(Look::ScaledPixels(this, shown ? FullHeight : ShortHeight),
                                 minimumSizeHint().height()));
}

void TForm_Password::setForgottenBold(bool bold)
{
    QFont f = Label_Forgotten->font();
    f.setUnderline(true);
    f.setBold(bold);
    Label_Forgotten->setFont(f);
}

void TForm_Password::AskPassword()
{
    // Asked again right after a password went out: say so, or the empty box says nothing.
    Label1->setText(m_submitted ? Translate(QStringLiteral("Wrong password. Enter ECU password"))
                                : Translate(QStringLiteral("Enter ECU password")));
    // Cleared once the heading has been chosen, so only a submission made from this prompt can
    // make the next one say "Wrong password".
    m_submitted = false;
    setRecoveryShown(false);
    m_context.Ecu.AwaitPassword();
    Edit_Pass->clear();
    // A challenge from an earlier recovery is not carried into a fresh prompt.
    Edit_Random_Pass->clear();
    ShowForm();
    Edit_Pass->setFocus();
}

void TForm_Password::SubmitPassword()
{
    // A character without a byte of its own would unlock with any other such character,
    // and a ninth character has no place in the field: the rule refuses both, nothing is sent.
    if (!m_context.Ecu.UnlockEcu(Edit_Pass->text())) {
        Edit_Pass->clear();
        m_context.ShowInfo(PasswordCharactersMessage(), true);
        Edit_Pass->setFocus();
        return;
    }
    // Set before closing so that a passwordRequired arriving next picks the wrong-password
    // heading.
    m_submitted = true;
    Edit_Pass->clear();
    close();
}

void TForm_Password::CancelPassword()
{
    Edit_Pass->clear();
    // The field is cleared before the connection is told, so no typed text stays behind in a
    // closed window.
    m_context.Ecu.CancelUnlock();
    close();
}

void TForm_Password::Label_ForgottenClick()
{
    setRecoveryShown(!RecoveryShown());
}

void TForm_Password::Button_Make_PassClick()
{
    // Only sends the request; the challenge comes back later through passwordChallengeReceived
    // into ShowChallenge.
    m_context.Ecu.RequestPasswordChallenge();
}

void TForm_Password::ShowChallenge()
{
    Edit_Random_Pass->setText(m_context.Ecu.PasswordChallenge());
    // Opened only when hidden, so a repeated challenge does not resize the window again.
    if (!RecoveryShown())
        setRecoveryShown(true);
}

bool TForm_Password::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Label_Forgotten) {
        switch (event->type()) {
        case QEvent::Enter:
            setForgottenBold(true);
            break;
        case QEvent::Leave:
            setForgottenBold(false);
            break;
        case QEvent::MouseButtonRelease:
            Label_ForgottenClick();
            // The click acts on release, and returning true consumes it; the press and every other
            // event pass on to TForm.
            return true;
        default:
            break;
        }
    }
    return TForm::eventFilter(watched, event);
}

void TForm_Password::mouseMoveEvent(QMouseEvent* event)
{
    // The pointer over the form's own area is off the link, so its bold hover look is reset even
    // if a Leave was missed.
    setForgottenBold(false);
    ShadowButton::ClearGroup(this, 0);
    TForm::mouseMoveEvent(event);
}

void TForm_Password::bindKeys()
{
    // Esc cancels exactly as F4 does, both through CancelPassword.
    SetCloseKeys(CloseKeys::EscOnly, [this] { CancelPassword(); });
    SetKeys({
        {Qt::Key_Return, [this] { SubmitPassword(); }},
        {Qt::Key_F4, [this] { CancelPassword(); }},
    });
}

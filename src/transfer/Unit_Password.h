#pragma once

#include "widgets/Form.h"

class AppContext;
class QLabel;
class QLineEdit;
class QWidget;
class ShadowButton;

// The ECU password window: shown when the ECU asks for its controller password; sends the
// typed password, or asks the ECU for a challenge when the password is forgotten.
class TForm_Password : public TForm
{
    Q_OBJECT
public:
    static constexpr int ShortHeight = 190;
    static constexpr int FullHeight = 320;

    explicit TForm_Password(AppContext& context, QWidget* parent = nullptr);

    // The ECU answered 102: the window comes up with an empty entry.
    void AskPassword();
    void SubmitPassword();
    void CancelPassword();
    // Reply 590: the challenge is in the block's password field.
    void ShowChallenge();
    // Reply 500 after a recovery: a new password is chosen at once.
    void AfterIdentity();

    // Which characters a password may hold; shown when another one is typed.
    static QString PasswordCharactersMessage();

    bool Recovery() const { return m_recovery; }
    void ClearRecovery() { m_recovery = false; }
    bool RecoveryShown() const;

    void Label_ForgottenClick();
    void Button_Make_PassClick();
    bool FormKeyDown(QKeyEvent* event) override;
    void TranslateComponents() override;

    QLabel* Label1;
    QLineEdit* Edit_Pass;
    ShadowButton* Button_OK;
    ShadowButton* Button_Cancel;
    QLabel* Label_Forgotten;
    QWidget* Panel_Recovery;
    QLineEdit* Edit_Random_Pass;
    ShadowButton* Button_Make_Pass;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void buildWindow();
    void setRecoveryShown(bool shown);
    void setForgottenBold(bool bold);

    AppContext& m_context;
    bool m_recovery = false;
};

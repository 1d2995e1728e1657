#pragma once

#include "widgets/Form.h"

class AppContext;
class QLabel;
class QLineEdit;
class QWidget;
class ShadowButton;

// The ECU password window: shown when the ECU asks for its controller password; hands the
// typed password to the connection, or asks it for a challenge when the password is
// forgotten. The exchange itself is the connection's.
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

    bool RecoveryShown() const;

    void Label_ForgottenClick();
    void Button_Make_PassClick();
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
    // The window's keys beside Esc and F10.
    void bindKeys();
    void buildWindow();
    void setRecoveryShown(bool shown);
    void setForgottenBold(bool bold);

    AppContext& m_context;
    // A password went out and the ECU has not let us in since: asked again, it was wrong.
    bool m_submitted = false;
};

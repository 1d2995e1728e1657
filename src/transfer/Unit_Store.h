#pragma once

#include "widgets/Form.h"

class AppContext;
class QLabel;
class QLineEdit;
class ShadowButton;

// The set-password window: a new eight-character controller password, typed twice, with
// which the ECU stores its settings and restarts.
class TForm_Store : public TForm
{
    Q_OBJECT
public:
    explicit TForm_Store(AppContext& context, QWidget* parent = nullptr);

    // Shows the window for a new password under this heading; an empty heading keeps the
    // last one. The connection asks through newPasswordWanted.
    void AskNewPassword(const QString& heading);

    void FormShow();
    void Edit_PasswordChange();
    void Edit_Password_ConfirmChange();
    void Button_SaveClick();
    void Button_CancelClick();
    void TranslateComponents() override;

    QLabel* Label_Store;
    QLabel* Label1;
    QLineEdit* Edit_Password;
    QLabel* Label2;
    QLineEdit* Edit_Password_Confirm;
    QLabel* Label_Status;
    ShadowButton* Button_Save;
    ShadowButton* Button_Cancel;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The window's keys beside Esc and F10.
    void bindKeys();
    void buildWindow();
    void setSaveEnabled(bool enabled);
    // Says which characters are allowed when either entry holds another; true then.
    bool refusedCharacters();

    AppContext& m_context;
};

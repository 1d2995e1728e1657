#pragma once

#include "widgets/Form.h"

class QLabel;
class ShadowButton;

// The YES/NO question dialog. NO is highlighted when it opens; Left and Right move the
// highlight and Enter answers with the highlighted button.
class TForm_Question : public TForm
{
    Q_OBJECT
public:
    explicit TForm_Question(QWidget* parent = nullptr);

    // Shows `text` unchanged and waits for the answer, which is also left in `Answer`.
    // NO is the default (Enter) unless `yesByDefault`; Esc is always NO.
    bool AskQuestion(const QString& text, bool yesByDefault = false);

    void TranslateComponents() override;
    bool FormKeyDown(QKeyEvent* event) override;
    void FormShow();
    void Button_YesClick();
    void Button_NoClick();

    // True for YES. Kept between questions; only an answer changes it.
    bool Answer = false;

    QLabel* Label;
    ShadowButton* Button_Yes;
    ShadowButton* Button_No;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void answer(bool yes);
    bool m_answering = false;
    bool m_yesByDefault = false;
};

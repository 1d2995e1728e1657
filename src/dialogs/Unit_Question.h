#pragma once

#include "widgets/Form.h"
#include "widgets/MessageDialogs.h"

#include <QPoint>

class QLabel;
class ShadowButton;

// The YES/NO question dialog. NO is highlighted when it opens; Left and Right move the
// highlight and Enter answers with the highlighted button. The mouse moves the highlight only
// once it has moved: a pointer resting where the dialog opens chooses nothing.
class TForm_Question : public TForm, public QuestionDialog
{
    Q_OBJECT
public:
    static constexpr int DesignWidth = 440;

    explicit TForm_Question(QWidget* parent = nullptr);

    // Shows `text` unchanged and waits for the answer, which is also left in `Answer`.
    // NO is the default (Enter) unless `yesByDefault`; Esc is always NO.
    bool AskQuestion(const QString& text, bool yesByDefault = false) override;

    void TranslateComponents() override;
    // Includes the height the wrapped message needs.
    QSize minimumSizeHint() const override;
    void FormShow();
    void Button_YesClick();
    void Button_NoClick();

    // True for YES. Kept between questions; only an answer changes it.
    bool Answer = false;

    QLabel* Label;
    ShadowButton* Button_Yes;
    ShadowButton* Button_No;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The window's keys beside Esc and F10.
    void bindKeys();
    void answer(bool yes);
    bool m_answering = false;
    int m_messageHeight = 0;
    QPoint m_pointerAtOpen;
    bool m_pointerMoved = false;
    bool m_yesByDefault = false;
};

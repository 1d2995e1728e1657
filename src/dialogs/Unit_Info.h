#pragma once

#include "widgets/Form.h"
#include "widgets/MessageDialogs.h"

#include <functional>

class QLabel;
class ShadowButton;

// The information dialog: a message and OK. Callers set `Label` and show it, modally or
// not. A program may instead give `textOnShow`, which then sets the label on every show.
class TForm_Info : public TForm, public InfoDialog
{
    Q_OBJECT
public:
    static constexpr int DesignWidth = 440;

    // A program without catalogues passes translate = false and keeps the design texts.
    explicit TForm_Info(QWidget* parent = nullptr, bool translate = true);

    // Sets the message and shows the dialog; modal shows wait until it is closed.
    void ShowMessage(const QString& text, bool modal) override;
    // The message as given; the label shows it wrapped and, when very long, cut.
    QString Text() const;

    void TranslateComponents() override;
    // Includes the height the wrapped message needs.
    QSize minimumSizeHint() const override;
    void Button_OKClick();

    // When set, the label is taken from it every time the dialog is shown.
    std::function<QString()> textOnShow;

    QLabel* Label;
    ShadowButton* Button_OK;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The window's keys beside Esc and F10.
    void bindKeys();
    void setMessage(const QString& text);

    bool m_translate;
    int m_messageHeight = 0;
    QString m_text;
};

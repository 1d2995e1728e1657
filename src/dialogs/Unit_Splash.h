#pragma once

#include "widgets/Form.h"

class QLabel;
class QProgressBar;

// The start-up window: logo, "Initializing...." and a progress bar.
class TForm_Splash : public TForm
{
    Q_OBJECT
public:
    explicit TForm_Splash(QWidget* parent = nullptr);

    void TranslateComponents() override;

    QLabel* Logo;
    QLabel* Label1;
    QProgressBar* Bar;
};

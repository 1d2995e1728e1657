#pragma once

#include "widgets/Form.h"

#include <array>

class AppContext;
class QCheckBox;
class QLabel;
class QTimer;
class ShadowButton;

// A small tool window with the ECU's eleven debug variables (node 7), fetched every half
// second while it is shown. Its tick box tells the live data window's capture to add them.
// Its texts are fixed and stay as they are when the language changes.
class TForm_Debug : public TForm
{
    Q_OBJECT
public:
    static constexpr int TimerIntervalMs = 500;

    explicit TForm_Debug(AppContext& context, QWidget* parent = nullptr);

    // Whether the capture file should carry the debug values as well.
    bool SaveToFile() const;

    // Handlers, public so that a scenario can drive them in its own order.
    void TimerTimer();
    void CB_OnTopClick();
    void Button_ExitClick();

    void TranslateComponents() override;

    std::array<QLabel*, 4> Label_var_byte{};
    std::array<QLabel*, 4> Label_var_int{};
    std::array<QLabel*, 3> Label_var_long{};
    QCheckBox* CB_OnTop;
    QCheckBox* CB_SaveToFile;
    ShadowButton* Button_Exit;
    QTimer* Timer;

signals:
    void saveToFileChanged(bool on);

private:
    void changeEvent(QEvent* event) override;
    void buildWindow();
    void applyWindowFlags();

    AppContext& m_context;
};

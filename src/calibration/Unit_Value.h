#pragma once

#include "calibration/MapEdit.h"
#include "calibration/MapOperations.h"
#include "widgets/Form.h"

#include <QPoint>

class AppContext;
class QLabel;
class QLineEdit;
class QRadioButton;
class ShadowButton;

// The value dialog of the correction map: sets the cells it was handed to a typed value, adds
// it to them, takes it from them or multiplies them by it in percent, then sends the whole
// calibration group (nothing when no cell changed). It opens where it is told (the grid's
// top-right corner) and keeps its choice between uses.
class TForm_Value : public TForm
{
    Q_OBJECT
public:
    static constexpr int MaxDigits = 4;

    explicit TForm_Value(AppContext& context, QWidget* parent = nullptr);

    MapEdit::Mode Mode() const;
    // Opens the dialog at `corner` (global coordinates) for these map cells.
    void EditCells(const MapEdit::Cells& cells, const QPoint& corner);

    // Handlers, public so that a scenario can drive them.
    void FormShow();
    void Button_OKClick();
    void Button_CancelClick();
    void RadioButtonMouseUp();

    void TranslateComponents() override;

    QLabel* Label_Title;
    QLineEdit* Edit_Value;
    QRadioButton* RadioButton_Absolute;
    QRadioButton* RadioButton_Add;
    QRadioButton* RadioButton_Subtract;
    QRadioButton* RadioButton_Multiply;

signals:
    // The cells were edited: how many changed and how many were held at the bounds.
    void applied(MapOperations::Result result);

public:
    ShadowButton* Button_OK;
    ShadowButton* Button_Cancel;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window's keys beside Esc and F10.
    void bindKeys();
    void buildWindow();
    void selectValue();

    AppContext& m_context;
    MapEdit::Cells m_cells;
    QPoint m_corner;
};

/*
 * Edits a set of correction-map cells by one typed number. EditCells stores the cells and a screen
 * position, then shows the dialog; FormShow moves it there and resets the entry to a selected "0".
 * OK parses the text, copies the block's map into a MapOperations::Map, applies the chosen mode,
 * and writes the map back. Only when some cell changed does it send the calibration node and route
 * it as a reply. The dialog then closes and emits applied with the result. eventFilter keeps the
 * entry to digits, at most MaxDigits of them.
 */
#include "calibration/Unit_Value.h"

#include "connection/AppContext.h"
#include "connection/EcuConnection.h"
#include "model/Nodes.h"
#include "runtime/Translator.h"
#include "widgets/Look.h"
#include "widgets/ShadowButton.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

TForm_Value::TForm_Value(AppContext& context, QWidget* parent)
    : TForm(Kind::Dialog, parent), m_context(context)
{
    setObjectName(QStringLiteral("Form_Value"));
    // Design size of the dialog, in the units TForm's SetDesignSize takes.
    SetDesignSize(270, 250);
    buildWindow();
    TranslateComponents();
    bindKeys();
}

void TForm_Value::buildWindow()
{
    setStyleSheet(Look::FieldStyleSheet());
    Label_Title = new QLabel(this);
    Look::StyleTitle(Label_Title, 18);
    Edit_Value = new QLineEdit(this);
    // With MaxDigits at 4, the largest number that can be typed is 9999.
    Edit_Value->setMaxLength(MaxDigits);
    Edit_Value->setAlignment(Qt::AlignRight);
    // Key presses in the entry pass through eventFilter below before the line edit sees them.
    Edit_Value->installEventFilter(this);
    RadioButton_Absolute = new QRadioButton(this);
    RadioButton_Add = new QRadioButton(this);
    RadioButton_Subtract = new QRadioButton(this);
    RadioButton_Multiply = new QRadioButton(this);
    // Add is the default choice. FormShow never resets the radios, so the last choice stays for
    // the next use.
    RadioButton_Add->setChecked(true);
    QFont font = Edit_Value->font();
    font.setPixelSize(Look::ScaledPixels(this, 17));
    for (QWidget* w :
         std::initializer_list<QWidget*>{Edit_Value, RadioButton_Absolute, RadioButton_Add,
                                         RadioButton_Subtract, RadioButton_Multiply})
        w->setFont(font);
    for (QRadioButton* radio :
         {RadioButton_Absolute, RadioButton_Add, RadioButton_Subtract, RadioButton_Multiply})
        connect(radio, &QRadioButton::released, this, &TForm_Value::RadioButtonMouseUp);
    Button_OK = new ShadowButton(QString(), this);
    Button_Cancel = new ShadowButton(QString(), this);
    for (ShadowButton* b : {Button_OK, Button_Cancel}) {
        b->SetCaptionAlignment(Qt::AlignHCenter);
        b->setMinimumHeight(Look::ScaledPixels(this, 32));
    }
    connect(Button_OK, &ShadowButton::clicked, this, &TForm_Value::Button_OKClick);
    connect(Button_Cancel, &ShadowButton::clicked, this, &TForm_Value::Button_CancelClick);

    auto* radios = new QVBoxLayout;
    radios->addWidget(RadioButton_Absolute);
    radios->addWidget(RadioButton_Add);
    radios->addWidget(RadioButton_Subtract);
    radios->addWidget(RadioButton_Multiply);
    auto* entry = new QHBoxLayout;
    entry->addWidget(Edit_Value, 1);
    entry->addSpacing(Look::ScaledPixels(this, 12));
    entry->addLayout(radios);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button_OK);
    buttons->addWidget(Button_Cancel);
    auto* layout = new QVBoxLayout(this);
    const int margin = Look::ScaledPixels(this, 14);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(Label_Title);
    layout->addLayout(entry);
    layout->addStretch(1);
    layout->addLayout(buttons);
}

void TForm_Value::TranslateComponents()
{
    setWindowTitle(Translate(QStringLiteral("Set value")));
    Label_Title->setText(Translate(QStringLiteral("Set value")));
    RadioButton_Absolute->setText(Translate(QStringLiteral("absolut")));
    RadioButton_Add->setText(Translate(QStringLiteral("percentage")));
    RadioButton_Subtract->setText(Translate(QStringLiteral("subtract")));
    RadioButton_Multiply->setText(Translate(QStringLiteral("multiply [%]")));
    Button_OK->setText(Translate(QStringLiteral("OK")));
    Button_Cancel->setText(Translate(QStringLiteral("Cancel")));
}

// Falls back to Add when none of the other three is checked.
MapEdit::Mode TForm_Value::Mode() const
{
    if (RadioButton_Absolute->isChecked())
        return MapEdit::Mode::Absolute;
    if (RadioButton_Subtract->isChecked())
        return MapEdit::Mode::Subtract;
    if (RadioButton_Multiply->isChecked())
        return MapEdit::Mode::Multiply;
    return MapEdit::Mode::Add;
}

void TForm_Value::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    FormShow();
}

void TForm_Value::EditCells(const MapEdit::Cells& cells, const QPoint& corner)
{
    m_cells = cells;
    m_corner = corner;
    // The corner is stored before ShowForm because FormShow reads m_corner to place the dialog.
    ShowForm();
}

void TForm_Value::FormShow()
{
    move(m_corner);
    // Each opening starts from "0" with all text selected, so the first digit typed replaces it.
    Edit_Value->setText(QStringLiteral("0"));
    selectValue();
}

void TForm_Value::selectValue()
{
    Edit_Value->setFocus();
    Edit_Value->selectAll();
}

void TForm_Value::RadioButtonMouseUp()
{
    selectValue();
}

void TForm_Value::Button_OKClick()
{
    // An empty result leaves the map untouched. The user is told, and the entry is reselected for
    // another try.
    const std::optional<int32_t> value = MapEdit::ParseValue(Edit_Value->text().toStdString());
    if (!value) {
        m_context.ShowInfo(Translate(QStringLiteral("Entered number is incorrect.")), true);
        selectValue();
        return;
    }
    // The map is copied out of the block, edited as a whole, and copied back over the same cells.
    uint16_t* cells = m_context.Ecu.Block().Map;
    MapOperations::Map map{};
    std::copy(cells, cells + map.size(), map.begin());
    const MapOperations::Result result = MapOperations::Edit(map, m_cells, Mode(), *value);
    std::copy(map.begin(), map.end(), cells);
    // When no cell changed, nothing is sent or routed, but the dialog still closes and still emits
    // applied.
    if (result.changed > 0) {
        m_context.Ecu.SendNode(Nodes::Calibration, ChangeSource::ValueDialog);
        // The calibration window redraws its grid as for the group read from the ECU.
        m_context.Ecu.Replies().Route(Nodes::Calibration);
    }
    // The dialog closes before applied is emitted, so receivers of the signal already see it
    // closed.
    close();
    emit applied(result);
}

void TForm_Value::Button_CancelClick()
{
    close();
}

bool TForm_Value::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit_Value && event->type() == QEvent::KeyPress) {
        // Only digits and Backspace may be typed; editing keys pass.
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // A printable key other than a single digit is swallowed. For example, '-' and '.' never
        // reach the entry, so only non-negative whole numbers can be typed. Keys with empty or
        // non-printable text, such as arrows or Backspace, pass.
        const bool typed = !text.isEmpty() && text.at(0).isPrint();
        const bool digit =
            text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9');
        if (typed && !digit)
            return true;
    }
    return TForm::eventFilter(watched, event);
}

void TForm_Value::bindKeys()
{
    SetCloseKeys(CloseKeys::EscOnly, [this] { Button_CancelClick(); });
    // Return triggers OK whichever modifiers are held.
    SetKeys({{Qt::Key_Return, [this] { Button_OKClick(); }}}, HeldModifiers::Ignored);
}

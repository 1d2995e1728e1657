/*
 * Shows the controller block's byte, word and long debug variables in a tool window, one column of
 * labels each. A QTimer handed to RunWhileShown calls TimerTimer every half second. Each tick
 * copies the values the connection holds into the labels and only then requests the debug node, so
 * the labels trail the request by one tick. The save box just emits saveToFileChanged and answers
 * SaveToFile. The window's flags come from the on-top box and from whether the other windows are
 * windowed.
 */
#include "dialogs/Unit_Debug.h"

#include "connection/AppContext.h"
#include "connection/EcuConnection.h"
#include "dialogs/DialogPicture.h"
#include "model/Nodes.h"
#include "runtime/Translator.h"
#include "widgets/Look.h"
#include "widgets/ShadowButton.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const char* const WindowStyle =
    "#Panel_Values { background: @ValuePanelGround; border: 1px solid @FrameLine; }";

} // namespace

TForm_Debug::TForm_Debug(AppContext& context, QWidget* parent)
    : TForm(Kind::Dialog, parent), m_context(context)
{
    setObjectName(QStringLiteral("Form_Debug"));
    // buildWindow must run before TranslateComponents and applyWindowFlags, which use the tick
    // boxes and the button it creates.
    SetDesignSize(520, 230);
    buildWindow();
    TranslateComponents();
    applyWindowFlags();

    Timer = new QTimer(this);
    Timer->setInterval(TimerIntervalMs);
    connect(Timer, &QTimer::timeout, this, &TForm_Debug::TimerTimer);
    // The timer is not started here; it is handed to RunWhileShown.
    RunWhileShown(Timer);
}

void TForm_Debug::buildWindow()
{
    InitDialogResources();
    setStyleSheet(Look::Sheet(Look::FieldStyleSheet() + QLatin1String(WindowStyle)));

    // One group per width, each a column of captions with the values right-aligned beside.
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel_Values"));
    auto* groups = new QHBoxLayout(panel);
    groups->setContentsMargins(Look::ScaledPixels(this, 12), Look::ScaledPixels(this, 8),
                               Look::ScaledPixels(this, 12), Look::ScaledPixels(this, 8));
    groups->setSpacing(Look::ScaledPixels(this, 26));
    // A group's row count is its array's size, and each value label is stored back into that array
    // so TimerTimer can set it by index; captions read like var_int[2].
    auto addGroup = [&](auto& labels, const char* name, int valueWidth) {
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(Look::ScaledPixels(this, 8));
        grid->setVerticalSpacing(Look::ScaledPixels(this, 4));
        for (int i = 0; i < static_cast<int>(labels.size()); ++i) {
            auto* caption =
                new QLabel(QStringLiteral("%1[%2]").arg(QLatin1String(name)).arg(i), panel);
            Look::StyleText(caption, 14);
            auto* value = new QLabel(QStringLiteral("0"), panel);
            Look::StyleValue(value, 14);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            value->setMinimumWidth(Look::ScaledPixels(this, valueWidth));
            value->setObjectName(QStringLiteral("Label_%1%2").arg(QLatin1String(name)).arg(i));
            grid->addWidget(caption, i, 0);
            grid->addWidget(value, i, 1);
            labels[i] = value;
        }
        // Row 4 holds no widget in any group and takes the spare height, so all three columns stay
        // aligned at the top, the three-row long column included.
        grid->setRowStretch(4, 1);
        groups->addLayout(grid);
    };
    addGroup(Label_var_byte, "var_byte", 34);
    addGroup(Label_var_int, "var_int", 56);
    addGroup(Label_var_long, "var_long", 100);

    CB_OnTop = new QCheckBox(this);
    CB_SaveToFile = new QCheckBox(this);
    for (QCheckBox* box : {CB_OnTop, CB_SaveToFile}) {
        QFont font = box->font();
        font.setPixelSize(Look::ScaledPixels(this, 14));
        box->setFont(font);
        box->setFocusPolicy(Qt::NoFocus);
    }
    Button_Exit = new ShadowButton(QString(), this);
    Button_Exit->SetCaptionAlignment(Qt::AlignHCenter);
    Button_Exit->setMinimumWidth(Look::ScaledPixels(this, 110));

    auto* boxes = new QVBoxLayout;
    boxes->addWidget(CB_OnTop);
    boxes->addWidget(CB_SaveToFile);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(boxes);
    bottom->addStretch(1);
    bottom->addWidget(Button_Exit, 0, Qt::AlignBottom);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->addWidget(panel);
    layout->addStretch(1);
    layout->addLayout(bottom);

    // The on-top box listens to clicked, so only a user's click re-applies the flags; the save box
    // forwards every toggled change as saveToFileChanged.
    connect(CB_OnTop, &QCheckBox::clicked, this, &TForm_Debug::CB_OnTopClick);
    connect(CB_SaveToFile, &QCheckBox::toggled, this, &TForm_Debug::saveToFileChanged);
    connect(Button_Exit, &ShadowButton::clicked, this, &TForm_Debug::Button_ExitClick);
}

void TForm_Debug::TranslateComponents()
{
    setWindowTitle(Translate(QStringLiteral("Debug window")));
    // The window's own texts are Polish keys; other languages translate them.
    CB_OnTop->setText(Translate(QStringLiteral("Zawsze na wierzchu")));
    CB_SaveToFile->setText(Translate(QStringLiteral("Zapis do pliku")));
    Button_Exit->setText(Translate(QStringLiteral("Wyjście")));
}

void TForm_Debug::changeEvent(QEvent* event)
{
    // Follows a language change by itself too, when shown without the other windows.
    if (event->type() == QEvent::LanguageChange)
        TranslateComponents();
    TForm::changeEvent(event);
}

bool TForm_Debug::SaveToFile() const
{
    return CB_SaveToFile->isChecked();
}

void TForm_Debug::TimerTimer()
{
    // Shows what the previous tick fetched, then asks for the next values.
    const CONTROLLER_BLOCK& block = m_context.Ecu.Block();
    // The loop counts match the label arrays: 4 bytes, 4 words, 3 longs.
    for (int i = 0; i < 4; ++i)
        Label_var_byte[i]->setText(QString::number(block.vb[i]));
    // The ECU's word variables are signed; the capture file keeps them unsigned.
    for (int i = 0; i < 4; ++i)
        Label_var_int[i]->setText(QString::number(static_cast<int16_t>(block.vi[i])));
    for (int i = 0; i < 3; ++i)
        Label_var_long[i]->setText(QString::number(block.vl[i]));
    // This only sends the request; its answer is read from Block on the next tick, so the first
    // tick shows whatever the block held when the window opened.
    m_context.Ecu.RequestNode(Nodes::Debug);
}

void TForm_Debug::applyWindowFlags()
{
    // A framed tool window the user can move off the gauges. Full-screen windows all stay
    // on top, so this one must too or it would disappear behind them.
    Qt::WindowFlags flags = Qt::Tool;
    if (CB_OnTop->isChecked() || !TForm::Windowed())
        flags |= Qt::WindowStaysOnTopHint;
    // setWindowFlags hides a shown window, so it runs only when the flags differ, and a window
    // that was visible is shown again afterwards.
    if (windowFlags() == flags)
        return;
    const bool visible = isVisible();
    setWindowFlags(flags);
    if (visible)
        show();
}

void TForm_Debug::CB_OnTopClick()
{
    // Each click adds or drops the stay-on-top hint; the hint stays on regardless while the other
    // windows are not windowed.
    applyWindowFlags();
}

void TForm_Debug::Button_ExitClick()
{
    close();
}

/*
 * Runs a diagnostics window with two pages, one for element tests and one for error codes,
 * switched by two latched buttons or by F2 and F3. While the window is shown, Timer_Read drives
 * everything: it ticks the element test in m_test, asks for the error list now and then when the
 * error page is up, updates freshness and repaints the readings from the ECU block. m_test
 * schedules its start delay through Timer_Test_Start. Each ErrorList reply refills the error grid.
 * FormShow and FormClose bracket the window's life: they restart freshness and show the injector
 * panels, then stop the timer, animations and the test.
 */
#include "live/Unit_Diagnostyka.h"

#include "connection/AppContext.h"
#include "connection/EcuConnection.h"
#include "live/ElementPicture.h"
#include "live/Errors.h"
#include "live/OperatingTime.h"
#include "model/Nodes.h"
#include "runtime/Translator.h"
#include "widgets/LiveStrip.h"
#include "widgets/Look.h"
#include "widgets/ShadowButton.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One group number shared by both page buttons, passed to ShadowButton::SetGroup.
constexpr int PageButtons = 1;

// Both the @ names and the Panel_Counters selector, which matches the object name set in
// buildCounterPanel, are passed through Look::Sheet. Labels inside that panel drop the frame and
// background, so only the panel shows them.
const char* const PageStyle =
    "QLineEdit { background: @FieldGround; color: @Title; border: 1px solid @FrameLine;"
    " padding: 2px 6px; font-weight: bold; }"
    "QTableWidget { background: @FieldGround; color: @Text; gridline-color: @GridLine;"
    " border: 1px solid @FrameLine; selection-background-color: @Maroon; }"
    "QHeaderView::section { background: @HeaderGround; color: @Title; border: 1px solid @GridLine;"
    " padding: 4px; font-weight: bold; }"
    "QTableCornerButton::section { background: @HeaderGround; }"
    "QScrollBar:vertical { background: @FieldGround; width: 14px; border-left: 1px solid "
    "@GridLine; }"
    "QScrollBar::handle:vertical { background: @GridLine; min-height: 30px; }"
    "QScrollBar::add-line, QScrollBar::sub-line { height: 0px; }"
    "QFrame#Panel_Counters { border: 1px solid @FrameLine; border-radius: 6px;"
    " background: @PanelGlass; }"
    "QFrame#Panel_Counters QLabel { border: none; background: transparent; }";

// The raw value is shown as a whole number with no scaling, e.g. 85 gives "85°C".
QString degrees(int value)
{
    return QString::number(value) + QStringLiteral("°C");
}

// "0.0" followed by the unit, with the system's decimal separator.
QString tenths(int raw, const QString& unit)
{
    // The raw value counts tenths, so 125 with "V" gives "12.5V", or "12,5V" where the locale uses
    // a comma.
    return QLocale().toString(raw * 0.1, 'f', 1) + unit;
}

} // namespace

// m_test receives a callback that drives Timer_Test_Start: a negative ms stops it, any other value
// starts it with that interval. The lambda only dereferences the timer when called, and the timer
// is created below in this constructor.
TForm_Diagnostyka::TForm_Diagnostyka(AppContext& context, QWidget* parent)
    : TForm(Kind::Screen, parent), m_context(context), m_test(
                                                           m_context.Ecu.LinkForRuns(),
                                                           [this](int ms) {
                                                               if (ms < 0)
                                                                   Timer_Test_Start->stop();
                                                               else
                                                                   Timer_Test_Start->start(ms);
                                                           },
                                                           EcuConnection::FrameIntervalMs)
{
    setObjectName(QStringLiteral("Form_Diagnostyka"));
    buildWindow();
    TranslateComponents();
    bindKeys();

    // Timer_Read fires every ReadIntervalMs; RunWhileShown is handed it, and FormClose stops it
    // explicitly as well.
    Timer_Read = new QTimer(this);
    Timer_Read->setInterval(ReadIntervalMs);
    connect(Timer_Read, &QTimer::timeout, this, &TForm_Diagnostyka::Timer_ReadTimer);
    RunWhileShown(Timer_Read);
    // The timer is single shot, and StartDelayMs is only its default. Each start from the m_test
    // callback sets its own interval.
    Timer_Test_Start = new QTimer(this);
    Timer_Test_Start->setSingleShot(true);
    Timer_Test_Start->setInterval(ElementTest::StartDelayMs);
    connect(Timer_Test_Start, &QTimer::timeout, this, &TForm_Diagnostyka::Timer_Test_StartTimer);

    // Any ErrorList reply refills the grid, whichever page is showing, so the error page is
    // current when opened.
    m_context.Ecu.Replies().Listen(Nodes::ErrorList, this, [this] { RefreshErrors(); });
    // The element test page is the one the window opens with.
    showPage(TabSheet_Tests);
}

void TForm_Diagnostyka::buildWindow()
{
    setStyleSheet(Look::Sheet(QLatin1String(PageStyle)));
    Label_Title = new QLabel(this);
    Look::StyleTitle(Label_Title, 30);
    VrShadowButton_Tests = new ShadowButton(QString(), this);
    VrShadowButton_Error_Codes = new ShadowButton(QString(), this);
    // Both page buttons get the same group and the same minimum size. showPage latches the right
    // one.
    for (ShadowButton* b : {VrShadowButton_Tests, VrShadowButton_Error_Codes}) {
        b->SetGroup(PageButtons);
        b->setMinimumWidth(Look::ScaledPixels(this, 220));
        b->setMinimumHeight(Look::ScaledPixels(this, 38));
    }
    connect(VrShadowButton_Tests, &ShadowButton::clicked, this,
            &TForm_Diagnostyka::VrShadowButton_TestsClick);
    connect(VrShadowButton_Error_Codes, &ShadowButton::clicked, this,
            &TForm_Diagnostyka::VrShadowButton_Error_CodesClick);

    PageControl = new QStackedWidget(this);
    TabSheet_Errors = buildErrorPage();
    TabSheet_Tests = buildTestPage();
    // The stack order does not matter for switching: showPage selects pages by widget, not by
    // index.
    PageControl->addWidget(TabSheet_Errors);
    PageControl->addWidget(TabSheet_Tests);

    Strip = new LiveStrip(this);

    auto* pages = new QHBoxLayout;
    pages->setSpacing(Look::ScaledPixels(this, 12));
    pages->addWidget(VrShadowButton_Tests);
    pages->addWidget(VrShadowButton_Error_Codes);
    pages->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    const int margin = Look::ScaledPixels(this, 24);
    layout->setContentsMargins(margin, margin / 2, margin, margin / 2);
    layout->setSpacing(Look::ScaledPixels(this, 10));
    layout->addWidget(Label_Title);
    layout->addLayout(pages);
    layout->addWidget(PageControl, 1);
    layout->addWidget(Strip);
}

QWidget* TForm_Diagnostyka::buildErrorPage()
{
    auto* page = new QWidget;
    // The grid always has ErrorRows rows. Each cell gets an item below, so RefreshErrors can call
    // item(row, column) without a null check.
    StringGrid_Errors_Tab = new QTableWidget(ErrorRows, 2, page);
    StringGrid_Errors_Tab->verticalHeader()->hide();
    StringGrid_Errors_Tab->horizontalHeader()->setStretchLastSection(true);
    StringGrid_Errors_Tab->setColumnWidth(0, Look::ScaledPixels(this, 140));
    StringGrid_Errors_Tab->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid_Errors_Tab->setSelectionMode(QAbstractItemView::NoSelection);
    StringGrid_Errors_Tab->setFocusPolicy(Qt::NoFocus);
    QFont f = StringGrid_Errors_Tab->font();
    f.setPixelSize(Look::ScaledPixels(this, 16));
    StringGrid_Errors_Tab->setFont(f);
    StringGrid_Errors_Tab->horizontalHeader()->setFont(f);
    StringGrid_Errors_Tab->verticalHeader()->setDefaultSectionSize(Look::ScaledPixels(this, 26));
    for (int row = 0; row < ErrorRows; ++row)
        for (int column = 0; column < 2; ++column)
            StringGrid_Errors_Tab->setItem(row, column, new QTableWidgetItem);

    Button_Error_Delete = new ShadowButton(QString(), page);
    Button_Error_Get = new ShadowButton(QString(), page);
    // Hidden, so only Timer_ReadTimer's periodic request and the ErrorList listener fill the grid;
    // the click handler stays connected.
    Button_Error_Get->hide(); // the timer fetches the list
    Button_Exit_Errors = new ShadowButton(QString(), page);
    for (ShadowButton* b : {Button_Error_Delete, Button_Error_Get, Button_Exit_Errors})
        b->setMinimumHeight(Look::ScaledPixels(this, 40));
    connect(Button_Error_Delete, &ShadowButton::clicked, this,
            &TForm_Diagnostyka::Button_Error_DeleteClick);
    connect(Button_Error_Get, &ShadowButton::clicked, this,
            &TForm_Diagnostyka::Button_Error_GetClick);
    connect(Button_Exit_Errors, &ShadowButton::clicked, this, &TForm_Diagnostyka::Button_ExitClick);

    auto* side = new QVBoxLayout;
    side->addWidget(Button_Error_Delete);
    side->addWidget(Button_Error_Get);
    side->addStretch(1);
    side->addWidget(Button_Exit_Errors);
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Look::ScaledPixels(this, 20));
    layout->addWidget(StringGrid_Errors_Tab, 1);
    layout->addLayout(side);
    return page;
}

QWidget* TForm_Diagnostyka::buildTestPage()
{
    auto* page = new QWidget;
    using Kind = ElementPicture::Kind;
    GIF_Wielozawor = new ElementPicture(Kind::Multivalve, page);
    GIF_Centralka = new ElementPicture(Kind::SwitchPanel, page);
    GIF_Lambda = new ElementPicture(Kind::LambdaRelay, page);
    GIF_5V = new ElementPicture(Kind::FuelGauge5V, page);
    GIF_12V = new ElementPicture(Kind::FuelGauge12V, page);
    connect(GIF_Wielozawor, &ElementPicture::clicked, this,
            &TForm_Diagnostyka::GIF_WielozaworClick);
    connect(GIF_Centralka, &ElementPicture::clicked, this, &TForm_Diagnostyka::GIF_CentralkaClick);
    connect(GIF_Lambda, &ElementPicture::clicked, this, &TForm_Diagnostyka::GIF_LambdaClick);
    connect(GIF_5V, &ElementPicture::clicked, this, &TForm_Diagnostyka::GIF_5VClick);
    connect(GIF_12V, &ElementPicture::clicked, this, &TForm_Diagnostyka::GIF_12VClick);

    auto* elements = new QHBoxLayout;
    elements->setSpacing(Look::ScaledPixels(this, 14));
    // This order must match elementNames in TranslateComponents, because both are indexed by the
    // Label_Elements position.
    ElementPicture* const pictures[] = {GIF_Wielozawor, GIF_Centralka, GIF_Lambda, GIF_5V, GIF_12V};
    for (size_t i = 0; i < Label_Elements.size(); ++i) {
        Label_Elements[i] = new QLabel(page);
        Look::StyleText(Label_Elements[i], 13);
        Label_Elements[i]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        Label_Elements[i]->setWordWrap(true);
        auto* column = new QVBoxLayout;
        column->setSpacing(Look::ScaledPixels(this, 4));
        column->addWidget(pictures[i], 0, Qt::AlignHCenter);
        column->addWidget(Label_Elements[i]);
        elements->addLayout(column);
    }
    elements->addStretch(1);

    Label_Rail = new QLabel(page);
    Look::StyleText(Label_Rail, 16);
    auto* rail = new QHBoxLayout;
    rail->setSpacing(Look::ScaledPixels(this, 8));
    // Eight injector panels are always built. ShowInjectorControls later hides those beyond the
    // ECU's channel count.
    for (int i = 0; i < 8; ++i) {
        auto* panel = new QWidget(page);
        Panel_Inj[i] = panel;
        GIF_Wtryskiwacz[i] = new ElementPicture(Kind::Injector, panel);
        // The picture starts the injector's test as its number button does.
        connect(GIF_Wtryskiwacz[i], &ElementPicture::clicked, this,
                [this, i] { Button_LPG_INJClick(i + 1); });
        // The button passes the same 1-based number as the picture, so both start the same test.
        auto* button = new ShadowButton(QString::number(i + 1), panel);
        Button_LPG_INJ[i] = button;
        button->SetCaptionAlignment(Qt::AlignHCenter);
        button->setMinimumHeight(Look::ScaledPixels(this, 36));
        connect(button, &ShadowButton::clicked, this, [this, i] { Button_LPG_INJClick(i + 1); });
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(Look::ScaledPixels(this, 4));
        column->addWidget(GIF_Wtryskiwacz[i], 1);
        column->addWidget(button);
        rail->addWidget(panel);
    }
    rail->addStretch(1);

    Button_Test_Off = new ShadowButton(QString(), page);
    Button_Exit_Tests = new ShadowButton(QString(), page);
    for (ShadowButton* b : {Button_Test_Off, Button_Exit_Tests}) {
        b->setMinimumHeight(Look::ScaledPixels(this, 40));
        b->setMinimumWidth(Look::ScaledPixels(this, 200));
    }
    connect(Button_Test_Off, &ShadowButton::clicked, this,
            &TForm_Diagnostyka::Button_Test_OffClick);
    connect(Button_Exit_Tests, &ShadowButton::clicked, this, &TForm_Diagnostyka::Button_ExitClick);
    Label_Test_State = new QLabel(page);
    Look::StyleValue(Label_Test_State, 15);
    // The status has the whole width above the buttons, so no button cuts it off; a long
    // element name wraps rather than widening the window.
    Label_Test_State->setWordWrap(true);
    // An Ignored horizontal policy stops the label's text width from widening the layout; the
    // layout alone sets its width.
    Label_Test_State->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(Look::ScaledPixels(this, 16));
    buttons->addWidget(Button_Test_Off);
    buttons->addStretch(1);
    buttons->addWidget(Button_Exit_Tests);

    auto* left = new QVBoxLayout;
    left->setSpacing(Look::ScaledPixels(this, 10));
    left->addLayout(elements);
    left->addSpacing(Look::ScaledPixels(this, 6));
    left->addWidget(Label_Rail);
    left->addLayout(rail);
    left->addStretch(1);
    left->addWidget(Label_Test_State);
    left->addLayout(buttons);

    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Look::ScaledPixels(this, 20));
    layout->addLayout(left, 1);
    layout->addWidget(buildCounterPanel());
    return page;
}

QWidget* TForm_Diagnostyka::buildCounterPanel()
{
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("Panel_Counters"));
    GIF_Stacyjka = new ElementPicture(ElementPicture::Kind::IgnitionKey, panel);
    // Each helper makes a child of the counter panel, so the Panel_Counters style rules apply to
    // it.
    auto caption = [this, panel] {
        auto* label = new QLabel(panel);
        Look::StyleText(label, 15);
        return label;
    };
    auto value = [this, panel] {
        auto* label = new QLabel(panel);
        Look::StyleValue(label, 16);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return label;
    };
    auto edit = [this, panel] {
        auto* field = new QLineEdit(panel);
        field->setReadOnly(true);
        field->setFocusPolicy(Qt::NoFocus);
        field->setAlignment(Qt::AlignRight);
        field->setMaximumWidth(Look::ScaledPixels(this, 90));
        QFont f = field->font();
        f.setPixelSize(Look::ScaledPixels(this, 16));
        field->setFont(f);
        return field;
    };
    Label_Reducer_Temp = caption();
    Edit_Reducer_Temp = edit();
    Label_Rail_Temp = caption();
    Edit_Rail_Temp = edit();
    Label_Battery_Voltage = caption();
    Edit_Battery_Voltage = edit();
    Label_Startup_Counter_Caption = caption();
    Label_Startup_Counter = value();
    Label_Startup_Time_Caption = caption();
    Label_Startup_Time = value();
    Label_ECU_Temp_Caption = caption();
    Label_ECU_Temp = value();
    Label_V5_OUT_Voltage_Caption = caption();
    Label_V5_OUT_Voltage = value();

    auto* rule = new QFrame(panel);
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(Look::Sheet(QStringLiteral("color: @FrameLine;")));
    auto* grid = new QGridLayout(panel);
    const int gap = Look::ScaledPixels(this, 10);
    grid->setContentsMargins(gap, gap, gap, gap);
    grid->setHorizontalSpacing(gap);
    grid->setVerticalSpacing(Look::ScaledPixels(this, 8));
    grid->addWidget(GIF_Stacyjka, 0, 0, 1, 2, Qt::AlignHCenter);
    // Each entry is a caption and its value widget. The nullptr entry is the horizontal rule,
    // which spans both columns.
    const std::pair<QLabel*, QWidget*> rows[] = {
        {Label_Reducer_Temp, Edit_Reducer_Temp},
        {Label_Rail_Temp, Edit_Rail_Temp},
        {Label_Battery_Voltage, Edit_Battery_Voltage},
        {nullptr, rule},
        {Label_Startup_Counter_Caption, Label_Startup_Counter},
        {Label_Startup_Time_Caption, Label_Startup_Time},
        {Label_ECU_Temp_Caption, Label_ECU_Temp},
        {Label_V5_OUT_Voltage_Caption, Label_V5_OUT_Voltage},
    };
    // Rows start at 1, because row 0 holds the ignition key picture across both columns.
    int row = 1;
    for (const auto& [label, field] : rows) {
        if (label)
            grid->addWidget(label, row, 0);
        grid->addWidget(field, row, label ? 1 : 0, 1, label ? 1 : 2);
        ++row;
    }
    // The stretch row after the last entry keeps the rows packed at the top when the panel is
    // taller.
    grid->setRowStretch(row, 1);
    panel->setMinimumWidth(Look::ScaledPixels(this, 290));
    return panel;
}

void TForm_Diagnostyka::TranslateComponents()
{
    setWindowTitle(Translate(QStringLiteral("Diagnostics")));
    Label_Title->setText(Translate(QStringLiteral("DIAGNOSTICS")));
    VrShadowButton_Tests->setText(Translate(QStringLiteral(" F2 Elements test")));
    VrShadowButton_Error_Codes->setText(Translate(QStringLiteral(" F3 Error codes")));
    StringGrid_Errors_Tab->setHorizontalHeaderLabels(
        {Translate(QStringLiteral("Error code")), Translate(QStringLiteral("Description"))});
    Button_Error_Delete->setText(Translate(QStringLiteral("F8 Delete errors from ECU")));
    Button_Error_Get->setText(Translate(QStringLiteral("    Get errors from ECU")));
    Button_Test_Off->setText(Translate(QStringLiteral("  F7 End test")));
    for (ShadowButton* exit : {Button_Exit_Errors, Button_Exit_Tests})
        exit->setText(Translate(QStringLiteral("   F10  Exit")));
    Label_Rail->setText(Translate(QStringLiteral("LPG injection rail")));
    // Same order as the pictures array in buildTestPage.
    const char* const elementNames[] = {"Multivalve", "Switch", "Lambda emulation",
                                        "Level gauge 5V", "Level gauge 12V"};
    for (size_t i = 0; i < Label_Elements.size(); ++i)
        Label_Elements[i]->setText(Translate(QString::fromLatin1(elementNames[i])));
    // The hints are Polish keys; other languages translate them.
    GIF_Wielozawor->setToolTip(Translate(QStringLiteral("Test wielozaworu")));
    GIF_Centralka->setToolTip(Translate(QStringLiteral("Test centralki")));
    GIF_Lambda->setToolTip(Translate(QStringLiteral("Test emulacji sondy lambda")));
    GIF_5V->setToolTip(Translate(QStringLiteral("Test wskaźnika poziomu paliwa")));
    GIF_12V->setToolTip(Translate(QStringLiteral("Test wskaźnika poziomu paliwa")));
    for (int i = 0; i < 8; ++i)
        Button_LPG_INJ[i]->setToolTip(
            Translate(QStringLiteral("Test sekcji %1 szyny gazowej")).arg(i + 1));
    Label_Reducer_Temp->setText(Translate(QStringLiteral("Reducer temperature")));
    Label_Rail_Temp->setText(Translate(QStringLiteral("Gas rail temperature")));
    Label_Battery_Voltage->setText(Translate(QStringLiteral("Battery voltage")));
    Label_Startup_Counter_Caption->setText(Translate(QStringLiteral("Startup No.")));
    Label_Startup_Time_Caption->setText(Translate(QStringLiteral("Startup time:")));
    Label_ECU_Temp_Caption->setText(Translate(QStringLiteral("ECU temp:")));
    Label_V5_OUT_Voltage_Caption->setText(Translate(QStringLiteral("Output 5V")));
    Strip->TranslateComponents();
    // The descriptions on screen follow the language too.
    RefreshErrors();
}

void TForm_Diagnostyka::showEvent(QShowEvent* event)
{
    FormShow();
    TForm::showEvent(event);
}

void TForm_Diagnostyka::closeEvent(QCloseEvent* event)
{
    FormClose();
    TForm::closeEvent(event);
}

void TForm_Diagnostyka::FormShow()
{
    // Restart runs before m_live is computed, so the first refreshValues already applies the short
    // grace. Values show as live only when they are fresh and the connection is up.
    m_freshness.Restart(m_context.Ecu.LiveReplyCount());
    m_live = m_freshness.Fresh() && m_context.Ecu.Connected();
    // The header labels are set again on every show, with the current translation.
    StringGrid_Errors_Tab->setHorizontalHeaderLabels(
        {Translate(QStringLiteral("Error code")), Translate(QStringLiteral("Description"))});
    // The channel count is read on each show, so a block read since the last show takes effect.
    ShowInjectorControls();
    refreshValues();
}

void TForm_Diagnostyka::FormClose()
{
    // Stops the periodic reads first, so no tick restarts an animation after they are reset. Then
    // m_test is closed.
    Timer_Read->stop();
    StopAnimations();
    m_test.Close();
}

void TForm_Diagnostyka::ShowInjectorControls()
{
    // i < channels hides every panel for a count of 0 or less and shows all eight for a count of 8
    // or more.
    const int channels = m_context.Ecu.Block().ECU_Channel_Count;
    for (int i = 0; i < 8; ++i)
        Panel_Inj[i]->setVisible(i < channels);
}

void TForm_Diagnostyka::bindKeys()
{
    // Esc and F10 close through Button_ExitClick, like both Exit buttons. F2, F3, F7 and F8 mirror
    // the page, end-test and delete buttons.
    SetCloseKeys(CloseKeys::EscAndF10, [this] { Button_ExitClick(); });
    SetKeys({
        {Qt::Key_F2, [this] { VrShadowButton_TestsClick(); }},
        {Qt::Key_F3, [this] { VrShadowButton_Error_CodesClick(); }},
        {Qt::Key_F7, [this] { Button_Test_OffClick(); }},
        {Qt::Key_F8, [this] { Button_Error_DeleteClick(); }},
    });
}

void TForm_Diagnostyka::showPage(QWidget* page)
{
    PageControl->setCurrentWidget(page);
    VrShadowButton_Tests->SetLatched(page == TabSheet_Tests);
    VrShadowButton_Error_Codes->SetLatched(page == TabSheet_Errors);
}

bool TForm_Diagnostyka::ErrorPageShown() const
{
    return PageControl->currentWidget() == TabSheet_Errors;
}

void TForm_Diagnostyka::VrShadowButton_TestsClick()
{
    showPage(TabSheet_Tests);
}

void TForm_Diagnostyka::VrShadowButton_Error_CodesClick()
{
    showPage(TabSheet_Errors);
}

void TForm_Diagnostyka::Button_ExitClick()
{
    close();
}

void TForm_Diagnostyka::Timer_ReadTimer()
{
    // Tick runs first, so Ticks already counts this tick. The error list is requested only on
    // every FetchEveryTicks-th tick, and only while the error page is showing.
    const bool ended = m_test.Tick();
    if (m_test.Ticks() % FetchEveryTicks == 0 && ErrorPageShown())
        m_context.Ecu.RequestNode(Nodes::ErrorList);
    // When m_test reports that the test ended on this tick, the pictures are reset to their
    // resting frames.
    if (ended)
        StopAnimations();
    // Freshness advances on every tick, whether or not the window is connected. m_live also needs
    // Connected(), so a dropped link blanks the readings at once.
    m_live = m_freshness.Refresh(m_context.Ecu.LiveReplyCount()) && m_context.Ecu.Connected();
    refreshValues();
}

void TForm_Diagnostyka::refreshValues()
{
    const CONTROLLER_BLOCK& block = m_context.Ecu.Block();
    // The End test button turns bright green whenever the block reports an active test.
    Button_Test_Off->SetFaceColour(block.TEST_Element != ElementTest::NoTest ? Look::BrightGreen
                                                                             : Look::ButtonFace);
    // Until the ECU has acknowledged the end (a lost link keeps it waiting), the element
    // may still be switched on: never "No active test" before that.
    const bool ending = block.TEST_Element == ElementTest::NoTest && m_context.Ecu.TestEnding();
    Label_Test_State->setText(
        ending ? Translate(QStringLiteral("Ending the test: waiting for the ECU…"))
               : TestStateText(block.TEST_Element));
    Strip->SetConnected(m_live);
    // Not live: the readings become dashes and the pictures go to frame 0. The startup counter and
    // operating time are still filled from the block.
    if (!m_live) {
        // Old readings are not shown as if the ECU had just sent them.
        const QString none = QStringLiteral("  ---");
        GIF_Stacyjka->SetFrame(0);
        for (QLineEdit* field : {Edit_Reducer_Temp, Edit_Rail_Temp, Edit_Battery_Voltage})
            field->setText(none);
        for (QLabel* label : {Label_V5_OUT_Voltage, Label_ECU_Temp})
            label->setText(none);
        for (ElementPicture* injector : GIF_Wtryskiwacz)
            injector->SetFrame(0);
        Label_Startup_Counter->setText(QString::number(block.ECU_Startup_Counter));
        Label_Startup_Time->setText(
            QString::fromStdString(FormatOperatingTime(block.ECU_Operating_Time)));
        return;
    }
    // Bit 0 of Status_Flags selects the key picture's frame 1 and shows both temperatures. Without
    // it, both show dashes.
    if (block.Status_Flags & 1) {
        GIF_Stacyjka->SetFrame(1);
        Edit_Reducer_Temp->setText(degrees(block.T_redukt));
        Edit_Rail_Temp->setText(degrees(block.T_gas));
    } else {
        GIF_Stacyjka->SetFrame(0);
        Edit_Reducer_Temp->setText(QStringLiteral("  ---"));
        Edit_Rail_Temp->setText(QStringLiteral("  ---"));
    }
    Edit_Battery_Voltage->setText(tenths(block.Battery_Voltage, QStringLiteral("V")));
    Label_V5_OUT_Voltage->setText(tenths(block.V5_OUT_Voltage, QStringLiteral("V")));
    Label_ECU_Temp->setText(degrees(block.ECU_Temp));
    Label_Startup_Counter->setText(QString::number(block.ECU_Startup_Counter));
    Label_Startup_Time->setText(
        QString::fromStdString(FormatOperatingTime(block.ECU_Operating_Time)));
    // Bit i of Injectors_Active sets injector i+1's frame: 0b101 lights injectors 1 and 3.
    for (int i = 0; i < 8; ++i)
        GIF_Wtryskiwacz[i]->SetFrame((block.Injectors_Active >> i) & 1);
    // The strip gets the block only while live. Otherwise it only hears SetConnected(false).
    Strip->Refresh(block);
}

void TForm_Diagnostyka::StopAnimations()
{
    // All five element pictures stop animating and all eight injector pictures return to frame 0.
    for (ElementPicture* picture : {GIF_Wielozawor, GIF_Centralka, GIF_Lambda, GIF_12V, GIF_5V}) {
        picture->SetAnimate(false);
        picture->SetFrame(0);
    }
    for (ElementPicture* injector : GIF_Wtryskiwacz)
        injector->SetFrame(0);
}

void TForm_Diagnostyka::StartTest(uint8_t code, ElementPicture* picture)
{
    // Every picture is reset first, so only the newly tested element animates. Injector tests pass
    // nullptr, so nothing animates for them.
    StopAnimations();
    if (picture)
        picture->SetAnimate(true);
    m_test.Start(code);
}

void TForm_Diagnostyka::Timer_Test_StartTimer()
{
    // The start delay has run out; m_test continues its start from here.
    m_test.StartWaitOver();
}

void TForm_Diagnostyka::GIF_5VClick()
{
    StartTest(ElementTest::Level5V, GIF_5V);
}

void TForm_Diagnostyka::GIF_WielozaworClick()
{
    StartTest(ElementTest::Multivalve, GIF_Wielozawor);
}

void TForm_Diagnostyka::GIF_12VClick()
{
    StartTest(ElementTest::Level12V, GIF_12V);
}

void TForm_Diagnostyka::GIF_LambdaClick()
{
    StartTest(ElementTest::Lambda, GIF_Lambda);
}

void TForm_Diagnostyka::GIF_CentralkaClick()
{
    StartTest(ElementTest::Switch, GIF_Centralka);
}

void TForm_Diagnostyka::Button_LPG_INJClick(int injector)
{
    // Numbers outside 1 to ElementTest::Injectors are ignored.
    if (injector >= 1 && injector <= ElementTest::Injectors)
        StartTest(ElementTest::InjectorCode(injector), nullptr);
}

void TForm_Diagnostyka::Button_Test_OffClick()
{
    StopAnimations();
    m_test.End();
}

void TForm_Diagnostyka::Button_Error_GetClick()
{
    m_context.Ecu.RequestNode(Nodes::ErrorList);
}

void TForm_Diagnostyka::Button_Error_DeleteClick()
{
    // A Polish key; other languages translate it.
    if (!m_context.AskQuestion(
            Translate(QStringLiteral("Czy na pewno chcesz \nusunąć kody błędy z ECU?"))))
        return;
    // The delete flag is set in the shared block before the node is sent, so the sent node carries
    // it.
    m_context.Ecu.Block().ERROR_Delete = 1;
    m_context.Ecu.SendNode(Nodes::DeleteErrors);
}

QString TForm_Diagnostyka::TestStateText(int code)
{
    // Describe maps the raw test code to an element and, for injectors, its number. None returns a
    // message without the "being tested" prefix.
    const ElementTest::Described tested = ElementTest::Describe(code);
    QString element;
    switch (tested.element) {
    case ElementTest::Element::Level5V:
        element = Translate(QStringLiteral("Level gauge 5V"));
        break;
    case ElementTest::Element::Multivalve:
        element = Translate(QStringLiteral("Multivalve"));
        break;
    case ElementTest::Element::Level12V:
        element = Translate(QStringLiteral("Level gauge 12V"));
        break;
    case ElementTest::Element::Lambda:
        element = Translate(QStringLiteral("Lambda emulation"));
        break;
    case ElementTest::Element::Switch:
        element = Translate(QStringLiteral("Switch"));
        break;
    case ElementTest::Element::Injector:
        element = Translate(QStringLiteral("Gas injector")) + QLatin1Char(' ') +
                  QString::number(tested.injector);
        break;
    case ElementTest::Element::None:
        return Translate(QStringLiteral("No active test"));
    }
    return Translate(QStringLiteral("Element being tested:")) + QLatin1Char(' ') + element;
}

QString TForm_Diagnostyka::ErrorText(int code)
{
    // The description is read as UTF-8 and then passed through Translate, so it follows the window
    // language.
    return Translate(QString::fromUtf8(ERRORS::GetErrorDescription(code)));
}

void TForm_Diagnostyka::RefreshErrors()
{
    // Every cell is cleared first, so a shorter list leaves no codes from the previous one.
    for (int row = 0; row < ErrorRows; ++row)
        for (int column = 0; column < 2; ++column)
            StringGrid_Errors_Tab->item(row, column)->setText(QString());
    const auto codes = ERRORS::ListedCodes(m_context.Ecu.Block().ERROR_List);
    // Codes fill rows from the top in the order ListedCodes returns them, with the number in
    // column 0 and its description in column 1.
    for (size_t i = 0; i < codes.size(); ++i) {
        const int row = static_cast<int>(i);
        StringGrid_Errors_Tab->item(row, 0)->setText(QString::number(codes[i]));
        StringGrid_Errors_Tab->item(row, 1)->setText(ErrorText(codes[i]));
    }
}

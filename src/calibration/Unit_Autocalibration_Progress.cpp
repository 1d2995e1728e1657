/*
 * Keeps a progress window in step with the connection's AutocalibrationRun. The constructor builds
 * the widgets, translates them and binds keys. From then on, every autocalibrationRefresh signal
 * from the connection calls RefreshAutocalibration, which takes a fresh Display from the run and
 * moves the live dot, fills the point labels and draws on the chart. Start, Finish and their keys
 * call the run first and then redraw the Start face and the display from the run's new state.
 * Showing the window tells the run it was shown and clears the chart; closing it always calls the
 * run's Close.
 */
#include "calibration/Unit_Autocalibration_Progress.h"

#include "calibration/AutocalibrationChart.h"
#include "connection/AppContext.h"
#include "connection/EcuConnection.h"
#include "history/HistoryRecorder.h"
#include "runs/AutocalibrationRun.h"
#include "runtime/Translator.h"
#include "widgets/Look.h"
#include "widgets/ShadowButton.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

// Style sheet colour text such as "rgb(255,0,0)"; the alpha channel is dropped.
QString colourName(const QColor& c)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

QColor colourOf(AutocalibrationRun::Colour colour)
{
    // Yellow, and any value outside the three listed, falls through to Look::Yellow.
    switch (colour) {
    case AutocalibrationRun::Colour::Red:
        return Look::Red;
    case AutocalibrationRun::Colour::Green:
        return Look::BrightGreen;
    case AutocalibrationRun::Colour::Yellow:
        break;
    }
    return Look::Yellow;
}

} // namespace

TForm_Autocalibration_Progress::TForm_Autocalibration_Progress(AppContext& context, QWidget* parent)
    : TForm(Kind::Screen, parent), m_context(context), m_run(context.Ecu.Autocalibration())
{
    setObjectName(QStringLiteral("Form_Autocalibration_Progress"));
    buildWindow();
    // Needs the widgets built above; it also calls showRun, so labels and bar already reflect the
    // run.
    TranslateComponents();
    bindKeys();
    // These then override what showRun set: point labels hidden, the bar yellow, the Start face in
    // its idle state.
    setPointShown(false);
    setPhaseColour(Look::Yellow);
    setStartFace(false);
    // Redraws on every refresh signal, whether or not the window is visible.
    connect(&m_context.Ecu, &EcuConnection::autocalibrationRefresh, this,
            &TForm_Autocalibration_Progress::RefreshAutocalibration);
}

bool TForm_Autocalibration_Progress::Running() const
{
    return m_run.Running();
}

void TForm_Autocalibration_Progress::buildWindow()
{
    Label_Title = new QLabel(this);
    Look::StyleTitle(Label_Title);
    Label_Status_aulocal = new QLabel(this);
    Look::StyleTitle(Label_Status_aulocal, 20);
    Label_Progress = new QLabel(this);
    Look::StyleText(Label_Progress, 15);
    ProgressBar = new QProgressBar(this);
    // Matches the 0–100 range of the run's bar value set in showRun.
    ProgressBar->setRange(0, 100);
    ProgressBar->setTextVisible(false);
    ProgressBar->setMinimumHeight(Look::ScaledPixels(this, 24));
    Label_Wait = new QLabel(this);
    Look::StyleValue(Label_Wait, 16);
    Label_Wait->setWordWrap(true);
    Label3 = new QLabel(this);
    Label24 = new QLabel(this);
    for (QLabel* l : {Label3, Label24})
        Look::StyleText(l, 15);
    Label_Petrol_idle_Low = new QLabel(this);
    Label_RPM_Adapt = new QLabel(this);
    for (QLabel* l : {Label_Petrol_idle_Low, Label_RPM_Adapt})
        Look::StyleValue(l, 16);
    Label_K = new QLabel(this);
    Look::StyleText(Label_K, 15);
    Label_Points = new QLabel(this);
    Look::StyleValue(Label_Points, 16);
    Label_Keys = new QLabel(this);
    Look::StyleText(Label_Keys, 14);
    Label_Keys->setWordWrap(true);
    // Its place stays when it is hidden, so the buttons keep their width.
    QSizePolicy keysPolicy = Label_Keys->sizePolicy();
    keysPolicy.setRetainSizeWhenHidden(true);
    Label_Keys->setSizePolicy(keysPolicy);
    Edit_K = new QLineEdit(this);
    Edit_K->setReadOnly(true);
    Edit_K->setEnabled(false);
    Edit_K->setAlignment(Qt::AlignCenter);
    Edit_K->setMaximumWidth(Look::ScaledPixels(this, 110));
    // The field is disabled so it cannot take focus. The extra rule colours its disabled text with
    // the title colour instead of the greyed default.
    Edit_K->setStyleSheet(Look::Sheet(Look::FieldStyleSheet() +
                                      QStringLiteral("QLineEdit:disabled { color: @Title; }")));
    QFont font = Edit_K->font();
    font.setPixelSize(Look::ScaledPixels(this, 18));
    Edit_K->setFont(font);

    Chart = new AutocalibrationChart(this);
    Chart->setMinimumHeight(Look::ScaledPixels(this, 300));
    // A child of the chart, so the chart's XPosition and YPosition place it directly. It lets
    // mouse events pass to the chart, and styled background lets a plain QWidget paint its style
    // sheet background.
    Shape_Dot = new QWidget(Chart);
    const int dot = Look::ScaledPixels(this, 14);
    Shape_Dot->resize(dot, dot);
    Shape_Dot->setAttribute(Qt::WA_TransparentForMouseEvents);
    Shape_Dot->setAttribute(Qt::WA_StyledBackground);

    Button_Start = new ShadowButton(QString(), this);
    VrShadowButton1 = new ShadowButton(QString(), this);
    Button_Finish = new ShadowButton(QString(), this);
    for (ShadowButton* b : {Button_Start, VrShadowButton1, Button_Finish}) {
        b->setMinimumHeight(Look::ScaledPixels(this, 36));
        b->setMinimumWidth(Look::ScaledPixels(this, 150));
    }
    connect(Button_Start, &ShadowButton::clicked, this,
            &TForm_Autocalibration_Progress::Button_StartClick);
    connect(Button_Finish, &ShadowButton::clicked, this,
            &TForm_Autocalibration_Progress::Button_FinishClick);
    // Exit just closes the window; closeEvent then runs FormClose, which closes the run.
    connect(VrShadowButton1, &ShadowButton::clicked, this, &QWidget::close);

    auto* point = new QHBoxLayout;
    point->addWidget(Label3);
    point->addWidget(Label_Petrol_idle_Low);
    point->addSpacing(Look::ScaledPixels(this, 12));
    point->addWidget(Label24);
    point->addWidget(Label_RPM_Adapt);
    point->addStretch(1);
    auto* correction = new QHBoxLayout;
    correction->addWidget(Label_K);
    correction->addWidget(Edit_K);
    correction->addSpacing(Look::ScaledPixels(this, 24));
    correction->addWidget(Label_Points);
    correction->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(VrShadowButton1);
    buttons->addSpacing(Look::ScaledPixels(this, 16));
    // The key hint takes the spare width between Exit and Finish/Start.
    buttons->addWidget(Label_Keys, 1);
    buttons->addSpacing(Look::ScaledPixels(this, 16));
    buttons->addWidget(Button_Finish);
    buttons->addWidget(Button_Start);

    auto* layout = new QVBoxLayout(this);
    const int margin = Look::ScaledPixels(this, 20);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(Label_Title, 0, Qt::AlignHCenter);
    layout->addWidget(Label_Status_aulocal, 0, Qt::AlignHCenter);
    layout->addSpacing(Look::ScaledPixels(this, 8));
    layout->addWidget(Label_Progress);
    layout->addWidget(ProgressBar);
    layout->addWidget(Label_Wait);
    layout->addLayout(point);
    layout->addLayout(correction);
    layout->addWidget(Chart, 1);
    layout->addLayout(buttons);
}

void TForm_Autocalibration_Progress::TranslateComponents()
{
    setWindowTitle(Translate(QStringLiteral("AUTOCALIBRATION")));
    Label_Title->setText(Translate(QStringLiteral("AUTOCALIBRATION")));
    // For any other mode, the status label keeps its previous text.
    if (m_run.RunMode() == AutocalibrationRun::Idling)
        Label_Status_aulocal->setText(Translate(QStringLiteral("IDLING")));
    else if (m_run.RunMode() == AutocalibrationRun::CalibrationDrive)
        Label_Status_aulocal->setText(Translate(QStringLiteral("CALIBRATION DRIVE")));
    Label_Progress->setText(Translate(QStringLiteral("Calibration progress for the point:")));
    Label3->setText(Translate(QStringLiteral("Petrol inj. time:")));
    Label24->setText(Translate(QStringLiteral("at:")));
    Label_K->setText(Translate(QStringLiteral("Correction value")));
    Chart->SetAxisTitles(Translate(QStringLiteral("Engine speed [rpm]")),
                         Translate(QStringLiteral("Petrol Injection [ms]")));
    VrShadowButton1->setText(Translate(QStringLiteral("F10 Exit")));
    Button_Finish->setText(Translate(QStringLiteral("F8 Finish")));
    Label_Keys->setText(Translate(QStringLiteral(
        "F8 Finish keeps the calibrated map. F7 Stop discards it: the map from before the "
        "start goes back to the ECU.")));
    // Retranslation also re-applies the Start face text and the run's display, both of which carry
    // translated strings.
    setStartFace(m_run.Running());
    showRun();
}

void TForm_Autocalibration_Progress::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    FormShow();
}

// The run is told first, so the translation below reads the mode it now reports. The Start face is
// then forced idle and the chart emptied of the previous window's points.
void TForm_Autocalibration_Progress::FormShow()
{
    m_run.Shown();
    // The mode chosen by F5 or F6 before the window was shown.
    TranslateComponents();
    setStartFace(false);
    showRun();
    Chart->ClearPoints();
    Chart->Repaint();
}

void TForm_Autocalibration_Progress::closeEvent(QCloseEvent* event)
{
    FormClose();
    TForm::closeEvent(event);
}

void TForm_Autocalibration_Progress::FormClose()
{
    // Closing always switches the ECU's autocalibration off.
    m_run.Close();
    // The bar is emptied so a later opening does not start from the old progress.
    ProgressBar->setValue(0);
    setStartFace(false);
}

void TForm_Autocalibration_Progress::setStartFace(bool running)
{
    // While a run is going, Start shows yellow and reads "F7 Stop"; otherwise it shows black and
    // reads "F7 Start".
    Button_Start->SetFaceColour(running ? Look::Yellow : Look::Black);
    Button_Start->setText(running ? Translate(QStringLiteral("F7 Stop"))
                                  : Translate(QStringLiteral("F7 Start")));
    // Finishing means something only while a run is there to keep.
    Button_Finish->setEnabled(running);
    // Hidden when idle, but its space stays, as set in buildWindow.
    Label_Keys->setVisible(running);
}

void TForm_Autocalibration_Progress::setPointShown(bool shown)
{
    for (QLabel* l : {Label3, Label24, Label_Petrol_idle_Low, Label_RPM_Adapt})
        l->setVisible(shown);
}

void TForm_Autocalibration_Progress::setPhaseColour(const QColor& colour)
{
    // Set only on a change: the timer asks ten times a second.
    if (colour == m_phaseColour)
        return;
    m_phaseColour = colour;
    // The bar runs from the phase colour to a darker shade of it; the marker is round.
    ProgressBar->setStyleSheet(Look::Sheet(
        QStringLiteral("QProgressBar { border: 1px solid @FrameLine; background: @FieldGround; }"
                       "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                       " stop:0 %1, stop:1 %2); }")
            .arg(colourName(colour.darker(180)), colourName(colour))));
    // A radius of half the width rounds the square dot: 7 pixels for an unscaled 14-pixel dot.
    Shape_Dot->setStyleSheet(
        Look::Sheet(QStringLiteral("background: %1; border: 1px solid @Black; border-radius: %2px;")
                        .arg(colourName(colour))
                        .arg(Shape_Dot->width() / 2)));
    // The current colour is also kept as a dynamic property on the dot.
    Shape_Dot->setProperty("phaseColour", colour);
}

void TForm_Autocalibration_Progress::showRun()
{
    // Reads the run's current display only; it never advances the run.
    const AutocalibrationRun::Display& d = m_run.Current();
    ProgressBar->setValue(d.bar);
    setPhaseColour(colourOf(d.colour));
    setPointShown(d.pointShown);
    Label_Wait->setVisible(d.promptShown);
    // The prompt text has three cases: not running asks for Start; running with the ECU done names
    // F8 and F7; otherwise it waits for a point.
    if (!m_run.Running())
        Label_Wait->setText(Translate(QStringLiteral("Press Start to begin.")));
    else if (d.ecuDone)
        Label_Wait->setText(Translate(QStringLiteral(
            "The ECU has no point left to calibrate. F8 Finish keeps the map, F7 Stop "
            "discards it.")));
    else
        Label_Wait->setText(Translate(QStringLiteral("Waiting for a point...")));
    Label_Points->setText(
        Translate(QStringLiteral("Points calibrated: %1")).arg(d.pointsCalibrated));
    // After a stop with, say, 3 points done, "Points calibrated: 3" stays visible; with none and
    // no run, it is hidden.
    Label_Points->setVisible(m_run.Running() || d.pointsCalibrated > 0);
}

void TForm_Autocalibration_Progress::Button_StartClick()
{
    m_run.StartOrStop();
    // The face follows the run's state after the call rather than assuming the toggle succeeded.
    setStartFace(m_run.Running());
    showRun();
}

void TForm_Autocalibration_Progress::Button_FinishClick()
{
    // Captured before Finish, so the check below uses the state at the moment F8 was pressed.
    const bool ran = m_run.Running();
    m_run.Finish();
    // Only a run that was there is recorded as finished.
    if (ran)
        RecordVisitEvent(m_context.History, VisitRules::EventKind::AutocalibrationFinished);
    setStartFace(false);
    showRun();
}

void TForm_Autocalibration_Progress::RefreshAutocalibration()
{
    // Unlike showRun, this asks the run for a new display before anything is drawn.
    const AutocalibrationRun::Display& d = m_run.Refresh();
    // Two decimals, for example "1.05".
    Edit_K->setText(QString::number(d.correction, 'f', 2));
    // move() places the top-left corner, so half the dot's size is subtracted to centre it on the
    // live speed and injection time.
    Shape_Dot->move(int(Chart->XPosition(d.liveRpm) - Shape_Dot->width() / 2.0),
                    int(Chart->YPosition(d.liveMs) - Shape_Dot->height() / 2.0));
    // Point labels are only rewritten while shown, for example "2.50 ms" and "1500 rpm".
    if (d.pointShown) {
        Label_Petrol_idle_Low->setText(QString::number(d.pointMs, 'f', 2) + QStringLiteral(" ms"));
        Label_RPM_Adapt->setText(QString::number(d.pointRpm) + QLatin1Char(' ') +
                                 Translate(QStringLiteral("rpm")));
    }
    showRun();
    // The repaint comes before the band and the new point are drawn on the chart.
    if (d.repaint)
        Chart->Repaint();
    if (d.band)
        Chart->DrawBand(d.band->first, d.band->second);
    if (d.point)
        Chart->AddPoint(d.point->first, d.point->second);
}

void TForm_Autocalibration_Progress::bindKeys()
{
    // Return, Space and F7 all toggle Start/Stop; F8 finishes.
    SetKeys({
        {Qt::Key_Return, [this] { Button_StartClick(); }},
        {Qt::Key_Space, [this] { Button_StartClick(); }},
        {Qt::Key_F7, [this] { Button_StartClick(); }},
        {Qt::Key_F8, [this] { Button_FinishClick(); }},
    });
}

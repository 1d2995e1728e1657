/*
 * A service history screen with three lists: ECUs found by a search text, the visits of the chosen
 * ECU, and the events and setting changes of the chosen visit. Keys save a visit's settings as a
 * file, send them to the ECU, put the open visit back, compare configurations and make a report.
 * Selection drives the chain: a current ECU row calls showVisits, which sets m_serial and selects
 * the first visit, and that selection fires OpenVisit. Every later action finds the visit through
 * selectedRecord, using m_serial and the selected uuid. store() is called before each read because
 * it also refreshes the source label, and it returns null while the history is unavailable.
 */
#include "history/Unit_History.h"

#include "connection/AppContext.h"
#include "connection/EcuConnection.h"
#include "dialogs/Unit_SaveOpenFile.h"
#include "history/ConfigurationDiff.h"
#include "history/DifferencePages.h"
#include "history/HistoryRecorder.h"
#include "history/ReportOutput.h"
#include "history/SettingTexts.h"
#include "history/VisitRules.h"
#include "i18n/IniFile.h"
#include "model/Nodes.h"
#include "model/SettingsFile.h"
#include "runtime/SetupIni.h"
#include "runtime/Translator.h"
#include "widgets/Look.h"
#include "widgets/ShadowButton.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Passed through Look::Sheet before use. It is shared by the three lists and the search field.
const char* const ListStyle =
    "QTreeWidget, QLineEdit { background: @FieldGround; color: @Text; border: 1px solid @FrameLine;"
    " padding: 2px 4px; }"
    "QTreeWidget::item:selected { background: @Maroon; color: @Text; }"
    "QHeaderView::section { background: @HeaderGround; color: @SoftText; border: none;"
    " padding: 3px 6px; }"
    "QTreeWidget:focus, QLineEdit:focus { border: 1px solid @FocusLine; }"
    "QScrollBar:vertical { background: @ScrollGround; width: 14px; border: none; }"
    "QScrollBar::handle:vertical { background: @ScrollHandle; min-height: 24px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
    "QScrollBar:horizontal { background: @ScrollGround; height: 14px; border: none; }"
    "QScrollBar::handle:horizontal { background: @ScrollHandle; min-width: 24px; }"
    "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }";

QString shownTime(const QDateTime& t)
{
    // An invalid time gives an empty text.
    return t.isValid() ? t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}

// The end of a visit as its column has room for: the time alone on the day it began.
QString shownEnd(const QDateTime& started, const QDateTime& ended)
{
    // Local dates are compared. A visit that ends on the day it began shows only "HH:mm", while
    // one that runs past midnight shows the full stamp.
    if (ended.isValid() && started.isValid() &&
        ended.toLocalTime().date() == started.toLocalTime().date())
        return ended.toLocalTime().toString(QStringLiteral("HH:mm"));
    return shownTime(ended);
}

// The event kinds as the list shows them.
QString eventText(const QString& kind)
{
    VisitRules::EventKind k;
    // A kind text that is not recognised is shown as stored. The final return covers an enum value
    // outside the switch.
    if (!VisitRules::EventKindFromText(kind.toStdString(), &k))
        return kind;
    switch (k) {
    case VisitRules::EventKind::Change:
        return Translate(QStringLiteral("Change"));
    case VisitRules::EventKind::FileLoaded:
        return Translate(QStringLiteral("Settings file loaded"));
    case VisitRules::EventKind::FileSaved:
        return Translate(QStringLiteral("Settings file saved"));
    case VisitRules::EventKind::Stored:
        return Translate(QStringLiteral("Stored in the ECU"));
    case VisitRules::EventKind::FactorySettings:
        return Translate(QStringLiteral("Factory settings"));
    case VisitRules::EventKind::PasswordSet:
        return Translate(QStringLiteral("Password set"));
    case VisitRules::EventKind::AutocalibrationFinished:
        return Translate(QStringLiteral("Autocalibration finished"));
    case VisitRules::EventKind::ErrorsRead:
        return Translate(QStringLiteral("Error codes read"));
    case VisitRules::EventKind::ErrorsDeleted:
        return Translate(QStringLiteral("Error codes deleted"));
    case VisitRules::EventKind::VisitRestored:
        return Translate(QStringLiteral("Put back as the visit began"));
    case VisitRules::EventKind::PasswordAsked:
        return Translate(QStringLiteral("The ECU asked for its password"));
    }
    return kind;
}

// A stored configuration of the wrong length: said wherever it would be used.
QString damagedText()
{
    return Translate(QStringLiteral("The settings stored for this visit are damaged (not the "
                                    "length of a configuration): they are not shown, compared "
                                    "or sent."));
}

// The property under which makeList stores the elastic column index. fitColumns reads it back.
const char* const ElasticColumn = "elasticColumn";

// Sizes a list's columns to what they hold and gives what is left to one column (the car,
// the setting). When they hold more than the list is wide, that column gives way first, to a
// quarter of the list, then every column by its share, elided: no column runs out of sight
// behind a sideways scroll bar, whatever the language.
void fitColumns(QTreeWidget* list)
{
    // Worked example with a viewport of 400 and widths 200, 200, 200 (sum 600), elastic column 0.
    // give = min(200, 200 - min(200, 100)) = 100, which gives 100, 200, 200 (sum 500). That is
    // still over 400, so each width is scaled by 400/500 to 80, 160, 160.
    const int elastic = list->property(ElasticColumn).toInt();
    const int available = list->viewport()->width();
    QList<int> widths;
    int sum = 0;
    for (int c = 0; c < list->columnCount(); ++c) {
        list->resizeColumnToContents(c);
        widths.append(list->columnWidth(c));
        sum += widths.back();
    }
    // Before the list is laid out, or when it is empty, the content-sized widths are left as they
    // are.
    if (sum <= 0 || available <= 0)
        return;
    if (sum <= available) {
        // The elastic index must be below columnCount. The callers pass 1, 2 and 0 for four-column
        // lists.
        widths[elastic] += available - sum;
    } else {
        const int give =
            std::min(sum - available, widths[elastic] - std::min(widths[elastic], available / 4));
        widths[elastic] -= give;
        sum -= give;
        if (sum > available)
            for (int& width : widths)
                width = width * available / sum;
    }
    for (int c = 0; c < list->columnCount(); ++c)
        list->setColumnWidth(c, widths[c]);
}

// Fits the columns again whenever the list's width changes (a window resized, a vertical
// scroll bar coming or going).
class ColumnFitter : public QObject
{
public:
    // Parented to the list, so it is deleted with it. The viewport is filtered because its width
    // also changes when a vertical scroll bar appears, which the list's own width does not.
    explicit ColumnFitter(QTreeWidget* list) : QObject(list), m_list(list)
    {
        list->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            fitColumns(m_list);
        // Returns false, so the viewport still handles its own resize.
        return false;
    }

private:
    QTreeWidget* m_list;
};

// Flat rows with elided text. The elastic column index is kept on the list for fitColumns, and
// each list gets its own ColumnFitter.
QTreeWidget* makeList(QWidget* parent, int columns, int elastic)
{
    auto* list = new QTreeWidget(parent);
    list->setColumnCount(columns);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAlternatingRowColors(false);
    list->setStyleSheet(Look::Sheet(QLatin1String(ListStyle)));
    list->setTextElideMode(Qt::ElideRight);
    list->header()->setStretchLastSection(false);
    list->setProperty(ElasticColumn, elastic);
    new ColumnFitter(list);
    return list;
}

} // namespace

TForm_History::TForm_History(AppContext& context, QWidget* parent)
    : TForm(Kind::Screen, parent), m_context(context)
{
    setObjectName(QStringLiteral("Form_History"));
    // The widgets must exist before TranslateComponents sets their texts.
    buildWindow();
    TranslateComponents();
    bindKeys();
}

void TForm_History::buildWindow()
{
    Label_Title = new QLabel(this);
    Look::StyleTitle(Label_Title, 30);
    Label_Search = new QLabel(this);
    Look::StyleText(Label_Search, 15);
    Edit_Search = new QLineEdit(this);
    Edit_Search->setStyleSheet(Look::Sheet(QLatin1String(ListStyle)));
    Label_Info = new QLabel(this);
    Look::StyleValue(Label_Info, 15);
    Label_Info->setWordWrap(true);
    Label_Source = new QLabel(this);
    Look::StyleValue(Label_Source, 14);
    Label_Source->setWordWrap(true);
    Label_Source->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The elastic columns are Car for ECUs, Car for visits and Setting for changes, matching the
    // headers set in TranslateComponents.
    List_Ecus = makeList(this, 4, 1);
    List_Visits = makeList(this, 4, 2);
    List_Changes = makeList(this, 4, 0);

    Button_Connected = new ShadowButton(QString(), this);
    Button_All = new ShadowButton(QString(), this);
    Button_SaveFile = new ShadowButton(QString(), this);
    Button_Send = new ShadowButton(QString(), this);
    Button_PutBack = new ShadowButton(QString(), this);
    Button_Compare = new ShadowButton(QString(), this);
    Button_Pdf = new ShadowButton(QString(), this);
    Button_Print = new ShadowButton(QString(), this);
    Button_Exit = new ShadowButton(QString(), this);
    connect(Button_Connected, &ShadowButton::clicked, this, &TForm_History::ShowConnectedEcu);
    connect(Button_All, &ShadowButton::clicked, this, &TForm_History::ShowAllEcus);
    // Saves only when a path was chosen in the picker. F4 clicks this button, so the key and the
    // button share this path.
    connect(Button_SaveFile, &ShadowButton::clicked, this, [this] {
        auto* picker = m_context.Forms.Get<TForm_SaveOpenFile>();
        if (picker && picker->PickFile(TForm_SaveOpenFile::SaveMode))
            SaveVisitAsFile(picker->ChosenPath());
    });
    connect(Button_Send, &ShadowButton::clicked, this, &TForm_History::SendVisitToEcu);
    connect(Button_PutBack, &ShadowButton::clicked, this, &TForm_History::PutVisitBack);
    connect(Button_Compare, &ShadowButton::clicked, this, &TForm_History::CompareVisit);
    connect(Button_Pdf, &ShadowButton::clicked, this, &TForm_History::ReportPdf);
    connect(Button_Print, &ShadowButton::clicked, this, &TForm_History::ReportPrint);
    connect(Button_Exit, &ShadowButton::clicked, this, &TForm_History::Button_ExitClick);

    // Every keystroke rebuilds the ECU list, which also clears the visits and changes.
    connect(Edit_Search, &QLineEdit::textChanged, this, &TForm_History::ShowAllEcus);
    // UserRole holds the serial on ECU rows and the visit's uuid on visit rows. A null item, as
    // when a list is cleared, is ignored.
    connect(List_Ecus, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            showVisits(item->data(0, Qt::UserRole).toInt());
    });
    connect(List_Visits, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            OpenVisit(item->data(0, Qt::UserRole).toString());
    });

    auto* search = new QHBoxLayout;
    search->addWidget(Label_Search);
    search->addWidget(Edit_Search, 1);

    // The ECUs above their visits, the changes beside both: three lists side by side leave
    // each too narrow for its columns on a 1024-pixel screen.
    auto* lists = new QGridLayout;
    lists->setSpacing(Look::ScaledPixels(this, 12));
    lists->addWidget(List_Ecus, 0, 0);
    lists->addWidget(List_Visits, 1, 0);
    lists->addWidget(List_Changes, 0, 1, 2, 1);
    lists->setColumnStretch(0, 1);
    lists->setColumnStretch(1, 1);
    lists->setRowStretch(0, 2);
    lists->setRowStretch(1, 3);

    // Rows of four: more keys in a row are wider than the screen in Polish.
    auto* keys = new QGridLayout;
    keys->setSpacing(Look::ScaledPixels(this, 8));
    // Null entries leave cells empty, so Exit sits alone in the last column.
    ShadowButton* const order[3][4] = {
        {Button_Connected, Button_All, Button_SaveFile, Button_Send},
        {Button_Pdf, Button_Print, Button_PutBack, Button_Compare},
        {nullptr, nullptr, nullptr, Button_Exit}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            if (ShadowButton* b = order[row][column]) {
                b->setMinimumHeight(Look::ScaledPixels(this, 42));
                keys->addWidget(b, row, column);
            }

    auto* layout = new QVBoxLayout(this);
    const int margin = Look::ScaledPixels(this, 36);
    layout->setContentsMargins(margin, margin / 2, margin, margin / 2);
    auto* title = new QHBoxLayout;
    title->addWidget(Label_Title);
    title->addWidget(Label_Source, 1);
    layout->addLayout(title);
    layout->addSpacing(Look::ScaledPixels(this, 12));
    layout->addLayout(search);
    layout->addLayout(lists, 1);
    layout->addWidget(Label_Info);
    layout->addLayout(keys);
}

void TForm_History::TranslateComponents()
{
    setWindowTitle(Translate(QStringLiteral("SERVICE HISTORY")));
    Label_Title->setText(Translate(QStringLiteral("SERVICE HISTORY")));
    Label_Search->setText(Translate(QStringLiteral("Serial number or car:")));
    List_Ecus->setHeaderLabels(
        {Translate(QStringLiteral("Serial number")), Translate(QStringLiteral("Car")),
         Translate(QStringLiteral("Last seen")), Translate(QStringLiteral("Visits"))});
    List_Visits->setHeaderLabels(
        {Translate(QStringLiteral("Visit")), Translate(QStringLiteral("Ended")),
         Translate(QStringLiteral("Car")), Translate(QStringLiteral("Firmware"))});
    List_Changes->setHeaderLabels(
        {Translate(QStringLiteral("Setting")), Translate(QStringLiteral("Old")),
         Translate(QStringLiteral("New")), Translate(QStringLiteral("Unit"))});
    Button_Connected->setText(Translate(QStringLiteral(" F2 This ECU")));
    Button_All->setText(Translate(QStringLiteral(" F3 All ECUs")));
    Button_SaveFile->setText(Translate(QStringLiteral(" F4 Save as file")));
    Button_Send->setText(Translate(QStringLiteral(" F5 Send to ECU")));
    Button_PutBack->setText(Translate(QStringLiteral(" F8 Put this visit back")));
    Button_Compare->setText(Translate(QStringLiteral(" F9 Compare")));
    Button_Pdf->setText(Translate(QStringLiteral(" F6 Report PDF")));
    Button_Print->setText(Translate(QStringLiteral(" F7 Print")));
    Button_Exit->setText(Translate(QStringLiteral(" F10 Exit")));
    // The lists' own words ("open", the changes) are filled in anew in the new language.
    if (isVisible() && m_serial != 0 && store()) {
        const QString visit = SelectedVisit();
        showVisits(m_serial);
        for (int i = 0; i < List_Visits->topLevelItemCount(); ++i)
            if (List_Visits->topLevelItem(i)->data(0, Qt::UserRole).toString() == visit)
                List_Visits->setCurrentItem(List_Visits->topLevelItem(i));
    }
}

// Although const, it rewrites Label_Source each time it is called. It yields the reader only while
// the recorder exists and reports itself available.
HistoryStore* TForm_History::store() const
{
    HistoryRecorder* history = m_context.History;
    HistoryStore* s = history && history->Available() ? &history->Reader() : nullptr;
    // Read first: a server found gone or back changes which one is shown.
    QStringList source;
    if (history)
        for (const QString& text : {history->SourceText(), history->StatusText()})
            if (!text.isEmpty())
                source << text;
    Label_Source->setText(source.join(QLatin1Char('\n')));
    return s;
}

void TForm_History::showEvent(QShowEvent* event)
{
    FormShow();
    TForm::showEvent(event);
}

void TForm_History::FormShow()
{
    // With the history off, all lists are emptied and the recorder's problem text, if any, is
    // added to the message.
    if (!store()) {
        List_Ecus->clear();
        List_Visits->clear();
        List_Changes->clear();
        const QString problem = m_context.History ? m_context.History->Problem() : QString();
        Label_Info->setText(Translate(QStringLiteral("The service history is off.")) +
                            (problem.isEmpty() ? QString() : QLatin1Char(' ') + problem));
        return;
    }
    ShowConnectedEcu();
}

void TForm_History::ShowConnectedEcu()
{
    HistoryRecorder* history = m_context.History;
    if (history)
        history->Flush();
    if (!history || !history->VisitOpen()) {
        ShowAllEcus();
        return;
    }
    // Signals are blocked so setting the serial does not trigger a rebuild through textChanged.
    // The one explicit ShowAllEcus rebuilds the list, and SelectEcu then picks the connected ECU
    // among the matches.
    Edit_Search->blockSignals(true);
    Edit_Search->setText(QString::number(history->Serial()));
    Edit_Search->blockSignals(false);
    ShowAllEcus();
    SelectEcu(history->Serial());
    List_Visits->setFocus();
}

void TForm_History::ShowAllEcus()
{
    List_Ecus->clear();
    List_Visits->clear();
    List_Changes->clear();
    Label_Info->clear();
    HistoryStore* s = store();
    if (!s)
        return;
    QList<QTreeWidgetItem*> items;
    // The store filters by the search text. Each row keeps its serial in UserRole for the
    // currentItemChanged handler.
    for (const EcuRecord& ecu : s->Ecus(Edit_Search->text())) {
        auto* item = new QTreeWidgetItem(
            {QString::number(ecu.serial), ecu.car,
             ecu.lastSeen.isValid()
                 ? ecu.lastSeen.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"))
                 : QString(),
             QString::number(ecu.visits)});
        item->setData(0, Qt::UserRole, ecu.serial);
        item->setToolTip(1, ecu.car);
        item->setToolTip(2, shownTime(ecu.lastSeen));
        items.append(item);
    }
    List_Ecus->addTopLevelItems(items);
    fitColumns(List_Ecus);
    // Selecting the first row fires currentItemChanged, which shows its visits.
    if (!items.isEmpty())
        List_Ecus->setCurrentItem(items.first());
    else
        Label_Info->setText(Translate(QStringLiteral("No ECU found.")));
}

void TForm_History::SelectEcu(qint32 serial)
{
    for (int i = 0; i < List_Ecus->topLevelItemCount(); ++i)
        if (List_Ecus->topLevelItem(i)->data(0, Qt::UserRole).toInt() == serial) {
            List_Ecus->setCurrentItem(List_Ecus->topLevelItem(i));
            return;
        }
}

void TForm_History::showVisits(qint32 serial)
{
    // m_serial is set before the store is checked, so selectedRecord and TranslateComponents refer
    // to this ECU from now on.
    m_serial = serial;
    List_Visits->clear();
    List_Changes->clear();
    HistoryStore* s = store();
    if (!s)
        return;
    for (const VisitRecord& v : s->Visits(serial)) {
        // The end column shows a valid end, otherwise "end unknown" for a cut visit, otherwise
        // "open".
        auto* item = new QTreeWidgetItem({shownTime(v.started),
                                          v.ended.isValid() ? shownEnd(v.started, v.ended)
                                          : v.cut ? Translate(QStringLiteral("end unknown"))
                                                  : Translate(QStringLiteral("open")),
                                          v.car, v.firmware});
        item->setData(0, Qt::UserRole, v.uuid);
        item->setToolTip(2, v.car);
        List_Visits->addTopLevelItem(item);
    }
    fitColumns(List_Visits);
    // Selecting the first visit fires OpenVisit through currentItemChanged.
    if (List_Visits->topLevelItemCount() > 0)
        List_Visits->setCurrentItem(List_Visits->topLevelItem(0));
}

QString TForm_History::SelectedVisit() const
{
    const QTreeWidgetItem* item = List_Visits->currentItem();
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

std::optional<VisitRecord> TForm_History::selectedRecord() const
{
    HistoryStore* s = store();
    const QString visit = SelectedVisit();
    // Empty when there is no store or no selected visit.
    return s && !visit.isEmpty() ? s->FindVisit(m_serial, visit) : std::nullopt;
}

void TForm_History::OpenVisit(const QString& visit)
{
    List_Changes->clear();
    HistoryStore* s = store();
    const std::optional<VisitRecord> record = s ? s->FindVisit(m_serial, visit) : std::nullopt;
    if (!record)
        return;
    // A damaged visit still lists its events, under a note that spans all columns.
    if (record->damaged) {
        auto* item = new QTreeWidgetItem({damagedText()});
        item->setForeground(0, Look::FocusLine);
        List_Changes->addTopLevelItem(item);
        item->setFirstColumnSpanned(true);
    }
    for (const VisitEventRecord& e : s->Events(record->id)) {
        NodePath node;
        // Non-change events, and changes whose node text cannot be parsed, become one event row
        // each. File events show only the file name, with the full path in the tooltip.
        if (e.kind != QLatin1String(VisitRules::EventKindText(VisitRules::EventKind::Change)) ||
            !VisitRules::ParseNodeText(e.node.toStdString(), &node)) {
            const bool file =
                e.kind ==
                    QLatin1String(VisitRules::EventKindText(VisitRules::EventKind::FileLoaded)) ||
                e.kind ==
                    QLatin1String(VisitRules::EventKindText(VisitRules::EventKind::FileSaved));
            auto* item = new QTreeWidgetItem({eventText(e.kind),
                                              file ? QFileInfo(e.detail).fileName() : e.detail,
                                              QString(), QString()});
            item->setToolTip(1, e.detail);
            item->setForeground(0, Look::FocusLine);
            List_Changes->addTopLevelItem(item);
            continue;
        }
        // A change's old and new bytes are compared for its node. Each difference becomes a row
        // whose new value is marked with an arrow.
        const auto differences = VisitRules::CompareNodeBytes(
            node, VisitRules::Bytes(e.oldBytes.begin(), e.oldBytes.end()),
            VisitRules::Bytes(e.newBytes.begin(), e.newBytes.end()));
        for (const VisitRules::Difference& d : differences)
            List_Changes->addTopLevelItem(new QTreeWidgetItem(
                {SettingTexts::Name(d), SettingTexts::Before(d),
                 QStringLiteral("→ ") + SettingTexts::After(d), SettingTexts::Unit(d.unit)}));
    }
    // Columns are fitted before the placeholder row is added, so its long text does not widen the
    // Setting column.
    fitColumns(List_Changes);
    if (List_Changes->topLevelItemCount() == 0) {
        auto* none = new QTreeWidgetItem({Translate(QStringLiteral("No changes in this visit."))});
        List_Changes->addTopLevelItem(none);
        // Across the columns, which were sized for changes.
        none->setFirstColumnSpanned(true);
    }
}

bool TForm_History::SaveVisitAsFile(const QString& path)
{
    HistoryStore* s = store();
    const std::optional<VisitRecord> visit = selectedRecord();
    if (!s || !visit)
        return false;
    // The configuration is taken as the visit left it. A false result from ApplyConfiguration is
    // reported with the damaged text, and nothing is written.
    const QByteArray left = s->LeftConfiguration(*visit);
    CONTROLLER_BLOCK block{};
    if (!VisitRules::ApplyConfiguration(VisitRules::Bytes(left.begin(), left.end()), block)) {
        Label_Info->setText(damagedText());
        return false;
    }
    // The key is read from the setup file, as in CompareVisit's load.
    const std::string key = SettingsFile::keyFromSetup(IniFile::Load(SetupIniPath().toStdString()));
    const SettingsFileResult result =
        SettingsFile::save(QFile::encodeName(path).toStdString(), block, key);
    if (!result.ok()) {
        // The failure is shown with the path and the save's own message. The button's lambda
        // ignores the returned value.
        m_context.ShowInfo(Translate(QStringLiteral("Error saving file")) + QStringLiteral(":\n") +
                               path + QLatin1Char('\n') + QString::fromStdString(result.message),
                           true);
        return false;
    }
    return true;
}

void TForm_History::SendVisitToEcu()
{
    HistoryStore* s = store();
    const std::optional<VisitRecord> record = selectedRecord();
    if (!s || !record)
        return;
    // A connection is required. A visit of another ECU may still be sent, but the heading warns
    // about it.
    if (!m_context.Ecu.Connected()) {
        m_context.ShowInfo(Translate(QStringLiteral("No ECU is connected.")), true);
        return;
    }
    QString heading = Translate(QStringLiteral("Send the settings of the visit of %1 to the ECU"))
                          .arg(shownTime(record->started));
    if (record->serial != m_context.Ecu.Block().ECU_Serial_Number)
        heading +=
            QLatin1Char('\n') + Translate(QStringLiteral("The visit belongs to another ECU."));
    // Sent as the visit left it. No event kind is passed, so nothing is recorded in the history.
    const QByteArray left = s->LeftConfiguration(*record);
    writeVisit(heading, VisitRules::Bytes(left.begin(), left.end()),
               Translate(QStringLiteral("The settings of this visit are on their way to the ECU.")),
               std::nullopt);
}

void TForm_History::PutVisitBack()
{
    HistoryRecorder* history = m_context.History;
    if (!m_context.Ecu.Connected() || !history || !history->VisitOpen()) {
        m_context.ShowInfo(Translate(QStringLiteral("No ECU is connected.")), true);
        return;
    }
    // The open visit as the recorder began it, whatever any store numbers its rows: and only
    // ever onto the ECU it was downloaded from.
    const std::optional<VisitRecord> record = history->OpenVisit();
    if (!record) {
        Label_Info->setText(
            Translate(QStringLiteral("This visit holds no settings to send; nothing was sent.")));
        return;
    }
    // Refuses to write a visit recorded on a different ECU serial.
    if (record->serial != m_context.Ecu.Block().ECU_Serial_Number) {
        Label_Info->setText(
            Translate(QStringLiteral(
                          "This visit is of another ECU (serial number %1); nothing was sent."))
                .arg(record->serial));
        return;
    }
    // Here a VisitRestored event is recorded once the write succeeds.
    writeVisit(Translate(QStringLiteral("Put the ECU back as it was when this visit began (%1)"))
                   .arg(shownTime(record->started)),
               VisitRules::Bytes(record->configuration.begin(), record->configuration.end()),
               Translate(QStringLiteral("The ECU is being put back as it was when this visit "
                                        "began.")),
               VisitRules::EventKind::VisitRestored);
}

bool TForm_History::writeVisit(const QString& heading, const VisitRules::Bytes& configuration,
                               const QString& sent, std::optional<VisitRules::EventKind> event)
{
    CONTROLLER_BLOCK written{};
    // The block is built from the bytes over the ECU's current block. A failure means there is
    // nothing to send.
    if (!ConfigurationDiff::BlockOf(configuration, m_context.Ecu.Block(), &written)) {
        Label_Info->setText(
            Translate(QStringLiteral("This visit holds no settings to send; nothing was sent.")));
        return false;
    }
    // Only Sent goes on. Same and every other outcome leave a note and return false.
    switch (DifferencePages::Write(m_context, heading, Translate(QStringLiteral("Visit")),
                                   written)) {
    case DifferencePages::Outcome::Sent:
        break;
    case DifferencePages::Outcome::Same:
        Label_Info->setText(
            Translate(QStringLiteral("The ECU already holds these settings: nothing was sent.")));
        return false;
    default:
        Label_Info->setText(Translate(QStringLiteral("Nothing was sent.")));
        return false;
    }
    // The event is recorded only after a successful send.
    if (event)
        RecordVisitEvent(m_context.History, *event);
    Label_Info->setText(sent);
    return true;
}

void TForm_History::CompareVisit()
{
    HistoryStore* s = store();
    const std::optional<VisitRecord> visit = selectedRecord();
    if (!s || !visit)
        return;
    // A damaged visit is refused before any source is built.
    if (visit->damaged) {
        Label_Info->setText(damagedText());
        return;
    }
    const CONTROLLER_BLOCK& ecu = m_context.Ecu.Block();
    QList<DifferencePages::Source> sources;
    // Configurations whose bytes do not make a block are left out of the comparison without a
    // message.
    auto add = [&](const QString& name, const QByteArray& configuration) {
        DifferencePages::Source source{name, {}};
        if (ConfigurationDiff::BlockOf(VisitRules::Bytes(configuration.begin(), configuration.end()),
                                       ecu, &source.block))
            sources.append(source);
    };
    // What tells the two sides apart comes first: keys and headers cut long names short.
    const QString when = shownTime(visit->started);
    add(Translate(QStringLiteral("As found at the visit of %1")).arg(when), visit->configuration);
    add(Translate(QStringLiteral("As left by the visit of %1")).arg(when),
        s->LeftConfiguration(*visit));
    // Until the download has read it, the block holds the program's defaults, not the ECU's.
    if (DifferencePages::EcuConfigurationRead(m_context))
        sources.append({Translate(QStringLiteral("ECU")), ecu});
    // The settings file the visit last loaded or saved, while it is still there to read.
    QString file;
    // Each later file event overwrites the earlier one, so the last file loaded or saved is kept.
    for (const VisitEventRecord& e : s->Events(visit->id))
        if (e.kind == QLatin1String(VisitRules::EventKindText(VisitRules::EventKind::FileLoaded)) ||
            e.kind == QLatin1String(VisitRules::EventKindText(VisitRules::EventKind::FileSaved)))
            file = e.detail;
    // The block starts as the ECU's, and the load fills it. It is offered only when the load
    // succeeds, so a moved or deleted file is skipped.
    DifferencePages::Source fromFile{QFileInfo(file).fileName(), ecu};
    if (!file.isEmpty() &&
        SettingsFile::load(QFile::encodeName(file).toStdString(), fromFile.block,
                           SettingsFile::keyFromSetup(IniFile::Load(SetupIniPath().toStdString())))
            .ok())
        sources.append(fromFile);
    // When the open visit is not the selected one, its configuration as found is offered as well.
    if (HistoryRecorder* history = m_context.History;
        history && history->VisitOpen() && history->CurrentVisit() != visit->uuid)
        if (const auto open = history->OpenVisit())
            add(Translate(QStringLiteral("This visit, as found")), open->configuration);
    DifferencePages::Compare(m_context, sources);
}

void TForm_History::ReportPdf()
{
    ReportData data;
    const std::optional<VisitRecord> visit = selectedRecord();
    // Any failed step does nothing here. The path returned by SavePdf is not used.
    if (HistoryStore* s = store(); s && visit && ReportOutput::FromVisit(*s, *visit, &data))
        ReportOutput::SavePdf(m_context, data);
}

void TForm_History::ReportPrint()
{
    ReportData data;
    const std::optional<VisitRecord> visit = selectedRecord();
    // A cancelled print dialog leaves the info label as it was.
    if (HistoryStore* s = store(); s && visit && ReportOutput::FromVisit(*s, *visit, &data) &&
                                   ReportOutput::Print(m_context, data))
        Label_Info->setText(Translate(QStringLiteral("Report sent to the printer.")));
}

void TForm_History::Button_ExitClick()
{
    close();
}

void TForm_History::bindKeys()
{
    // Esc and F10 close the screen. F3 focuses and selects the search text before the list is
    // rebuilt, and F4 clicks the button so the file picker runs.
    SetCloseKeys(CloseKeys::EscAndF10, [this] { Button_ExitClick(); });
    SetKeys({
        {Qt::Key_F2, [this] { ShowConnectedEcu(); }},
        {Qt::Key_F3,
         [this] {
             Edit_Search->setFocus();
             Edit_Search->selectAll();
             ShowAllEcus();
         }},
        {Qt::Key_F4, [this] { Button_SaveFile->click(); }},
        {Qt::Key_F5, [this] { SendVisitToEcu(); }},
        {Qt::Key_F6, [this] { ReportPdf(); }},
        {Qt::Key_F7, [this] { ReportPrint(); }},
        {Qt::Key_F8, [this] { PutVisitBack(); }},
        {Qt::Key_F9, [this] { CompareVisit(); }},
    });
}

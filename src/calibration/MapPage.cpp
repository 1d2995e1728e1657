/*
 * Shows the controller's correction map in a table grid and turns keys, menu items and pastes into
 * MapOperations calls. Each edit copies the map's values, runs an operation on the selected
 * rectangle (read from the grid by Selection and cells), and then finish writes the copy back into
 * the controller block, sends the calibration node and redraws, but only when some cell changed.
 * m_anchor holds the cursor cell that the delegate, Fill and the mouse handling share. The grid
 * can show either the map or a time-per-cell layer (live from RefreshLive, or from a loaded
 * capture); while a layer is shown, every edit is refused through mapHidden. Undo, redo and the
 * changes dialog act only on changes whose source is this page or its value dialog.
 */
#include "calibration/MapPage.h"

#include "calibration/MapClipboard.h"
#include "calibration/MapGridPainting.h"
#include "calibration/MapTableModel.h"
#include "calibration/Unit_Value.h"
#include "config/ScreenStyle.h"
#include "connection/AppContext.h"
#include "connection/ChangeTexts.h"
#include "connection/EcuConnection.h"
#include "dialogs/MessageText.h"
#include "history/SettingTexts.h"
#include "live/CaptureReader.h"
#include "live/EventRecorder.h"
#include "model/Nodes.h"
#include "runtime/Translator.h"
#include "widgets/Look.h"
#include "widgets/ShadowButton.h"
#include "widgets/SwitchPanel.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Points and percent one key press moves the selection by.
constexpr int StepPoints = 1;
// Multiply rounds to the nearest whole number, so 300 becomes 303 here and 297 with the value
// below; a cell of 40 gives 40.4, which rounds back to 40, so a 1 % step can leave small cells
// unchanged.
constexpr int StepPercentUp = 101;
constexpr int StepPercentDown = 99;
// A refresh that comes late (a busy machine) counts no more than this toward a cell's time.
constexpr double LongestRefreshSeconds = 1.0;

// Pasted text quoted in a one-line message.
QString quoted(const std::string& text)
{
    // The text goes from std::string to UTF-16 for MessageText::Quote and back into a QString for
    // the status line.
    return QString::fromStdU16String(
        MessageText::Quote(QString::fromStdString(text).toStdU16String()));
}

// Turns a clipboard refusal into one translated status line; the empty string returned for None
// clears the status when passed to say.
QString refusalText(const MapClipboard::Refusal& r)
{
    using Kind = MapClipboard::Refusal::Kind;
    // Each kind fills different Refusal fields; count, expected, row, column, value and text are
    // only read where that kind uses them.
    switch (r.kind) {
    case Kind::None:
        return {};
    case Kind::Empty:
        return Translate(QStringLiteral("Nothing to paste: the clipboard holds no cells."));
    case Kind::TooLarge:
        return Translate(QStringLiteral("Not pasted: the clipboard holds far more text than a "
                                        "whole map."));
    case Kind::Ragged:
        // The plural follows the count of the ragged row: row 3 with 1 cell, when the first row
        // has 6, gives "row 3 has 1 cell, the first row has 6."
        return TranslatePlural(
                   QStringLiteral("Not pasted: row %1 has %2 cell, the first row has %3."),
                   QStringLiteral("Not pasted: row %1 has %2 cells, the first row has %3."),
                   uint64_t(r.count))
            .arg(r.row)
            .arg(r.count)
            .arg(r.expected);
    case Kind::NotANumber:
        return Translate(QStringLiteral("Not pasted: row %1, column %2 is not a number (%3)."))
            .arg(r.row)
            .arg(r.column)
            .arg(quoted(r.text));
    // The bounds in the text match CellMin and CellMax of MapOperations.
    case Kind::OutOfRange:
        return Translate(
                   QStringLiteral("Not pasted: row %1, column %2 holds %3, outside 0 to 9999."))
            .arg(r.row)
            .arg(r.column)
            .arg(r.value);
    // This kind reuses count for the block's rows and expected for its columns, each with its own
    // plural.
    case Kind::DoesNotFit:
        return Translate(QStringLiteral("Not pasted: a block of %1 by %2 does not fit the "
                                        "selection or the map from the cursor."))
            .arg(TranslatePlural(QStringLiteral("%1 row"), QStringLiteral("%1 rows"),
                                 uint64_t(r.count))
                     .arg(r.count),
                 TranslatePlural(QStringLiteral("%1 column"), QStringLiteral("%1 columns"),
                                 uint64_t(r.expected))
                     .arg(r.expected));
    }
    // Reached only by a kind value outside the enumerators; it gives an empty status.
    return {};
}

// The list of changes in a dialog of its own: Esc, F10 or the button close it.
class ChangesForm : public TForm
{
public:
    // Built once by MapPage; its texts are set by TranslateComponents, and its rows come from
    // fillChanges.
    explicit ChangesForm(QWidget* parent) : TForm(Kind::Dialog, parent)
    {
        setObjectName(QStringLiteral("Form_Changes"));
        SetDesignSize(700, 460);
        setStyleSheet(Look::FieldStyleSheet());
        title = new QLabel(this);
        Look::StyleTitle(title, 18);
        list = new QTreeWidget(this);
        list->setColumnCount(2);
        list->setRootIsDecorated(false);
        list->setStyleSheet(Look::Sheet(QStringLiteral(
            "QTreeWidget { background: @FieldGround; color: @Text; border: 1px solid @FrameLine; }"
            "QHeaderView::section { background: @HeaderGround; color: @Title;"
            " border: 1px solid @FrameLine; padding: 0 4px; }")));
        close = new ShadowButton(QString(), this);
        close->SetCaptionAlignment(Qt::AlignHCenter);
        close->setMinimumHeight(Look::ScaledPixels(this, 32));
        connect(close, &ShadowButton::clicked, this, &QWidget::close);
        auto* layout = new QVBoxLayout(this);
        const int margin = Look::ScaledPixels(this, 14);
        layout->setContentsMargins(margin, margin, margin, margin);
        layout->addWidget(title);
        layout->addWidget(list, 1);
        layout->addWidget(close, 0, Qt::AlignRight);
        // Each row carries its operation number in Qt::UserRole (set by fillChanges); with no
        // current row or no callback set, Return does nothing.
        SetKeys({{Qt::Key_Return, [this] {
                      if (QTreeWidgetItem* row = list->currentItem(); row && undoBack)
                          undoBack(row->data(0, Qt::UserRole).toUInt());
                  }}});
    }

    // Enter takes back the changes down to the chosen row.
    std::function<void(uint32_t)> undoBack;
    QLabel* title;
    QTreeWidget* list;
    ShadowButton* close;
};

} // namespace

// Builds the widgets once; texts are empty until TranslateComponents runs, and positions that
// depend on the grid's real layout are set later by PlaceMarker.
MapPage::MapPage(AppContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    Label46 = ScreenStyle::NewLabel(this);
    Look::StyleValue(Label46, 16);

    // The model reads the controller block that finish writes into and that RefreshLive reads the
    // operating point from.
    m_map = new MapTableModel(m_context.Ecu.Block(), this);
    auto* grid = new QTableView(this);
    grid->setModel(m_map);
    grid->setItemDelegate(new MapCellDelegate(m_anchor, grid));
    StringGrid_Mapa_wtrysku = grid;
    // Cells are never typed into in place: every change goes through an operation or the value
    // dialog that Enter opens.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Only one rectangle is wanted; Selection reads the last range if there are several.
    grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->verticalHeader()->setHighlightSections(false);
    grid->setCornerButtonEnabled(false);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    grid->setMinimumSize(Look::ScaledPixels(this, 520), Look::ScaledPixels(this, 380));
    const int font = Look::ScaledPixels(this, 14);
    // Each cell's ground and text come from the model, the selection's frame from the delegate.
    grid->setStyleSheet(Look::Sheet(
        QStringLiteral(
            "QTableView { background: @FieldGround; color: @Text; gridline-color: @FrameLine;"
            " border: 2px solid @FrameLine; font-size: %1px; }"
            "QHeaderView::section { background: @HeaderGround; color: @Title;"
            " border: 1px solid @FrameLine; font-size: %1px; padding: 0 4px; }")
            .arg(font)));
    // The grid fills every pixel itself: a repaint (a held key repeating) need not paint the
    // window's gradient beneath it first.
    grid->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // The grid gets key presses and resizes, and its viewport gets the mouse presses; eventFilter
    // tells them apart by the watched object.
    grid->installEventFilter(this);
    grid->viewport()->installEventFilter(this);
    // The cursor follows the current cell unless a selection is being stretched from it.
    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // While a drag (m_dragging) or a Shift key (m_extending) stretches the selection,
                // the current cell moves to the far corner but the anchor stays where the
                // selection began.
                if (!m_dragging && !m_extending && current.isValid())
                    m_anchor = QPoint(current.column(), current.row());
                // Repaints so the delegate's frame follows the new cursor.
                StringGrid_Mapa_wtrysku->viewport()->update();
            });
    buildMenu();
    connect(grid, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
        Menu_Map->popup(StringGrid_Mapa_wtrysku->viewport()->mapToGlobal(at));
    });
    // The top-left heading sits over the headers' corner.
    Label_MapCorner = ScreenStyle::NewLabel(grid);
    Label_MapCorner->setAlignment(Qt::AlignCenter);
    Label_MapCorner->setStyleSheet(Look::Sheet(
        QStringLiteral("QLabel { background: @HeaderGround; color: @Title; font-size: %1px; }")
            .arg(Look::ScaledPixels(this, 12))));

    // Sized to the viewport by PlaceMarker and shown only while live values come in.
    m_trailOverlay = new MapTrailOverlay(*this, grid);
    // The operating point: a small red, inert marker over the grid's cells.
    B_W = new QPushButton(grid->viewport());
    // Disabled, without focus and transparent to the mouse, so clicks and keys go to the cell
    // beneath it.
    B_W->setEnabled(false);
    B_W->setFocusPolicy(Qt::NoFocus);
    B_W->setAttribute(Qt::WA_TransparentForMouseEvents);
    B_W->setStyleSheet(
        Look::Sheet(QStringLiteral("QPushButton { background: @AlarmButton; border: 1px solid"
                                   " @AlarmEdge; }")));

    GroupBox_Autocalibration = new QGroupBox(this);
    Button_Idling = new ShadowButton(QString(), GroupBox_Autocalibration);
    Button_Cal_Drive = new ShadowButton(QString(), GroupBox_Autocalibration);
    for (ShadowButton* b : {Button_Idling, Button_Cal_Drive})
        b->setMinimumHeight(Look::ScaledPixels(this, 32));
    auto* autocal = new QVBoxLayout(GroupBox_Autocalibration);
    autocal->setSpacing(Look::ScaledPixels(this, 8));
    autocal->addWidget(Button_Idling);
    autocal->addWidget(Button_Cal_Drive);

    // Kept for its place on the page; hidden whenever the window is shown.
    GroupBox_Manual = new QGroupBox(this);
    // Hidden at construction; it keeps its place in the right-hand column.
    GroupBox_Manual->hide();

    // Fed the controller block by RefreshLive, or told to show no values.
    Panel1 = new SwitchPanel(this);

    Button_Undo = new ShadowButton(QString(), this);
    Button_Redo = new ShadowButton(QString(), this);
    Button_Changes = new ShadowButton(QString(), this);
    for (ShadowButton* b : {Button_Undo, Button_Redo, Button_Changes})
        b->setMinimumHeight(Look::ScaledPixels(this, 28));
    connect(Button_Undo, &ShadowButton::clicked, this, &MapPage::Undo);
    connect(Button_Redo, &ShadowButton::clicked, this, &MapPage::Redo);
    connect(Button_Changes, &ShadowButton::clicked, this, &MapPage::ShowChanges);

    Label_Keys = ScreenStyle::NewLabel(this);
    Look::StyleText(Label_Keys, 12);
    Label_Keys->setWordWrap(true);
    Label_Keys->setTextFormat(Qt::RichText);
    Label_Status = ScreenStyle::NewLabel(this);
    Look::StyleValue(Label_Status, 13);
    Label_Status->setWordWrap(true);
    // It quotes pasted text and file names: never read as markup.
    Label_Status->setTextFormat(Qt::PlainText);

    Button_Exit = new ShadowButton(QString(), this);
    Button_Exit->setMinimumHeight(Look::ScaledPixels(this, 36));

    // The dialog and its list are created once and reused; Enter in it undoes through UndoBackTo.
    auto* changes = new ChangesForm(this);
    Form_Changes = changes;
    List_Changes = changes->list;
    changes->undoBack = [this](uint32_t operation) { UndoBackTo(operation); };

    auto* undoKeys = new QHBoxLayout;
    undoKeys->addWidget(Button_Undo);
    undoKeys->addWidget(Button_Redo);
    auto* left = new QVBoxLayout;
    left->addWidget(Label46);
    left->addWidget(grid, 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(Look::ScaledPixels(this, 6));
    right->addWidget(GroupBox_Autocalibration);
    right->addWidget(GroupBox_Manual);
    right->addWidget(Panel1, 0, Qt::AlignHCenter);
    right->addLayout(undoKeys);
    right->addWidget(Button_Changes);
    right->addWidget(Label_Keys);
    right->addStretch(1);
    auto* body = new QHBoxLayout;
    body->addLayout(left, 3);
    body->addSpacing(Look::ScaledPixels(this, 16));
    body->addLayout(right, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Button_Exit, 0, Qt::AlignLeft);
    bottom->addSpacing(Look::ScaledPixels(this, 16));
    bottom->addWidget(Label_Status, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(body, 1);
    layout->addLayout(bottom);
}

// Builds the grid's right-click menu, whose entries mirror the keys returned by Keys.
void MapPage::buildMenu()
{
    using Axis = MapOperations::Axis;
    Menu_Map = new QMenu(this);
    Menu_Map->setStyleSheet(Look::Sheet(QStringLiteral(
        "QMenu { background: @FieldGround; color: @Text; border: 1px solid @FrameLine; }"
        "QMenu::item:selected { background: @HeaderGround; color: @Title; }"
        "QMenu::separator { height: 1px; background: @FrameLine; }")));
    // Actions are created without text; each English text is kept in m_menuTexts so
    // TranslateComponents can set it in the current language now and after any change of language.
    auto add = [this](const char* text, auto act) {
        QAction* action = Menu_Map->addAction(QString());
        connect(action, &QAction::triggered, this, act);
        m_menuTexts.append({action, text});
    };
    // The text after the tab is the key that does the same.
    add("Value...\tEnter", [this] { ShowValueDialog(); });
    add("Add 1 point\t+", [this] { AddPoints(StepPoints); });
    add("Take 1 point\t-", [this] { AddPoints(-StepPoints); });
    add("Raise by 1 %\t*", [this] { MultiplyPercent(StepPercentUp); });
    add("Lower by 1 %\t/", [this] { MultiplyPercent(StepPercentDown); });
    Menu_Map->addSeparator();
    add("Interpolate along rows\tH", [this] { Interpolate(Axis::Rows); });
    add("Interpolate along columns\tV", [this] { Interpolate(Axis::Columns); });
    add("Interpolate both ways\tB", [this] { Interpolate(Axis::Both); });
    add("Smooth\tS", [this] { Smooth(); });
    add("Fill from the cursor\tF", [this] { FillFromCursor(); });
    Menu_Map->addSeparator();
    add("Copy\tCtrl+C", [this] { CopyCells(); });
    add("Paste\tCtrl+V", [this] { PasteCells(); });
    add("Undo\tCtrl+Z", [this] { Undo(); });
    add("Redo\tCtrl+Y", [this] { Redo(); });
    Menu_Map->addSeparator();
    add("Time per cell\tT", [this] { ToggleDwell(); });
    add("Time from a capture...\tO", [this] { OpenCapture(); });
}

// Sets every caption in the current language; it is the only place the menu, buttons and dialog
// get their texts.
void MapPage::TranslateComponents()
{
    for (const auto& [action, text] : m_menuTexts)
        action->setText(Translate(QString::fromUtf8(text)));
    showCaption();
    GroupBox_Autocalibration->setTitle(Translate(QStringLiteral(" Autocalibration ")));
    Button_Idling->setText(Translate(QStringLiteral("F5 Idling")));
    Button_Cal_Drive->setText(Translate(QStringLiteral("F6 Calibration drive")));
    GroupBox_Manual->setTitle(Translate(QStringLiteral(" Manual calibration ")));
    Button_Undo->setText(Translate(QStringLiteral("F3 Undo")));
    Button_Redo->setText(Translate(QStringLiteral("F9 Redo")));
    Button_Changes->setText(Translate(QStringLiteral("F11 Changes made")));
    Label_Keys->setText(Translate(
        QStringLiteral("<b>Enter</b> value &nbsp; <b>+ -</b> 1 point &nbsp; <b>* /</b> 1 %<br>"
                       "<b>H V B</b> interpolate along rows, columns, both<br>"
                       "<b>S</b> smooth &nbsp; <b>F</b> fill from the cursor<br>"
                       "<b>Ctrl+A</b> whole map &nbsp; <b>Ctrl+C Ctrl+V</b> copy, paste<br>"
                       "<b>Ctrl+Z Ctrl+Y</b> undo, redo<br>"
                       "<b>T</b> time per cell &nbsp; <b>O</b> time from a capture<br>"
                       "<b>Right button</b> all of these")));
    Button_Exit->setText(Translate(QStringLiteral("   F10  Exit")));
    Label_MapCorner->setText(MapTableModel::CornerText());
    auto* changes = static_cast<ChangesForm*>(Form_Changes);
    changes->setWindowTitle(Translate(QStringLiteral("Changes made")));
    changes->title->setText(Translate(QStringLiteral("Changes made in this connection")) +
                            QLatin1Char('\n') +
                            Translate(QStringLiteral("Enter takes back the changes down to the "
                                                     "chosen one.")));
    changes->close->setText(Translate(QStringLiteral("OK")));
    // The words of the history window's list of changes.
    List_Changes->setHeaderLabels(
        {Translate(QStringLiteral("Change")), Translate(QStringLiteral("Cells"))});
    // The grid is redrawn too, and an open changes list is rebuilt so its rows are redone along
    // with the other texts.
    m_map->Refresh();
    if (Form_Changes->isVisible())
        fillChanges();
}

// Three captions: the map, the time from a loaded capture, or the live time per cell.
void MapPage::showCaption()
{
    if (!m_map->DwellShown())
        Label46->setText(Translate(QStringLiteral("Map of correction coefficients [%] ")));
    else if (m_captureShown)
        Label46->setText(Translate(QStringLiteral("Time per cell from a capture [s] ")));
    else
        Label46->setText(Translate(QStringLiteral("Time per cell [s] ")));
}

// Each edit path here calls this first; while a time layer is shown it refuses with a status line,
// so no operation ever acts on what the grid shows instead of the map.
bool MapPage::mapHidden()
{
    if (!m_map->DwellShown())
        return false;
    say(Translate(QStringLiteral("Nothing changed: the grid shows the time per cell, not the "
                                 "map. T shows the map.")));
    return true;
}

void MapPage::Refresh()
{
    m_map->Refresh();
}

// A new connection starts the live time per cell, the trail and its clock from zero; the capture
// layer, if loaded, stays.
void MapPage::Opened()
{
    m_dwell.Clear();
    m_trail.Clear();
    m_now = 0;
    // The values are redrawn as each reply comes; only the live time per cell starts again.
    if (m_map->DwellShown() && !m_captureShown)
        m_map->Refresh();
    PlaceMarker();
}

// Called on each refresh; live tells whether values are coming in, seconds how long since the last
// one.
void MapPage::RefreshLive(bool live, double seconds)
{
    B_W->setVisible(live);
    if (live) {
        const CONTROLLER_BLOCK& b = m_context.Ecu.Block();
        // A negative time counts as 0 and a late one as at most 1 s: a refresh 3.2 s late adds
        // only 1.0 s to the cell and to the trail's clock.
        const double step = std::clamp(seconds, 0.0, LongestRefreshSeconds);
        // m_now is the trail's clock, the sum of the clamped steps since Opened, not the wall
        // clock.
        m_now += step;
        m_dwell.Add(b.RPM, b.Petrol_inj, step);
        m_trail.Add(m_now, b.RPM, b.Petrol_inj);
        Panel1->Refresh(b);
        // A capture's layer shows the capture alone.
        if (m_map->DwellShown() && !m_captureShown)
            m_map->Refresh();
    } else {
        Panel1->ShowNoValues();
    }
    PlaceMarker();
    m_trailOverlay->setVisible(live);
    m_trailOverlay->update();
}

void MapPage::ShowNoValues()
{
    B_W->hide();
    m_trailOverlay->hide();
    Panel1->ShowNoValues();
}

// Puts the operating-point marker, the trail overlay and the corner heading over the grid as it is
// laid out now; eventFilter calls it again after each resize.
void MapPage::PlaceMarker()
{
    const CONTROLLER_BLOCK& b = m_context.Ecu.Block();
    m_markerCell = ChangeOverRules::OperatingPointCell(b.RPM, b.Petrol_inj);
    QTableView* grid = StringGrid_Mapa_wtrysku;
    // The cell as the grid really lays it out: the marker sits in its bottom-right corner.
    const QRect cell = grid->visualRect(m_map->index(m_markerCell.row, m_markerCell.column));
    // With 60 by 30 pixel cells at a scale of 1, the width is min(10, max(2, 20)) = 10 and the
    // height min(25, max(2, 28)) = 25; the max(2, ...) keeps the marker visible in very small
    // cells.
    const QSize size(std::min(Look::ScaledPixels(this, 10), std::max(2, cell.width() / 3)),
                     std::min(Look::ScaledPixels(this, 25), std::max(2, cell.height() - 2)));
    // QRect's bottomRight is its last pixel, so moving back by size minus one makes the marker end
    // exactly on the cell's bottom-right pixel.
    B_W->setGeometry(QRect(cell.bottomRight() - QPoint(size.width() - 1, size.height() - 1), size));
    m_trailOverlay->setGeometry(grid->viewport()->rect());
    // The corner heading follows the headers' real size.
    Label_MapCorner->setGeometry(grid->frameWidth(), grid->frameWidth(),
                                 grid->verticalHeader()->width(),
                                 grid->horizontalHeader()->height());
}

// Returns the selected rectangle with inclusive corners, in grid coordinates (x column, y row).
QRect MapPage::Selection() const
{
    const QItemSelection ranges = StringGrid_Mapa_wtrysku->selectionModel()->selection();
    // With nothing selected the current cell alone is used; with no current cell (row and column
    // -1) the max clamps it to cell 0,0.
    if (ranges.isEmpty()) {
        const QModelIndex current = StringGrid_Mapa_wtrysku->currentIndex();
        return QRect(std::max(0, current.column()), std::max(0, current.row()), 1, 1);
    }
    const QItemSelectionRange& range = ranges.last();
    // The corner form of QRect keeps both corners inclusive: columns 1 to 3 and rows 2 to 4 give a
    // rectangle 3 wide and 3 high.
    return QRect(QPoint(range.left(), range.top()), QPoint(range.right(), range.bottom()));
}

// Selects the given rectangle and puts the cursor and the anchor on its top-left cell, as after a
// paste.
void MapPage::SelectCells(const QRect& cells)
{
    StringGrid_Mapa_wtrysku->clearSelection();
    StringGrid_Mapa_wtrysku->setCurrentIndex(m_map->index(cells.top(), cells.left()));
    StringGrid_Mapa_wtrysku->selectionModel()->select(
        QItemSelection(m_map->index(cells.top(), cells.left()),
                       m_map->index(cells.bottom(), cells.right())),
        QItemSelectionModel::Select);
    // Set here as well, since currentChanged does not move the anchor while a drag or Shift is
    // recorded.
    m_anchor = cells.topLeft();
    StringGrid_Mapa_wtrysku->viewport()->update();
}

// Passes the selection to MapOperations in the order left, top, right, bottom, the same order as
// WholeMap.
MapOperations::Cells MapPage::cells() const
{
    const QRect r = Selection();
    return {r.left(), r.top(), r.right(), r.bottom()};
}

// Opens the value dialog for the selection; its result comes back through the applied signal, not
// through finish.
void MapPage::ShowValueDialog()
{
    if (mapHidden())
        return;
    auto* value = m_context.Forms.Get<TForm_Value>();
    // The forms registry may have no such dialog; then Enter does nothing.
    if (!value)
        return;
    // UniqueConnection keeps repeated openings from connecting showHeld again, which would run it
    // more than once per apply.
    connect(value, &TForm_Value::applied, this, &MapPage::showHeld, Qt::UniqueConnection);
    QTableView* grid = StringGrid_Mapa_wtrysku;
    // The grid's real top-right corner on the screen, wherever the layout put it.
    const QPoint corner = grid->mapToGlobal(QPoint(grid->width(), 0));
    value->EditCells(cells(), corner);
}

// The shared path of every operation; op gets a copy of the values and the selection and says what
// it changed.
void MapPage::operate(
    const std::function<MapOperations::Result(MapOperations::Map&, MapOperations::Cells)>& op)
{
    if (mapHidden())
        return;
    // A copy: if op changes nothing, the block and the controller are left untouched.
    MapOperations::Map map = m_map->Values();
    const MapOperations::Result result = op(map, cells());
    finish(map, result);
}

// Writes an operation's result back and reports it; map must hold all of the map's cells.
void MapPage::finish(const MapOperations::Map& map, MapOperations::Result result)
{
    // The node is sent once per operation, and not at all when no cell changed.
    if (result.changed > 0) {
        std::copy(map.begin(), map.end(), m_context.Ecu.Block().Map);
        m_context.Ecu.SendNode(Nodes::Calibration, ChangeSource::MapPage);
        m_map->Refresh();
    }
    // Always runs, so each operation's status replaces the previous one, even when nothing
    // changed.
    showHeld(result);
}

// Adding a point to a cell at 9999 gives 10000, which is held at 9999: held is 1 and that cell is
// not counted as changed; three such cells give "3 cells held at the limits (0 to 9999)." and none
// clears the status.
void MapPage::showHeld(const MapOperations::Result& result)
{
    say(result.held > 0
            ? TranslatePlural(QStringLiteral("%1 cell held at the limits (0 to 9999)."),
                              QStringLiteral("%1 cells held at the limits (0 to 9999)."),
                              uint64_t(result.held))
                  .arg(result.held)
            : QString());
}

void MapPage::say(const QString& text)
{
    Label_Status->setText(text);
}

QString MapPage::StatusText() const
{
    return Label_Status->text();
}

void MapPage::AddPoints(int points)
{
    operate([&](MapOperations::Map& map, MapOperations::Cells cells) {
        return MapOperations::Add(map, cells, points);
    });
}

void MapPage::MultiplyPercent(int percent)
{
    operate([&](MapOperations::Map& map, MapOperations::Cells cells) {
        return MapOperations::Multiply(map, cells, percent);
    });
}

void MapPage::Interpolate(MapOperations::Axis axis)
{
    operate([&](MapOperations::Map& map, MapOperations::Cells cells) {
        return MapOperations::Interpolate(map, cells, axis);
    });
}

void MapPage::Smooth()
{
    operate(&MapOperations::Smooth);
}

// Fill copies the value at m_anchor into every selected cell.
void MapPage::FillFromCursor()
{
    // The cell the selection was started from, not the far corner a drag or Shift moved to.
    const QPoint cursor = m_anchor;
    operate([&](MapOperations::Map& map, MapOperations::Cells cells) {
        // The anchor is a QPoint of column and row, so y is the row and x the column.
        return MapOperations::Fill(map, cells, cursor.y(), cursor.x());
    });
}

// The copied text carries the corner heading along with the selected values; the status is
// cleared.
void MapPage::CopyCells()
{
    const std::string text =
        MapClipboard::Copy(m_map->Values(), cells(), MapTableModel::CornerText().toStdString());
    QApplication::clipboard()->setText(QString::fromStdString(text));
    say({});
}

// Pastes in three stages (size, parse, place); a refusal at any stage leaves the map untouched and
// says why.
void MapPage::PasteCells()
{
    if (mapHidden())
        return;
    const QString text = QApplication::clipboard()->text();
    // Refused before any copy of it is made: no map's text is this long.
    if (size_t(text.size()) > MapClipboard::MaxTextBytes) {
        MapClipboard::Refusal tooLarge;
        tooLarge.kind = MapClipboard::Refusal::Kind::TooLarge;
        say(refusalText(tooLarge));
        return;
    }
    const MapClipboard::Parsed parsed = MapClipboard::Parse(text.toStdString());
    if (parsed.refusal.kind != MapClipboard::Refusal::Kind::None) {
        say(refusalText(parsed.refusal));
        return;
    }
    // Place decides where the parsed block lands, from the selection or from the cursor.
    const MapClipboard::Placement placed = MapClipboard::Place(parsed.block, cells());
    if (placed.refusal.kind != MapClipboard::Refusal::Kind::None) {
        say(refusalText(placed.refusal));
        return;
    }
    // The selection passed in is ignored: the cells Place chose are used instead.
    operate([&](MapOperations::Map& map, MapOperations::Cells) {
        return MapClipboard::Apply(map, parsed.block, placed.cells);
    });
    // The pasted block becomes the selection, so a further key acts on exactly those cells.
    SelectCells(QRect(QPoint(placed.cells.left, placed.cells.top),
                      QPoint(placed.cells.right, placed.cells.bottom)));
}

// The map page takes back the changes made on it and in its value dialog.
void MapPage::Undo()
{
    // The last argument chooses undo (false) or redo (true) among changes of the two sources.
    afterUndo(ChangeTexts::UndoInWindow(m_context,
                                        {ChangeSource::MapPage, ChangeSource::ValueDialog}, false));
}

void MapPage::Redo()
{
    afterUndo(ChangeTexts::UndoInWindow(m_context,
                                        {ChangeSource::MapPage, ChangeSource::ValueDialog}, true));
}

// Shared ending of undo and redo: status, redrawn grid and, if open, a rebuilt list of changes.
void MapPage::afterUndo(const QString& status)
{
    say(status);
    m_map->Refresh();
    if (Form_Changes->isVisible())
        fillChanges();
}

// Takes back, newest first, every change of this page and its value dialog with an operation
// number at or above the chosen one: with 9, 8, 7 and 5 still in effect and 7 chosen, it undoes 9,
// 8 and 7 and stops before 5.
void MapPage::UndoBackTo(uint32_t operation)
{
    QString status;
    for (;;) {
        const Change* next = nullptr;
        // The two sources keep separate undo lists; the higher operation number is the newer
        // change.
        for (ChangeSource s : {ChangeSource::MapPage, ChangeSource::ValueDialog}) {
            const Change* c = m_context.Ecu.Image().NextUndo(s);
            if (c && (!next || c->operation > next->operation))
                next = c;
        }
        if (!next || next->operation < operation)
            break;
        const uint32_t taking = next->operation;
        status = ChangeTexts::UndoInWindow(
            m_context, {ChangeSource::MapPage, ChangeSource::ValueDialog}, false);
        // Declined, or nothing taken back: stop where the installer said.
        const Change* after = m_context.Ecu.Image().NextUndo(next->source);
        // If the same change is still next in its source, this undo did nothing, and without this
        // stop the loop would try it forever.
        if (after && after->operation == taking)
            break;
    }
    // The status shown is the one from the last undo tried.
    afterUndo(status);
}

// Rebuilds the changes list from the image's change history.
void MapPage::fillChanges()
{
    List_Changes->clear();
    // One row per operation still in effect, newest first.
    const std::vector<Change>& changes = m_context.Ecu.Image().Changes();
    for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
        if (it->undone ||
            (it->source != ChangeSource::MapPage && it->source != ChangeSource::ValueDialog))
            continue;
        auto* item =
            new QTreeWidgetItem({ChangeTexts::Summary(*it, m_context.Ecu.ControllerData().Bytes()),
                                 it->Cells() > 0 ? QString::number(it->Cells()) : QString()});
        item->setData(0, Qt::UserRole, it->operation);
        List_Changes->addTopLevelItem(item);
    }
    // The newest row starts selected, so Enter at once undoes only the latest change.
    if (List_Changes->topLevelItemCount() > 0)
        List_Changes->setCurrentItem(List_Changes->topLevelItem(0));
    for (int c = 0; c < List_Changes->columnCount(); ++c)
        List_Changes->resizeColumnToContents(c);
}

void MapPage::ShowChanges()
{
    fillChanges();
    Form_Changes->ShowForm();
}

// Repeated presses go from the map to the live time and back; from a capture's layer a press goes
// to the map, and the next press shows the live time.
void MapPage::ToggleDwell()
{
    // Hiding a capture's layer ends it: T shows the live time again.
    if (m_map->DwellShown() && m_captureShown) {
        m_captureShown = false;
        say({});
    }
    m_map->ShowDwell(m_map->DwellShown() ? nullptr : &m_dwell);
    showCaption();
}

bool MapPage::DwellShown() const
{
    return m_map->DwellShown();
}

// The layer shown: the capture's when it is on screen, otherwise the live time, even while the map
// is shown.
const MapDwell& MapPage::Dwell() const
{
    return m_map->DwellShown() && m_captureShown ? m_captureDwell : m_dwell;
}

void MapPage::OpenCapture()
{
    QString path;
    // A picker set in m_picker replaces the file dialog when one is set.
    if (m_picker) {
        path = m_picker();
    } else {
        QFileDialog dialog(this);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        // The translated filter is description and pattern split at '|': "Data files *.dat|*.dat"
        // gives "Data files *.dat (*.dat)"; a translation without '|' still gets the *.dat
        // pattern.
        const QStringList filter = Translate(QStringLiteral("Data files *.dat|*.dat")).split(u'|');
        dialog.setNameFilter(filter.value(0) + QStringLiteral(" (") +
                             filter.value(1, QStringLiteral("*.dat")) + QStringLiteral(")"));
        dialog.setDirectory(EventRecorder::CaptureFolder());
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().constFirst();
    }
    // A cancelled dialog or an empty pick leaves everything as it was.
    if (!path.isEmpty())
        LoadCapture(path);
}

// Reads a capture into its own time layer and shows it.
void MapPage::LoadCapture(const QString& path)
{
    Capture::CaptureData data;
    std::string error;
    // encodeName turns the path into the file system's own byte form before it becomes a
    // std::string.
    if (Capture::ReadCapture(QFile::encodeName(path).toStdString(), data, &error) !=
        Capture::ReadStatus::Ok) {
        // On a read error the layers and the caption stay as they were.
        m_context.ShowInfo(
            Translate(QStringLiteral("Error opening file")) + QStringLiteral(":\n") + path, false);
        return;
    }
    // Its own layer: the live time goes on beside it, and the capture's takes none of it.
    m_captureDwell.Clear();
    // Each capture row counts Capture::RowSeconds toward the cell that its rpm and petrol columns
    // fall in.
    m_captureDwell.AddCapture(data.main[Capture::RpmColumn], data.main[Capture::PetrolColumn],
                              Capture::RowSeconds);
    m_captureShown = true;
    m_map->ShowDwell(&m_captureDwell);
    showCaption();
    // The status names the file and how many cells the capture never reached.
    const int never = m_captureDwell.CellsNeverReached();
    say(TranslatePlural(QStringLiteral("Time per cell from %1: %2 cell never reached."),
                        QStringLiteral("Time per cell from %1: %2 cells never reached."),
                        uint64_t(never))
            .arg(QString::fromStdU16String(
                MessageText::Quote(QFileInfo(path).fileName().toStdU16String())))
            .arg(never));
}

// Keeps the anchor and the stretching flags in step with mouse and keys; the event still goes on
// to the grid unless it is Enter.
bool MapPage::eventFilter(QObject* watched, QEvent* event)
{
    QTableView* grid = StringGrid_Mapa_wtrysku;
    if (watched == grid->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex at = grid->indexAt(mouse->position().toPoint());
        // A press starts a selection there; with Shift it stretches the one already made.
        if (at.isValid() && !(mouse->modifiers() & Qt::ShiftModifier))
            m_anchor = QPoint(at.column(), at.row());
        // Only the left button drags; a right press clears the flag and leaves the cursor where it
        // is.
        m_dragging = mouse->button() == Qt::LeftButton;
    }
    if (watched == grid->viewport() && event->type() == QEvent::MouseButtonRelease && m_dragging) {
        // The cursor goes back where the drag began: the keys go on from there.
        grid->selectionModel()->setCurrentIndex(m_map->index(m_anchor.y(), m_anchor.x()),
                                                QItemSelectionModel::NoUpdate);
        m_dragging = false;
    }
    if (watched == grid && event->type() == QEvent::KeyPress) {
        const auto* press = static_cast<QKeyEvent*>(event);
        // Recorded before the grid handles the key, so the currentChanged that an arrow key causes
        // sees whether Shift is stretching the selection.
        m_extending = press->modifiers() & Qt::ShiftModifier;
        const int key = press->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ShowValueDialog();
            // Consumed, so the grid does not handle Enter itself.
            return true;
        }
    }
    if (watched == StringGrid_Mapa_wtrysku && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { PlaceMarker(); });
    return QWidget::eventFilter(watched, event);
}

// Binds the page's keys; shown tells when each is active, and the menu lists the same actions.
QList<TForm::Key> MapPage::Keys(const std::function<bool()>& shown)
{
    using Axis = MapOperations::Axis;
    const auto ctrl = Qt::ControlModifier;
    const auto shift = Qt::ShiftModifier;
    // Plus and asterisk are listed with and without Shift, since many keyboards send them with
    // Shift held.
    QList<TForm::Key> keys = {
        {Qt::Key_Plus, [this] { AddPoints(StepPoints); }, shown},
        {Qt::Key_Plus, [this] { AddPoints(StepPoints); }, shown, shift},
        {Qt::Key_Minus, [this] { AddPoints(-StepPoints); }, shown},
        {Qt::Key_Asterisk, [this] { MultiplyPercent(StepPercentUp); }, shown},
        {Qt::Key_Asterisk, [this] { MultiplyPercent(StepPercentUp); }, shown, shift},
        {Qt::Key_Slash, [this] { MultiplyPercent(StepPercentDown); }, shown},
        {Qt::Key_H, [this] { Interpolate(Axis::Rows); }, shown},
        {Qt::Key_V, [this] { Interpolate(Axis::Columns); }, shown},
        {Qt::Key_B, [this] { Interpolate(Axis::Both); }, shown},
        {Qt::Key_S, [this] { Smooth(); }, shown},
        {Qt::Key_F, [this] { FillFromCursor(); }, shown},
        {Qt::Key_T, [this] { ToggleDwell(); }, shown},
        {Qt::Key_O, [this] { OpenCapture(); }, shown},
        {Qt::Key_C, [this] { CopyCells(); }, shown, ctrl},
        {Qt::Key_V, [this] { PasteCells(); }, shown, ctrl},
        {Qt::Key_F11, [this] { ShowChanges(); }, shown},
        // The page's own changes and its value dialog's; the change-over page has its own.
        {Qt::Key_F3, [this] { Undo(); }, shown},
        {Qt::Key_F9, [this] { Redo(); }, shown},
        {Qt::Key_Z, [this] { Undo(); }, shown, ctrl},
        {Qt::Key_Y, [this] { Redo(); }, shown, ctrl},
    };
    return keys;
}

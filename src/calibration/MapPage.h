#pragma once

#include "calibration/ChangeOverRules.h"
#include "calibration/MapDwell.h"
#include "calibration/MapOperations.h"
#include "model/NodePath.h"
#include "widgets/Form.h"

#include <QList>
#include <QRect>
#include <QWidget>
#include <functional>

class AppContext;
class MapTableModel;
class MapTrailOverlay;
class QGroupBox;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class QTreeWidget;
class ShadowButton;
class SwitchPanel;

// The map page of the calibration window: the grid of correction coefficients, coloured by
// value, with the operating point, its trail and the time-per-cell layer; the operations on
// the selection (or the whole map) from the keyboard and the mouse, each sending node 2.0.0
// once; copy and paste as spreadsheet text; undo and redo of every change of this
// connection and the list of them; the autocalibration buttons and the switch panel, whose
// handlers stay with the window.
class MapPage : public QWidget
{
    Q_OBJECT
public:
    MapPage(AppContext& context, QWidget* parent = nullptr);

    void TranslateComponents();
    // The grid shows the block's map again.
    void Refresh();
    // The page was opened: the time per cell starts again from nothing.
    void Opened();
    // One refresh of the window's timer, `seconds` after the last: the marker, the trail and
    // the time per cell follow the live values while they are `live`.
    void RefreshLive(bool live, double seconds);
    // No live values: no marker, no LEDs.
    void ShowNoValues();
    void PlaceMarker();

    // The selected cells in map coordinates (x = column 0-5, y = row 0-14); the current cell
    // when nothing is selected.
    QRect Selection() const;
    void SelectCells(const QRect& cells);
    ChangeOverRules::MapCell MarkerCell() const { return m_markerCell; }
    // The cell the selection started from, which fill copies (x column, y row).
    QPoint Cursor() const { return m_anchor; }
    void ShowValueDialog();

    // The operations, on the selection; each sends 2.0.0 once when a cell changed.
    void AddPoints(int points);
    void MultiplyPercent(int percent);
    void Interpolate(MapOperations::Axis axis);
    void Smooth();
    void FillFromCursor();
    void CopyCells();
    void PasteCells();
    void Undo();
    void Redo();
    // Takes back the page's changes from the newest down to (and with) `operation`.
    void UndoBackTo(uint32_t operation);
    void ShowChanges();
    void ToggleDwell();
    bool DwellShown() const;
    // Fills the time-per-cell layer from a capture file and shows it.
    void OpenCapture();
    void LoadCapture(const QString& path);
    // Tests choose the capture file in place of the file dialog.
    void SetCaptureFilePicker(std::function<QString()> picker) { m_picker = std::move(picker); }

    // What the page says after an operation: cells held at the bounds, a refused paste.
    QString StatusText() const;
    // The time-per-cell layer shown (a capture's or the live one), else the live one.
    const MapDwell& Dwell() const;
    const OperatingTrail& Trail() const { return m_trail; }
    double Now() const { return m_now; }
    MapTableModel* Model() const { return m_map; }

    // The page's keys for the window's table, acting while `shown` says the page is up.
    QList<TForm::Key> Keys(const std::function<bool()>& shown);

    QLabel* Label46;
    QTableView* StringGrid_Mapa_wtrysku;
    QLabel* Label_MapCorner;
    QPushButton* B_W;
    QGroupBox* GroupBox_Autocalibration;
    ShadowButton* Button_Idling;
    ShadowButton* Button_Cal_Drive;
    QGroupBox* GroupBox_Manual;
    SwitchPanel* Panel1;
    ShadowButton* Button_Undo;
    ShadowButton* Button_Redo;
    ShadowButton* Button_Changes;
    QLabel* Label_Keys;
    QLabel* Label_Status;
    ShadowButton* Button_Exit;
    // The operations for the mouse: the grid's right button, each with its key.
    QMenu* Menu_Map;
    // The list of this connection's changes, newest first, in a dialog of its own.
    TForm* Form_Changes;
    QTreeWidget* List_Changes;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MapOperations::Cells cells() const;
    // Runs `op` on a copy of the block's map and the selection, then finishes as below.
    void operate(
        const std::function<MapOperations::Result(MapOperations::Map&, MapOperations::Cells)>& op);
    // Writes the result into the block and sends 2.0.0 once if a cell changed.
    void finish(const MapOperations::Map& map, MapOperations::Result result);
    void say(const QString& text);
    // The caption over the grid names what its cells show.
    void showCaption();
    // True, and says so, while the grid shows the time per cell: the map cannot be seen, so
    // it is not changed.
    bool mapHidden();
    void buildMenu();
    void showHeld(const MapOperations::Result& result);
    void fillChanges();
    // Says that there was nothing to take back or make again, or that the change was.
    void afterUndo(const QString& status);

    AppContext& m_context;
    MapTableModel* m_map;
    MapTrailOverlay* m_trailOverlay;
    ChangeOverRules::MapCell m_markerCell;
    MapDwell m_dwell; // fed by the live values while the page runs
    MapDwell m_captureDwell;
    bool m_captureShown = false; // the layer shown is the capture's
    OperatingTrail m_trail;
    double m_now = 0;
    std::function<QString()> m_picker;
    // The cell a selection started from (x column, y row): what fill copies, drawn framed.
    QPoint m_anchor{0, 0};
    bool m_dragging = false;  // the mouse is stretching a selection
    bool m_extending = false; // the last key held Shift: it stretched the selection
    // The menu's actions, each with the catalogue key of its text.
    QList<QPair<QAction*, const char*>> m_menuTexts;
};

#pragma once

#include "calibration/MapDwell.h"
#include "calibration/MapOperations.h"
#include "model/Controller_data.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <array>

class QLocale;

// The correction map of the block as a table: 15 rows of petrol injection time ("1 ms" to
// "15 ms") by 6 columns of engine speed ("1000" to "6000"), each cell its coefficient in
// percent, its ground shaded by value on a scale centred on 100 with text readable on it.
// The second layer shows instead how long the engine ran in each cell. Views show it; the
// block stays the one copy of the values.
class MapTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    MapTableModel(const CONTROLLER_BLOCK& block, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The heading over both headers' corner, translated.
    static QString CornerText();
    // The 90 cells as the map rules take them.
    MapOperations::Map Values() const;
    // Tells the views the block's map has changed (a reply, a file, an edit).
    void Refresh();

    // The time-per-cell layer over the values, read from `dwell` (kept by the caller).
    void ShowDwell(const MapDwell* dwell);
    bool DwellShown() const { return m_dwell != nullptr; }
    // The ground of a cell as the view paints it.
    QColor Ground(int row, int column) const
    {
        return m_grounds[size_t(MapOperations::Index(row, column))];
    }

private:
    QColor ground(int row, int column) const;
    // Seconds as the layer writes them: "12.4 s" (`format` the translated "%1 s"), "-" for a
    // cell never reached.
    static QString secondsText(double seconds, const QLocale& locale, const QString& format);

    const CONTROLLER_BLOCK& m_block;
    const MapDwell* m_dwell = nullptr;
    // Each cell's ground and ink as last refreshed: a repaint only reads them.
    std::array<QColor, MapOperations::CellCount> m_grounds;
    std::array<QColor, MapOperations::CellCount> m_inks;
    // The time-per-cell layer's texts as last refreshed.
    std::array<QString, MapOperations::CellCount> m_seconds;
};

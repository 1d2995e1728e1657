/*
 * Presents the block's 15×6 correction map to Qt views, either as each cell's coefficient or as a
 * time-per-cell layer taken from a MapDwell. Refresh computes every cell's ground colour, ink and
 * (with the layer) its seconds text into arrays, then signals that the whole grid changed. data()
 * and Ground() only read those arrays, except the coefficient text, which is read from the block
 * at each call. ShowDwell switches the layer and refreshes, so a caller that changes the block or
 * the dwell data must call Refresh to recolour the grid.
 */
#include "calibration/MapTableModel.h"

#include "runtime/Translator.h"
#include "widgets/Look.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

// The flat index from MapOperations::Index is used directly on the block's Map array, so both must
// agree on the grid's size.
static_assert(MapOperations::Rows == CONTROLLER_DATA::MapRows &&
              MapOperations::Columns == CONTROLLER_DATA::MapColumns);

MapTableModel::MapTableModel(const CONTROLLER_BLOCK& block, QObject* parent)
    : QAbstractTableModel(parent), m_block(block)
{
    Refresh();
}

int MapTableModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has rows, and no cell has children.
    return parent.isValid() ? 0 : MapOperations::Rows;
}

int MapTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : MapOperations::Columns;
}

QVariant MapTableModel::data(const QModelIndex& index, int role) const
{
    // Indexes from another model or out of range yield an empty value, not an out-of-bounds read.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // With the layer shown, the text is the cached seconds string; otherwise the coefficient
        // is formatted from the block at each call.
        if (m_dwell)
            return m_seconds[size_t(MapOperations::Index(index.row(), index.column()))];
        return QString::number(m_block.Map[MapOperations::Index(index.row(), index.column())]);
    case Qt::BackgroundRole:
        return Ground(index.row(), index.column());
    case Qt::ForegroundRole:
        return m_inks[size_t(MapOperations::Index(index.row(), index.column()))];
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    default:
        return {};
    }
}

QVariant MapTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || section < 0)
        return {};
    // Column section 0 reads "1000" and section 5 reads "6000"; sections past the grid get no
    // header.
    if (orientation == Qt::Horizontal)
        return section < MapOperations::Columns ? QVariant(QString::number((section + 1) * 1000))
                                                : QVariant();
    // Row section 0 reads "1 ms" and row 14 reads "15 ms".
    return section < MapOperations::Rows ? QVariant(QStringLiteral("%1 ms").arg(section + 1))
                                         : QVariant();
}

QString MapTableModel::CornerText()
{
    return Translate(QStringLiteral("RPM/inj"));
}

MapOperations::Map MapTableModel::Values() const
{
    MapOperations::Map values{};
    // Copies the block's cells in their stored order, the same order MapOperations::Index uses.
    std::copy(std::begin(m_block.Map), std::end(m_block.Map), values.begin());
    return values;
}

QColor MapTableModel::ground(int row, int column) const
{
    if (m_dwell) {
        // The square root lets short stays show beside the longest one.
        const double most = m_dwell->MostSeconds();
        // Example: 9 s in a cell when the longest stay is 36 s gives a share of sqrt(0.25) = 0.5,
        // halfway to the hot colour. With no time recorded anywhere, every cell keeps the plain
        // ground.
        const double share = most > 0 ? std::sqrt(m_dwell->Seconds(row, column) / most) : 0.0;
        return Look::Mix(Look::FieldGround, Look::DwellHot, share);
    }
    return Look::MapShade(m_block.Map[MapOperations::Index(row, column)], Look::FieldGround,
                          Look::MapScreenLean, Look::MapScreenRich, Look::MapScreenSpan);
}

QString MapTableModel::secondsText(double seconds, const QLocale& locale, const QString& format)
{
    // Zero or negative seconds both print "-".
    if (seconds <= 0)
        return QStringLiteral("-");
    // One decimal in the page's language, so 12.36 becomes "12.4 s" with a point or comma as that
    // locale writes it.
    return format.arg(locale.toString(seconds, 'f', 1));
}

void MapTableModel::ShowDwell(const MapDwell* dwell)
{
    // Not a reset: the selection and the cursor stay where the installer put them.
    m_dwell = dwell;
    Refresh();
}

void MapTableModel::Refresh()
{
    // The layer's texts are made here, the language looked up once, not at every repaint.
    QLocale locale;
    QString format;
    if (m_dwell) {
        locale = QLocale(Translator::instance().language());
        format = Translate(QStringLiteral("%1 s"));
    }
    // Grounds and inks are recomputed for every cell in both layers; seconds texts only while a
    // layer is shown, so stale texts stay unused otherwise.
    for (int r = 0; r < MapOperations::Rows; ++r)
        for (int c = 0; c < MapOperations::Columns; ++c) {
            const auto i = size_t(MapOperations::Index(r, c));
            m_grounds[i] = ground(r, c);
            m_inks[i] = Look::InkOn(m_grounds[i]);
            if (m_dwell)
                m_seconds[i] = secondsText(m_dwell->Seconds(r, c), locale, format);
        }
    // One change covering all 90 cells; headers are not included.
    emit dataChanged(index(0, 0), index(MapOperations::Rows - 1, MapOperations::Columns - 1),
                     {Qt::DisplayRole, Qt::BackgroundRole, Qt::ForegroundRole});
}

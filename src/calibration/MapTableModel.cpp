#include "calibration/MapTableModel.h"

#include "runtime/Translator.h"

#include <algorithm>

static_assert(MapOperations::Rows == CONTROLLER_DATA::MapRows &&
              MapOperations::Columns == CONTROLLER_DATA::MapColumns);

MapTableModel::MapTableModel(const CONTROLLER_BLOCK& block, QObject* parent)
    : QAbstractTableModel(parent), m_block(block)
{
}

int MapTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : MapOperations::Rows;
}

int MapTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : MapOperations::Columns;
}

QVariant MapTableModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString::number(m_block.Map[MapOperations::Index(index.row(), index.column())]);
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
    if (orientation == Qt::Horizontal)
        return section < MapOperations::Columns ? QVariant(QString::number((section + 1) * 1000))
                                                : QVariant();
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
    std::copy(std::begin(m_block.Map), std::end(m_block.Map), values.begin());
    return values;
}

void MapTableModel::Refresh()
{
    emit dataChanged(index(0, 0), index(MapOperations::Rows - 1, MapOperations::Columns - 1),
                     {Qt::DisplayRole});
}

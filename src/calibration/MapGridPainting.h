#pragma once

#include <QFont>
#include <QHash>
#include <QPoint>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QWidget>

class MapPage;
class QTableView;

// A cell of the map page's grid on its own ground with its own ink; a selected cell keeps
// them and gets a frame, so that the colours stay readable under the selection, and the
// cursor cell (`cursor`, x the column, y the row, kept by the page) a second frame inside it.
class MapCellDelegate : public QStyledItemDelegate
{
public:
    MapCellDelegate(const QPoint& cursor, QObject* parent)
        : QStyledItemDelegate(parent), m_cursor(cursor)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    static constexpr qsizetype MaxTexts = 2000;
    const QPoint& m_cursor;
    mutable QFont m_font;
    mutable QHash<QString, QStaticText> m_texts;
};

// The operating point's last seconds, drawn over the grid's cells as fading dots.
class MapTrailOverlay : public QWidget
{
public:
    MapTrailOverlay(const MapPage& page, QTableView* grid);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const MapPage& m_page;
    QTableView* m_grid;
};

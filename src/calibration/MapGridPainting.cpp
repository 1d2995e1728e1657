/*
 * Paints the map page's grid cells and the operating trail drawn over them. MapCellDelegate fills
 * each cell with its model's background colour and frames selected and cursor cells. It draws each
 * cell's text centred, using a cache of prepared static texts keyed by string. MapTrailOverlay is
 * a child of the grid's viewport that ignores the mouse. On each paint it asks the page for its
 * trail and clock and draws one fading dot per point in that point's cell.
 */
#include "calibration/MapGridPainting.h"

#include "calibration/MapPage.h"
#include "widgets/Look.h"

#include <QPainter>
#include <QTableView>
#include <algorithm>

namespace {

// Four bars, not a stroked outline: a held key repeats a repaint of a whole selected map.
void Frame(QPainter* painter, const QRect& r, int width, const QColor& colour)
{
    // Top, bottom, left and right bars, each `width` pixels thick inside r; QRect::bottom() and
    // right() are the last pixel, hence the +1.
    painter->fillRect(QRect(r.left(), r.top(), r.width(), width), colour);
    painter->fillRect(QRect(r.left(), r.bottom() - width + 1, r.width(), width), colour);
    painter->fillRect(QRect(r.left(), r.top(), width, r.height()), colour);
    painter->fillRect(QRect(r.right() - width + 1, r.top(), width, r.height()), colour);
}

} // namespace

void MapCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    QStyleOptionViewItem o(option);
    initStyleOption(&o, index);
    painter->save();
    painter->fillRect(o.rect, index.data(Qt::BackgroundRole).value<QColor>());
    // Frame thickness follows the row height: a 36-pixel row gets 3-pixel frames, and a frame is
    // never thinner than 2.
    const int w = std::max(2, o.rect.height() / 12);
    if (o.state & QStyle::State_Selected)
        Frame(painter, o.rect.adjusted(1, 1, -1, -1), w, Look::MapSelection);
    if (index.row() == m_cursor.y() && index.column() == m_cursor.x()) {
        // A dark line inside the frame keeps it apart from a light ground (the time layer).
        const QRect r = o.rect.adjusted(w + 2, w + 2, -w - 2, -w - 2);
        Frame(painter, r, w, Look::MapCursor);
        Frame(painter, r.adjusted(w, w, -w, -w), 1, Look::FieldGround);
    }
    painter->setPen(index.data(Qt::ForegroundRole).value<QColor>());
    painter->setFont(o.font);
    // Laying text out is most of a repaint's cost: each text is laid out once.
    if (o.font != m_font) {
        m_texts.clear();
        m_font = o.font;
    }
    auto found = m_texts.find(o.text);
    if (found == m_texts.end()) {
        // Once the cache holds more than MaxTexts it is emptied rather than trimmed, which bounds
        // memory when many distinct values appear.
        if (m_texts.size() > MaxTexts)
            m_texts.clear();
        QStaticText text(o.text);
        text.setTextFormat(Qt::PlainText);
        text.prepare(QTransform(), o.font);
        found = m_texts.insert(o.text, text);
    }
    const QSizeF size = found->size();
    // Centred by subtracting half the laid-out text size from the cell's centre.
    painter->drawStaticText(QPointF(o.rect.center()) -
                                QPointF(size.width() / 2, size.height() / 2) + QPointF(0.5, 0.5),
                            found.value());
    painter->restore();
}

MapTrailOverlay::MapTrailOverlay(const MapPage& page, QTableView* grid)
    : QWidget(grid->viewport()), m_page(page), m_grid(grid)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void MapTrailOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (const OperatingTrail::Point& point : m_page.Trail().Points()) {
        const QRect cell = m_grid->visualRect(m_grid->model()->index(point.row, point.column));
        const double strength = m_page.Trail().Strength(point, m_page.Now());
        QColor colour = Look::TrailPoint;
        // Alpha runs from 0.15 for a point at the trail's end to 0.75 for the newest, so old
        // points stay faintly visible.
        colour.setAlphaF(float(0.15 + 0.6 * strength));
        p.setBrush(colour);
        // The radius is 12% of the cell's smaller side, and at least 2 px.
        const double radius = std::max(2.0, std::min(cell.width(), cell.height()) * 0.12);
        // Left of the number, so that the trail never hides it.
        const QPointF at(cell.left() + cell.width() * 0.15, QRectF(cell).center().y());
        p.drawEllipse(at, radius, radius);
    }
}

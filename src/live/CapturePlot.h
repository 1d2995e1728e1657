#pragma once

#include "live/CaptureEnvelope.h"

#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

// The capture viewer's plots: one strip per chosen channel over a common time axis, the
// fuel state as petrol and gas bands behind them, a cursor whose row every channel reads
// out at the right, a selection with its minimum, maximum and mean, and marked events.
// Each strip draws one minimum-maximum bar per pixel column, so the cost of a repaint
// depends on the width of the window, not on the length of the capture.
class CapturePlot : public QWidget
{
    Q_OBJECT
public:
    struct Marker
    {
        size_t row;
        QString text;
    };

    explicit CapturePlot(QWidget* parent = nullptr);

    // Shows a capture whole; null shows nothing. The envelope must outlive the plot's use.
    void SetCapture(const Capture::CaptureEnvelope* envelope);
    void SetChannels(const std::vector<int>& channels);
    const std::vector<int>& Channels() const { return m_channels; }
    void SetMarkers(std::vector<Marker> markers);

    // Keyboard and mouse alike: pan by a part of the width, zoom about the cursor, go to the
    // start or the end, move the cursor by rows.
    void Pan(double widths);
    void Zoom(double factor);
    void ZoomAt(double factor, double anchorRow);
    void GoHome();
    void GoEnd();
    void StepCursor(long rows);
    // Shows rows around `row` (`spanRows` wide) with the cursor on it.
    void ShowRow(size_t row, double spanRows);
    // First press starts a selection at the cursor, the second ends it, a third clears it.
    void MarkSelection();
    void ClearSelection();

    size_t CursorRow() const { return m_cursor; }
    // The selected rows [first, last), if any.
    std::optional<std::pair<size_t, size_t>> Selection() const;
    double FirstRow() const { return m_first; }
    double RowsPerPixel() const { return m_rowsPerPixel; }
    int PlotWidth() const;

    // "mm:ss" (or "h:mm:ss") of a row, from the start of the capture.
    static QString TimeText(size_t row);
    // "min 0.12  max 0.85  mean 0.47" of a selection, all with the channel's decimals.
    static QString StatsText(const Capture::SelectionStats& stats, int decimals);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    size_t rows() const;
    double rowAt(double x) const;
    double xOf(double row) const;
    void clampView();
    void keepCursorInView();
    int readoutWidth() const;
    int axisHeight() const;
    int headerHeight() const;
    void fillBands() const;
    Capture::MinMax drawTrace(int channel, const QRect& strip, QRgb colour) const;
    void paintScale(class QPainter& p, int channel, const QRect& strip,
                    const Capture::MinMax& range) const;
    void paintAxis(QPainter& p, const QRect& area) const;
    void paintReadout(QPainter& p, const QRect& area, const std::vector<QRect>& strips) const;

    const Capture::CaptureEnvelope* m_envelope = nullptr;
    std::vector<int> m_channels;
    std::vector<Marker> m_markers;
    double m_first = 0;
    double m_rowsPerPixel = 1;
    size_t m_cursor = 0;
    std::optional<size_t> m_selectionStart;
    std::optional<size_t> m_selectionEnd;
    // Mouse: dragging pans, dragging with Shift or the right button selects.
    enum class Drag
    {
        None,
        Pan,
        Select,
    };
    Drag m_drag = Drag::None;
    double m_dragX = 0;
    double m_dragFirst = 0;
    mutable std::vector<Capture::MinMax> m_columns; // scratch for one strip
    mutable std::vector<QRgb> m_line;               // scratch: one line of band colours
    mutable QImage m_image;                         // the bands and traces of one repaint
    // Statistics of the selection, kept until it changes: a long selection takes a while.
    mutable std::optional<std::pair<size_t, size_t>> m_statsFor;
    mutable std::vector<Capture::SelectionStats> m_stats;
};

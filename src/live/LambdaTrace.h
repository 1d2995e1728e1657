#pragma once

#include <QPixmap>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <array>

// The scrolling lambda trace: always 150 points; each refresh drops the oldest and adds one
// at the next X, clamped into the vertical range. A point not yet received (or added as NaN)
// is no value: the line leaves it out rather than draw it at the bottom. Painted by us: a
// grid, the range on the left axis under its title, and the line.
class LambdaTrace : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Points = 150;

    explicit LambdaTrace(QWidget* parent = nullptr);

    void SetRange(double minimum, double maximum);
    double Minimum() const { return m_minimum; }
    double Maximum() const { return m_maximum; }
    // Clamps `y` into the range and appends it at the last X + 1; NaN appends a gap.
    void AddPoint(float y);
    // Point `i` from the oldest (0) to the newest (Points - 1); y is NaN where there is none.
    QPointF Point(int i) const;
    // The pieces of line the trace draws: runs of consecutive points that have a value.
    int LineRuns() const;
    void SetAxisTitle(const QString& title);

    int PaintCount() const { return m_paints; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent*) override { m_background = QPixmap(); }

private:
    QRect plotArea() const;
    void paintBackground(QPainter& painter, const QRect& plot) const;

    std::array<float, Points> m_values;
    std::array<QPointF, Points> m_line{};
    int m_oldest = 0;
    double m_lastX = Points - 1;
    double m_minimum = 0.0;
    double m_maximum = 1.0;
    QString m_title;
    QPixmap m_background;
    int m_paints = 0;
};

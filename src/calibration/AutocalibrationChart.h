#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <optional>
#include <utility>

// The autocalibration chart: petrol injection time against engine speed on fixed axes, the
// finished points as green squares, and for the point being calibrated a pair of green
// band lines. The band lasts only until the chart is next repainted from scratch, the way
// lines drawn straight onto a canvas would. Painted by us, no chart library.
class AutocalibrationChart : public QWidget
{
    Q_OBJECT
public:
    static constexpr double RpmMinimum = 500.0;
    static constexpr double RpmMaximum = 6500.0;
    static constexpr double MsMinimum = 0.0;
    static constexpr double MsMaximum = 15.0;

    explicit AutocalibrationChart(QWidget* parent = nullptr);

    void SetAxisTitles(const QString& bottom, const QString& left);
    // Pixel position of an engine speed / injection time, in this widget's coordinates.
    double XPosition(double rpm) const;
    double YPosition(double ms) const;
    QRect PlotArea() const;

    void AddPoint(double rpm, double ms);
    void ClearPoints();
    const QList<QPointF>& Points() const { return m_points; }

    // Two vertical lines at these engine speeds until the next Repaint.
    void DrawBand(double lowRpm, double highRpm);
    // Repaints from scratch: the band goes.
    void Repaint();
    const std::optional<std::pair<double, double>>& Band() const { return m_band; }
    int BandDrawCount() const { return m_bandDraws; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QPointF> m_points;
    std::optional<std::pair<double, double>> m_band;
    int m_bandDraws = 0;
    QString m_bottomTitle;
    QString m_leftTitle;
};

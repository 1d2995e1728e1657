#pragma once

#include <QColor>
#include <QWidget>
#include <array>

// A vertical bar gauge: a column of lamp segments beside a numbered scale. Each segment takes
// the colour of the band its middle lies in (three bands, each from/to a value and a colour);
// segments up to the value are lit, the others dimmed. Repaints only when the lit part,
// the bands or the scale change.
class LineMeter : public QWidget
{
    Q_OBJECT
public:
    explicit LineMeter(QWidget* parent = nullptr);

    // Scale from `minimum` to `maximum`, numbered every `step`, minor ticks every `minorStep`,
    // labels with `decimals` decimals.
    void SetScale(double minimum, double maximum, double step, double minorStep, int decimals);
    double Minimum() const { return m_minimum; }
    double Maximum() const { return m_maximum; }

    struct Band
    {
        double from = 0.0;
        double to = 0.0;
        QColor colour;
        bool operator==(const Band&) const = default;
    };
    // Band 0, 1 or 2.
    void SetBand(int index, double from, double to, const QColor& colour);
    const Band& BandAt(int index) const { return m_bands[size_t(index)]; }

    // Values outside the scale are kept as they are; the bar simply shows empty or full.
    void SetValue(double value);
    double Value() const { return m_value; }
    // Without live values no segment is lit, rather than an old reading.
    void SetLive(bool live);
    bool IsLive() const { return m_live; }

    int PaintCount() const { return m_paints; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int Segments = 40;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int litSegments(double value) const;
    QColor bandColour(double value) const;

    double m_minimum = 0.0;
    double m_maximum = 100.0;
    double m_step = 10.0;
    double m_minorStep = 5.0;
    int m_decimals = 0;
    std::array<Band, 3> m_bands{};
    double m_value = 0.0;
    bool m_live = true;
    int m_paints = 0;
};

#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

// A round dial with a needle, minor ticks, numbered major ticks, a caption ("RPM|x1000":
// '|' breaks the line) and two coloured zones given in percent of the scale, followed by a
// third zone up to the end. Repaints only when something it shows changes.
class AngularMeter : public QWidget
{
    Q_OBJECT
public:
    explicit AngularMeter(QWidget* parent = nullptr);

    void SetScale(double minimum, double maximum, int ticks, int labels);
    void SetCaption(const QString& caption);
    // Zone 1 runs from the start over `percent1` of the scale, zone 2 over the next
    // `percent2`; the rest is zone 3.
    void SetZones(int percent1, int percent2);
    void SetZoneColours(const QColor& zone1, const QColor& zone2, const QColor& zone3);
    void SetLabelFontSize(int pixels);
    // Values outside the scale are kept; the needle stops at the scale's ends.
    void SetValue(double value);
    double Value() const { return m_value; }
    // Without live values the dial shows no needle rather than an old reading.
    void SetLive(bool live);
    bool IsLive() const { return m_live; }
    int Percent1() const { return m_percent1; }
    int Percent2() const { return m_percent2; }

    // A widget (the number of the value) kept centred in the dial's lower half.
    void SetInset(QWidget* inset);

    int PaintCount() const { return m_paints; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double angleOf(double value) const;
    void placeInset();
    // Everything but the needle, drawn again only when the scale, zones, caption or size
    // change; a new value then costs one pixmap copy and the needle.
    void paintFace(QPainter& painter) const;
    void invalidateFace();

    double m_minimum = 0.0;
    double m_maximum = 8.0;
    int m_ticks = 80;
    int m_labels = 8;
    QString m_caption;
    int m_percent1 = 0;
    int m_percent2 = 0;
    QColor m_zone1{255, 255, 0};
    QColor m_zone2{0, 255, 0};
    QColor m_zone3{255, 0, 0};
    int m_labelFontPixels = 0;
    double m_value = 0.0;
    bool m_live = true;
    QPointer<QWidget> m_inset;
    QPixmap m_face;
    int m_paints = 0;
};

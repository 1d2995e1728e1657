#pragma once

#include "link/LinkStats.h"

#include <QWidget>

class LedShape;
class QLabel;

// The link's state in a lamp and a word (good, poor, none); the figures behind it show on
// hover and, when asked for, in a panel below.
class LinkIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit LinkIndicator(QWidget* parent = nullptr);

    void SetFigures(const LinkStats::Figures& figures);
    // The port itself is gone (an adapter pulled out): said in place of the link's health.
    void SetAdapterMissing(bool missing);
    LinkHealth Health() const { return m_health; }
    void SetFiguresShown(bool shown);
    bool FiguresShown() const;
    // The figures as shown, in the program's language.
    static QString FiguresText(const LinkStats::Figures& figures);
    static QString HealthText(LinkHealth health);
    // Texts again after a language change.
    void Retranslate();
    // The key that shows the figures, as the window names it.
    void SetKeyHint(const QString& text);

    LedShape* Lamp;
    QLabel* Label_State;
    QLabel* Label_Key;
    QLabel* Label_Figures;

private:
    void showLamp();

    LinkHealth m_health = LinkHealth::None;
    bool m_adapterMissing = false;
    LinkStats::Figures m_figures;
};

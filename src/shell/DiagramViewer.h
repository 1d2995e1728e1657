#pragma once

#include "widgets/Form.h"

#include <QPixmap>

class QLabel;

// A plain window showing the wiring diagram picture scaled to fit; Esc, F10 or Enter
// close it.
class DiagramViewer : public TForm
{
    Q_OBJECT
public:
    explicit DiagramViewer(QWidget* parent = nullptr);

    bool LoadPicture(const QString& path);
    bool FormKeyDown(QKeyEvent* event) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rescale();

    QLabel* m_picture;
    QPixmap m_pixmap;
};

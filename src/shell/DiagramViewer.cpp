/*
 * Shows one picture above a right-aligned exit hint. The loaded pixmap is kept unscaled and scaled
 * again to the label's size on each resize, so repeated resizing never degrades it.
 */
#include "shell/DiagramViewer.h"

#include "i18n/Translator.h"
#include "widgets/Look.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

DiagramViewer::DiagramViewer(QWidget* parent) : TForm(Kind::Screen, parent)
{
    setObjectName(QStringLiteral("DiagramViewer"));
    m_picture = new QLabel(this);
    m_picture->setAlignment(Qt::AlignCenter);
    // A QLabel's minimum size follows its pixmap by default; a 1×1 minimum lets the layout shrink
    // the label and the window below the picture's size.
    m_picture->setMinimumSize(1, 1);
    auto* hint = new QLabel(Translate(QStringLiteral("F10 Exit")), this);
    Look::StyleText(hint, 14);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_picture, 1);
    layout->addWidget(hint, 0, Qt::AlignRight);
}

bool DiagramViewer::LoadPicture(const QString& path)
{
    if (!m_pixmap.load(path))
        return false;
    rescale();
    return true;
}

bool DiagramViewer::FormKeyDown(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_F10:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        close();
        // Returning true marks the key as handled; any other key is passed on.
        return true;
    default:
        return false;
    }
}

void DiagramViewer::resizeEvent(QResizeEvent* event)
{
    TForm::resizeEvent(event);
    rescale();
}

void DiagramViewer::rescale()
{
    if (m_pixmap.isNull())
        return;
    m_picture->setPixmap(
        m_pixmap.scaled(m_picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

/*
 * Shows the wiring diagram in a window with a menu bar (print, exit) above a scroll area that
 * holds the picture in a label. LoadPicture prefers a copy of the picture in the current language
 * and records its path, and PrintDiagram later reads that file again from disk. FormShow runs on
 * every show and on every resize while visible. It works out along which axes the picture
 * overflows the viewport, and those two flags decide whether mouse dragging moves the view and
 * which cursor the picture shows. An event filter on the label sends its mouse events to the drag
 * handlers, while bound keys step the scroll bars.
 */
#include "dialogs/Unit_Help.h"

#include "connection/AppContext.h"
#include "runtime/SetupIni.h"
#include "runtime/Translator.h"
#include "widgets/Look.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

const char* const MenuStyle =
    "QMenuBar { background: @FieldGround; color: @Text; border-bottom: 1px solid @FrameLine; }"
    "QMenuBar::item { padding: 4px 12px; background: transparent; }"
    "QMenuBar::item:selected, QMenuBar::item:pressed { background: @Maroon; }"
    "QMenu { background: @FieldGround; color: @Text; border: 1px solid @FrameLine; }"
    "QMenu::item { padding: 5px 28px 5px 18px; }"
    "QMenu::item:selected { background: @Maroon; }"
    "QMenu::separator { height: 1px; background: @FrameLine; margin: 4px 8px; }";

} // namespace

// Until LoadPicture succeeds, printing reads the diagram from the data folder under its fixed file
// name.
TForm_Help::TForm_Help(AppContext& context, QWidget* parent)
    : TForm(Kind::Screen, parent), m_context(context),
      m_diagramPath(DataFolderOf(context.ProgramFolder) + QLatin1Char('/') +
                    QLatin1String(DiagramFile))
{
    setObjectName(QStringLiteral("Form_Help"));
    buildWindow();
    // Must follow buildWindow: it sets texts on the menu and actions created there, which start
    // out empty.
    TranslateComponents();
    bindKeys();
}

void TForm_Help::buildWindow()
{
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setStyleSheet(Look::Sheet(QLatin1String(MenuStyle)));
    QFont font = MainMenu1->font();
    font.setPixelSize(Look::ScaledPixels(this, 16));
    MainMenu1->setFont(font);
    Pomoc1 = MainMenu1->addMenu(QString());
    Pomoc1->setFont(font);
    Drukuj1 = Pomoc1->addAction(QString());
    Pomoc1->addSeparator();
    Zakocz1 = Pomoc1->addAction(QString());
    connect(Drukuj1, &QAction::triggered, this, &TForm_Help::Drukuj1Click);
    connect(Zakocz1, &QAction::triggered, this, &TForm_Help::Zakocz1Click);

    // The window watches the label's mouse events itself, through eventFilter, to drag the
    // picture.
    Image = new QLabel;
    Image->setObjectName(QStringLiteral("Image"));
    Image->installEventFilter(this);
    ScrollBox_Image = new QScrollArea(this);
    ScrollBox_Image->setObjectName(QStringLiteral("ScrollBox_Image"));
    ScrollBox_Image->setFrameShape(QFrame::NoFrame);
    ScrollBox_Image->setAlignment(Qt::AlignCenter);
    // Not resizable, so the label keeps the picture's size (LoadPicture resizes it) and the scroll
    // bars span the whole picture instead of the label being squeezed into the viewport.
    ScrollBox_Image->setWidgetResizable(false);
    ScrollBox_Image->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    ScrollBox_Image->viewport()->setAutoFillBackground(false);
    // The window takes the arrow and page keys itself.
    ScrollBox_Image->setFocusPolicy(Qt::NoFocus);
    ScrollBox_Image->setWidget(Image);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // As the layout's menu bar it sits above the scroll area; the zero margins let the picture
    // fill the rest of the window.
    layout->setMenuBar(MainMenu1);
    layout->addWidget(ScrollBox_Image);
}

void TForm_Help::TranslateComponents()
{
    // The menu's texts are Polish keys; other languages translate them.
    setWindowTitle(Translate(QStringLiteral("Schemat")));
    Pomoc1->setTitle(Translate(QStringLiteral("Schemat")));
    Drukuj1->setText(Translate(QStringLiteral("Drukuj...")));
    Zakocz1->setText(Translate(QStringLiteral("Wyjście")));
}

void TForm_Help::changeEvent(QEvent* event)
{
    // Follows a language change by itself too, when shown without the other windows.
    if (event->type() == QEvent::LanguageChange)
        TranslateComponents();
    // The base class still gets every change event, including the language change.
    TForm::changeEvent(event);
}

QString TForm_Help::PictureInLanguage(const QString& path, const QString& language)
{
    const QFileInfo diagram(path);
    // For example, path /app/data/plan.jpg and language "de" give /app/data/locale/de/plan.jpg.
    const QString translated = diagram.dir().filePath(QStringLiteral("locale/") + language +
                                                      QLatin1Char('/') + diagram.fileName());
    return QFileInfo::exists(translated) ? translated : path;
}

bool TForm_Help::LoadPicture(const QString& requested)
{
    // The language is read only here. A later language change retranslates the menu through
    // changeEvent, but the picture changes only when LoadPicture is called again.
    const QString path = PictureInLanguage(requested, Translator::instance().language());
    QPixmap picture;
    // On failure it returns before touching the label or m_diagramPath, so the old picture stays
    // shown and printed.
    if (!picture.load(path))
        return false;
    m_diagramPath = path;
    Image->setPixmap(picture);
    // Needed because the scroll area does not resize its widget.
    Image->resize(picture.size());
    return true;
}

bool TForm_Help::PrintDiagram(QPrinter& printer) const
{
    QImage picture;
    // The file is decoded again at full size with the JPEG reader named explicitly. A failure
    // returns before the printer is set up or begun.
    if (!picture.load(m_diagramPath, "JPG"))
        return false;
    printer.setPageOrientation(QPageLayout::Portrait);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretched over the page from a small top-left margin, as the diagram is drawn for it.
    painter.drawImage(QRectF(50, 50, printer.width() - 50, printer.height() - 50), picture);
    // The result of end() tells whether the page was finished.
    return painter.end();
}

void TForm_Help::FormShow()
{
    // A picture can be dragged only along a direction in which it does not fit.
    m_dragging = false;
    // Example: an image 1200 wide in an 800-wide viewport allows horizontal drags; an image 600
    // high in a 700-high viewport allows none vertically.
    m_horizontalDrag = ScrollBox_Image->viewport()->width() < Image->width();
    m_verticalDrag = ScrollBox_Image->viewport()->height() < Image->height();
    updateCursor();
}

void TForm_Help::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    // Runs on every show, so the flags follow a picture loaded while the window was hidden.
    FormShow();
}

void TForm_Help::resizeEvent(QResizeEvent* event)
{
    TForm::resizeEvent(event);
    // A window the system resizes after showing it (full screen, or by the user's hand).
    if (isVisible())
        FormShow();
}

void TForm_Help::step(QScrollBar* bar, int direction)
{
    // The range is the picture's whole extent, as the scroll bar spans it.
    const int range = bar->maximum() - bar->minimum() + bar->pageStep();
    // Example: minimum 0, maximum 1500 and page step 500 give a range of 2000, so each key moves
    // 2000 / 50 = 40 pixels.
    bar->setValue(bar->value() + direction * (range / KeySteps));
}

void TForm_Help::bindKeys()
{
    // Builds one key action: `across` picks the horizontal bar, and the sign of `direction` picks
    // the way.
    auto scroll = [this](bool across, int direction) {
        return [this, across, direction] {
            step(across ? ScrollBox_Image->horizontalScrollBar()
                        : ScrollBox_Image->verticalScrollBar(),
                 direction);
        };
    };
    // The page keys step by the same amount as the arrows; Return closes the window.
    SetKeys(
        {
            {Qt::Key_Return, [this] { close(); }},
            {Qt::Key_Left, scroll(true, -1)},
            {Qt::Key_Right, scroll(true, +1)},
            {Qt::Key_Up, scroll(false, -1)},
            {Qt::Key_PageUp, scroll(false, -1)},
            {Qt::Key_Down, scroll(false, +1)},
            {Qt::Key_PageDown, scroll(false, +1)},
        },
        HeldModifiers::Ignored);
}

void TForm_Help::ImageMouseDown(Qt::MouseButton button, QPoint screenPosition)
{
    // Other buttons start no drag, though the filter still consumes their events.
    if (button != Qt::LeftButton)
        return;
    m_dragging = true;
    // Screen positions, not label positions: the label moves under the mouse while it scrolls, so
    // offsets taken in its own coordinates would drift.
    m_dragStart = screenPosition;
    m_dragStartH = ScrollBox_Image->horizontalScrollBar()->value();
    m_dragStartV = ScrollBox_Image->verticalScrollBar()->value();
    updateCursor();
}

void TForm_Help::ImageMouseMove(QPoint screenPosition)
{
    if (!m_dragging)
        return;
    // The picture follows the mouse: moving it left shows more of the right-hand side.
    if (m_horizontalDrag)
        ScrollBox_Image->horizontalScrollBar()->setValue(m_dragStartH + m_dragStart.x() -
                                                         screenPosition.x());
    // The axes are handled independently, so a picture too tall but not too wide moves only
    // vertically.
    if (m_verticalDrag)
        ScrollBox_Image->verticalScrollBar()->setValue(m_dragStartV + m_dragStart.y() -
                                                       screenPosition.y());
}

void TForm_Help::ImageMouseUp()
{
    m_dragging = false;
    updateCursor();
}

bool TForm_Help::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Image) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            ImageMouseDown(mouse->button(), mouse->globalPosition().toPoint());
            // Returning true keeps the label from handling the mouse events itself.
            return true;
        }
        case QEvent::MouseMove:
            ImageMouseMove(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        case QEvent::MouseButtonRelease:
            ImageMouseUp();
            return true;
        default:
            break;
        }
    }
    // Events of other watched objects go on to the base class.
    return TForm::eventFilter(watched, event);
}

void TForm_Help::updateCursor()
{
    // With nothing to drag the label keeps the default arrow; otherwise the hand is open, or
    // closed while dragging.
    if (!m_horizontalDrag && !m_verticalDrag)
        Image->unsetCursor();
    else
        Image->setCursor(m_dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
}

void TForm_Help::Drukuj1Click()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    // A cancelled print dialog prints nothing and shows no message.
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!PrintDiagram(printer))
        m_context.ShowInfo(Translate(QStringLiteral("Diagram file: 'schOX700s.jpg' \nnot found.")),
                           false);
}

void TForm_Help::Zakocz1Click()
{
    // Does the same as Return.
    close();
}

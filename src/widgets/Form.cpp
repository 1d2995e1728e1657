#include "widgets/Form.h"

#include "widgets/Look.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace {

bool g_windowed = false;
std::function<void()> g_reconnect;

std::function<void(TForm&)>& modalHandler()
{
    static std::function<void(TForm&)> handler;
    return handler;
}

// Offers every key press to the window it is meant for before the control with the focus
// gets it. One filter on the application serves all windows.
class FormKeyFilter : public QObject
{
public:
    static void ensureInstalled()
    {
        static FormKeyFilter* filter = nullptr;
        if (!filter && qApp) {
            filter = new FormKeyFilter(qApp);
            qApp->installEventFilter(filter);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto* form = qobject_cast<TForm*>(static_cast<QWidget*>(watched)->window());
        if (!form)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (form->FormKeyDown(key))
            return true;
        // F12 connects from every screen that does not give it a meaning of its own.
        if (key->key() == Qt::Key_F12 && TForm::NoModifiers(key) &&
            form->FormKind() == TForm::Kind::Screen && g_reconnect) {
            g_reconnect();
            return true;
        }
        return false;
    }

private:
    using QObject::QObject;
};

} // namespace

TForm::TForm(Kind kind, QWidget* parent) : QWidget(parent), m_kind(kind)
{
    FormKeyFilter::ensureInstalled();
    Qt::WindowFlags flags = m_kind == Kind::Dialog ? Qt::Dialog : Qt::Window;
    if (!g_windowed)
        flags |= Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Look::Text);
    palette.setColor(QPalette::Window, Look::GradientBottom);
    setPalette(palette);
    setAutoFillBackground(false);
}

TForm::~TForm() = default;

void TForm::SetReconnectHandler(std::function<void()> reconnect)
{
    g_reconnect = std::move(reconnect);
}

void TForm::SetWindowed(bool windowed)
{
    g_windowed = windowed;
}

bool TForm::Windowed()
{
    return g_windowed;
}

bool TForm::FormKeyDown(QKeyEvent*)
{
    return false;
}

bool TForm::NoModifiers(const QKeyEvent* event)
{
    return !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
}

void TForm::RunWhileShown(QTimer* timer)
{
    m_screenTimers.append(timer);
    if (isVisible())
        timer->start();
}

void TForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    for (const QPointer<QTimer>& timer : m_screenTimers)
        if (timer)
            timer->start();
}

void TForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    for (const QPointer<QTimer>& timer : m_screenTimers)
        if (timer)
            timer->stop();
}

void TForm::SetModalHandler(std::function<void(TForm&)> handler)
{
    modalHandler() = std::move(handler);
}

void TForm::SetDesignSize(int width, int height)
{
    m_designSize = {width, height};
}

void TForm::placeOnScreen()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    if (m_kind == Kind::Screen) {
        if (g_windowed) {
            if (!isVisible())
                resize(QSize(Look::ScaledPixels(this, 1024), Look::ScaledPixels(this, 768))
                           .boundedTo(area.size()));
        } else {
            setGeometry(screen ? screen->geometry() : area);
        }
        return;
    }
    QSize size(Look::ScaledPixels(this, m_designSize.width()),
               Look::ScaledPixels(this, m_designSize.height()));
    size = size.expandedTo(minimumSizeHint()).boundedTo(area.size());
    resize(size);
    move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

void TForm::ShowForm()
{
    placeOnScreen();
    if (m_kind == Kind::Screen && !g_windowed)
        showFullScreen();
    else
        show();
    raise();
    activateWindow();
}

void TForm::ShowModal()
{
    if (m_modalDepth > 0) {
        raise();
        activateWindow();
        return;
    }
    ++m_modalDepth;
    if (modalHandler()) {
        ShowForm();
        modalHandler()(*this);
        if (isVisible())
            close();
        --m_modalDepth;
        return;
    }
    if (isVisible() && windowModality() != Qt::ApplicationModal)
        hide();
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QPointer<TForm> self(this);
    QMetaObject::Connection done = connect(this, &TForm::Closed, &loop, &QEventLoop::quit);
    ShowForm();
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
    if (!self)
        return;
    disconnect(done);
    hide();
    setWindowModality(Qt::NonModal);
    --m_modalDepth;
}

void TForm::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient gradient(rect().topLeft(), rect().bottomLeft());
    gradient.setColorAt(0, Look::GradientTop);
    gradient.setColorAt(1, Look::GradientBottom);
    p.fillRect(rect(), gradient);
    if (m_kind == Kind::Dialog) {
        p.setPen(QPen(Look::DialogBorder, 1));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TForm::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit Closed();
}

/*
 * Base window that installs one application-wide key filter and sends each key press to the
 * top-level TForm's HandleKey before the focused control gets it, except keys typed into a text
 * field. HandleKey tries FormKeyDown, then the close keys, then the key table, and F12 falls back
 * to the shared reconnect handler. ShowForm sizes and places the window by its kind and the
 * process-wide windowed switch. ShowModal runs a nested event loop until the Closed signal, unless
 * a test handler replaces the loop. Timers given to RunWhileShown start and stop with showEvent
 * and hideEvent.
 */
#include "widgets/Form.h"

#include "widgets/Look.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>

namespace {

// Read by the constructor, placeOnScreen and ShowForm. Window flags are fixed at construction, so
// the switch must be set before the first window is made.
bool g_windowed = false;
std::function<void()> g_reconnect;

// A function-local static, created on first use and shared by every window.
std::function<void(TForm&)>& modalHandler()
{
    static std::function<void(TForm&)> handler;
    return handler;
}

// A control the installer types text into.
bool takesTyping(const QWidget* widget)
{
    // A null or disabled control never takes typing.
    if (!widget || !widget->isEnabled())
        return false;
    if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        return !edit->isReadOnly();
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return !spin->isReadOnly();
    // Only an editable combo takes text; a plain one lets the window have the key.
    if (auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    if (auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (auto* text = qobject_cast<const QPlainTextEdit*>(widget))
        return !text->isReadOnly();
    return false;
}

// A key that writes or edits text in a field: a character (Space, digits, letters,
// punctuation) or a key that moves in or deletes from the text.
bool typingKey(const QKeyEvent* key)
{
    // Ctrl, Alt or Meta turns a key into a shortcut. Shift alone still types, as in capitals.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key->text();
    // Tab and Escape carry control characters that are not printable, so they never count as
    // typing.
    if (!text.isEmpty())
        return text.at(0).isPrint();
    switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return key->key() >= Qt::Key_Space && key->key() <= Qt::Key_ydiaeresis;
    }
}

// Offers every key press to the window it is meant for before the control with the focus
// gets it, except what is typed into a text field: a key a window uses (Space to connect,
// a letter to answer) must never take a character from the text. One filter on the
// application serves all windows.
class FormKeyFilter : public QObject
{
public:
    static void ensureInstalled()
    {
        // Created once and parented to the application, so it lives as long as the application
        // does. When no application exists yet, the next TForm tries again.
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
        // Key presses in windows that are not TForm pass untouched.
        auto* form = qobject_cast<TForm*>(static_cast<QWidget*>(watched)->window());
        if (!form)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // The focus widget counts too: a key a field passes on must not reach the window
        // on its way up.
        const QWidget* focus = QApplication::focusWidget();
        // The key is left to the field only when it is a typing key and the watched widget, or
        // this window's focus widget, accepts text.
        if (typingKey(key) && (takesTyping(static_cast<QWidget*>(watched)) ||
                               (focus && focus->window() == form && takesTyping(focus))))
            return false;
        // A taken key stops here, so the control never sees it.
        if (form->HandleKey(key))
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
    // Flags are read once here, so changing the windowed switch later leaves this window's frame
    // as it is.
    Qt::WindowFlags flags = m_kind == Kind::Dialog ? Qt::Dialog : Qt::Window;
    if (!g_windowed)
        flags |= Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Look::Text);
    palette.setColor(QPalette::Window, Look::GradientBottom);
    setPalette(palette);
    // paintEvent draws the whole background, so Qt's fill would only be painted over.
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

bool TForm::HandleKey(QKeyEvent* event)
{
    if (FormKeyDown(event))
        return true;
    // Meta is not compared against key entries.
    const Qt::KeyboardModifiers held =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    auto heldAsWanted = [&](Qt::KeyboardModifiers wanted) {
        return m_heldModifiers == HeldModifiers::Ignored || held == wanted;
    };
    // The keypad's Enter is the Return of every key table.
    const int key = event->key() == Qt::Key_Enter ? int(Qt::Key_Return) : event->key();
    // Esc closes unless CloseKeys is None; F10 closes only with EscAndF10.
    const bool closing = (key == Qt::Key_Escape && m_closeKeys != CloseKeys::None) ||
                         (key == Qt::Key_F10 && m_closeKeys == CloseKeys::EscAndF10);
    if (closing && heldAsWanted(Qt::NoModifier)) {
        if (m_closeAction)
            m_closeAction();
        else
            close();
        return true;
    }
    // The first entry with a matching key and modifiers whose when allows it wins. An entry whose
    // when returns false lets a later entry for the same key try. An entry without act still takes
    // the key.
    for (const Key& entry : m_keys) {
        if (entry.key != key || !heldAsWanted(entry.modifiers) || (entry.when && !entry.when()))
            continue;
        if (entry.act)
            entry.act();
        return true;
    }
    return false;
}

void TForm::SetKeys(QList<Key> keys, HeldModifiers modifiers)
{
    m_keys = std::move(keys);
    m_heldModifiers = modifiers;
}

void TForm::SetCloseKeys(CloseKeys keys, std::function<void()> act)
{
    m_closeKeys = keys;
    m_closeAction = std::move(act);
}

bool TForm::NoModifiers(const QKeyEvent* event)
{
    return !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
}

void TForm::RunWhileShown(QTimer* timer)
{
    // The timer starts at once when the window is already shown; otherwise it waits for showEvent.
    m_screenTimers.append(timer);
    if (isVisible())
        timer->start();
}

void TForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // QPointer skips timers deleted since they were registered.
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

// Without any screen, a 1024x768 area is assumed.
void TForm::placeOnScreen()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    if (m_kind == Kind::Screen) {
        if (g_windowed) {
            // A windowed screen is sized only before it is first shown, so a size the user picked
            // later is kept.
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
    // A dialog takes its scaled design size, grown to its minimum size hint and shrunk to the
    // area. On a 1920x1040 area at the origin, a 600x300 dialog is moved to (959-300, 519-150) =
    // (659, 369).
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
    // A nested call, such as a key asking for the same window again, only brings it forward, so no
    // second loop runs.
    if (m_modalDepth > 0) {
        raise();
        activateWindow();
        return;
    }
    ++m_modalDepth;
    // The test handler runs in place of the loop, and the window is closed afterwards if the
    // handler left it open.
    if (modalHandler()) {
        ShowForm();
        modalHandler()(*this);
        if (isVisible())
            close();
        --m_modalDepth;
        return;
    }
    // Qt applies a modality change only when the window is shown again, so a visible non-modal
    // window is hidden first.
    if (isVisible() && windowModality() != Qt::ApplicationModal)
        hide();
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QPointer<TForm> self(this);
    QMetaObject::Connection done = connect(this, &TForm::Closed, &loop, &QEventLoop::quit);
    ShowForm();
    // If showing failed, the loop is skipped because Closed would never end it.
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
    // The window was deleted while the loop ran, so its members must not be touched.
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
        // Shrunk by one pixel so the right and bottom border lines fall inside the window.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TForm::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // A close that an override refused emits nothing.
    if (event->isAccepted())
        emit Closed();
}

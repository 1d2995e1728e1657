#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QKeyEvent;
class QTimer;

// Base of every window of the programs. A screen fills the display without a frame and
// stays on top; a dialog is a small frameless window centred on the display. With the
// windowed switch both become ordinary resizable windows. The window sees keys before its
// controls (FormKeyDown) and draws the common dark gradient background.
class TForm : public QWidget
{
    Q_OBJECT
public:
    enum class Kind
    {
        Screen,
        Dialog,
    };

    explicit TForm(Kind kind, QWidget* parent = nullptr);
    ~TForm() override;

    // One switch for the whole program, set before the first window is created.
    static void SetWindowed(bool windowed);
    // What F12 does on a screen that does not use the key itself: connect to the ECU.
    static void SetReconnectHandler(std::function<void()> reconnect);
    static bool Windowed();

    Kind FormKind() const { return m_kind; }

    // Shows the window the way its kind asks for and brings it to the front.
    void ShowForm();
    // Shows the window modally and returns when it has been closed. Showing a window that
    // is already shown modally only brings it to the front and returns at once.
    void ShowModal();
    bool ShownModally() const { return m_modalDepth > 0; }

    // A key the window acts on, seen before the focused control: `act` runs when `key` is
    // pressed with exactly `modifiers` of Shift, Ctrl and Alt held (none by default) and
    // `when`, if given, says the key means something at this moment.
    struct Key
    {
        int key;
        std::function<void()> act;
        std::function<bool()> when = {};
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    };
    // Which of Esc and F10 close the window (by default both).
    enum class CloseKeys
    {
        EscAndF10,
        EscOnly,
        None,
    };
    // Whether Shift, Ctrl and Alt must match a key's entry, or are not looked at (dialogs
    // answered by a letter or Enter).
    enum class HeldModifiers
    {
        Matter,
        Ignored,
    };

    // Offers a key to the window before the focused control: the window's own hook
    // (FormKeyDown), then Esc and F10, then its key table. True when the window acted on it
    // (the control then does not get it). A key may be offered again while it travels up to
    // the window, so nothing is done for a key that is not taken.
    bool HandleKey(QKeyEvent* event);
    // Keys whose meaning goes beyond one action per key (a test that takes every key while
    // it runs); most windows need only their table. Returns true when it acted on the key.
    virtual bool FormKeyDown(QKeyEvent* event);
    // Sets every text of the window from the current language. Called once by the window's
    // constructor and again whenever the language changes.
    virtual void TranslateComponents() {}

    // A screen's own timer (reading the block, refreshing gauges) runs only while the window
    // is shown: started when it is shown, stopped when it is hidden or closed.
    void RunWhileShown(QTimer* timer);

    // True when no Shift, Ctrl or Alt is held: most window keys act only then.
    static bool NoModifiers(const QKeyEvent* event);

    // Replaces the modal loop (tests): the handler runs in place of waiting for the user
    // and should close the window; an empty handler restores the real loop.
    static void SetModalHandler(std::function<void(TForm&)> handler);

signals:
    // Emitted whenever the window is closed, by code, key or the window system.
    void Closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // The size a dialog is given on a 1024-pixel-wide display; scaled for the real one.
    void SetDesignSize(int width, int height);
    // The window's keys beside Esc and F10, looked up in this order.
    void SetKeys(QList<Key> keys, HeldModifiers modifiers = HeldModifiers::Matter);
    // What Esc and F10 do: the window closes unless `act` says otherwise.
    void SetCloseKeys(CloseKeys keys, std::function<void()> act = {});

private:
    void placeOnScreen();

    Kind m_kind;
    int m_modalDepth = 0;
    QSize m_designSize{420, 220};
    QList<QPointer<QTimer>> m_screenTimers;
    QList<Key> m_keys;
    HeldModifiers m_heldModifiers = HeldModifiers::Matter;
    CloseKeys m_closeKeys = CloseKeys::EscAndF10;
    std::function<void()> m_closeAction;
};

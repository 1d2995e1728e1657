/*
 * Shows a message through a handler kept in a function-local static or, while that handler is
 * empty, as a modal Ok box on top; SetPlainMessageHandler fills or empties the static.
 */
#include "widgets/PlainMessage.h"

#include <QApplication>
#include <QMessageBox>

namespace {
std::function<void(const QString&)>& handlerSlot()
{
    static std::function<void(const QString&)> handler;
    return handler;
}
} // namespace

void ShowPlainMessage(const QString& text, QWidget* parent)
{
    if (handlerSlot()) {
        handlerSlot()(text);
        return;
    }
    QMessageBox box(QMessageBox::Information, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, parent);
    // The full-screen windows stay on top; the box must come above them.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

void SetPlainMessageHandler(std::function<void(const QString&)> handler)
{
    handlerSlot() = std::move(handler);
}

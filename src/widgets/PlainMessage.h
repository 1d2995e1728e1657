#pragma once

#include <QString>
#include <functional>

class QWidget;

// A plain message box with OK, for the messages that the windows show outside the
// information dialog. Tests replace how it is shown.
void ShowPlainMessage(const QString& text, QWidget* parent = nullptr);

// Replaces the message box (for example with a list in a test); an empty handler restores it.
void SetPlainMessageHandler(std::function<void(const QString&)> handler);

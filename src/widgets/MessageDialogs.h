#pragma once

#include <QString>

// The program's information and question dialogs as every window asks for them, so that
// the context handed to the windows needs no dialog's header.
class InfoDialog
{
public:
    virtual void ShowMessage(const QString& text, bool modal) = 0;

protected:
    ~InfoDialog() = default;
};

class QuestionDialog
{
public:
    // True for YES.
    virtual bool AskQuestion(const QString& text, bool yesByDefault = false) = 0;

protected:
    ~QuestionDialog() = default;
};

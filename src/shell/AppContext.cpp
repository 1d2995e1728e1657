/*
 * Shows information in the info window when one is registered and in a plain message box
 * otherwise; without a question window, every question counts as declined.
 */
#include "shell/AppContext.h"

#include "dialogs/Unit_Info.h"
#include "dialogs/Unit_Question.h"
#include "widgets/PlainMessage.h"

void AppContext::ShowInfo(const QString& text, bool modal) const
{
    if (auto* info = Forms.Get<TForm_Info>())
        info->ShowMessage(text, modal);
    else
        ShowPlainMessage(text);
}

bool AppContext::AskQuestion(const QString& text) const
{
    auto* question = Forms.Get<TForm_Question>();
    return question && question->AskQuestion(text);
}

#include "connection/AppContext.h"

#include "widgets/Form.h"
#include "widgets/MessageDialogs.h"
#include "widgets/PlainMessage.h"

void AppContext::ShowInfo(const QString& text, bool modal) const
{
    if (auto* info = Forms.Get<InfoDialog>())
        info->ShowMessage(text, modal);
    else
        ShowPlainMessage(text);
}

bool AppContext::AskQuestion(const QString& text) const
{
    auto* question = Forms.Get<QuestionDialog>();
    return question && question->AskQuestion(text);
}

/*
 * Routes messages and questions to dialogs looked up in the form registry at each call, falling
 * back to a plain message or a NO answer, and builds a window's field bindings over the
 * connection's block.
 */
#include "connection/AppContext.h"

#include "connection/EcuConnection.h"
#include "widgets/FieldBinding.h"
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

void AppContext::BindFields(std::optional<FieldBindings>& fields, QObject* owner,
                            ChangeSource source) const
{
    EcuConnection& ecu = Ecu;
    fields.emplace(
        ecu.Block(), [&ecu, source](NodePath node) { ecu.SendNode(node, source); },
        [this](const QString& message) { ShowInfo(message, true); },
        [&ecu](const ParameterInfo& info) { return ecu.HoldsEcuValues(info.path.a); });
    // The disconnect slot keeps this address, so `fields` must not be reset or emplaced again
    // while `owner` lives.
    FieldBindings* bound = &*fields;
    QObject::connect(&ecu, &EcuConnection::disconnected, owner, [bound] { bound->MarkStale(); });
}

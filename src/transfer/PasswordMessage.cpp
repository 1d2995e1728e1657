/*
 * Translates the password rule's message template and fills in its length and its Signs() text, in
 * that order.
 */
#include "transfer/PasswordMessage.h"

#include "runs/PasswordText.h"
#include "runtime/Translator.h"

QString PasswordCharactersMessage()
{
    const std::string_view text = PasswordText::MessageTemplate;
    return Translate(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())))
        .arg(QString::number(PasswordText::Length), QString::fromStdString(PasswordText::Signs()));
}

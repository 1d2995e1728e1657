#pragma once

#include "runtime/Translator.h"

#include <QString>

// Which characters a controller password may hold; shown by both password windows when
// another one is typed.
inline QString PasswordCharactersMessage()
{
    return Translate(QStringLiteral(
        "A password may hold only the letters A-Z and a-z without accents, the digits 0-9, "
        "the space and these signs:\n! \" # $ % & ' ( ) * + , - . / : ; < = > ? @ [ \\ ] ^ _ ` "
        "{ | } ~"));
}

/*
 * Joins text that holds control characters into one line through IniFile::OneLine, keeping the
 * cursor's distance from the end; validate then reports Acceptable, and fixup joins every time.
 */
#include "widgets/OneLineValidator.h"

#include "i18n/IniFile.h"

#include <algorithm>

QValidator::State OneLineValidator::validate(QString& input, int& position) const
{
    const std::string text = input.toStdString();
    if (!IniFile::ControlCharacterAt(text))
        return Acceptable;
    // The cursor stays after what was pasted, counted in the joined text.
    const qsizetype after = input.size() - position;
    input = QString::fromStdString(IniFile::OneLine(text));
    // Clamped to 0..size so a join that shortens the text never leaves the cursor outside it.
    position = int(std::clamp<qsizetype>(input.size() - after, 0, input.size()));
    return Acceptable;
}

void OneLineValidator::fixup(QString& input) const
{
    input = QString::fromStdString(IniFile::OneLine(input.toStdString()));
}

#pragma once

#include <QValidator>

// Keeps a line edit's text to one line of an INI file: a paste or a text set with line breaks
// or control characters has each run of them replaced by a blank (IniFile::OneLine), so the
// field never holds what the INI writer refuses.
class OneLineValidator : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;

    State validate(QString& input, int& position) const override;
    void fixup(QString& input) const override;
};

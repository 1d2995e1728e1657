/*
 * Copies typed passwords, encoded by PasswordText, into the block's two password fields, zeroes
 * those fields again, reads the ECU's challenge out of the password field and hands out the
 * recovery flag. A refused password leaves its field exactly as it was.
 */
#include "runs/PasswordExchange.h"

#include <algorithm>
#include <cstring>

bool PasswordExchange::FillPassword(CONTROLLER_BLOCK& block, std::u32string_view typed)
{
    const auto field = PasswordText::Encode(typed);
    if (!field)
        return false;
    // Encode's array has exactly the field's size, as the header's static_asserts require, and is
    // zero-padded, so all eight bytes are overwritten.
    std::memcpy(block.ECU_Password, field->data(), field->size());
    return true;
}

bool PasswordExchange::FillNewPassword(CONTROLLER_BLOCK& block, std::u32string_view typed)
{
    const auto field = PasswordText::Encode(typed);
    if (!field)
        return false;
    std::memcpy(block.ECU_New_Password, field->data(), field->size());
    return true;
}

void PasswordExchange::ClearPassword(CONTROLLER_BLOCK& block)
{
    std::memset(block.ECU_Password, 0, sizeof block.ECU_Password);
}

void PasswordExchange::ClearNewPassword(CONTROLLER_BLOCK& block)
{
    std::memset(block.ECU_New_Password, 0, sizeof block.ECU_New_Password);
}

std::string PasswordExchange::Challenge(const CONTROLLER_BLOCK& block)
{
    const char* field = block.ECU_Password;
    // A challenge filling all eight bytes has no zero; std::find then stops at the field's end, so
    // the string never reads past it.
    return std::string(field, std::find(field, field + PasswordLength, '\0'));
}

bool PasswordExchange::TakeNewPasswordRequest()
{
    const bool asked = m_recovery;
    // Reading clears the flag, so a second call in the same recovery gives false until
    // ChallengeReceived sets it again.
    m_recovery = false;
    return asked;
}

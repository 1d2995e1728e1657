#include "runs/PasswordExchange.h"

#include <algorithm>
#include <cstring>

void PasswordExchange::FillPassword(CONTROLLER_BLOCK& block, std::string_view typed)
{
    std::memset(block.ECU_Password, 0, PasswordLength);
    if (typed.size() <= PasswordLength)
        std::memcpy(block.ECU_Password, typed.data(), typed.size());
}

void PasswordExchange::FillNewPassword(CONTROLLER_BLOCK& block, std::string_view typed)
{
    std::memset(block.ECU_New_Password, 0, sizeof block.ECU_New_Password);
    std::memcpy(block.ECU_New_Password, typed.data(),
                std::min(typed.size(), sizeof block.ECU_New_Password));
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
    return std::string(field, std::find(field, field + PasswordLength, '\0'));
}

bool PasswordExchange::TakeNewPasswordRequest()
{
    const bool asked = m_recovery;
    m_recovery = false;
    return asked;
}

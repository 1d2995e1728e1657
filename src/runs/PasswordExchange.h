#pragma once

#include "model/Controller_data.h"
#include "model/NodePath.h"
#include "runs/PasswordText.h"

#include <string>
#include <string_view>

// The controller password exchange: the password that unlocks the ECU, the challenge of a
// forgotten password and the new password the ECU stores its settings with. It fills the
// block's fields for the frames and remembers whether a recovery is under way; the
// connection sends the frames. No secret stays in the block after its frame is built.
class PasswordExchange
{
public:
    static constexpr size_t PasswordLength = sizeof(CONTROLLER_BLOCK::ECU_Password);
    static constexpr uint8_t StoreSettings = 1;
    static constexpr uint8_t KeyRequested = 1;

    static_assert(PasswordLength == PasswordText::Length);
    static_assert(sizeof(CONTROLLER_BLOCK::ECU_New_Password) == PasswordText::Length);

    // The typed password in its field, encoded by PasswordText. False, with the field left
    // as it was, when the rule refuses it.
    static bool FillPassword(CONTROLLER_BLOCK& block, std::u32string_view typed);
    static bool FillNewPassword(CONTROLLER_BLOCK& block, std::u32string_view typed);
    // A password field back to zeros once its frame holds its own copy.
    static void ClearPassword(CONTROLLER_BLOCK& block);
    static void ClearNewPassword(CONTROLLER_BLOCK& block);
    // The challenge the ECU put into the password field, up to its first zero.
    static std::string Challenge(const CONTROLLER_BLOCK& block);

    // The ECU's challenge arrived: a recovery is under way.
    void ChallengeReceived() { m_recovery = true; }
    // The ECU's identity arrived: true once per recovery, when the new password is to be
    // asked for. A cancelled request is not repeated until the next recovery.
    bool TakeNewPasswordRequest();
    bool Recovery() const { return m_recovery; }
    void NewPasswordStored() { m_recovery = false; }

private:
    bool m_recovery = false;
};

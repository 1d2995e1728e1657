/*
 * Checks PasswordExchange without any window. Challenge reads ECU_Password as text, and
 * ChallengeReceived with TakeNewPasswordRequest hands out one new-password request per recovery.
 */
#include "runs/PasswordExchange.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(PasswordExchange, ChallengeEndsAtTheFirstZero)
{
    CONTROLLER_BLOCK block{};
    // Eight bytes with a zero inside: Challenge stops at the zero, and with no zero it takes all
    // eight.
    std::memcpy(block.ECU_Password, "K3Y\0junk", 8);
    EXPECT_EQ(PasswordExchange::Challenge(block), "K3Y");
    std::memcpy(block.ECU_Password, "ABCDEFGH", 8);
    EXPECT_EQ(PasswordExchange::Challenge(block), "ABCDEFGH");
}

TEST(PasswordExchange, ANewPasswordIsAskedForOncePerRecovery)
{
    PasswordExchange exchange;
    EXPECT_FALSE(exchange.TakeNewPasswordRequest()) << "no recovery, no request";
    exchange.ChallengeReceived();
    EXPECT_TRUE(exchange.Recovery());
    EXPECT_TRUE(exchange.TakeNewPasswordRequest());
    EXPECT_FALSE(exchange.TakeNewPasswordRequest()) << "declined: not asked again";
    exchange.ChallengeReceived();
    EXPECT_TRUE(exchange.TakeNewPasswordRequest()) << "the next recovery asks again";
}

} // namespace

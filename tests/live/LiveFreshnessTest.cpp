#include "live/LiveFreshness.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Runs refreshes of a window with the live-reply count at each ('+' a new reply came
// before this refresh, '.' none) and returns what each showed ('L' live, '-' not).
std::string run(LiveFreshness& freshness, uint64_t& replies, const std::string& refreshes)
{
    std::string shown;
    for (char c : refreshes) {
        if (c == '+')
            ++replies;
        shown += freshness.Refresh(replies) ? 'L' : '-';
    }
    return shown;
}

TEST(LiveFreshness, ValuesAreLiveUntilASecondPassesWithoutAReply)
{
    struct Case
    {
        int refreshMs;
        const char* refreshes;
        const char* shown;
    };
    const Case cases[] = {
        // Nothing read yet: not live, whatever the count is.
        {150, "..", "--"},
        // Every 150 ms refresh: a second is 7 refreshes; the 7th without a reply is stale.
        {150, "+.......+", "LLLLLLL-L"},
        // A busy queue delaying the poll by a few ticks does not blink.
        {150, "+...+..+....+", "LLLLLLLLLLLLL"},
        // The slower windows count the same second in fewer refreshes.
        {500, "+...+", "LL--L"},
        {300, "+....", "LLLL-"},
    };
    for (const Case& c : cases) {
        LiveFreshness freshness(c.refreshMs);
        uint64_t replies = 0;
        EXPECT_EQ(run(freshness, replies, c.refreshes), c.shown)
            << c.refreshMs << " " << c.refreshes;
    }
}

TEST(LiveFreshness, AWindowShownAgainWaitsOnlyBrieflyForANewReply)
{
    LiveFreshness freshness(150);
    uint64_t replies = 0;
    ASSERT_EQ(run(freshness, replies, "+"), "L");
    // Hidden while replies kept coming, then the link died: those replies are not new to
    // the window shown again, which says "no connection" after 300 ms.
    replies += 40;
    freshness.Restart(replies);
    EXPECT_TRUE(freshness.Fresh());
    EXPECT_EQ(run(freshness, replies, "..."), "LL-");

    // Shown again while replies come: live throughout.
    freshness.Restart(replies);
    EXPECT_EQ(run(freshness, replies, "+.+.+"), "LLLLL");

    // A window that was showing stale values stays so until a reply comes.
    EXPECT_EQ(run(freshness, replies, "......."), "LLLLLL-");
    freshness.Restart(replies);
    EXPECT_FALSE(freshness.Fresh());
    EXPECT_EQ(run(freshness, replies, ".+"), "-L");
}

} // namespace

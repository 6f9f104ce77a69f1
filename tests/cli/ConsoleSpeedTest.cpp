// The speed and time left that corvane-cli's live line shows beside the run's count.

#include "cli/Console.h"

#include <gtest/gtest.h>

namespace {

TEST(ConsoleSpeed, SpeedAndTimeLeftOfTheRun) {
    const struct {
        int done;
        int known;
        qint64 elapsedMs;
        const char* text;
    } cases[] = {
        {5, 10, 500, ""},                                  // under a second: nothing to say yet
        {0, 10, 5000, ""},                                 // no picture done yet
        {5, 10, 2000, ", 2.5/s, about 2 s left"},          // 5 left at 2.5 a second
        {10, 10, 4000, ", 2.5/s"},                         // all known done: no time left
        {30, 1030, 1000, ", 30/s, about 33 s left"},       // 1000 left at 30 a second
        {1, 200, 2000, ", 0.5/s, about 6 min 38 s left"},  // 199 left at 0.5 a second
        {1, 10000, 10000, ", 0.1/s, about 27 h 46 min left"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Console::SpeedText(c.done, c.known, c.elapsedMs), QString::fromLatin1(c.text))
            << c.done << "/" << c.known << " in " << c.elapsedMs << " ms";
}

} // namespace

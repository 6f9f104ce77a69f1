// The pieces every adapter shares: count reading and the guard that ends paging
// on a server that repeats its last page.

#include "sites/Adapters.h"
#include "sites/SiteCommon.h"

#include <gtest/gtest.h>

namespace {

TEST(SiteCommon, LeadingNumberReadsCountsAsTheSitesWriteThem) {
    const struct {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"12,", 12},
        {"  7}", 7},
        {"-3", -3},
        {"+4", 4},
        {"", 0},
        {"abc", 0},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sites::LeadingNumber(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(SiteCommon, OwnerFromUserFolderDropsTrailingSeparators) {
    EXPECT_EQ(Sites::OwnerFromUserFolder(QStringLiteral("someone/")), QStringLiteral("someone"));
    EXPECT_EQ(Sites::OwnerFromUserFolder(QStringLiteral("12345\\")), QStringLiteral("12345"));
    EXPECT_EQ(Sites::OwnerFromUserFolder(QStringLiteral("a/b")), QStringLiteral("a/b"));
}

TEST(SiteCommon, PagingGuardStopsOnlyOnAPageThatRepeatsEverything) {
    Sites::PagingGuard guard;
    EXPECT_FALSE(guard.Repeats({QStringLiteral("a"), QStringLiteral("b")}));
    // A page without records is no repeat: the lister decides what an empty page means.
    EXPECT_FALSE(guard.Repeats({}));
    // One new record among old ones: a real page.
    EXPECT_FALSE(guard.Repeats({QStringLiteral("b"), QStringLiteral("c")}));
    // The server answered the last page again.
    EXPECT_TRUE(guard.Repeats({QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_TRUE(guard.Repeats({QStringLiteral("a")}));
}

// A photo lister reads what its own listing kept: the memo travels with its copies (each photo
// lister of a run gets one), and a listing of another service replaces it.
TEST(OwnerMemo, KeepsTheValuesOfTheServiceThatListedLast) {
    OwnerMemo memo;
    EXPECT_TRUE(memo.Site<QzoneMemo>().photoHost.isEmpty());
    memo.Site<QzoneMemo>().photoHost = QStringLiteral("plist.example");
    memo.Site<QzoneMemo>().viewHost = QStringLiteral("nu.example");

    OwnerMemo copy = memo;
    EXPECT_EQ(copy.Site<QzoneMemo>().photoHost, QStringLiteral("plist.example"));
    EXPECT_EQ(copy.Site<QzoneMemo>().viewHost, QStringLiteral("nu.example"));
    copy.Site<QzoneMemo>().photoHost = QStringLiteral("changed");
    EXPECT_EQ(memo.Site<QzoneMemo>().photoHost, QStringLiteral("plist.example"));

    memo.Site<QqGroupMemo>().user = QStringLiteral("10001");
    EXPECT_EQ(memo.Site<QqGroupMemo>().user, QStringLiteral("10001"));
    EXPECT_TRUE(memo.Site<QzoneMemo>().photoHost.isEmpty());
}

} // namespace

// The pieces every adapter shares: count reading, the guard that ends paging
// on a server that repeats its last page, the one pager and the owner memo.

#include "sites/SiteCommon.h"
#include "samplesites/SampleService.h"
#include "sites/Adapters.h"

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

// The one pager, on pages the test serves: "<i>" starts a piece, "more" links to a next page.
class Pager : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.Start());
        SetProxy(service.ProxyUrl());
    }
    void TearDown() override {
        SetProxy(QString());
        service.Stop();
    }
    void Serve(int page, const char* body) {
        service.SetResponse(QStringLiteral("pages.example"), QStringLiteral("/p%1").arg(page), body);
    }
    // Lists the served pages; `stopAfter` items are handed over before `add` answers false.
    bool List(bool endWithoutPieces, const QString& nextPage, int stopAfter = -1) {
        Sites::Pages<QString> pages(
            [](int page) { return QStringLiteral("http://pages.example/p%1").arg(page); }, TEXT_UTF8,
            QStringLiteral("<i>"), nextPage);
        pages.read = [](QString& piece, QString& item) {
            item = LeftOf(piece, QStringLiteral("</i>"));
            return !item.isEmpty();
        };
        pages.key = [](const QString& item) { return item; };
        pages.add = [this, stopAfter](QString& item) {
            items << item;
            return items.size() != stopAfter;
        };
        pages.endWithoutPieces = endWithoutPieces;
        Sites::Client client;
        return Sites::ListPages(client.source, client.req, pages);
    }
    QStringList Asked() const {
        QStringList paths;
        for (const SampleRequest& r : service.Requests())
            paths << r.pathAndQuery;
        return paths;
    }

    SampleService service;
    QStringList items;
};

TEST_F(Pager, ReadsEveryPageUntilTheOneWithoutTheNextLink) {
    Serve(1, "x<i>a</i><i></i><i>b</i> more");
    Serve(2, "<i>c</i>");
    Serve(3, "<i>d</i> more");
    EXPECT_TRUE(List(false, QStringLiteral("more")));
    // An empty piece is left out; page 2 lacks the link and is the last.
    EXPECT_EQ(items, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(Asked(), (QStringList{"/p1", "/p2"}));
}

TEST_F(Pager, EndsOnARepeatedOrAStoppedPage) {
    Serve(1, "<i>a</i> more");
    Serve(2, "<i>b</i><i>a</i> more");
    Serve(3, "<i>a</i><i>b</i> more"); // only what came before: the server's last page again
    EXPECT_TRUE(List(false, QStringLiteral("more")));
    EXPECT_EQ(items, (QStringList{"a", "b", "a"}));
    EXPECT_EQ(Asked().size(), 3);

    // A stop answered by the hand-over ends the list after the item in hand.
    items.clear();
    EXPECT_FALSE(List(false, QStringLiteral("more"), 2));
    EXPECT_EQ(items, (QStringList{"a", "b"}));
    EXPECT_EQ(Asked().size(), 5);
}

TEST_F(Pager, AFailedPageEndsTheListAndKeepsWhatCameBefore) {
    Serve(1, "<i>a</i> more");
    // Page 2 is not served: the server answers 404.
    EXPECT_TRUE(List(false, QStringLiteral("more")));
    EXPECT_EQ(items, (QStringList{"a"}));
    EXPECT_EQ(Asked(), (QStringList{"/p1", "/p2"}));
}

TEST_F(Pager, APageWithoutPiecesEndsOnlyPhotoLists) {
    Serve(1, "<i>a</i> more");
    Serve(2, "nothing here more");
    Serve(3, "<i>b</i>");
    EXPECT_TRUE(List(true, QStringLiteral("more")));
    EXPECT_EQ(items, (QStringList{"a"}));
    items.clear();
    EXPECT_TRUE(List(false, QStringLiteral("more")));
    EXPECT_EQ(items, (QStringList{"a", "b"}));
}

TEST_F(Pager, WithoutANextLinkOnlyAnEmptyOrRepeatedPageEndsTheList) {
    Serve(1, "<i>a</i>");
    Serve(2, "<i>b</i>");
    Serve(3, "<i>b</i>");
    EXPECT_TRUE(List(true, QString()));
    EXPECT_EQ(items, (QStringList{"a", "b"}));
    EXPECT_EQ(Asked(), (QStringList{"/p1", "/p2", "/p3"}));
}

} // namespace

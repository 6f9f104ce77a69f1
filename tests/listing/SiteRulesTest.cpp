// How the input line reaches the album listers: the rule of every site, the
// address detection, and the Renren name lookup through the sample service.

#include "app/CorvaneDlg.h"
#include "app/HeadlessView.h"
#include "samplesites/SampleService.h"
#include "sites/Hosts.h"
#include "sites/SiteDescriptor.h"
#include "web/URLSource2.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// Runs whole listings through CCorvaneDlg with a HeadlessView in place of the window and recording
// listers in place of the real ones. List sets site and text, starts the listing and waits; the
// dialog turns the line into a site, a sub-kind and a text, and Recorder notes these as a Call
// that the tests compare. Two further groups follow: detection, which moves the selected site when
// the line names a service, and the Renren lookup, whose web requests go to a local SampleService
// set as the proxy. Results may be read only after WaitIdle.
struct Call {
    int site;
    int variant;
    QString text;
    bool operator==(const Call&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Call& c) {
    return os << "{" << c.site << ", " << c.variant << ", \"" << c.text.toStdString() << "\"}";
}

// Every (site, sub-kind) that has an album lister in the program, as the services'
// descriptors give them.
QList<std::pair<int, int>> Listers() {
    QList<std::pair<int, int>> listers;
    for (const SiteDescriptor& site : AllSites())
        for (const SiteVariant& variant : site.variants)
            listers.append({site.index, variant.variant});
    return listers;
}

// Recording listers: each notes its call and adds the albums it was told to add.
class Recorder {
public:
    Recorder() {
        // The listers keep this, so the recorder must stay where it is and outlive the dialog that
        // uses its table. site and variant are copied into each lambda under their own names,
        // because they are structured bindings of the loop and end with it.
        for (auto [site, variant] : Listers()) {
            table.Set(
                site, variant,
                [this, site = site, variant = variant](SiteContext& dlg, const QString& input) {
                    int add;
                    {
                        // The lock covers only the recorder's own data and is released before
                        // AddAlbum, so no dialog code runs while it is held.
                        std::lock_guard lock(mutex_);
                        calls_.append({site, variant, input});
                        // A key that was not set gives 0, so a lister adds no albums unless
                        // AddAlbumsOn was called for it.
                        add = albums_.value(QStringLiteral("%1/%2").arg(site).arg(variant));
                    }
                    for (int i = 0; i < add; ++i) {
                        ST_PERLISTRECORD r;
                        r.strName = QStringLiteral("album %1").arg(i);
                        dlg.AddAlbum(r);
                    }
                },
                PhotoLister());
        }
    }
    void AddAlbumsOn(int site, int variant, int count) {
        // Written without the lock, so call this before List, while no lister runs. Site 4 with
        // sub-kind 2 has the key "4/2", the same text the lister builds.
        albums_[QStringLiteral("%1/%2").arg(site).arg(variant)] = count;
    }
    QList<Call> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    SiteTable table;

private:
    mutable std::mutex mutex_;
    QList<Call> calls_;
    QHash<QString, int> albums_;
};

class SiteRules : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        dlg = std::make_unique<CCorvaneDlg>(&view, &recorder.table);
        dlg->OnInitDialog(dir.path());
        // After the first tick the selector holds its kSiteCount entries, as the clipboard test
        // below checks; List relies on them to pick a site.
        dlg->OnFirstTimerTick();
    }

    // Picks the site in the selector, types the line and presses 获取相册.
    void List(int site, const QString& input) {
        // SelectSite changes the view and OnSiteChanged passes the choice to the dialog. Detection
        // plays no part here: List does not call OnInputChanged, so the site stays the one the
        // test asked for.
        view.SelectSite(site);
        dlg->OnSiteChanged();
        view.SetControlText(IDC_INPUT, input);
        dlg->OnGetAlbums();
        dlg->WaitIdle();
    }

    // Members are destroyed from the last to the first. The dialog holds pointers to view and
    // recorder.table, so it has to be declared after them and go first.
    QTemporaryDir dir;
    HeadlessView view;
    Recorder recorder;
    std::unique_ptr<CCorvaneDlg> dlg;
};

// One input line and what must come of it. calls is the full list of lister calls in order, empty
// where none may happen. siteVariant is -1 in the rows whose lister is set for kAnyVariant and in
// the row without a lister, otherwise the sub-kind of the last call. userFolder is empty or one
// component with a closing slash.
struct RuleCase {
    const char* what;
    int site;
    const char* input;
    QList<Call> calls;
    int siteVariant;
    const char* userFolder;
};

TEST_F(SiteRules, EveryRuleHandsTheListerWhatItNeeds) {
    const QList<RuleCase> cases = {
        {"QQ number without Qzone albums falls back to the group",
         SITE_QQ,
         "  12345 ",
         {{0, 0, "12345"}, {0, 1, "12345"}},
         1,
         "12345/"},
        {"QQ group page", SITE_QQ, "http://qun.qq.com/air/#!/778899/album", {{0, 1, "778899"}}, 1, "778899/"},
        {"QQ group page over https",
         SITE_QQ,
         "https://qun.qq.com/air/#!/778899/",
         {{0, 1, "778899"}},
         1,
         "778899/"},
        {"QQ address without a group id: the text after the markers",
         SITE_QQ,
         "http://qun.qq.com/air/#!/5566",
         {{0, 1, "5566"}},
         1,
         "5566/"},
        {"Baidu unchanged",
         SITE_BAIDU,
         "http://hi.baidu.com/corvane/album?x=1",
         {{1, kAnyVariant, "http://hi.baidu.com/corvane/album?x=1"}},
         -1,
         ""},
        {"NetEase unchanged",
         SITE_NETEASE,
         "http://photo.163.com/corvane_demo/#m=0&p=1",
         {{2, kAnyVariant, "http://photo.163.com/corvane_demo/#m=0&p=1"}},
         -1,
         ""},
        {"Renren album address is cut at the query",
         SITE_RENREN,
         "http://photo.renren.com/photo/223344/album-556677?frommyphoto",
         {{3, 0, "http://photo.renren.com/photo/223344/album-556677"}},
         0,
         ""},
        {"Renren zhan site unchanged",
         SITE_RENREN,
         "http://zhan.renren.com/corvane?from=top",
         {{3, 10, "http://zhan.renren.com/corvane?from=top"}},
         10,
         ""},
        {"Renren profile with id=",
         SITE_RENREN,
         "http://www.renren.com/profile.do?id=223344",
         {{3, 0, "223344"}},
         0,
         ""},
        {"Renren profile with id= followed by more query keys",
         SITE_RENREN,
         "http://www.renren.com/profile.do?id=223344&v=info_timeline",
         {{3, 0, "223344"}},
         0,
         ""},
        {"Renren profile path",
         SITE_RENREN,
         "http://www.renren.com/223344/profile?v=info",
         {{3, 0, "223344"}},
         0,
         ""},
        {"Renren plain number", SITE_RENREN, "223344", {{3, 0, "223344"}}, 0, ""},
        {"Sina article list without '_'",
         SITE_SINA,
         "http://blog.sina.com.cn/s/articlelist.html",
         {{4, 1, ""}},
         1,
         ""},
        {"Sina article list keeps what precedes the last '_'",
         SITE_SINA,
         "http://blog.sina.com.cn/s/articlelist_1234567_0_1.html",
         {{4, 1, "http://blog.sina.com.cn/s/articlelist_1234567_0"}},
         1,
         ""},
        {"Weibo", SITE_SINA, "http://weibo.com/u/1234567", {{4, 2, "http://weibo.com/u/1234567"}}, 2, ""},
        {"Sina blog photos",
         SITE_SINA,
         "http://photo.blog.sina.com.cn/corvane",
         {{4, 0, "http://photo.blog.sina.com.cn/corvane"}},
         0,
         ""},
        {"56 album page becomes the photo list of its user",
         SITE_56,
         "http://photo.56.com/album/corvane56/?tab=1&x=2",
         {{5, kAnyVariant, "http://www.56.com/h89/uv.photolist.php?user=corvane56&pct=10"}},
         -1,
         "corvane56/"},
        {"56 other page: every p= becomes zvx=",
         SITE_56,
         "http://www.56.com/h89/uv.photolist.php?user=abc&p=2&sp=1",
         {{5, kAnyVariant, "http://www.56.com/h89/uv.photolist.php?user=abc&zvx=2&szvx=1"}},
         -1,
         "abc/"},
        {"Poco album list: the user id",
         SITE_POCO,
         "http://my.poco.cn/album/album_list.php?user_id=174233&p=1",
         {{6, 0, "174233"}},
         0,
         ""},
        {"Poco theme: the user id",
         SITE_POCO,
         "http://my.poco.cn/theme/user_id-55555.html",
         {{6, 0, "55555"}},
         0,
         ""},
        {"Poco other page",
         SITE_POCO,
         "http://photo.poco.cn/special/list?p=3",
         {{6, 1, "http://photo.poco.cn/special/list?zvx=3"}},
         1,
         ""},
        {"Yupoo user sub-domain",
         SITE_YUPOO,
         "http://corvane.v.yupoo.com/albums/",
         {{7, kAnyVariant, "http://v.yupoo.com/photos/corvane/albums/"}},
         -1,
         ""},
        {"Yupoo user sub-domain over https",
         SITE_YUPOO,
         "https://corvane.v.yupoo.com/",
         {{7, kAnyVariant, "http://v.yupoo.com/photos/corvane/albums/"}},
         -1,
         ""},
        {"Yupoo v address is cut at page",
         SITE_YUPOO,
         "http://v.yupoo.com/photos/corvane/albums/page2/",
         {{7, kAnyVariant, "http://v.yupoo.com/photos/corvane/albums/"}},
         -1,
         ""},
        {"Yupoo v address over https",
         SITE_YUPOO,
         "https://v.yupoo.com/photos/corvane/albums/page2/",
         {{7, kAnyVariant, "https://v.yupoo.com/photos/corvane/albums/"}},
         -1,
         ""},
        {"Yupoo www address is cut at page",
         SITE_YUPOO,
         "http://www.yupoo.com/photos/corvane/albums/page3",
         {{7, kAnyVariant, "http://www.yupoo.com/photos/corvane/albums/"}},
         -1,
         ""},
        {"Yupoo user name",
         SITE_YUPOO,
         "corvane",
         {{7, kAnyVariant, "http://www.yupoo.com/photos/corvane/albums/"}},
         -1,
         ""},
        {"Yupoo old user domain",
         SITE_YUPOO,
         "http://corvane.yupoo.com/",
         {{7, kAnyVariant, "http://www.yupoo.com/photos/corvane/albums/"}},
         -1,
         ""},
        {"51 address",
         SITE_51,
         "http://photo.51.com/corvane51/album/",
         {{8, kAnyVariant, "corvane51"}},
         -1,
         "corvane51/"},
        {"51 address over https",
         SITE_51,
         "https://photo.51.com/corvane51",
         {{8, kAnyVariant, "corvane51"}},
         -1,
         "corvane51/"},
        {"51 user name", SITE_51, "corvane51", {{8, kAnyVariant, "corvane51"}}, -1, "corvane51/"},
        {"ZOL address",
         SITE_ZOL,
         "http://my.zol.com.cn/corvanezol/photo/",
         {{9, kAnyVariant, "corvanezol"}},
         -1,
         ""},
        {"PCHome has no lister", SITE_PCHOME, "http://club.pchome.net/corvane", {}, -1, ""},
        {"Taobao search keeps paging and view values",
         SITE_TAOBAO,
         "http://shop123.taobao.com/search.htm?pageNum=2&viewType=grid",
         {{11, kAnyVariant, "http://shop123.taobao.com/search.htm?Zvx1=2&Zvx2=grid"}},
         -1,
         ""},
        {"Taobao item page",
         SITE_TAOBAO,
         "http://item.taobao.com/item.htm?id=1&pageNum=1",
         {{11, kAnyVariant, "http://item.taobao.com/item.htm?id=1&Zvx1=1"}},
         -1,
         ""},
        {"Taobao shop front page becomes its search page",
         SITE_TAOBAO,
         "http://shop123.taobao.com/index.htm",
         {{11, kAnyVariant, "http://shop123.taobao.com/?search=y"}},
         -1,
         ""},
        {"Tmall shop front page",
         SITE_TAOBAO,
         "http://corvane.tmall.com",
         {{11, kAnyVariant, "http://corvane.tmall.com/?search=y"}},
         -1,
         ""},
        {"Taobao shop whose name holds com",
         SITE_TAOBAO,
         "http://comfy.taobao.com/shop/view_shop.htm",
         {{11, kAnyVariant, "http://comfy.taobao.com/?search=y"}},
         -1,
         ""},
        {"Tmall shop whose name holds com over https",
         SITE_TAOBAO,
         "https://welcome.tmall.com/index.htm",
         {{11, kAnyVariant, "https://welcome.tmall.com/?search=y"}},
         -1,
         ""},
        {"Moko post list unchanged",
         SITE_MOKO,
         "http://www.moko.cc/post/corvane/list.html",
         {{12, kAnyVariant, "http://www.moko.cc/post/corvane/list.html"}},
         -1,
         ""},
        {"Moko home page becomes its post list",
         SITE_MOKO,
         "http://www.moko.cc/corvane/indexpage.html",
         {{12, kAnyVariant, "http://www.moko.cc/post/corvane/list.html"}},
         -1,
         ""},
        {"Babytree user id",
         SITE_BABYTREE,
         "http://www.babytree.com/user/home.php?uid=u12345&tab=photo",
         {{13, kAnyVariant, "u12345"}},
         -1,
         ""},
        {"Babytree user page: the id after u/",
         SITE_BABYTREE,
         "http://www.babytree.com/u/u12345",
         {{13, kAnyVariant, "u12345"}},
         -1,
         ""},
        {"Babytree page below a user page",
         SITE_BABYTREE,
         "http://home.babytree.com/u/u12345/photo/",
         {{13, kAnyVariant, "u12345"}},
         -1,
         ""},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype before = recorder.Calls().size();
        List(c.site, QString::fromUtf8(c.input));
        const QList<Call> calls = recorder.Calls().mid(before);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(dlg->siteVariant.load(), c.siteVariant);
        EXPECT_EQ(dlg->GetEngine().memo.userFolder, QString::fromUtf8(c.userFolder));
        EXPECT_FALSE(dlg->Listing());
    }
}

TEST_F(SiteRules, QzoneWithAlbumsDoesNotTryTheGroup) {
    recorder.AddAlbumsOn(SITE_QQ, 0, 2);
    List(SITE_QQ, QStringLiteral("12345"));
    EXPECT_EQ(recorder.Calls(), (QList<Call>{{0, 0, "12345"}}));
    EXPECT_EQ(dlg->siteVariant.load(), 0);
    EXPECT_EQ(dlg->GetEngine().memo.userFolder, QStringLiteral("12345/"));
    EXPECT_EQ(dlg->albums.Count(), 2);
}

TEST_F(SiteRules, SinaWithoutAlbumsAsksForALogin) {
    const QString hint = QStringLiteral("没有获取到相册，请登录新浪(微博)帐号后重试,登录时勾上下次自动登录");
    List(SITE_SINA, QStringLiteral("http://weibo.com/u/1234567"));
    EXPECT_EQ(view.MessageTexts(), QStringList{hint});

    view.ClearRecords();
    recorder.AddAlbumsOn(SITE_SINA, 2, 1);
    List(SITE_SINA, QStringLiteral("http://weibo.com/u/1234567"));
    EXPECT_TRUE(view.MessageTexts().isEmpty());
}

TEST_F(SiteRules, FoldersAreCleanedSingleComponents) {
    // A lister may set folder names from page texts: they never become paths.
    SiteTable table;
    table.Set(
        SITE_NETEASE, kAnyVariant,
        [](SiteContext& dlg, const QString&) {
            dlg.Memo().userFolder = QStringLiteral(" ../../etc/ ");
            dlg.Memo().subFolder = QStringLiteral("a:b\\c");
        },
        PhotoLister());
    dlg->sites = &table;
    List(SITE_NETEASE, QStringLiteral("corvane"));
    EXPECT_EQ(dlg->GetEngine().memo.userFolder, QStringLiteral("etc/"));
    EXPECT_EQ(dlg->GetEngine().memo.subFolder, QStringLiteral("abc/"));
}

TEST_F(SiteRules, SitesWithoutAnAdapterListNothing) {
    SiteTable empty;
    // A site with no entry in the table still completes its listing: the status line reports 0
    // albums and no message is shown.
    dlg->sites = &empty;
    List(SITE_NETEASE, QStringLiteral("http://photo.163.com/corvane_demo/"));
    EXPECT_EQ(dlg->albums.Count(), 0);
    EXPECT_EQ(view.ControlText(IDC_STATUS1), QStringLiteral("获取相册列表完成，共0个"));
    EXPECT_TRUE(view.MessageTexts().isEmpty());
}

// --- detection ---

TEST_F(SiteRules, DetectionPicksTheFirstServiceNamed) {
    // from is selected beforehand. It differs from expected wherever detection has to move the
    // selection, and equals it in the last three rows, where the selection must stay. The first
    // row names taobao before qzone and still gives SITE_QQ, so the order of the services decides,
    // not their place in the line.
    const struct {
        const char* line;
        int from;
        int expected;
    } cases[] = {
        {"http://shop1.taobao.com/ and http://user.qzone.qq.com/1", SITE_NETEASE, SITE_QQ},
        {"http://hi.baidu.com/x", SITE_QQ, SITE_BAIDU},
        {"http://photo.163.com/corvane_demo/", SITE_QQ, SITE_NETEASE},
        {"http://www.renren.com/223344", SITE_QQ, SITE_RENREN},
        {"http://blog.sina.com.cn/u/1", SITE_QQ, SITE_SINA},
        {"http://weibo.com/u/1", SITE_QQ, SITE_SINA},
        {"http://photo.56.com/album/x/", SITE_QQ, SITE_56},
        {"http://my.poco.cn/album/", SITE_QQ, SITE_POCO},
        {"http://v.yupoo.com/photos/x/", SITE_QQ, SITE_YUPOO},
        {"http://photo.51.com/x", SITE_QQ, SITE_51},
        {"http://my.zol.com.cn/x/", SITE_QQ, SITE_ZOL},
        {"http://club.pchome.net/x", SITE_QQ, SITE_PCHOME},
        {"http://shop1.taobao.com/", SITE_QQ, SITE_TAOBAO},
        {"http://corvane.tmall.com/shop", SITE_QQ, SITE_TAOBAO},
        {"http://www.moko.cc/corvane/", SITE_QQ, SITE_MOKO},
        {"http://www.babytree.com/user/home.php?uid=u1", SITE_QQ, SITE_BABYTREE},
        {"https://photo.163.com/corvane_demo/", SITE_QQ, SITE_NETEASE},
        {"photo.163.com/corvane_demo/", SITE_QQ, SITE_QQ},     // no address: nothing changes
        {"http://example.org/page", SITE_MOKO, SITE_MOKO},     // no known domain: kept
        {"qq.com/ http://example.org/", SITE_MOKO, SITE_MOKO}, // a marker must not start the line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        view.SelectSite(c.from);
        dlg->OnSiteChanged();
        view.SetControlText(IDC_INPUT, QString::fromUtf8(c.line));
        dlg->OnInputChanged();
        EXPECT_EQ(view.SelectedSite(), c.expected);
        EXPECT_EQ(dlg->siteIndex.load(), c.expected);
    }
}

TEST(SiteDetection, TheFirstTickPicksTheSiteOfTheClipboardAddress) {
    QTemporaryDir dir;
    HeadlessView view;
    SiteTable empty;
    // The clipboard has to be filled before OnInitDialog, which copies the address, without the
    // blanks around it, into the input line. The site is checked after the first tick, when the
    // selector has its entries.
    view.SetClipboardText(QStringLiteral("  http://user.qzone.qq.com/12345 \n"));
    CCorvaneDlg dlg(&view, &empty);
    dlg.OnInitDialog(dir.path());
    EXPECT_EQ(view.ControlText(IDC_INPUT), QStringLiteral("http://user.qzone.qq.com/12345"));
    dlg.OnFirstTimerTick();
    EXPECT_EQ(view.SiteEntries().size(), kSiteCount);
    EXPECT_EQ(view.SelectedSite(), SITE_QQ);
    EXPECT_EQ(dlg.siteIndex.load(), SITE_QQ);
}

// The services' numbers are their places in the list of services: the selector's order and
// the settings slots, which soft.dat files of earlier runs keep.
TEST(SiteList, NumbersFollowTheSelectorsOrder) {
    const std::pair<int, const char*> numbers[] = {
        {SITE_QQ, "qzone"}, {SITE_BAIDU, "baidu"},  {SITE_NETEASE, "netease"}, {SITE_RENREN, "renren"},
        {SITE_SINA, "sina"}, {SITE_56, "56"},        {SITE_POCO, "poco"},       {SITE_YUPOO, "yupoo"},
        {SITE_51, "51"},     {SITE_ZOL, "zol"},      {SITE_PCHOME, "pchome"},   {SITE_TAOBAO, "taobao"},
        {SITE_MOKO, "moko"}, {SITE_BABYTREE, "babytree"},
    };
    ASSERT_EQ(kSiteCount, int(std::size(numbers)));
    ASSERT_EQ(AllSites().size(), kSiteCount);
    for (int i = 0; i < kSiteCount; ++i) {
        SCOPED_TRACE(numbers[i].second);
        EXPECT_EQ(numbers[i].first, i);
        EXPECT_EQ(AllSites()[i].index, i);
        EXPECT_STREQ(AllSites()[i].name, numbers[i].second);
        EXPECT_EQ(SiteByName(QLatin1String(numbers[i].second)), &AllSites()[i]);
    }
    EXPECT_EQ(SiteByIndex(kSiteCount), nullptr);
    EXPECT_EQ(SiteByIndex(-1), nullptr);
}

// The 登录 menu's service entries, in the menu's order, with their commands and pages.
TEST(SiteList, LoginEntriesComeFromTheDescriptors) {
    struct Entry {
        int command;
        const char16_t* label;
        QString page;
        int site;
    };
    const Entry expected[] = {
        {32781, u"QQ", Hosts::kLoginQq, SITE_QQ},
        {32789, u"百度", Hosts::kLoginBaidu, SITE_BAIDU},
        {32790, u"网易", Hosts::kLoginNetease, SITE_NETEASE},
        {32791, u"人人", Hosts::kLoginRenren, SITE_RENREN},
        {32792, u"又拍", Hosts::kLoginYupoo, SITE_YUPOO},
        {32793, u"美空", Hosts::kLoginMoko, SITE_MOKO},
        {32794, u"新浪微博", Hosts::kLoginWeibo, SITE_SINA},
    };
    const QList<LoginEntry> entries = LoginEntries();
    ASSERT_EQ(entries.size(), int(std::size(expected)));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry& e = expected[i];
        SCOPED_TRACE(e.command);
        EXPECT_EQ(entries[i].command, e.command);
        EXPECT_EQ(entries[i].label, QString::fromUtf16(e.label));
        EXPECT_EQ(entries[i].page, e.page);
        EXPECT_EQ(LoginCommand(e.site), e.command);
        ASSERT_NE(LoginByCommand(e.command), nullptr);
        EXPECT_EQ(LoginByCommand(e.command)->page, e.page);
    }
    // The custom entry is the menu's own, and services without a page have none.
    EXPECT_EQ(LoginByCommand(ID_LOGIN_CUSTOM), nullptr);
    EXPECT_EQ(LoginByCommand(0), nullptr);
    EXPECT_EQ(LoginCommand(SITE_TAOBAO), 0);
    EXPECT_EQ(LoginCommand(SITE_PCHOME), 0);
}

// --- the Renren name lookup ---

class RenrenLookup : public SiteRules {
protected:
    void SetUp() override {
        SiteRules::SetUp();
        ASSERT_TRUE(service.Start());
        SetProxy(service.ProxyUrl());
    }
    void TearDown() override {
        // The proxy setting belongs to no dialog and would last into the next test, so it is
        // cleared before the service it points to stops. googletest runs TearDown even after a
        // failed SetUp.
        SetProxy(QString());
        service.Stop();
    }
    SampleService service;
};

TEST_F(RenrenLookup, APersonalNameIsLookedUpOnItsPage) {
    // The lookup must ask for the path without "?ref=home" and take the digits between the quotes
    // after pid; 998877 then goes to the lister in place of the name.
    service.SetResponse(QStringLiteral("www.renren.com"), QStringLiteral("/corvane.name"),
                        "<script>var c = {pid: '998877', x: 'y'};</script>");
    List(SITE_RENREN, QStringLiteral("http://www.renren.com/corvane.name?ref=home"));
    EXPECT_EQ(recorder.Calls(), (QList<Call>{{3, 0, "998877"}}));

    const QList<SampleRequest> requests = service.Requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].host, QStringLiteral("www.renren.com"));
    EXPECT_EQ(requests[0].pathAndQuery, QStringLiteral("/corvane.name"));
    EXPECT_EQ(requests[0].Header("Accept-Encoding"), QByteArray("gzip, deflate"));
}

TEST_F(RenrenLookup, PublicPagesAreLookedUpOnThePageHostWithTheOwnerFallback) {
    // The page holds no pid, so the number after profile_owner is used, without the blanks around
    // it. The path asked for ends before /channel-photo.
    service.SetResponse(QStringLiteral("page.renren.com"), QStringLiteral("/corvanepage"),
                        "<script>var profile_owner = 4455 ;</script>");
    List(SITE_RENREN, QStringLiteral("http://page.renren.com/corvanepage/channel-photo"));
    EXPECT_EQ(recorder.Calls(), (QList<Call>{{3, 0, "4455"}}));
    ASSERT_EQ(service.Requests().size(), 1);
    EXPECT_EQ(service.Requests()[0].host, QStringLiteral("page.renren.com"));
}

TEST_F(RenrenLookup, NumbersNeedNoLookup) {
    List(SITE_RENREN, QStringLiteral("http://www.renren.com/profile.do?id=223344"));
    EXPECT_EQ(recorder.Calls(), (QList<Call>{{3, 0, "223344"}}));
    // An id found in the address goes straight to the lister, with no request sent.
    EXPECT_TRUE(service.Requests().isEmpty());
}

TEST_F(RenrenLookup, AFailedLookupCallsNoLister) {
    // Nothing listens on port 1 of the loopback address: the fetch fails at once.
    SetProxy(QStringLiteral("http://127.0.0.1:1"));
    List(SITE_RENREN, QStringLiteral("corvane.name"));
    EXPECT_TRUE(recorder.Calls().isEmpty());
    EXPECT_EQ(dlg->albums.Count(), 0);
    EXPECT_EQ(view.ControlText(IDC_LISTGROUP), QStringLiteral("相册列表(共0个)"));
    EXPECT_FALSE(dlg->Listing());
}

} // namespace

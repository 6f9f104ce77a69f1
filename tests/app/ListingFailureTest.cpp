// A listing whose requests failed says which failed first, beside its usual texts; the next
// listing that reaches its site says nothing of the old failure.

#include "app/CorvaneDlg.h"
#include "support/KeptAnswerClient.h"
#include "support/TlsListener.h"
#include "app/HeadlessView.h"
#include "samplesites/SampleService.h"
#include "web/HostGate.h"
#include "web/URLSource2.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <chrono>
#include <thread>
#include <gtest/gtest.h>

namespace {

class ListingFailure : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(service.Start());
        service.SetResponse(QStringLiteral("ok.corvane.test"), QStringLiteral("/albums"),
                            "<html>albums</html>");
        SetProxy(service.ProxyUrl());
        table.Set(
            SITE_NETEASE, kAnyVariant,
            [](SiteContext&, const QString& input) {
                // The lister asks for every address of the input, the way adapters read pages.
                for (const QString& url : input.split(QLatin1Char(' '))) {
                    KeptAnswerClient source;
                    ST_URLREQUEST req(url);
                    source.Fetch(req);
                }
            },
            PhotoLister());
        dlg = std::make_unique<CCorvaneDlg>(&view, &table);
        dlg->OnInitDialog(dir.path());
        dlg->OnFirstTimerTick();
    }
    void TearDown() override {
        dlg.reset();
        SetProxy(QString());
    }
    void List(const QString& input) {
        view.SetControlText(IDC_INPUT, input);
        view.SelectSite(SITE_NETEASE);
        dlg->OnSiteChanged();
        dlg->OnGetAlbums();
        dlg->WaitIdle();
    }

    QTemporaryDir dir;
    SampleService service;
    HeadlessView view;
    SiteTable table;
    std::unique_ptr<CCorvaneDlg> dlg;
};

TEST_F(ListingFailure, TheFirstFailedRequestIsNamedAndForgottenByTheNextListing) {
    // The sample service answers 404 for hosts it does not know.
    List(QStringLiteral(
        "http://ok.corvane.test/albums http://gone.corvane.test/a http://other.corvane.test/b"));
    EXPECT_EQ(view.ControlText(IDC_STATUS1), QStringLiteral("获取相册列表完成，共0个"));
    EXPECT_EQ(view.ControlText(IDC_STATUS2), QStringLiteral("请求失败：gone.corvane.test（HTTP 404）"));
    EXPECT_EQ(dlg->GetEngine().listFailure.kind, FailureKind::HttpStatus);
    EXPECT_EQ(dlg->GetEngine().listFailure.status, 404);

    List(QStringLiteral("http://ok.corvane.test/albums"));
    EXPECT_FALSE(dlg->GetEngine().listFailure.Failed());
    EXPECT_EQ(view.ControlText(IDC_STATUS2), QString());

    SetProxy(QStringLiteral("http://127.0.0.1:1")); // nothing listens there
    List(QStringLiteral("http://ok.corvane.test/albums"));
    // The proxy's failure is named as the proxy's, not the site's; no request reached the site,
    // so the listing names the failure alone, without an owner's count of albums.
    EXPECT_EQ(view.ControlText(IDC_STATUS1),
              QStringLiteral("请求失败：ok.corvane.test（the proxy refused the connection (127.0.0.1:1)）"));
    EXPECT_EQ(view.ControlText(IDC_STATUS2), QString());
}

TEST_F(ListingFailure, AStopEndsAListingWaitingOutAHostPause) {
    // The first page answers 429 and asks for a minute; the second page of the same host waits
    // for it. Pressing 终止获取 ends the wait within a second.
    HostGate::ResetForTests();
    service.SetResponse(QStringLiteral("busy.corvane.test"), QStringLiteral("/1"), "one");
    service.SetResponse(QStringLiteral("busy.corvane.test"), QStringLiteral("/2"), "two");
    SampleBehaviour throttle;
    throttle.throttleTimes = 1;
    throttle.retryAfter = "60";
    service.SetBehaviour(QStringLiteral("busy.corvane.test"), QStringLiteral("/1"), throttle);
    view.SetControlText(IDC_INPUT, QStringLiteral("http://busy.corvane.test/1 http://busy.corvane.test/2"));
    view.SelectSite(SITE_NETEASE);
    dlg->OnSiteChanged();
    dlg->OnGetAlbums();
    QElapsedTimer waited;
    waited.start();
    while (service.RequestCount(QStringLiteral("busy.corvane.test"), QStringLiteral("/1")) == 0 &&
           waited.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_GT(HostGate::PausedUntil(QStringLiteral("busy.corvane.test")), HostGate::Clock::now());
    QElapsedTimer stop;
    stop.start();
    dlg->OnGetAlbums(); // the busy button again: stop
    dlg->WaitIdle();
    EXPECT_LT(stop.elapsed(), 1500);
    EXPECT_EQ(service.RequestCount(QStringLiteral("busy.corvane.test"), QStringLiteral("/2")), 0);
    EXPECT_FALSE(dlg->Listing());
    HostGate::ResetForTests();
}

TEST(ListingOwnerPage, AnErrorPageIsNamedNotCalledAWrongAddress) {
    QTemporaryDir dir;
    SampleService service;
    ASSERT_TRUE(service.Start());
    SetProxy(service.ProxyUrl());
    HeadlessView view;
    auto dlg = std::make_unique<CCorvaneDlg>(&view, &SiteTable::Default());
    dlg->OnInitDialog(dir.path());
    dlg->OnFirstTimerTick();
    // The sample service answers 404 for an owner it does not know.
    view.SetControlText(IDC_INPUT, QStringLiteral("http://photo.163.com/nobody.here/"));
    view.SelectSite(SITE_NETEASE);
    dlg->OnSiteChanged();
    dlg->OnGetAlbums();
    dlg->WaitIdle();
    QStringList shown;
    for (const auto& m : view.Messages())
        shown << m.text;
    EXPECT_FALSE(shown.contains(QStringLiteral("输入网址有误，应该输入相册网址或首页网址"))) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("请求失败：photo.163.com（HTTP 404）"))) << shown.join('|').toStdString();
    dlg.reset();
    SetProxy(QString());
}

// A server whose certificate is not trusted was never reached either: the listing names the
// certificate alone.
TEST_F(ListingFailure, AListingThatNeverReachedTheServiceNamesTheCertificateAlone) {
    QTemporaryDir served;
    ASSERT_TRUE(served.isValid());
    TlsListener tls;
    if (!tls.Start(served.path())) GTEST_SKIP() << tls.Error().toStdString();
    SetProxy(QString());
    List(tls.Url(QStringLiteral("albums")));
    EXPECT_EQ(view.ControlText(IDC_STATUS1),
              QStringLiteral("请求失败：127.0.0.1（certificate not trusted for 127.0.0.1）"));
    EXPECT_EQ(view.ControlText(IDC_STATUS2), QString());
    EXPECT_EQ(dlg->GetEngine().listFailure.kind, FailureKind::Untrusted);
}

} // namespace

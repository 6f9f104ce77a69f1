// A listing whose requests failed says which failed first, beside its usual texts; the next
// listing that reaches its site says nothing of the old failure.

#include "app/CorvaneDlg.h"
#include "app/HeadlessView.h"
#include "samplesites/SampleService.h"
#include "web/URLSource2.h"

#include <QTemporaryDir>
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
                    CURLSource source;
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
    EXPECT_EQ(dlg->listFailure.kind, FailureKind::HttpStatus);
    EXPECT_EQ(dlg->listFailure.status, 404);

    List(QStringLiteral("http://ok.corvane.test/albums"));
    EXPECT_FALSE(dlg->listFailure.Failed());
    EXPECT_EQ(view.ControlText(IDC_STATUS2), QString());

    SetProxy(QStringLiteral("http://127.0.0.1:1")); // nothing listens there
    List(QStringLiteral("http://ok.corvane.test/albums"));
    EXPECT_EQ(view.ControlText(IDC_STATUS2),
              QStringLiteral("请求失败：ok.corvane.test（connection refused）"));
}

} // namespace

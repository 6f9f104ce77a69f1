// The 56, 51 and ZOL demo owners downloaded as a user does it: corvane-cli --demo
// --site NAME download --save DIR, run as a separate process; the folders, file names
// and bytes it leaves are compared with the sample pictures.

#include "samplesites/SampleService.h"
#include "sites/SiteTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace sitetest;

CliRun DemoDownload(const char* site, const QString& save, const QStringList& more = {}) {
    QTemporaryDir work;
    QStringList args = {QStringLiteral("--demo"), QStringLiteral("--site"), QLatin1String(site)};
    args << more << QStringLiteral("download") << QStringLiteral("--save") << save;
    return RunCli(args, work.path());
}

// The save folder holds exactly these files (and the folders they stand in), each with
// the bytes of its sample picture.
void ExpectSaved(const QString& save, const std::vector<ExpectedFile>& expected) {
    QStringList entries;
    for (const ExpectedFile& e : expected) {
        const QString name = QString::fromUtf16(e.file);
        entries << name;
        for (QString folder = QFileInfo(name).path(); folder != QStringLiteral(".");
             folder = QFileInfo(folder).path())
            if (!entries.contains(folder + u'/')) entries << folder + u'/';

        const QByteArray bytes = ReadSample(QLatin1String(e.sample));
        ASSERT_FALSE(bytes.isEmpty()) << e.sample;
        QFile file(QDir(save).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(file.readAll(), bytes) << name.toStdString();
    }
    entries.sort();
    EXPECT_EQ(EntriesUnder(save), entries);
}

TEST(Site56FiftyoneZolCli, The56DemoOwnerIsSavedUnderItsUserName) {
    QTemporaryDir save;
    const CliRun r = DemoDownload("56", save.path());
    ASSERT_EQ(r.exitCode, 0) << r;
    // The box without a name is no album; the empty album gets no folder.
    EXPECT_EQ(r.out, QStringLiteral("1\t杭州旅行\t3\t\n2\t美食\t2\t\n3\t空相册\t0\t\n4\t宠物\t1\t\n")) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("下载完毕\n"))) << r;
    ExpectSaved(save.path(), {
                                 // Markup in a label goes; a blank label names the picture after its album.
                                 {u"corvane_demo/杭州旅行/西湖 晴.jpg", "56/pictures/xihu.jpg"},
                                 {u"corvane_demo/杭州旅行/杭州旅行.jpg", "56/pictures/leifeng.jpg"},
                                 {u"corvane_demo/杭州旅行/断桥.jpg", "56/pictures/duanqiao.jpg"},
                                 {u"corvane_demo/美食/小笼包.jpg", "56/pictures/xiaolongbao.jpg"},
                                 {u"corvane_demo/美食/龙井虾仁.jpg", "56/pictures/xiaren.jpg"},
                                 {u"corvane_demo/宠物/猫.jpg", "56/pictures/mao.jpg"},
                             });
}

TEST(Site56FiftyoneZolCli, The51DemoOwnerWithoutAnAnswerSkipsThePasswordAlbum) {
    QTemporaryDir save;
    const CliRun r = DemoDownload("51", save.path());
    // The declined password album leaves the owner incomplete.
    ASSERT_EQ(r.exitCode, 1) << r;
    EXPECT_EQ(r.out, QStringLiteral(
                         "1\t春天的花\t3\t\n2\t密码相册\t1\t加密相册\n3\t空相册\t0\t\n4\t好友相册\t1\t\n"))
        << r;
    // Without a terminal the password question is answered no.
    EXPECT_TRUE(r.err.contains(QStringLiteral("提示: 加密相册,是否输入密码\n"))) << r;
    EXPECT_FALSE(r.err.contains(QStringLiteral("/photo/group/5102"))) << r;
    ExpectSaved(save.path(),
                {
                    {u"corvane_demo/春天的花/小桥.jpg", "51/pictures/qiao.jpg"},
                    // The title the list shortened, read in full from the picture's page.
                    {u"corvane_demo/春天的花/春天里最美的一条小路旁的樱花.jpg", "51/pictures/lu.jpg"},
                    {u"corvane_demo/春天的花/春天的花.jpg", "51/pictures/hua.jpg"},
                    {u"corvane_demo/好友相册/聚会.jpg", "51/pictures/juhui.jpg"},
                });
}

TEST(Site56FiftyoneZolCli, The51DemoOwnerWithYesPointsToTheAlbumPageAndTakesThePasswordAlbum) {
    QTemporaryDir save;
    const CliRun r = DemoDownload("51", save.path(), {QStringLiteral("--yes")});
    ASSERT_EQ(r.exitCode, 0) << r;
    // Yes: the page where the password is entered is named, with the way to bring its cookies.
    EXPECT_TRUE(r.err.contains(QStringLiteral("http://home.51.com/corvane_demo/photo/group/5102"))) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("--cookies"))) << r;
    ExpectSaved(save.path(),
                {
                    {u"corvane_demo/春天的花/小桥.jpg", "51/pictures/qiao.jpg"},
                    {u"corvane_demo/春天的花/春天里最美的一条小路旁的樱花.jpg", "51/pictures/lu.jpg"},
                    {u"corvane_demo/春天的花/春天的花.jpg", "51/pictures/hua.jpg"},
                    {u"corvane_demo/密码相册/秘密花园.jpg", "51/pictures/mimi.jpg"},
                    {u"corvane_demo/好友相册/聚会.jpg", "51/pictures/juhui.jpg"},
                });
}

TEST(Site56FiftyoneZolCli, TheZolDemoOwnerIsSavedUnderTheNameFromItsPageTitleAtFullSize) {
    QTemporaryDir save;
    const CliRun r = DemoDownload("zol", save.path());
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(r.out, QStringLiteral("1\t中关村\t3\t\n2\t数码新品\t1\t\n3\t空相册\t0\t\n4\tR&D 实验室\t1\t\n"))
        << r;
    // The sample site serves the full-size addresses only: every picture below was asked
    // for without its size part, and the one whose preview has none at its own address.
    ExpectSaved(save.path(), {
                                 {u"演示用户/中关村/主板.jpg", "zol/pictures/zhuban.jpg"},
                                 {u"演示用户/中关村/显卡.jpg", "zol/pictures/xianka.jpg"},
                                 {u"演示用户/中关村/机箱.jpg", "zol/pictures/jixiang.jpg"},
                                 {u"演示用户/数码新品/手机.jpg", "zol/pictures/shouji.jpg"},
                                 {u"演示用户/R&D 实验室/实验 & 测试.jpg", "zol/pictures/shiyan.jpg"},
                             });
}

} // namespace

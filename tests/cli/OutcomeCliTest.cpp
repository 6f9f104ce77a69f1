// What became of every selected album, as corvane-cli tells it: on standard error after the
// summary, in --json, and in its exit status. The program runs as a separate process against
// the bundled sample service (--demo, or started here and given as --proxy).

#include "CliRunner.h"
#include "samplesites/Demo.h"
#include "samplesites/SampleService.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kNetease = DemoNeteaseAddress();

// album name -> {outcome, reason} of a download's --json.
QMap<QString, std::pair<QString, QString>> Outcomes(const CliResult& r) {
    QMap<QString, std::pair<QString, QString>> outcomes;
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    for (const QJsonValue& v : o.value(QStringLiteral("albums")).toArray()) {
        const QJsonObject a = v.toObject();
        if (!a.contains(QStringLiteral("outcome"))) continue;
        outcomes.insert(a.value(QStringLiteral("name")).toString(),
                        {a.value(QStringLiteral("outcome")).toString(), a.value(QStringLiteral("reason")).toString()});
    }
    return outcomes;
}

// The sample owner has public, empty, friends-only, password and question albums: without a
// terminal every question is answered no, and each album says what became of it.
TEST(CliOutcomes, EveryAlbumOfTheSampleOwnerEndsWithItsOutcome) {
    QTemporaryDir work, save;
    const CliResult r = RunCli({QStringLiteral("--demo"), QStringLiteral("download"), kNetease,
                                QStringLiteral("--save"), save.path(), QStringLiteral("--json"), QStringLiteral("-v")},
                               work.path(), 120000);
    ASSERT_TRUE(r.finished) << r;
    // Albums were left out: the folder is not the owner's whole set, and a script must see it.
    EXPECT_EQ(r.exitCode, 1) << r;

    const auto outcomes = Outcomes(r);
    const struct {
        const char16_t* album;
        const char* outcome;
        const char16_t* reasonStart; // nullptr: no reason
    } expected[] = {
        {u"春游杭州", "downloaded", nullptr},
        {u"猫咪日常", "downloaded", nullptr},
        {u"空相册", "empty", nullptr},
        {u"私密相册", "downloaded", nullptr},
        {u"好友可见", "skipped", u"a verification is needed, declined: 为非公开相册,是否进行验证？"},
        {u"密码相册", "skipped", u"a verification is needed, declined: 为非公开相册,是否进行验证？"},
        {u"问答相册", "downloaded", nullptr},
    };
    ASSERT_EQ(outcomes.size(), int(std::size(expected))) << r;
    for (const auto& e : expected) {
        const QString album = QString::fromUtf16(e.album);
        ASSERT_TRUE(outcomes.contains(album)) << album.toStdString() << "\n" << r;
        EXPECT_EQ(outcomes[album].first, QLatin1String(e.outcome)) << album.toStdString();
        if (e.reasonStart)
            EXPECT_TRUE(outcomes[album].second.startsWith(QString::fromUtf16(e.reasonStart)))
                << album.toStdString() << ": " << outcomes[album].second.toStdString();
        else
            EXPECT_TRUE(outcomes[album].second.isEmpty()) << album.toStdString();
    }
    // After the summary, one line per album not downloaded whole, naming its serial.
    EXPECT_TRUE(r.err.contains(QStringLiteral("album 5 \"好友可见\": skipped (a verification is needed"))) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("album 6 \"密码相册\": skipped (a verification is needed")))
        << r;
    EXPECT_FALSE(r.err.contains(QStringLiteral("album 1 "))) << r;
    // Each question said which album it was about.
    EXPECT_TRUE(r.err.contains(QStringLiteral("About album \"密码相册\":\n提示: 为非公开相册,是否进行验证？"))) << r;
    // The window's status line would say the same.
    EXPECT_TRUE(r.err.contains(QStringLiteral("下载完毕：保存9张，未下载相册2个\n"))) << r;
}

// Only the public albums: everything selected is saved, and the run says so plainly.
TEST(CliOutcomes, ARunOfCompleteAlbumsEndsDoneWithStatusZero) {
    QTemporaryDir work, save;
    const CliResult r = RunCli({QStringLiteral("--demo"), QStringLiteral("download"), kNetease,
                                QStringLiteral("--save"), save.path(), QStringLiteral("--albums"),
                                QStringLiteral("1-4"), QStringLiteral("-v")},
                               work.path(), 120000);
    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("\n下载完毕\n"))) << r;
    EXPECT_FALSE(r.err.contains(QStringLiteral("album "))) << r;
}

class CliOutcomesProxy : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        ASSERT_TRUE(svc.Start());
    }
    SampleService svc;
};

// A photo list that cannot be read is a failed album with the request that failed, not a
// silent skip, and the counts of the rest stay true.
TEST_F(CliOutcomesProxy, APhotoListThatFailsIsNamedWithItsRequest) {
    // The photo list's connection is closed before any of its bytes.
    SampleBehaviour broken;
    broken.closeAfterBytes = 0;
    svc.SetBehaviour(QStringLiteral("s1.ph.126.net"), QStringLiteral("/corvane_demo/photos/101.js"), broken);
    QTemporaryDir work, save;
    const CliResult r = RunCli({QStringLiteral("download"), kNetease, QStringLiteral("--proxy"), svc.ProxyUrl(),
                                QStringLiteral("--save"), save.path(), QStringLiteral("--albums"),
                                QStringLiteral("1-2"), QStringLiteral("--json")},
                               work.path(), 120000);
    EXPECT_EQ(r.exitCode, 1) << r;
    const auto outcomes = Outcomes(r);
    EXPECT_EQ(outcomes.value(QStringLiteral("春游杭州")).first, QStringLiteral("photo list failed")) << r;
    EXPECT_TRUE(outcomes.value(QStringLiteral("春游杭州")).second.startsWith(QStringLiteral("s1.ph.126.net (")))
        << r;
    EXPECT_EQ(outcomes.value(QStringLiteral("猫咪日常")).first, QStringLiteral("downloaded")) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("album 1 \"春游杭州\": photo list failed (s1.ph.126.net ("))) << r;
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(o.value(QStringLiteral("saved")).toInt(), 2) << r;
    EXPECT_EQ(o.value(QStringLiteral("notTried")).toInt(), 0) << r;
    // The bytes saved are the saved pictures' files, and nothing of the folders' records.
    qint64 pictureBytes = 0;
    int pictures = 0;
    for (QDirIterator it(save.path(), {QStringLiteral("*.jpg"), QStringLiteral("*.png"), QStringLiteral("*.gif")},
                         QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        pictureBytes += QFileInfo(it.next()).size();
        ++pictures;
    }
    EXPECT_EQ(pictures, 2);
    EXPECT_GT(pictureBytes, 0);
    EXPECT_EQ(o.value(QStringLiteral("savedBytes")).toInteger(), pictureBytes) << r;
}

} // namespace

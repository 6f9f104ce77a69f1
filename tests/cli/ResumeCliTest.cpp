// corvane-cli killed in the middle of a download (kill -9): the next run into the same folder
// fetches none of the pictures the killed run had saved, clears away its half-written picture,
// and leaves the same tree as a run that was never interrupted.

#include "CliRunner.h"
#include "download/SavedRecord.h"
#include "samplesites/Demo.h"
#include "samplesites/SampleService.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>

namespace {

const QString kPicHost = QStringLiteral("img.56.com");
// The last picture of the first album: the pool closes albums in order, so no album is closed
// (and no record written whole) before the kill, and only what was noted as each picture was
// saved can tell the next run what is there.
const QString kStalled = QStringLiteral("/corvane_demo/5601/duanqiao.jpg");

bool IsPart(const QString& name) {
    return name.endsWith(QStringLiteral(".part"));
}

bool IsPicture(const QString& name) {
    return !IsPart(name) && !name.endsWith(SavedRecord::FileName()) && !name.endsWith(QStringLiteral(".json"));
}

TEST(CliResume, AKilledRunsSavedPicturesAreNotFetchedAgainAndItsPartFileGoes) {
    EnsureApplication();
    SampleService svc;
    ASSERT_TRUE(svc.Start());
    QTemporaryDir work, reference, save;
    const QStringList common{QStringLiteral("download"), DemoAddress(5), QStringLiteral("--proxy"), svc.ProxyUrl()};

    // What an uninterrupted run leaves.
    const CliResult whole = RunCli(common + QStringList{QStringLiteral("--save"), reference.path()}, work.path());
    ASSERT_EQ(whole.exitCode, 0) << whole;
    const std::map<QString, QByteArray> expected = Tree(reference.path());
    int pictures = 0;
    for (const auto& [name, content] : expected)
        if (IsPicture(name)) ++pictures;
    ASSERT_GE(pictures, 3);

    // One picture sends a little of its body and then nothing: the run holds it half written
    // while every other picture is saved, and is killed then.
    SampleBehaviour stall;
    stall.stall = true;
    stall.closeAfterBytes = 100;
    svc.SetBehaviour(kPicHost, kStalled, stall);
    QProcess killed;
    killed.setProgram(CliProgram());
    killed.setArguments(common + QStringList{QStringLiteral("--save"), save.path()});
    killed.setWorkingDirectory(work.path());
    killed.setProcessEnvironment(CleanEnvironment());
    killed.setStandardOutputFile(QProcess::nullDevice());
    killed.setStandardErrorFile(QProcess::nullDevice());
    killed.start();
    ASSERT_TRUE(killed.waitForStarted(10000));
    std::map<QString, QByteArray> atKill;
    auto ready = [&] {
        atKill = Tree(save.path());
        int saved = 0;
        bool part = false;
        for (const auto& [name, content] : atKill) {
            if (IsPicture(name)) ++saved;
            if (IsPart(name)) part = true;
        }
        return part && saved == pictures - 1;
    };
    QElapsedTimer waited;
    waited.start();
    while (!ready() && waited.elapsed() < 60000 && killed.state() == QProcess::Running)
        QThread::msleep(50);
    ASSERT_TRUE(ready()) << "the run never reached its stalled picture with the others saved";
    killed.kill(); // SIGKILL
    ASSERT_TRUE(killed.waitForFinished(10000));
    atKill = Tree(save.path());

    // Every picture complete on disk is in its folder's record already.
    std::map<QString, QString> savedUrls; // relative file -> address
    for (const auto& [name, content] : atKill) {
        if (!IsPicture(name)) continue;
        EXPECT_EQ(content, expected.count(name) ? expected.at(name) : QByteArray()) << name.toStdString();
        const QFileInfo file(QDir(save.path()).filePath(name));
        SavedRecord record;
        record.Load(file.absolutePath() + QLatin1Char('/'));
        const QString url = record.OwnerOf(file.fileName());
        EXPECT_FALSE(url.isEmpty()) << name.toStdString() << " is saved but not in the record";
        savedUrls[name] = url;
    }
    ASSERT_EQ(int(savedUrls.size()), pictures - 1);

    // The next run fetches only the picture that was cut off.
    svc.ClearBehaviours();
    svc.ClearRequests();
    const CliResult again = RunCli(common + QStringList{QStringLiteral("--save"), save.path()}, work.path());
    ASSERT_EQ(again.exitCode, 0) << again;
    for (const auto& [name, url] : savedUrls) {
        const QUrl u(url);
        EXPECT_EQ(svc.RequestCount(u.host(), u.path()), 0) << url.toStdString() << " was fetched again";
    }
    EXPECT_EQ(svc.RequestCount(kPicHost, kStalled), 1);
    const std::map<QString, QByteArray> after = Tree(save.path());
    for (const auto& [name, content] : after)
        EXPECT_FALSE(IsPart(name)) << name.toStdString() << " was left behind";
    EXPECT_EQ(after, expected);
}

} // namespace

// Several corvane-cli runs at once over one config folder: each run's imported cookies and each
// run's settings are there at the end.

#include "CliRunner.h"
#include "app/ExtraSettings.h"
#include "app/Settings.h"
#include "listing/SiteTable.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Starts every run before waiting for any.
std::vector<CliResult> RunTogether(const std::vector<QStringList>& runs, const QString& workDir) {
    EnsureApplication();
    // QProcess can be neither copied nor moved, so the vector holds pointers to them.
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const QStringList& args : runs) {
        auto& p = processes.emplace_back(std::make_unique<QProcess>());
        p->setProgram(CliProgram());
        p->setArguments(args);
        p->setWorkingDirectory(workDir);
        p->setProcessEnvironment(CleanEnvironment());
        // start() does not wait for the child to finish, so the runs overlap; waiting inside this
        // loop would put them one after another and test nothing.
        p->start();
    }
    std::vector<CliResult> results;
    // Collected in starting order, so results[i] belongs to runs[i].
    for (auto& p : processes) {
        CliResult r;
        if (p->waitForStarted(10000)) {
            // The child sees end of input at once; a read from stdin cannot hold it until the 60 s
            // limit.
            p->closeWriteChannel();
            r.finished = p->waitForFinished(60000);
            // finished stays false for a run killed here; the second wait only lets the process
            // end before its output is read.
            if (!r.finished) {
                p->kill();
                p->waitForFinished(5000);
            }
            // exitCode() means something only after a normal exit, so a crashed or killed run gets
            // -1 and cannot pass for a 0.
            r.exitCode = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
            r.out = QString::fromUtf8(p->readAllStandardOutput());
            r.err = QString::fromUtf8(p->readAllStandardError());
        }
        results.push_back(r);
    }
    return results;
}

// A failed ASSERT returns from this helper only, not from the calling test. The file is flushed
// and closed on return, before a run reads it.
void WriteText(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

TEST(SharedConfigFolder, RunsAtTheSameTimeKeepEveryImportedCookieAndEverySetting) {
    QTemporaryDir config, work;
    ASSERT_TRUE(config.isValid() && work.isValid());
    const QString dir = config.path();
    QStringList cookiesSoFar;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const QString a = QStringLiteral("a%1").arg(round), b = QStringLiteral("b%1").arg(round);
        // Tab-separated cookie file line; round 0 gives domain .a0.test and cookie ca0 with value
        // v.
        for (const QString& name : {a, b})
            WriteText(work.filePath(name + ".txt"),
                      "." + name.toLatin1() + ".test\tTRUE\t/\tFALSE\t4102444800\tc" + name.toLatin1() + "\tv\n");
        // Names pile up over the rounds, 24 by the last, so a cookie lost from an earlier round is
        // noticed too.
        cookiesSoFar << QStringLiteral("c") + a << QStringLiteral("c") + b;
        // The values differ in each round (round 11: 12, 21 and 111), so a setting left over from
        // the round before fails the checks.
        const int threads = 1 + round % 15, timeout = 10 + round, pause = 100 + round;
        // One run sets NetEase's threads, the other Baidu's timeout and pause; both import cookies.
        const std::vector<CliResult> results = RunTogether(
            {{"--config-dir", dir, "--cookies", work.filePath(a + ".txt"), "settings", "--site", "2", "--threads",
              QString::number(threads)},
             {"--config-dir", dir, "--cookies", work.filePath(b + ".txt"), "settings", "--site", "1", "--timeout",
              QString::number(timeout), "--pause", QString::number(pause)}},
            work.path());
        for (const CliResult& r : results)
            ASSERT_EQ(r.exitCode, 0) << r;

        const QByteArray cookies = ReadFile(QDir(dir).filePath("cookies.txt"));
        // The tabs on both sides keep ca1 from being found inside ca10.
        for (const QString& name : cookiesSoFar)
            EXPECT_TRUE(cookies.contains("\t" + name.toLatin1() + "\tv")) << name.toStdString();
        // Both runs change this one file, each for its own site: a run that wrote back a stale
        // copy would undo the other's value.
        SettingsBlock block{};
        SettingsFromBytes(block, ReadFile(QDir(dir).filePath("soft.dat")));
        EXPECT_EQ(block.down[SITE_NETEASE].threadCount, threads);
        EXPECT_EQ(block.down[SITE_BAIDU].timeoutSeconds, timeout);
        EXPECT_EQ(LoadExtraSettings(dir).limits[SITE_BAIDU].pauseMs, pause);
    }
    // Nothing but the three files is left: no lock, no temporary file.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"cookies.txt", "corvane.ini", "soft.dat"}));
}

TEST(SharedConfigFolder, TheAlbumJsonSwitchTheWindowKeptIsOnInTheNextRun) {
    // The window writes the switch into the group QSettings spells "[%General]".
    QTemporaryDir config;
    WriteText(QDir(config.path()).filePath(ExtraSettingsFileName()), "[%General]\nwrite-metadata=true\n");
    const CliResult r = RunCli({"--config-dir", config.path(), "settings", "--json"}, config.path());
    ASSERT_EQ(r.exitCode, 0) << r;
    // Output that is not JSON parses to an empty object, whose missing key reads as false and
    // fails the test.
    const QJsonObject shown = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_TRUE(shown.value(QStringLiteral("write-metadata")).toBool()) << r;
}

} // namespace

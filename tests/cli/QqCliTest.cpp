// corvane-cli on the QQ entry as a user runs it with --demo: the sample Qzone without a
// login, and the sample QQ group with the sample login imported by --cookies.

#include "CliRunner.h"
#include "samplesites/SampleService.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

QString SampleDir(const char* service) {
    return SampleService::DefaultDataDir() + QLatin1Char('/') + QLatin1String(service);
}

QStringList FilesUnder(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

TEST(QqCliDemo, DownloadsTheSampleQzoneWithoutLogin) {
    QTemporaryDir work, save;
    const CliResult r = RunCli({QStringLiteral("--demo"), QStringLiteral("--site"), QStringLiteral("qzone"),
                                QStringLiteral("download"), QStringLiteral("--save"), save.path()},
                               work.path());
    ASSERT_TRUE(r.finished) << r;
    // The password album was declined: the owner's folder is not complete, and the status says so.
    ASSERT_EQ(r.exitCode, 1) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("album 4 \"密码相册\": skipped (a password is needed"))) << r;
    EXPECT_EQ(r.out,
              QStringLiteral("1\t西湖游记\t3\t\n2\t春节\t2\t\n3\t空相册\t0\t\n4\t密码相册\t2\t加密相册\n"))
        << r;
    // The password album asks, and without a terminal the answer is no.
    EXPECT_TRUE(r.err.contains(QStringLiteral("提示: 加密相册，是否输入密码？\n"))) << r;

    const QString owner = QDir(save.path()).filePath(QStringLiteral("20130525"));
    const struct {
        const char16_t* file;
        const char* sample;
    } expected[] = {
        {u"春节/烟花.jpg", "yanhua"},
        {u"春节/饺子.jpg", "jiaozi"},
        {u"西湖游记/断桥 (1).jpg", "duanqiao2"},
        {u"西湖游记/断桥.jpg", "duanqiao"},
        {u"西湖游记/苏堤.jpg", "sudi"},
    };
    QStringList files;
    for (const auto& e : expected) {
        const QString file = QString::fromUtf16(e.file);
        files << file;
        const QByteArray sample =
            ReadFile(SampleDir("qzone") + QStringLiteral("/pictures/%1.png").arg(QLatin1String(e.sample)));
        ASSERT_FALSE(sample.isEmpty());
        EXPECT_EQ(ReadFile(QDir(owner).filePath(file)), sample) << file.toStdString();
    }
    // Each album folder keeps its record of what was saved there.
    files << QStringLiteral("春节/.corvane-saved.tsv") << QStringLiteral("西湖游记/.corvane-saved.tsv");
    files.sort();
    EXPECT_EQ(FilesUnder(owner), files);
}

TEST(QqCliDemo, DownloadsTheSampleGroupWithTheImportedLogin) {
    QTemporaryDir work, save;
    const QString address = QStringLiteral("http://qun.qq.com/air/#!/31415926/");

    // Without the login the group's interface refuses, and the user is told to log in.
    const CliResult refused =
        RunCli({QStringLiteral("--demo"), QStringLiteral("list"), address}, work.path());
    ASSERT_TRUE(refused.finished) << refused;
    EXPECT_EQ(refused.exitCode, 1) << refused;
    EXPECT_TRUE(refused.out.isEmpty()) << refused;
    EXPECT_TRUE(refused.err.contains(QStringLiteral("没有获取到相册，可以先在登录菜单里登录QQ号后重试")))
        << refused;

    const CliResult r = RunCli(
        {QStringLiteral("--demo"), QStringLiteral("download"), address, QStringLiteral("--cookies"),
         SampleDir("qqgroup") + QStringLiteral("/demo-cookies.txt"), QStringLiteral("--save"), save.path()},
        work.path());
    ASSERT_TRUE(r.finished) << r;
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(r.out, QStringLiteral("1\t团建活动\t17\t\n2\t年会\t2\t\n3\t空相册\t0\t\n")) << r;
    // No cookie value reaches the output.
    EXPECT_FALSE(r.out.contains(QStringLiteral("@CorvaneQQ")) || r.err.contains(QStringLiteral("@CorvaneQQ")))
        << r;

    const QString group = QDir(save.path()).filePath(QStringLiteral("31415926"));
    QStringList files;
    for (int i = 1; i <= 17; ++i) {
        const QString file = QStringLiteral("团建活动/团建%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        files << file;
        EXPECT_EQ(ReadFile(QDir(group).filePath(file)),
                  ReadFile(SampleDir("qqgroup") +
                           QStringLiteral("/pictures/tuanjian-p%1.png").arg(i, 2, 10, QLatin1Char('0'))))
            << file.toStdString();
    }
    files << QStringLiteral("年会/年会合影.jpg") << QStringLiteral("年会/抽奖.jpg")
          << QStringLiteral("团建活动/.corvane-saved.tsv") << QStringLiteral("年会/.corvane-saved.tsv");
    EXPECT_EQ(ReadFile(QDir(group).filePath(QStringLiteral("年会/年会合影.jpg"))),
              ReadFile(SampleDir("qqgroup") + QStringLiteral("/pictures/nianhui-p01.png")));
    files.sort();
    EXPECT_EQ(FilesUnder(group), files);
}

} // namespace

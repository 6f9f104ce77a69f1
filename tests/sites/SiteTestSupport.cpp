#include "SiteTestSupport.h"

#include "app/ControlIds.h"
#include "listing/AlbumList.h"
#include "web/CookieStore.h"
#include "web/StringCtrl.h"
#include "web/URLSource2.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace sitetest {

// A file that cannot be opened and a file without bytes give the same empty result, so a caller
// that needs the file must check for emptiness itself.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray ReadSample(const QString& relative) {
    return ReadFile(SampleService::DefaultDataDir() + u'/' + relative);
}

void ExpectItems(const DownloadJob& job, const std::vector<PhotoExpectation>& expected) {
    ASSERT_EQ(job.Urls().size(), qsizetype(expected.size())) << job.Urls().join(u' ').toStdString();
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(job.Urls().at(qsizetype(i)), expected[i].url);
        EXPECT_EQ(job.Paths().at(qsizetype(i)), QString::fromUtf16(expected[i].file));
        EXPECT_TRUE(job.Headers().at(qsizetype(i)).isEmpty());
    }
}

// The leading slash ties the match to a whole file name inside a subfolder. A record directly
// under the root has the relative path ".corvane-saved.tsv", without a slash, and stays in the
// lists.
const QString kSavedRecordSuffix = QStringLiteral("/.corvane-saved.tsv");

QStringList FilesUnder(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    // The album folders' records of saved pictures belong to the download engine's tests.
    files.removeIf([](const QString& f) { return f.endsWith(kSavedRecordSuffix); });
    // QDirIterator promises no order, so only the sorted list can be compared.
    files.sort();
    return files;
}

QStringList EntriesUnder(const QString& root) {
    QStringList entries;
    // With QDir::Dirs the iterator would also report "." and ".." in each folder; NoDotAndDotDot
    // keeps them out.
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The trailing slash tells an empty folder from a file without an extension.
        entries << QDir(root).relativeFilePath(path) +
                       (it.fileInfo().isDir() ? QStringLiteral("/") : QString());
    }
    entries.removeIf([](const QString& f) { return f.endsWith(kSavedRecordSuffix); });
    entries.sort();
    return entries;
}

void ExpectFiles(const QString& root, const QString& sampleFolder,
                 const std::vector<ExpectedFile>& expected) {
    QStringList names;
    for (const ExpectedFile& e : expected) {
        const QString name = QString::fromUtf16(e.file);
        names << name;
        const QString relative = sampleFolder.isEmpty() ? QString::fromLatin1(e.sample)
                                                        : sampleFolder + u'/' + QLatin1String(e.sample);
        const QByteArray sample = ReadSample(relative);
        // An empty result also means a missing sample. Without this check a missing sample would
        // equal a saved file of zero bytes.
        ASSERT_FALSE(sample.isEmpty()) << e.sample;
        QFile file(QDir(root).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        EXPECT_EQ(file.readAll(), sample) << file.fileName().toStdString();
    }
    names.sort();
    // Nothing else: no empty album made a folder with a file, no picture overwrote another.
    EXPECT_EQ(FilesUnder(root), names);
}

QString CliProgram() {
    QString dir = qEnvironmentVariable("CORVANE_BIN_DIR");
    // section(0, -3) drops the last two parts of the path: /build/tests/test_sites becomes /build,
    // and the program is then sought in /build/src.
    if (dir.isEmpty()) // run by hand from the build tree: tests/test_sites beside src/
        dir = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section(QLatin1Char('/'), 0, -3) +
              QStringLiteral("/src");
    return dir + QStringLiteral("/corvane-cli");
}

std::ostream& operator<<(std::ostream& os, const CliRun& r) {
    return os << "exit " << r.exitCode << "\n--- stdout\n"
              << r.out.toStdString() << "--- stderr\n"
              << r.err.toStdString();
}

namespace {
// QProcess wants an application object; the test program has none of its own.
void EnsureApplication() {
    // Qt allows one application object per process. It keeps references to argc and argv for its
    // whole life, hence the statics; the object itself is never deleted.
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_sites";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}
} // namespace

CliRun RunCli(const QStringList& args, const QString& workDir) {
    EnsureApplication();
    CliRun run;
    if (!QFileInfo::exists(CliProgram())) {
        run.err = QStringLiteral("no program at %1: build the corvane-cli target first\n").arg(CliProgram());
        return run;
    }
    QProcess process;
    process.setProgram(CliProgram());
    // The sites' tests read the window's status lines, which the command line prints with -v.
    process.setArguments(QStringList{QStringLiteral("-v")} + args);
    process.setWorkingDirectory(workDir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The demo answers every request itself; no proxy of the environment may carry one.
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        env.remove(QLatin1String(name));
    // The run's settings stay in its own folder, never in the home of whoever runs the tests.
    env.insert(QStringLiteral("CORVANE_CONFIG_DIR"), workDir);
    process.setProcessEnvironment(env);
    process.start();
    run.started = process.waitForStarted(10000);
    if (!run.started) return run;
    process.closeWriteChannel(); // no terminal: questions get their default answer
    run.finished = process.waitForFinished(120000);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

SiteTest::SiteTest(int siteIndex, std::optional<int> variant, Cookies cookies)
    : siteIndex_(siteIndex), variant_(variant), cookies_(cookies) {}

void SiteTest::SetUp() {
    if (cookies_ == Cookies::Cleared) CookieStore::Instance().Clear();
    ASSERT_TRUE(svc.Start());
    SetProxy(svc.ProxyUrl());
    ASSERT_TRUE(saveDir.isValid());
    engine = std::make_unique<Engine>(&prompter, &sites);
    engine->siteIndex = siteIndex_;
    if (variant_) engine->siteVariant = *variant_;
    engine->job.baseFolder = saveDir.path() + QStringLiteral("/");
}

void SiteTest::TearDown() {
    engine.reset();
    SetProxy(QString());
    svc.Stop();
    if (cookies_ == Cookies::Cleared) CookieStore::Instance().Clear();
}

QStringList SiteTest::Requests() const {
    QStringList out;
    for (const SampleRequest& r : svc.Requests())
        out << r.host + u' ' + r.pathAndQuery;
    return out;
}

QStringList SiteTest::MaskedRequests(const QRegularExpression& pattern, const QString& replacement) const {
    QStringList out;
    for (const SampleRequest& r : svc.Requests()) {
        // The pattern is applied to the joined line, so it can match in the host as well as in the
        // path.
        QString line = r.host + u' ' + r.pathAndQuery;
        line.replace(pattern, replacement);
        out << line;
    }
    return out;
}

int SiteTest::IndexOf(const QString& name) const {
    for (int i = 0; i < engine->albums.Count(); ++i)
        if (engine->albums.GetAlbum(i)->strName == name) return i;
    return -1;
}

QStringList SiteTest::JobFiles() const {
    QStringList files;
    for (const QString& path : engine->job.Paths())
        files << path;
    return files;
}

void SiteTest::ResetJob() {
    engine->job.items.clear();
    engine->job.baseFolder = saveDir.path() + QStringLiteral("/");
}

void SiteTest::ListFirst(const AlbumLister& lister, const QString& input, int albums) {
    lister(engine->ListingContext(), input);
    ASSERT_EQ(engine->albums.Count(), albums);
    svc.ClearRequests();
}

int SiteTest::AddTestAlbum(const QString& name, const QString& key, int flags) {
    ST_PERLISTRECORD record;
    record.strName = name;
    record.strKey = key;
    record.nFlags = flags;
    return AddAlbum(engine.get(), record) - 1;
}

void SiteTest::AddCookie(const QString& domain, const QString& name, const QString& value) {
    StoredCookie cookie;
    cookie.domain = domain;
    cookie.name = name;
    cookie.value = value;
    // The store outlives the test: only a fixture made with Cookies::Cleared removes the cookie
    // again.
    CookieStore::Instance().AddCookie(cookie);
}

void SiteTest::ServeGbk(const QString& host, const QString& pathAndQuery, const QString& text,
                        const QByteArray& contentType) {
    svc.SetResponse(host, pathAndQuery, ToGbk(text), contentType);
}

void SiteTest::ServeUtf8(const QString& host, const QString& pathAndQuery, const QString& text,
                         const QByteArray& contentType) {
    svc.SetResponse(host, pathAndQuery, text.toUtf8(), contentType);
}

std::unique_ptr<CCorvaneDlg> SiteTest::OpenController(const SiteTable& table, const QString& input) {
    engine.reset();
    auto controller = std::make_unique<CCorvaneDlg>(&view, &table);
    controller->OnInitDialog(saveDir.path());
    controller->OnFirstTimerTick();
    view.SetControlText(IDC_INPUT, input);
    controller->OnInputChanged();
    return controller;
}

} // namespace sitetest

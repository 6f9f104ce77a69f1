#pragma once
// What every adapter test needs around the adapter itself: the sample service as the
// proxy of all requests, an engine with a recording prompter and its own site table, the
// recorded requests, made-up records, a whole download through the controller, the real
// corvane-cli run as a separate process, and the comparison of a saved folder with the
// sample files.

#include "app/CorvaneDlg.h"
#include "app/HeadlessView.h"
#include "download/DownloadJob.h"
#include "download/Engine.h"
#include "listing/SiteTable.h"
#include "samplesites/SampleService.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace sitetest {

// The bytes of a file of the sample data (data/samplesites/<relative>); empty when missing.
QByteArray ReadSample(const QString& relative);
// The bytes of any file; empty when it cannot be read.
QByteArray ReadFile(const QString& path);

// One picture the photo lister must have put into the job, without headers.
struct PhotoExpectation {
    QString url;
    const char16_t* file;
};
void ExpectItems(const DownloadJob& job, const std::vector<PhotoExpectation>& expected);

// Every file under `root`, relative to it, sorted (hidden ones too: nothing may be left
// beside the pictures).
QStringList FilesUnder(const QString& root);
// Every folder and file under `root`, relative to it ("a/" for a folder), sorted.
QStringList EntriesUnder(const QString& root);

// A saved picture and the sample file whose bytes it must hold.
struct ExpectedFile {
    const char16_t* file; // under the folder compared
    const char* sample;   // under the sample folder given
};
// `root` holds exactly these files, each with the bytes of its sample
// (data/samplesites/<sampleFolder>/<sample>; an empty sampleFolder: data/samplesites/<sample>).
void ExpectFiles(const QString& root, const QString& sampleFolder, const std::vector<ExpectedFile>& expected);

// --- corvane-cli, as a user runs it ---

// corvane-cli of this build: CORVANE_BIN_DIR, or src/ beside tests/ when run by hand.
QString CliProgram();

struct CliRun {
    bool started = false;
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};
std::ostream& operator<<(std::ostream& os, const CliRun& r);

// Runs corvane-cli with `args` in `workDir`, without a terminal (questions get their
// default answer) and without the environment's proxies (the demo answers everything
// itself).
CliRun RunCli(const QStringList& args, const QString& workDir);

// --- the adapter under test with its engine ---

// The engine's questions and login pages go to a headless view, which records them and
// answers them by its policy, as the user of the window would.
class RecordingPrompter : public Prompter {
public:
    explicit RecordingPrompter(HeadlessView& view) : view_(view) {}
    int Ask(const QString& text, const QString& caption, unsigned style) override {
        return view_.MessageBox(text, caption, style);
    }
    int AskAboutAlbum(const QString& album, const QString& text, const QString& caption, unsigned style) override {
        return view_.AlbumMessageBox(album, text, caption, style);
    }
    int OpenLogin(const QString& address) override { return view_.OpenLogin(address); }

private:
    HeadlessView& view_;
};

class SiteTest : public ::testing::Test {
protected:
    // siteIndex: the service of the engine; variant: its sub-kind where the test fixes
    // one (otherwise the engine's default stays). The fixture registers its listers
    // in `sites` in its constructor.
    // cookies: Cleared where the test logs in, so that no login leaks into another test.
    enum class Cookies { Kept, Cleared };
    explicit SiteTest(int siteIndex, std::optional<int> variant = std::nullopt,
                      Cookies cookies = Cookies::Kept);

    void SetUp() override;
    void TearDown() override;

    // Every request since the last ClearRequests, as "host path-and-query".
    QStringList Requests() const;
    // The same with every match of `pattern` replaced (random tokens the test cannot know).
    QStringList MaskedRequests(const QRegularExpression& pattern, const QString& replacement) const;
    // Index of the listed album of that name, -1 when there is none.
    int IndexOf(const QString& name) const;
    // The job's file names, in order.
    QStringList JobFiles() const;
    // An empty job saving into the test's folder.
    void ResetJob();

    // Lists `input` with `lister`, expects that many albums, then forgets the requests.
    void ListFirst(const AlbumLister& lister, const QString& input, int albums);
    // A made-up album record; returns its index.
    int AddTestAlbum(const QString& name, const QString& key, int flags = 0);
    // A cookie in the program's store, as a login leaves it.
    static void AddCookie(const QString& domain, const QString& name, const QString& value);

    // A made-up answer in the sites' Chinese code page, or in UTF-8.
    void ServeGbk(const QString& host, const QString& pathAndQuery, const QString& text,
                  const QByteArray& contentType = "text/html; charset=gbk");
    void ServeUtf8(const QString& host, const QString& pathAndQuery, const QString& text,
                   const QByteArray& contentType = "text/html; charset=utf-8");

    // The window's road: drops the fixture's engine and starts a controller on `table` that
    // saves into the test's folder, with `input` typed into the input line.
    std::unique_ptr<CCorvaneDlg> OpenController(const SiteTable& table, const QString& input);

    SampleService svc;
    HeadlessView view;
    RecordingPrompter prompter{view};
    SiteTable sites;
    QTemporaryDir saveDir;
    std::unique_ptr<Engine> engine;

private:
    int siteIndex_;
    std::optional<int> variant_;
    Cookies cookies_;
};

} // namespace sitetest

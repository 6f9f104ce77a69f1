#pragma once
// A controller on a headless view with a site table of the test's own, a temporary save
// path and, when a test asks for it, the sample service as the HTTP proxy. Tests of the
// wording press the controller's buttons; tests of naming and the pool reach the engine below
// it (`engine`).

#include "app/CorvaneDlg.h"
#include "app/HeadlessView.h"
#include "download/DownloadJob.h"
#include "samplesites/SampleService.h"
#include "web/URLSource2.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <chrono>
#include <memory>
#include <thread>

// Readable failure output.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

// The site every test drives (any index with an adapter entry would do).
inline constexpr int kTestSite = SITE_NETEASE;
inline const QString kPicHost = QStringLiteral("pics.corvane.test");

class DownloadFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        view.FillSiteSelector(SiteDisplayNames());
        view.SelectSite(kTestSite);
        dlg = std::make_unique<CCorvaneDlg>(&view, &table);
        engine = &dlg->GetEngine();
        dlg->siteIndex = kTestSite;
        dlg->SetupGrid();
        view.SetControlText(IDC_SAVEPATH, Root());
    }
    void TearDown() override {
        engine = nullptr;
        dlg.reset();
        if (service) {
            SetProxy(QString());
            service->Stop();
        }
    }

    // The save path, ending in the separator.
    QString Root() const { return tmp.path() + QLatin1Char('/'); }
    NamingRecord& Naming() { return dlg->CurrentNaming(); }
    DownloadParams& Params() { return dlg->CurrentDownloadParams(); }

    // Adds an album the way a lister does (record plus grid row); returns its index.
    int AddTestAlbum(const QString& name) {
        ST_PERLISTRECORD r;
        r.strName = name;
        return AddAlbum(engine, r) - 1;
    }
    void SelectAllAlbums() {
        view.SetControlChecked(IDC_SELECTALL, true);
        dlg->OnSelectAll();
    }

    void StartService() {
        service = std::make_unique<SampleService>();
        ASSERT_TRUE(service->Start());
        SetProxy(service->ProxyUrl());
    }
    QString PicUrl(const QString& path) const { return QStringLiteral("http://%1%2").arg(kPicHost, path); }
    void ServePicture(const QString& path, const QByteArray& body, const SampleBehaviour& behaviour = {}) {
        service->SetResponse(kPicHost, path, body, "image/jpeg");
        service->SetBehaviour(kPicHost, path, behaviour);
    }
    int PictureRequests() const {
        int n = 0;
        for (const SampleRequest& r : service->Requests())
            if (r.host == kPicHost) ++n;
        return n;
    }

    // Waits until at least `count` pictures have been asked for (or `within` has passed): a
    // stop pressed then comes while the run is under way.
    void WaitForPictureRequests(int count, std::chrono::milliseconds within = std::chrono::seconds(5)) const {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (PictureRequests() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // Presses 下载 and waits until the download thread has ended.
    void DownloadAndWait() {
        dlg->OnDownload();
        dlg->WaitIdle();
    }

    QTemporaryDir tmp;
    HeadlessView view;
    SiteTable table;
    std::unique_ptr<SampleService> service;
    std::unique_ptr<CCorvaneDlg> dlg;
    Engine* engine = nullptr; // the one below dlg
};

inline QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Every file below a folder, relative to it and sorted.
inline QStringList FilesBelow(const QString& folder) {
    QStringList out;
    QDir dir(folder);
    for (const QString& f : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        out << f;
    for (const QString& sub : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        for (const QString& f : FilesBelow(dir.filePath(sub)))
            out << sub + QLatin1Char('/') + f;
    out.sort();
    return out;
}

// "\xFF\xFE" followed by the lines in UTF-16LE, each ending in "\r\n".
inline QByteArray Utf16File(const QStringList& lines) {
    QByteArray out("\xFF\xFE", 2);
    for (const QString& line : lines) {
        const QString text = line + QStringLiteral("\r\n");
        for (QChar c : text) {
            out.append(char(c.unicode() & 0xFF));
            out.append(char(c.unicode() >> 8));
        }
    }
    return out;
}

// A body of n bytes whose content tells one picture from another.
inline QByteArray PictureBytes(int n, char seed) {
    QByteArray b(n, seed);
    b[0] = char(0xFF);
    if (n > 1) b[1] = char(0xD8);
    return b;
}

// corvane: the album downloader's window.

#include "MainWindow.h"
#include "Screenshots.h"
#include "Translations.h"
#include "app/ConfigFolder.h"
#include "app/ControlIds.h"
#include "app/CorvaneDlg.h"
#include "app/Version.h"
#include "samplesites/Demo.h"
#include "samplesites/SampleService.h"
#include "web/CookieStore.h"
#include "web/URLSource2.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QNetworkProxy>
#include <QTextStream>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

// The login window's browser takes its proxy from the application proxy.
void SetBrowserProxy(const QString& proxy) {
    const QUrl url(proxy);
    if (proxy.isEmpty() || !url.isValid() || url.host().isEmpty()) return;
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, url.host(), quint16(url.port(8080))));
}

// The program's options, the same for the early look at --help and --version and for the run.
struct CommandLine {
    QCommandLineParser parser;
    const QCommandLineOption demo{QStringLiteral("demo"),
                                  QStringLiteral("Start the bundled sample service and use it for every "
                                                 "request; the input line gets a sample NetEase owner.")};
    const QCommandLineOption proxy{QStringLiteral("proxy"),
                                   QStringLiteral("HTTP proxy for every request (http://host:port)."),
                                   QStringLiteral("url")};
    const QCommandLineOption config{QStringLiteral("config-dir"),
                                    QStringLiteral("Folder of soft.dat, the cookies and the default "
                                                   "save path (default: ~/.config/corvane, or "
                                                   "CORVANE_CONFIG_DIR; pictures go to ~/Pictures/Corvane)."),
                                    QStringLiteral("dir")};
    const QCommandLineOption screenshot{QStringLiteral("screenshot-dir"),
                                        QStringLiteral("Run a guided tour of the window and write "
                                                       "pictures of its screens into the folder."),
                                        QStringLiteral("dir")};

    CommandLine() {
        parser.setApplicationDescription(QStringLiteral("Corvane: downloads whole photo albums."));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOptions({demo, proxy, config, screenshot});
    }
};

void SetNames() {
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationVersion(QString::fromUtf16(kCorvaneVersion));
}

// --help and --version print and end before anything asks for a display, so they work on a
// console without one (where creating the window's application would abort).
void AnswerHelpOrVersion(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--") break;
        if (arg == "-h" || arg == "-?" || arg == "--help" || arg == "--help-all" || arg == "-v" ||
            arg == "--version") {
            QCoreApplication core(argc, argv);
            SetNames();
            CommandLine line;
            line.parser.process(core); // prints and exits for help and version
            return;
        }
    }
}

} // namespace

int main(int argc, char* argv[]) {
    AnswerHelpOrVersion(argc, argv);
    // The browser's sandbox refuses to start for root; without it the login
    // window would only show an empty page.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    SetNames();
    InstallQtTranslations(app);

    CommandLine line;
    QCommandLineParser& parser = line.parser;
    const QCommandLineOption& demoOption = line.demo;
    const QCommandLineOption& proxyOption = line.proxy;
    const QCommandLineOption& configOption = line.config;
    const QCommandLineOption& screenshotOption = line.screenshot;
    parser.process(app);

    std::unique_ptr<SampleService> sample;
    QString proxy = parser.value(proxyOption);
    if (parser.isSet(demoOption) || parser.isSet(screenshotOption)) {
        sample = std::make_unique<SampleService>();
        if (!sample->Start()) {
            QTextStream(stderr) << "corvane: the sample service could not be started" << Qt::endl;
            return 1;
        }
        proxy = sample->ProxyUrl();
    }
    if (!proxy.isEmpty()) {
        SetProxy(proxy);
        SetBrowserProxy(proxy);
    }

    // The save path starts as the user's pictures folder (or the folder given); the settings
    // live in the folder the configuration rule picks. The save folder is made by the first
    // download, not by starting the window.
    QString startFolder = parser.isSet(configOption) ? parser.value(configOption) : DefaultPicturesSaveFolder();
    QString configFolder = ConfigFolderFor(parser.value(configOption));
    if (parser.isSet(configOption)) QDir().mkpath(startFolder);
    QDir().mkpath(configFolder);
    startFolder = QDir(startFolder).absolutePath();
    configFolder = QDir(configFolder).absolutePath();

    MainWindow::Options options;
    options.startFolder = startFolder;
    options.configFolder = configFolder;
    if (sample) options.demoAddress = DemoAddress;
    MainWindow window(options);
    CookieStore::Instance().Load(window.Controller().startFolder);
    SetMessageSink(
        [&window](const QString& text, const QString& caption) { window.MessageBox(text, caption, MB_OK); });
    if (sample) window.SetControlText(IDC_INPUT, DemoNeteaseAddress());
    window.show();

    int result = 0;
    if (parser.isSet(screenshotOption)) {
        const QString dir = parser.value(screenshotOption);
        QMetaObject::invokeMethod(
            &window, [&] { QApplication::exit(RunScreenshotTour(window, dir, DemoNeteaseAddress())); },
            Qt::QueuedConnection);
    }
    result = app.exec();

    // Threads may still be waiting on the network: the program ends without them.
    CookieStore::Instance().Save();
    std::fflush(nullptr);
    std::_Exit(result);
}

// The window tests need a QApplication before any widget exists, so they bring
// their own main instead of gtest_main.

#include "GuiTestSupport.h"

#include "samplesites/SampleService.h"
#include "web/URLSource2.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QNetworkProxy>
#include <QUrl>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace guitest {

// The static is made on the first call and lives until the program ends. If the start fails, the
// object is still returned so that callers have a valid reference, and the failure is recorded in
// the running test.
SampleService& Sample() {
    static std::unique_ptr<SampleService> service = [] {
        auto s = std::make_unique<SampleService>();
        if (!s->Start()) {
            ADD_FAILURE() << "the sample service did not start";
            return s;
        }
        SetProxy(s->ProxyUrl());
        // The line above serves the program's own HTTP client; this one serves Qt's networking.
        // Both are set before a caller gets the service.
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), s->Port()));
        return s;
    }();
    return *service;
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds succeeds whatever the
    // timeout. Events are handled in slices of about 10 ms, which also bring in the timers and
    // queued calls that done() may be waiting for. A nested event loop started by such an event
    // can make the wait longer than timeoutMs.
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

QByteArray PictureBytes(int width, int height, unsigned rgb) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(rgb));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool BrowserUsable(QString* why) {
    // The probe runs once for the whole run, so a browser that does not work costs the long wait a
    // single time; later calls get the kept answer and reason.
    static int usable = -1; // -1 not tried yet
    static QString reason;
    if (usable < 0) {
        Sample().SetResponse(QStringLiteral("probe.corvane.test"), QStringLiteral("/"),
                             "<html><body>probe</body></html>");
        QWebEngineView view;
        bool finished = false, ok = false;
        QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool success) {
            finished = true;
            ok = success;
        });
        view.resize(200, 100);
        view.show();
        view.load(QUrl(QStringLiteral("http://probe.corvane.test/")));
        if (!WaitUntil([&] { return finished; }, 60000))
            reason =
                QStringLiteral("the browser did not finish loading a page of the sample service within 60 s");
        else if (!ok)
            reason = QStringLiteral("the browser could not load a page of the sample service");
        usable = finished && ok ? 1 : 0;
    }
    if (why) *why = reason;
    return usable == 1;
}

} // namespace guitest

int main(int argc, char** argv) {
    // No display here: the tests draw into memory.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The browser's sandbox does not start for root.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Qt WebEngine needs shared OpenGL contexts, and the attribute has to be set before the
    // QApplication is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

// corvane-cli: the whole program without a window, for scripts, servers and tests.

#include "app/Version.h"
#include "cli/CliApp.h"
#include "cli/CliOptions.h"

#include <QCoreApplication>
#include <cstdio>

// Help ends with EXIT_DONE, wrong arguments with EXIT_BAD_USAGE; otherwise the exit code is the
// one RunCli returns.
int main(int argc, char* argv[]) {
    // Must exist before QCoreApplication::arguments() is called, which reads the arguments from
    // it.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvane-cli"));
    QCoreApplication::setApplicationVersion(QString::fromUtf16(kCorvaneVersion));

    CliRequest request;
    QString error;
    QString text;
    switch (ParseCliArguments(QCoreApplication::arguments(), request, error, text)) {
    case CliParseOutcome::ShownHelp: {
        const QByteArray bytes = text.toUtf8();
        fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        return EXIT_DONE;
    }
    case CliParseOutcome::UsageError: {
        const QByteArray bytes = (QStringLiteral("corvane-cli: ") + error + QLatin1Char('\n')).toUtf8();
        fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        return EXIT_BAD_USAGE;
    }
    case CliParseOutcome::Run:
        break;
    }
    // Set up before the run begins; the help and usage cases have already returned and do without
    // it.
    InstallStopHandler();
    return RunCli(request);
}

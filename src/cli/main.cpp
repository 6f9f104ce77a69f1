// corvane-cli: the whole program without a window, for scripts, servers and tests.

#include "app/Version.h"
#include "cli/CliApp.h"
#include "cli/CliOptions.h"
#include "cli/CliWords.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvane-cli"));
    QCoreApplication::setApplicationVersion(QString::fromUtf16(kCorvaneVersion));
    InstallCliLanguage();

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
        // Several wrong values: one line each, every one naming its option.
        QString lines;
        for (const QString& line : error.split(QLatin1Char('\n')))
            lines += (line.startsWith(QLatin1String("corvane-cli: ")) ? line : QStringLiteral("corvane-cli: ") + line) +
                     QLatin1Char('\n');
        const QByteArray bytes = lines.toUtf8();
        fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        return EXIT_BAD_USAGE;
    }
    case CliParseOutcome::Run:
        break;
    }
    InstallStopHandler();
    return RunCli(request);
}

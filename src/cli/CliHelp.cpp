#include "cli/CliHelp.h"

#include "app/Version.h"

#include <QStringList>
#include <curl/curl.h>
#include <zlib.h>

namespace {

constexpr int kWidth = 79;
constexpr int kDescriptionColumn = 30;

// The words of text on lines of at most `width` characters, each after `indent` blanks.
QStringList Wrapped(const QString& text, int width) {
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty()) lines << line;
    return lines;
}

QString OptionNames(const QCommandLineOption& option) {
    QStringList names;
    for (const QString& name : option.names())
        names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    QString text = names.join(QStringLiteral(", "));
    // A long option alone lines up with the long names of options that have a short one.
    if (option.names().front().size() > 1) text = QStringLiteral("    ") + text;
    if (!option.valueName().isEmpty()) text += QStringLiteral(" <%1>").arg(option.valueName());
    return text;
}

} // namespace

QString GroupedHelp(const QString& usage, const QString& description, const QList<HelpGroup>& groups) {
    QString out = QStringLiteral("Usage: ") + usage + QStringLiteral("\n\n") + description + QLatin1Char('\n');
    for (const HelpGroup& group : groups) {
        out += QLatin1Char('\n') + group.title + QStringLiteral(":\n");
        for (const QCommandLineOption& option : group.options) {
            const QString names = QStringLiteral("  ") + OptionNames(option);
            const QStringList lines = Wrapped(option.description(), kWidth - kDescriptionColumn);
            const QString pad(kDescriptionColumn, QLatin1Char(' '));
            if (names.size() + 2 > kDescriptionColumn)
                out += names + QLatin1Char('\n') + pad;
            else
                out += names.leftJustified(kDescriptionColumn);
            out += lines.join(QLatin1Char('\n') + pad) + QLatin1Char('\n');
        }
    }
    return out;
}

QString VersionText() {
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    return QStringLiteral("corvane-cli %1\nQt %2, libcurl %3, zlib %4\n")
        .arg(QString::fromUtf16(kCorvaneVersion), QLatin1String(qVersion()),
             QLatin1String(curl && curl->version ? curl->version : "?"), QLatin1String(zlibVersion()));
}

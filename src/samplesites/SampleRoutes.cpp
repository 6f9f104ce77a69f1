#include "samplesites/SampleRoutes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSampleRoutes, "corvane.samplesites", QtWarningMsg)

namespace SampleRoutes {

bool MatchesWildcards(const QString& pattern, const QString& text) {
    const QStringList parts = pattern.split(QLatin1Char('*'));
    if (!text.startsWith(parts.front())) return false;
    qsizetype at = parts.front().size();
    for (qsizetype i = 1; i + 1 < parts.size(); ++i) {
        const qsizetype found = text.indexOf(parts.at(i), at);
        if (found < 0) return false;
        at = found + parts.at(i).size();
    }
    return text.size() - at >= parts.back().size() && text.endsWith(parts.back());
}

QByteArray ContentTypeFor(const QString& file) {
    const QString ext = QFileInfo(file).suffix().toLower();
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) return "image/jpeg";
    if (ext == QLatin1String("png")) return "image/png";
    if (ext == QLatin1String("gif")) return "image/gif";
    if (ext == QLatin1String("json")) return "application/json";
    if (ext == QLatin1String("js")) return "application/javascript";
    if (ext == QLatin1String("xml")) return "text/xml";
    if (ext == QLatin1String("txt")) return "text/plain";
    if (ext == QLatin1String("html") || ext == QLatin1String("htm")) return "text/html";
    return "application/octet-stream";
}

void LoadFolder(const QString& serviceFolder, AddressTable<Answer>& answers) {
    QFile file(QDir(serviceFolder).filePath(QStringLiteral("routes.tsv")));
    if (!file.open(QIODevice::ReadOnly)) return;
    int lineNumber = 0;
    for (QByteArray line : file.readAll().split('\n')) {
        ++lineNumber;
        while (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith('#')) continue;
        const QList<QByteArray> f = line.split('\t');
        if (f.size() < 3 || f[0].isEmpty() || f[1].isEmpty() || f[2].isEmpty()) {
            qCWarning(lcSampleRoutes)
                << file.fileName() << "line" << lineNumber << "needs host, path and file";
            continue;
        }
        Answer a;
        a.fromFile = true;
        a.file = QDir(serviceFolder).filePath(QString::fromUtf8(f[2]));
        a.contentType = f.size() > 3 && !f[3].isEmpty() ? f[3] : ContentTypeFor(a.file);
        if (f.size() > 4) {
            // Header lines are joined by the two characters backslash and n.
            QByteArray joined = f[4];
            for (const QByteArray& header : joined.replace("\\n", "\n").split('\n')) {
                const qsizetype colon = header.indexOf(':');
                if (colon > 0)
                    a.headers.append({header.left(colon).trimmed(), header.mid(colon + 1).trimmed()});
            }
        }
        if (f.size() > 5 && !f[5].isEmpty()) {
            const qsizetype colon = f[5].indexOf(':');
            a.neededHeader = colon > 0 ? f[5].left(colon).trimmed() : f[5].trimmed();
            a.neededText = colon > 0 ? f[5].mid(colon + 1).trimmed() : QByteArray();
            if (f.size() > 6 && !f[6].isEmpty())
                a.otherwiseFile = QDir(serviceFolder).filePath(QString::fromUtf8(f[6]));
        }
        answers.Set(QString::fromUtf8(f[0]), QString::fromUtf8(f[1]), a);
    }
}

Reply ReplyFor(std::optional<Answer> answer, const SampleRequest& request) {
    Reply reply;
    if (answer && !answer->neededHeader.isEmpty()) {
        bool carried = false;
        for (const auto& h : request.headers)
            if (h.first.compare(answer->neededHeader, Qt::CaseInsensitive) == 0 &&
                h.second.contains(answer->neededText))
                carried = true;
        if (!carried) {
            if (answer->otherwiseFile.isEmpty()) {
                answer.reset();
                reply.status = 403;
            } else {
                answer->file = answer->otherwiseFile;
            }
        }
    }
    if (answer) {
        reply.contentType = answer->contentType;
        reply.headers = answer->headers;
        if (answer->fromFile) {
            QFile file(answer->file);
            if (file.open(QIODevice::ReadOnly)) {
                reply.body = file.readAll();
            } else {
                qCWarning(lcSampleRoutes) << "sample file missing:" << answer->file;
                reply.status = 404;
                reply.contentType = "text/plain";
                reply.body = "Sample file missing.\n";
            }
        } else {
            reply.body = answer->body;
        }
    } else if (reply.status == 403) {
        reply.contentType = "text/plain";
        reply.body = "This sample needs a login.\n";
    } else {
        reply.status = 404;
        reply.contentType = "text/plain";
        reply.body = "No sample for this address.\n";
    }
    return reply;
}

} // namespace SampleRoutes

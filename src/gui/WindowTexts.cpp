#include "WindowTexts.h"

#include "web/URLSource2.h"

#include <QRegularExpression>
#include <utility>

namespace {

// Covers ideographs and also Chinese punctuation and full-width forms, so a full-width bracket or
// comma next to a mark counts as Chinese text.
bool IsChinese(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x4e00 && u <= 0x9fff) || (u >= 0x3400 && u <= 0x4dbf) || (u >= 0x3000 && u <= 0x303f) ||
           (u >= 0xff00 && u <= 0xffef);
}

// What the system says of a file it could not write (QFile's texts for the usual errno values).
QString ChineseSystemReason(const QString& reason) {
    struct Pair {
        const char* english;
        const char16_t* chinese;
    };
    static constexpr Pair kSystem[] = {
        {"Not a directory", u"不是文件夹"},         {"No space left on device", u"磁盘空间不足"},
        {"Permission denied", u"没有写入权限"},     {"No such file or directory", u"文件或文件夹不存在"},
        {"Read-only file system", u"文件系统只读"}, {"Disk quota exceeded", u"超出磁盘配额"},
        {"File name too long", u"文件名太长"},      {"Is a directory", u"同名文件夹已存在"},
        {"Input/output error", u"读写出错"},
    };
    for (const Pair& p : kSystem)
        if (reason.compare(QLatin1String(p.english), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(p.chinese);
    // An unlisted reason stays in English, so no information is lost.
    return reason;
}

} // namespace

QString MessageBoxTitle() {
    return QStringLiteral("Corvane");
}

QString ChineseReason(const QString& reason) {
    const QString r = reason.trimmed();
    // The patterns are anchored at both ends, so "HTTP 503 (gave up after 3 retries)" matches this
    // one alone and the plain status pattern does not swallow it.
    static const QRegularExpression gaveUp(
        QStringLiteral("^HTTP (\\d+) \\(gave up after (\\d+) retries\\)$"));
    static const QRegularExpression status(QStringLiteral("^HTTP (\\d+)$"));
    static const QRegularExpression noData(QStringLiteral("^timed out \\(no data for (\\d+) s\\)$"));
    static const QString writeError = QStringLiteral("write error: ");
    if (const auto m = gaveUp.match(r); m.hasMatch())
        return QStringLiteral("服务器繁忙（HTTP %1），重试%2次后放弃").arg(m.captured(1), m.captured(2));
    if (const auto m = status.match(r); m.hasMatch()) {
        const int code = m.captured(1).toInt();
        switch (code) {
        case 403:
            return QStringLiteral("无权访问（HTTP 403）");
        case 404:
            return QStringLiteral("找不到（HTTP 404）");
        case 429:
            return QStringLiteral("请求太频繁（HTTP 429）");
        case 503:
            return QStringLiteral("服务暂不可用（HTTP 503）");
        default:
            // Codes without a text of their own are split at 500: 502 is reported as a server
            // error, 410 as a refused request. The number stays in the text either way.
            return code >= 500 ? QStringLiteral("服务器出错（HTTP %1）").arg(code)
                               : QStringLiteral("请求被拒绝（HTTP %1）").arg(code);
        }
    }
    if (const auto m = noData.match(r); m.hasMatch())
        return QStringLiteral("超时（%1秒没有收到数据）").arg(m.captured(1));
    // Only the part after the prefix is looked up: "write error: Permission denied" becomes
    // "写入出错：没有写入权限".
    if (r.startsWith(writeError))
        return QStringLiteral("写入出错：") + ChineseSystemReason(r.mid(writeError.size()));

    struct Pair {
        const char* english;
        const char16_t* chinese;
    };
    static constexpr Pair kReasons[] = {
        {"timed out", u"超时"},
        {"transfer broken off", u"传输中断"},
        {"host not found", u"找不到服务器"},
        {"connection refused", u"连接被拒绝"},
        {"broken gzip body", u"压缩数据损坏"},
        {"gzip body cut short", u"压缩数据不完整"},
        {"below the minimum size", u"小于图片最小值"},
        {"above the maximum size", u"大于图片最大值"},
        {"above the 256 MiB a picture may have", u"超过图片上限256 MiB"},
        {"above the 32 MiB a page may have", u"超过网页上限32 MiB"},
        {"not an http address", u"不是http网址"},
        {"stopped", u"已停止"},
        {"not saved", u"未保存"},
        {"no transfer handle", u"无法建立传输"},
    };
    // These reasons must match exactly, including case, whereas the system texts tried afterwards
    // are compared without regard to case.
    for (const Pair& p : kReasons)
        if (r == QLatin1String(p.english)) return QString::fromUtf16(p.chinese);
    return ChineseSystemReason(r);
}

QString WithChineseReasons(const QString& text) {
    // A reason stands last in full-width brackets: "请求失败：host（HTTP 404）".
    static const QRegularExpression bracketed(QStringLiteral("（([ -~]+)）"));
    QString out;
    qsizetype at = 0;
    // Matches are taken from the unchanged input and at marks the end of the last one there, so
    // replacements of a different length do not shift later positions.
    for (auto it = bracketed.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(at, m.capturedStart() - at);
        // "找不到（HTTP 404）" inside brackets reads "（找不到，HTTP 404）".
        QString reason = ChineseReason(m.captured(1));
        // Applies only when the bracket comes last: "超时（30秒没有收到数据）" loses its closing bracket and
        // its opening one becomes a comma. The text for given-up retries goes on after its bracket
        // and keeps it.
        if (reason.endsWith(QStringLiteral("）"))) {
            reason.chop(1);
            reason.replace(QStringLiteral("（"), QStringLiteral("，"));
        }
        out += QStringLiteral("（") + reason + QStringLiteral("）");
        at = m.capturedEnd();
    }
    // Adds what follows the last match, or the whole text when nothing matched.
    out += text.mid(at);
    return out;
}

QString ListingFailureInContext(const QString& text, int albumsListed) {
    static const QString failed = QStringLiteral("请求失败：");
    if (albumsListed <= 0 || !text.startsWith(failed)) return text;
    return QStringLiteral("部分页面未能读取：%1，相册列表可能不完整").arg(text.mid(failed.size()));
}

QString ChineseCaFileError(const QString& error) {
    static const QRegularExpression unreadable(QStringLiteral("^cannot read (.+): ([^:]+)$"));
    static const QRegularExpression noPem(QStringLiteral("^(.+) holds no PEM certificate$"));
    if (const auto m = unreadable.match(error); m.hasMatch())
        return QStringLiteral("无法读取%1（%2）")
            .arg(m.captured(1), ChineseSystemReason(m.captured(2).trimmed()));
    if (const auto m = noPem.match(error); m.hasMatch())
        return QStringLiteral("%1中没有PEM格式的证书").arg(m.captured(1));
    return error;
}

QString CaFileProblem(const QString& path) {
    QString error;
    if (CheckCaFile(path, &error)) return {};
    return QStringLiteral("证书文件不可用：") + ChineseCaFileError(error);
}

QString ChineseMessageText(const QString& text) {
    static const QString caPrefix = QStringLiteral("证书文件不可用：");
    if (text.startsWith(caPrefix)) return caPrefix + ChineseCaFileError(text.mid(caPrefix.size()));
    return WithChineseReasons(text);
}

// Replaces a mark when Chinese text stands before it and Chinese text, a space or the end comes
// after it. "完成!" gets a full-width mark, while the colon in "网址:http" stays because a letter
// follows. The first character is never changed, as nothing stands before it.
QString ChinesePunctuation(const QString& text) {
    QString out = text;
    for (qsizetype i = 1; i < out.size(); ++i) {
        // Between Chinese text only, so a path or an address in the message keeps its characters.
        if (!IsChinese(out[i - 1])) continue;
        if (i + 1 < out.size() && !IsChinese(out[i + 1]) && !out[i + 1].isSpace()) continue;
        switch (out[i].unicode()) {
        case ',':
            out[i] = QChar(0xff0c);
            break;
        case '?':
            out[i] = QChar(0xff1f);
            break;
        case '!':
            out[i] = QChar(0xff01);
            break;
        case ':':
            out[i] = QChar(0xff1a);
            break;
        case ';':
            out[i] = QChar(0xff1b);
            break;
        default:
            break;
        }
    }
    return out;
}

namespace {
// Created on first use and returned by reference, so both functions below work on the same string.
QString& PendingDetail() {
    static QString detail;
    return detail;
}
} // namespace

// There is room for one detail: a second call replaces the first, and an empty text clears it.
void SetMessageDetail(const QString& detail) {
    PendingDetail() = detail;
}

// Reading also empties the store, so a detail is handed out once and cannot reappear in a later
// message.
QString TakeMessageDetail() {
    return std::exchange(PendingDetail(), QString());
}

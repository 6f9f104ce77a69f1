#include "listing/AlbumList.h"

#include "web/StringCtrl.h"
#include "web/URLSource2.h"

#include <QDateTime>
#include <algorithm>
#include <new>

QString RemarkText(int32_t nFlags) {
    const uint32_t bits = uint32_t(nFlags);
    if (bits & 0x80000000u) return QString::asprintf("%08u", bits & 0x7fffffffu);
    if (bits & 0x3u) return (bits & 0x1u) ? QStringLiteral("加密相册") : QStringLiteral("私密相册");
    if (bits & 0x4u) return QStringLiteral("好友可见");
    return QString();
}

QString CountText(int32_t nCount) {
    // Only -1 is meant as "unknown"; any other negative count is no count either and
    // would otherwise show as a ten-digit number.
    if (nCount < 0) return QStringLiteral("未知");
    return QString::number(uint32_t(nCount));
}

namespace {

void TrimDots(QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char('.'))
        --end;
    text.truncate(end);
    qsizetype begin = 0;
    while (begin < text.size() && text.at(begin) == QLatin1Char('.'))
        ++begin;
    text.remove(0, begin);
}

} // namespace

void CleanName(QString& text, unsigned fallback, bool useFallback) {
    DecodeEntities(text);
    // Control characters (C0 but the tab, DEL, C1) and the bidirectional overrides and isolates
    // never reach a name: on disk or on a terminal they would hide or reorder what it says.
    text.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != '\t' && u != '\r' && u != '\n') || (u >= 0x7F && u <= 0x9F) ||
               (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
    });
    while (text.contains(QLatin1String("  ")))
        text.replace(QLatin1String("  "), QLatin1String(" "));
    text = text.trimmed();

    QString out;
    out.reserve(text.size());
    for (QChar c : std::as_const(text)) {
        switch (c.unicode()) {
        case '\r':
        case '\n':
        case '\\':
        case '"':
        case '/':
        case ':':
        case '*':
        case '?':
        case '<':
        case '>':
        case '|':
        case 7:
            break;
        case '\t':
            out += QLatin1Char('_');
            break;
        default:
            out += c;
        }
    }
    text = out;

    // Dots at either end are dropped (a folder named "." or ".." would not be a new
    // folder at all); trimming can expose another dot, so repeat until none is left.
    for (;;) {
        const QString before = text;
        TrimDots(text);
        text = text.trimmed();
        if (text == before) break;
    }

    if (!useFallback) return;
    if (text.isEmpty() || text.size() >= 1000) {
        if (fallback == 0xffff)
            text = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
        else
            text = QStringLiteral("pic%1").arg(int(fallback));
    }
}

CAlbumList::~CAlbumList() {
    ClearAlbums();
}

int CAlbumList::Add(const ST_PERLISTRECORD& tpl) {
    auto* record = new ST_PERLISTRECORD(tpl);
    record->nImage = -1;
    CleanName(record->strName, 0xffff, true);

    std::lock_guard lock(mutex_);
    record->nOrder = int32_t(records_.size());
    record->strName = UniqueName(record->strName);
    records_.append(record);
    TakeName(record->strName);
    return int(records_.size());
}

bool CAlbumList::Rename(int index, const QString& name) {
    QString cleaned = name;
    CleanName(cleaned, 0xffff, true);

    std::lock_guard lock(mutex_);
    if (index < 0 || index >= records_.size()) return false;
    ST_PERLISTRECORD* record = records_.at(index);
    // Its own old name does not count as taken.
    ReleaseName(record->strName);
    record->strName = UniqueName(cleaned);
    TakeName(record->strName);
    return true;
}

QString CAlbumList::UniqueName(const QString& name) {
    if (!nameUse_.contains(name)) return name;
    // Every form below the remembered number was taken when it was passed, and a form that
    // became free since has lowered the number again (ReleaseName).
    unsigned& next = nextFree_[name];
    if (next == 0) next = 1;
    for (;; ++next) {
        const QString candidate = QStringLiteral("%1 %2").arg(next).arg(name);
        if (!nameUse_.contains(candidate)) return candidate;
    }
}

void CAlbumList::TakeName(const QString& name) {
    ++nameUse_[name];
}

void CAlbumList::ReleaseName(const QString& name) {
    const auto it = nameUse_.find(name);
    if (it == nameUse_.end()) return;
    if (--it.value() > 0) return;
    nameUse_.erase(it);
    // A freed "%u %s" form is again the first free one of its base name when it lies below
    // that name's remembered number. The number is the digits before the first space, written
    // as "%u" writes it (no leading zero).
    const qsizetype space = name.indexOf(QLatin1Char(' '));
    if (space <= 0 || name.at(0) == QLatin1Char('0')) return;
    bool ok = false;
    const unsigned n = name.left(space).toUInt(&ok);
    if (!ok || QString::number(n) != name.left(space)) return;
    const auto hint = nextFree_.find(name.mid(space + 1));
    if (hint != nextFree_.end() && hint.value() > n) hint.value() = n;
}

ST_PERLISTRECORD* CAlbumList::GetAlbum(int index) const {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= records_.size()) return nullptr;
    return records_.at(index);
}

int CAlbumList::Count() const {
    std::lock_guard lock(mutex_);
    return int(records_.size());
}

void CAlbumList::ClearAlbums() {
    std::lock_guard lock(mutex_);
    while (!records_.isEmpty())
        delete records_.takeLast();
    nameUse_.clear();
    nextFree_.clear();
}

void CAlbumList::SortAlbumsByScore(bool descending) {
    std::lock_guard lock(mutex_);
    if (descending)
        std::sort(records_.begin(), records_.end(),
                  [](const ST_PERLISTRECORD* a, const ST_PERLISTRECORD* b) { return a->nScore > b->nScore; });
    else
        std::sort(records_.begin(), records_.end(),
                  [](const ST_PERLISTRECORD* a, const ST_PERLISTRECORD* b) { return a->nScore < b->nScore; });
}

void CAlbumList::SortAlbumsByOrder() {
    std::lock_guard lock(mutex_);
    std::sort(records_.begin(), records_.end(),
              [](const ST_PERLISTRECORD* a, const ST_PERLISTRECORD* b) { return a->nOrder < b->nOrder; });
}

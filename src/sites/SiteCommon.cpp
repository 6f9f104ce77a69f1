#include "sites/SiteCommon.h"

#include "listing/AlbumList.h"
#include "web/StringCtrl.h"

#include <climits>

namespace Sites {

bool FetchText(CURLSource& source, ST_URLREQUEST& req, const QString& url, unsigned textFlags,
               QString& text) {
    text.clear();
    req.strUrl = url;
    // Every address an adapter asks for after the first page came from a page; the first one
    // (nothing read yet on this thread) is the user's.
    req.strNamedBy = CURLSource::LastPageOnThread();
    WebResponse answer = source.Fetch(req, FETCH_FRESH);
    if (!answer.ok) return false;
    text = answer.Text(textFlags);
    return true;
}

namespace {
const QString kHttp = QStringLiteral("http://");
const QString kHttps = QStringLiteral("https://");
} // namespace

bool HasScheme(const QString& text) {
    return text.contains(kHttp) || text.contains(kHttps);
}

void SkipScheme(QString& text) {
    if (SkipPast(kHttp, true, text) < 0) SkipPast(kHttps, true, text);
}

bool ContainsAddress(const QString& text, const QString& marker) {
    if (text.contains(marker)) return true;
    if (marker.startsWith(kHttp)) return text.contains(kHttps + marker.mid(kHttp.size()));
    return false;
}

bool FoundFrom1(const QString& text, const QString& marker) {
    return text.indexOf(marker) >= 1;
}

bool AllDigits(const QString& text) {
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

int32_t UnsignedCount(const QString& text) {
    qsizetype at = 0;
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    int64_t value = 0;
    for (; at < text.size() && text.at(at) >= u'0' && text.at(at) <= u'9'; ++at) {
        value = value * 10 + (text.at(at).unicode() - u'0');
        // Checked after every digit, so the value is at most INT32_MAX before the next
        // multiplication and the 64-bit sum can't overflow, however long the digit run is.
        if (value > INT32_MAX) return INT32_MAX;
    }
    return int32_t(value);
}

QString Unslash(QString text) {
    return text.replace(QStringLiteral("\\/"), QStringLiteral("/"));
}

bool AddAndGoOn(SiteContext& ctx, const ST_PERLISTRECORD& album) {
    ctx.AddAlbum(album);
    return !ctx.StopRequested();
}

bool AddAndGoOn(SiteContext& ctx, const Photo& photo) {
    ctx.AddPhoto(photo);
    return !ctx.StopRequested();
}

bool AddAlbums(SiteContext& ctx, const QList<ST_PERLISTRECORD>& records) {
    for (const ST_PERLISTRECORD& record : records)
        if (!AddAndGoOn(ctx, record)) return false;
    return true;
}

int32_t LeadingNumber(const QString& text) {
    qsizetype at = 0;
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    bool negative = false;
    if (at < text.size() && (text.at(at) == u'-' || text.at(at) == u'+')) {
        negative = text.at(at) == u'-';
        ++at;
    }
    int64_t value = 0;
    for (; at < text.size() && text.at(at) >= u'0' && text.at(at) <= u'9'; ++at) {
        value = value * 10 + (text.at(at).unicode() - u'0');
        // One above INT_MAX must still pass, because "-2147483648" is a valid int32; without the
        // sign the same digits are clamped to 2147483647.
        if (value > int64_t(INT_MAX) + 1) break; // saturates below
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return int32_t(value);
}

QString OwnerFromUserFolder(const QString& userFolder) {
    QString owner = userFolder;
    while (owner.endsWith(u'/') || owner.endsWith(u'\\'))
        owner.chop(1);
    return owner;
}

QList<ST_PERLISTRECORD> ReadAlbums(const QStringList& pieces,
                                   const std::function<bool(QString& piece, ST_PERLISTRECORD& album)>& read) {
    QList<ST_PERLISTRECORD> albums;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        QString piece = pieces.at(i);
        ST_PERLISTRECORD album;
        if (read(piece, album)) albums << album;
    }
    return albums;
}

bool AddPageOfAlbums(SiteContext& ctx, PagingGuard& guard, const QList<ST_PERLISTRECORD>& albums) {
    QStringList keys;
    for (const ST_PERLISTRECORD& album : albums)
        keys << album.strKey;
    if (guard.Repeats(keys)) return false;
    return AddAlbums(ctx, albums);
}

QString CookieValue(const QString& cookieText, const QString& name) {
    const QStringList cookies = cookieText.split(u';');
    for (const QString& cookie : cookies) {
        const QString trimmed = cookie.trimmed();
        const qsizetype equals = trimmed.indexOf(u'=');
        // The split is at the first "=", so "a=b=c" yields "b=c" for "a"; an entry with no name
        // before its "=" is skipped.
        if (equals > 0 && QStringView(trimmed).left(equals).trimmed() == name) return trimmed.mid(equals + 1);
    }
    return QString();
}

bool PagingGuard::Repeats(const QStringList& keysOfPage) {
    if (keysOfPage.isEmpty()) return false;
    bool anyNew = false;
    for (const QString& key : keysOfPage)
        if (!seen_.contains(key)) {
            anyNew = true;
            seen_.insert(key);
        }
    return !anyNew;
}

void CutPiece(QString& piece, std::initializer_list<Cut> cuts) {
    for (const Cut& cut : cuts)
        *cut.into = GetBetween(piece, cut.from, cut.to, GB_CONSUME);
}

bool ListAlbumPages(SiteContext& ctx, CURLSource& source, ST_URLREQUEST& req, AlbumPages pages) {
    pages.key = [](const ST_PERLISTRECORD& album) { return album.strKey; };
    pages.add = [&ctx](ST_PERLISTRECORD& album) { return AddAndGoOn(ctx, album); };
    return ListPages(source, req, pages);
}

void ListPhotoPages(SiteContext& ctx, CURLSource& source, ST_URLREQUEST& req, PhotoPages pages) {
    pages.key = [](const Photo& photo) { return photo.url; };
    pages.add = [&ctx](Photo& photo) { return AddAndGoOn(ctx, photo); };
    pages.endWithoutPieces = true;
    ListPages(source, req, pages);
}

} // namespace Sites

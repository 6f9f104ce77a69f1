// The listing thread: turns the input line into what the selected site's album
// lister needs, runs it and reports the count; and the detection that moves the
// site selector to the service an address names.
//
// Folders: userFolder and subFolder are single path components. CleanName removes
// both "/" and "\" from them, so each one ends up as one folder name followed by
// the native separator ("/" here), ready to be appended to the save path.
//
// Addresses: users paste "https://" addresses today, so every test for "http://"
// accepts "https://" as well; addresses the rules build keep the services' hosts.

#include "download/Engine.h"
#include "sites/Hosts.h"
#include "sites/SiteDescriptor.h"
#include "web/StringCtrl.h"
#include "web/URLSource2.h"

#include <QDir>

namespace {

const QString kHttp = QStringLiteral("http://");
const QString kHttps = QStringLiteral("https://");

bool HasScheme(const QString& text) {
    return text.contains(kHttp) || text.contains(kHttps);
}

// Skips past "http://", or past "https://" when only that occurs.
void SkipScheme(QString& text) {
    if (SkipPast(kHttp, true, text) < 0) SkipPast(kHttps, true, text);
}

// A marker that starts with "http://" also matches the same address with "https://".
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

void CallLister(Engine* dlg, int site, int variant, const QString& input) {
    const AlbumLister lister = dlg->sites ? dlg->sites->Albums(site, variant) : AlbumLister();
    if (lister) lister(dlg->ListingContext(), input);
}

void ListQq(Engine* dlg, QString input) {
    if (!HasScheme(input)) {
        dlg->siteVariant = 0;
        CallLister(dlg, SITE_QQ, 0, input);
        dlg->memo.userFolder = input;
    }
    // A number without Qzone albums may be a QQ group; every address is a group page.
    if (dlg->albums.Count() == 0 || FoundFrom1(input, Hosts::kQqGroupMarker)) {
        QString group = GetBetween(input, QStringLiteral("!/"), QStringLiteral("/"), GB_CONSUME);
        if (group.isEmpty()) group = input;
        dlg->memo.userFolder = group;
        CallLister(dlg, SITE_QQ, 1, group);
        dlg->siteVariant = 1;
    }
}

// The page of a Renren personal name holds the numeric id the album lister needs.
bool LookUpRenrenId(const QString& name, bool pageHost, QString& id) {
    const QString address =
        (pageHost ? Hosts::kRenrenPageHost : Hosts::kRenrenMainHost) + QLatin1Char('/') + name;
    ST_URLREQUEST req(address, QString(), 30000);
    req.strHeaders = QStringLiteral("Accept-Encoding: gzip, deflate");
    CURLSource source;
    WebResponse answer = source.Fetch(req, FETCH_FRESH);
    if (!answer.ok) return false;
    QString page = answer.Text(TEXT_INFLATE | TEXT_UTF8);
    id = GetBetween(page, QStringLiteral("pid: '"), QStringLiteral("'"), GB_CONSUME);
    if (id.isEmpty())
        id = GetBetween(page, QStringLiteral("profile_owner ="), QStringLiteral(";"), GB_CONSUME);
    return true;
}

void ListRenren(Engine* dlg, QString input) {
    if (FoundFrom1(input, QStringLiteral("/album-"))) {
        CutAt(QStringLiteral("?"), input);
        dlg->siteVariant = 0;
        CallLister(dlg, SITE_RENREN, 0, input);
        return;
    }
    if (input.contains(Hosts::kRenrenZhanMarker)) {
        dlg->siteVariant = 10;
        CallLister(dlg, SITE_RENREN, 10, input);
        return;
    }
    const bool pageHost = input.contains(Hosts::kRenrenPageMarker);
    dlg->siteVariant = 0;
    // "profile.do?id=N&v=x": the number ends at the next query key, not at the end.
    if (SkipPast(QStringLiteral("id="), true, input) >= 0) CutAt(QStringLiteral("&"), input);
    CutAt(QStringLiteral("?"), input);
    CutAt(QStringLiteral("/album"), input);
    CutAt(QStringLiteral("/profile"), input);
    CutAt(QStringLiteral("/channel-"), input);
    const qsizetype lastSlash = input.lastIndexOf(QLatin1Char('/'));
    if (lastSlash >= 1) input = input.mid(lastSlash + 1);
    if (!AllDigits(input)) {
        QString id;
        if (!LookUpRenrenId(input, pageHost, id)) return;
        input = id;
    }
    CallLister(dlg, SITE_RENREN, 0, input.trimmed());
}

void ListSina(Engine* dlg, QString input) {
    if (FoundFrom1(input, QStringLiteral("/s/"))) {
        dlg->siteVariant = 1;
        const qsizetype underscore = input.lastIndexOf(QLatin1Char('_'));
        input = underscore >= 0 ? input.left(underscore) : QString();
        CallLister(dlg, SITE_SINA, 1, input);
    } else if (FoundFrom1(input, Hosts::kWeiboDomain)) {
        dlg->siteVariant = 2;
        CallLister(dlg, SITE_SINA, 2, input);
    } else {
        dlg->siteVariant = 0;
        CallLister(dlg, SITE_SINA, 0, input);
    }
    if (dlg->albums.Count() == 0)
        dlg->Tell(QStringLiteral("没有获取到相册，请登录新浪(微博)帐号后重试,登录时勾上下次自动登录"));
}

void List56(Engine* dlg, QString input) {
    QString user = input;
    if (ContainsAddress(input, Hosts::k56AlbumPrefix)) {
        SkipPast(QStringLiteral("album/"), true, user);
        CutAt(QStringLiteral("&"), user);
        CutAt(QStringLiteral("/"), user);
        CutAt(QStringLiteral("?"), user);
        input = Hosts::k56MainHost + QStringLiteral("/h89/uv.photolist.php?user=") + user +
                QStringLiteral("&pct=10");
    } else {
        SkipPast(QStringLiteral("user="), true, user);
        CutAt(QStringLiteral("&"), user);
        // The adapter adds its own page parameter.
        input.replace(QStringLiteral("p="), QStringLiteral("zvx="));
    }
    dlg->memo.userFolder = user;
    CallLister(dlg, SITE_56, dlg->siteVariant, input);
}

void ListPoco(Engine* dlg, QString input) {
    if (FoundFrom1(input, QStringLiteral("/album")) || FoundFrom1(input, QStringLiteral("/theme"))) {
        dlg->siteVariant = 0;
        SkipPast(QStringLiteral("user_id-"), true, input);
        SkipPast(QStringLiteral("user_id="), true, input);
        CutAt(QStringLiteral("&"), input);
        CutAt(QStringLiteral("."), input);
        CallLister(dlg, SITE_POCO, 0, input);
    } else {
        input.replace(QStringLiteral("p="), QStringLiteral("zvx="));
        dlg->siteVariant = 1;
        CallLister(dlg, SITE_POCO, 1, input);
    }
}

void ListYupoo(Engine* dlg, QString input) {
    if (FoundFrom1(input, Hosts::kYupooUserMarker)) {
        SkipScheme(input);
        CutAt(QStringLiteral(".v"), input);
        input = Hosts::kYupooVAddress + QStringLiteral("/photos/") + input + QStringLiteral("/albums/");
    } else if (ContainsAddress(input, Hosts::kYupooVAddress) || input.contains(Hosts::kYupooMainMarker)) {
        CutAt(QStringLiteral("page"), input);
    } else {
        SkipScheme(input);
        CutAt(Hosts::kYupooCutMarker, input);
        input = Hosts::kYupooMainHost + QStringLiteral("/photos/") + input + QStringLiteral("/albums/");
    }
    CallLister(dlg, SITE_YUPOO, dlg->siteVariant, input);
}

void ListFiftyone(Engine* dlg, QString input) {
    if (HasScheme(input)) {
        SkipPast(QStringLiteral("com/"), true, input);
        CutAt(QStringLiteral("/"), input);
    }
    dlg->memo.userFolder = input;
    CallLister(dlg, SITE_51, dlg->siteVariant, input);
}

void ListZol(Engine* dlg, QString input) {
    if (HasScheme(input)) {
        SkipPast(QStringLiteral("cn/"), true, input);
        CutAt(QStringLiteral("/"), input);
    }
    CallLister(dlg, SITE_ZOL, dlg->siteVariant, input);
}

void ListTaobao(Engine* dlg, QString input) {
    if (FoundFrom1(input, QStringLiteral("search")) || FoundFrom1(input, QStringLiteral("item."))) {
        // The adapter appends its own view and page parameters.
        input.replace(QStringLiteral("pageNum="), QStringLiteral("Zvx1="));
        input.replace(QStringLiteral("viewType="), QStringLiteral("Zvx2="));
    } else {
        // The shop's item list: cut behind the service's domain, not at the first "com",
        // which may stand inside the shop's name ("comfy.taobao.com").
        qsizetype domainEnd = -1;
        for (const QString* domain : {&Hosts::kTaobaoShopDomain, &Hosts::kTmallShopDomain}) {
            const qsizetype at = input.indexOf(*domain);
            if (at >= 0 && (domainEnd < 0 || at + domain->size() < domainEnd))
                domainEnd = at + domain->size();
        }
        if (domainEnd >= 0) {
            input.truncate(domainEnd);
            input += QStringLiteral("/?search=y");
        } else {
            CutAt(QStringLiteral("com"), input);
            input += QStringLiteral("com/?search=y");
        }
    }
    CallLister(dlg, SITE_TAOBAO, dlg->siteVariant, input);
}

void ListMoko(Engine* dlg, QString input) {
    if (!input.contains(QStringLiteral("/post"))) {
        SkipPast(Hosts::kMokoDomainMarker, true, input);
        CutAt(QStringLiteral("/"), input);
        input = Hosts::kMokoMainHost + QStringLiteral("/post/") + input + QStringLiteral("/list.html");
    }
    CallLister(dlg, SITE_MOKO, dlg->siteVariant, input);
}

void ListBabytree(Engine* dlg, QString input) {
    SkipPast(QStringLiteral(".com/"), true, input);
    SkipPast(QStringLiteral("uid="), true, input);
    CutAt(QStringLiteral("&"), input);
    // In ".../u/<id>" the id is the segment after "u/": drop "u/" before cutting at the
    // next "/", or only the "u" would be left. A segment that merely ends in "u" (".../menu/")
    // is no user path.
    if (input.startsWith(QStringLiteral("u/"))) {
        input.remove(0, 2);
    } else if (const qsizetype at = input.indexOf(QStringLiteral("/u/")); at >= 0) {
        input.remove(0, at + 3);
    }
    CutAt(QStringLiteral("/"), input);
    CallLister(dlg, SITE_BABYTREE, dlg->siteVariant, input);
}

void ApplySiteRule(Engine* dlg, const QString& input) {
    switch (dlg->siteIndex.load()) {
    case SITE_QQ:
        ListQq(dlg, input);
        break;
    case SITE_BAIDU:
        CallLister(dlg, SITE_BAIDU, dlg->siteVariant, input);
        break;
    case SITE_NETEASE:
        CallLister(dlg, SITE_NETEASE, dlg->siteVariant, input);
        break;
    case SITE_RENREN:
        ListRenren(dlg, input);
        break;
    case SITE_SINA:
        ListSina(dlg, input);
        break;
    case SITE_56:
        List56(dlg, input);
        break;
    case SITE_POCO:
        ListPoco(dlg, input);
        break;
    case SITE_YUPOO:
        ListYupoo(dlg, input);
        break;
    case SITE_51:
        ListFiftyone(dlg, input);
        break;
    case SITE_ZOL:
        ListZol(dlg, input);
        break;
    case SITE_PCHOME:
        break; // recognised, but no adapter
    case SITE_TAOBAO:
        ListTaobao(dlg, input);
        break;
    case SITE_MOKO:
        ListMoko(dlg, input);
        break;
    case SITE_BABYTREE:
        ListBabytree(dlg, input);
        break;
    default:
        break;
    }
}

void FinishFolder(QString& folder) {
    CleanName(folder, 0xffff, false);
    const QString sep(QDir::separator());
    if (!folder.isEmpty() && !folder.endsWith(sep)) folder += sep;
}

} // namespace

void GetListFunc(Engine* dlg) {
    // The front-ends empty what shows the old list before it goes.
    dlg->Notify([](RunObserver& o) { o.ListingCleared(); });
    dlg->albums.ClearAlbums();
    dlg->memo.userFolder.clear();
    dlg->memo.subFolder.clear();

    ListingResult result;
    result.hasLister = dlg->sites && dlg->sites->HasSite(dlg->siteIndex);
    const QString input = dlg->RunInput().trimmed();
    if (input.isEmpty()) {
        result.refusal = QStringLiteral("请输入你要下载的网址");
        dlg->Tell(result.refusal);
        dlg->Notify([&result](RunObserver& o) { o.ListingEnded(result); });
        return;
    }

    dlg->listFailure = RequestFailure();
    CURLSource::ClearFailuresOnThread();
    // A new list: the last run's album numbers mean other albums now, and its failures are
    // no longer this list's.
    dlg->SetLeftovers(RunLeftovers());
    dlg->Notify([](RunObserver& o) { o.ListingStarted(); });
    // The stop reaches the listing's requests and host waits: a page under way or a host's
    // pause after a 429 ends within a second instead of holding the listing.
    const TransferStopScope stopScope([dlg] { return dlg->stop.Requested(); });
    ApplySiteRule(dlg, input);

    FinishFolder(dlg->memo.userFolder);
    FinishFolder(dlg->memo.subFolder);

    dlg->listFailure = CURLSource::FirstFailureOnThread();
    result.albums = dlg->albums.Count();
    result.stopped = dlg->stop.Requested();
    result.failure = dlg->listFailure;
    dlg->Notify([&result](RunObserver& o) { o.ListingEnded(result); });
}

int SiteForInput(const QString& text, int current) {
    if (!HasScheme(text)) return current;
    // The first service (in the selector's order) whose domain the address names.
    for (const SiteDescriptor& site : AllSites())
        for (const QString& domain : site.domains)
            if (FoundFrom1(text, domain)) return site.index;
    return current;
}

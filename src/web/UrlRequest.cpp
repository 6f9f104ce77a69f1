#include "web/UrlRequest.h"

ST_URLREQUEST::ST_URLREQUEST(const QString& url, const QString& savePath, uint32_t timeoutMs)
    : strUrl(url), strSavePath(savePath), nTimeout(timeoutMs) {}

ST_URLREQUEST::~ST_URLREQUEST() = default;

void ST_URLREQUEST::Reset() {
    strUrl.clear();
    strHeaders.clear();
    strSkipTo.clear();
    strStopAt.clear();
    strSavePath.clear();
    strNamedBy.clear();
    beforeRename = nullptr;
    nTimeout = 20000;
    nMinKB = 0;
    nMaxKB = 0;
}

#include "web/URLSource2.h"

#include "web/CookieStore.h"
#include "web/ThreadResults.h"

CURLSource::CURLSource() {
    EnsureCurlInitialised();
}

CURLSource::~CURLSource() = default;

RequestFailure CURLSource::FirstFailureOnThread() {
    return ThreadResults::FirstFailure();
}

void CURLSource::ClearFailuresOnThread() {
    ThreadResults::ClearFailures();
}

RequestFailure CURLSource::LastResultOnThread() {
    return ThreadResults::LastResult();
}

QString CURLSource::LastPageOnThread() {
    return ThreadResults::LastPage();
}

NamedByScope::NamedByScope(const QString& page) : m_outer(ThreadResults::ExchangePage(page)) {}

NamedByScope::~NamedByScope() {
    ThreadResults::ExchangePage(m_outer);
}

QString GetUrlCookie(const QString& url) {
    return CookieStore::Instance().CookieHeaderFor(url);
}

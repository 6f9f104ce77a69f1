#include "web/ThreadResults.h"

#include <utility>

namespace ThreadResults {
namespace {
thread_local RequestFailure t_firstFailure;
thread_local RequestFailure t_lastResult;
thread_local QString t_lastPage;
} // namespace

void Note(const RequestFailure& result) {
    t_lastResult = result;
    if (result.Failed() && result.kind != FailureKind::Stopped && !t_firstFailure.Failed())
        t_firstFailure = result;
}

void NotePage(const QString& finalUrl) {
    t_lastPage = finalUrl;
}

RequestFailure FirstFailure() {
    return t_firstFailure;
}

RequestFailure LastResult() {
    return t_lastResult;
}

void ClearFailures() {
    t_firstFailure = RequestFailure();
    t_lastResult = RequestFailure();
}

QString LastPage() {
    return t_lastPage;
}

QString ExchangePage(const QString& page) {
    return std::exchange(t_lastPage, page);
}

} // namespace ThreadResults

#pragma once
// What the exchanges of the calling thread left for code that sees only the end of a job: the
// first failure, how the last exchange ended and the page read last.

#include "web/RequestFailure.h"

#include <QString>

namespace ThreadResults {

// An exchange ended so (kind None: it gave what was asked for). A stop is never the first failure.
void Note(const RequestFailure& result);
// A text answer from this address (after redirects) arrived.
void NotePage(const QString& finalUrl);

RequestFailure FirstFailure();
RequestFailure LastResult();
void ClearFailures();
QString LastPage();
// Sets the page read last; returns the one it replaces.
QString ExchangePage(const QString& page);

} // namespace ThreadResults

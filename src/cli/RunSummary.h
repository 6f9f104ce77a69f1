#pragma once
// What the command line says at the end of a download: the counts, every failed picture with
// its reason, and the same as JSON; and why a listing came back empty when requests failed.

#include "download/RunReport.h"

#include <QJsonObject>
#include <QString>

class Console;
struct RequestFailure;

// "12 saved, 3 already there, 1 skipped (size limits), 2 failed"; parts that are 0 are left
// out, except saved.
QString RunCountsText(const RunCounts& counts);
// One line per failed picture on standard error: "failed: ADDRESS: REASON (album NAME)".
void PrintFailures(Console& console, const RunCounts& counts);
// {"saved":…, "present":…, "skipped":…, "failed":…, "notTried":…, "failures":[{album, url,
// reason, file}], "stopMessage": … (only when the file system stopped the run)}.
QJsonObject RunCountsJson(const RunCounts& counts);
// "the first request that failed: HOST (REASON)"
QString ListingFailureNote(const RequestFailure& failure);

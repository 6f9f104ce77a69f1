#pragma once
// A client that keeps the response of its last Fetch, for tests that fetch with one call and
// look at several fields of the answer afterwards.

#include "web/URLSource2.h"

struct KeptAnswerClient {
    bool Fetch(const ST_URLREQUEST& req, unsigned flags = FETCH_FRESH) {
        answer = CURLSource().Fetch(req, flags);
        return answer.ok;
    }
    WebResponse answer;
};

#pragma once
// What follows each attempt of a fetch: the throttling pause of a host that answered 429 or
// 503, the validation of an answer, another attempt after the request's retry delay.
// CURLSource::Fetch (one fetch on the calling thread) and TransferLoop (many on one thread)
// follow the same rule.

#include "web/UrlRequest.h"
#include "web/WebResponse.h"

struct FetchAttempts {
    unsigned attempt = 1;
    int throttled = 0; // 429/503 answers so far; they do not use up the request's tries
};

struct NextStep {
    bool done = true;   // `r` is the fetch's answer (after the pause, when there is one)
    bool pause = false; // the request's retry delay comes first (the stop ends it early)
};

// After attempt `attempts.attempt` gave `r` (which it may change: a throttled answer's reason,
// `ok` of an answer that fails validation).
NextStep AfterAttempt(FetchAttempts& attempts, WebResponse& r, const ST_URLREQUEST& req, unsigned flags);

#pragma once
// One HTTP exchange: the request record in, the response value out. Nothing of one exchange
// stays set for the next.

#include "web/UrlRequest.h"
#include "web/WebResponse.h"

// Exactly one transfer of the request (redirects followed): the host's gate, the connection,
// limits, markers, the file of a picture, and the failure named where it happened.
WebResponse RunExchange(const ST_URLREQUEST& request);

#include <curl/curl.h>

#include <chrono>
#include <memory>

// One exchange taken step by step, for a caller that runs many transfers on one thread
// (TransferLoop). RunExchange is these steps around a transfer of its own.
class ExchangeSteps {
public:
    explicit ExchangeSteps(const ST_URLREQUEST& request);
    ~ExchangeSteps();
    ExchangeSteps(const ExchangeSteps&) = delete;
    ExchangeSteps& operator=(const ExchangeSteps&) = delete;

    // The address: false when the exchange ends here (Answer says why): it cannot be read, or a
    // page from elsewhere leads to this machine or its network.
    bool CheckAddress();
    // The host of the address, whose slot (HostGate) the transfer holds.
    const QString& Host() const;
    // With the host's slot: the transfer's handle (a new one, which the exchange frees; null
    // when libcurl could not make one) set up. False when the exchange ends here.
    bool Prepare(CURL* easy);
    CURL* Easy() const;
    // One turn of the transfer on the multi handle it was added to: true when it is over,
    // `code` libcurl's result when it completed (CURLE_OK when its limits ended it: no data
    // within the timeout, or the stop's grace over).
    bool Step(CURLM* multi, CURLcode* code);
    // The whole transfer on a multi handle of its own (Prepare first); libcurl's result.
    CURLcode Drive(CURLM* multi);
    // The answer once the transfer is over (`code` when it completed; ended by Overdue
    // otherwise): its failure named, a picture put in place.
    WebResponse Conclude(CURLcode code);
    // The answer of an exchange that ended before its transfer: CheckAddress or Prepare said
    // why; StoppedBeforeStart: the stop came while it waited for its host; NoHandle: no multi
    // handle to run it on.
    WebResponse Answer();
    WebResponse StoppedBeforeStart();
    WebResponse NoHandle();

private:
    // True when the transfer must end now (its limits above).
    bool Overdue(std::chrono::steady_clock::time_point now);

    struct State;
    std::unique_ptr<State> m;
};

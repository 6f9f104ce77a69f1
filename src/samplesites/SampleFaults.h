#pragma once
// The sample service's fault plan: how an answer is sent when a test told its address to
// misbehave (SampleBehaviour: throttle, delay, stall, cut off, gzip or broken gzip, endless or
// overlong bodies), and how an answer is sent when it did not.

#include "samplesites/SampleRoutes.h"
#include "samplesites/SampleService.h"

#include <QByteArray>
#include <QList>
#include <functional>

class SampleWire;

namespace SampleFaults {

// The reason phrase of a status line.
const char* Reason(int status);

// Whether the request is one of the first throttleTimes of its address (counted in `requests`,
// which already holds it); then status and headers say so.
bool Throttles(const QList<SampleRequest>& requests, const SampleRequest& request,
               const SampleBehaviour& behaviour, int& status, SampleRoutes::HeaderList& headers);
// The throttled answer; the connection is closed after it.
void SendThrottled(SampleWire& wire, int status, const SampleRoutes::HeaderList& headers);

// What the exchange says beside the reply and the behaviour.
struct Exchange {
    int extraDelayMs = 0;               // the cost of setting up a new connection
    bool closeRequested = false;        // "Connection: close", or not HTTP/1.1
    bool head = false;                  // a HEAD request: no body
    std::function<void()> answerStarts; // called just before the status line goes out
};

// Sends the reply as the behaviour asks; true when the connection stays open for the next
// request (only an answer whose end the client can tell leaves it usable).
bool Send(SampleWire& wire, SampleRoutes::Reply reply, const SampleBehaviour& behaviour,
          const Exchange& exchange);

} // namespace SampleFaults

#pragma once
// One HTTP exchange: the request record in, the response value out. Nothing of one exchange
// stays set for the next.

#include "web/UrlRequest.h"
#include "web/WebResponse.h"

// Exactly one transfer of the request (redirects followed): the host's gate, the connection,
// limits, markers, the file of a picture, and the failure named where it happened.
WebResponse RunExchange(const ST_URLREQUEST& request);

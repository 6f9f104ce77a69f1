#pragma once
// What the end of a listing says when requests of the site failed: the first failure, so that
// a mistyped host or a dead network is not taken for an owner without albums. The engine keeps
// the failure in its ListingResult; ListingFailureText words it.

#include "download/Engine.h"

#pragma once
// The run's events live with the engine that sends them.
#include "download/RunEvents.h"

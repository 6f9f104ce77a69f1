#pragma once
// libcurl's process-wide set-up.

// Every user of libcurl in the program calls this first (cheap after once).
void EnsureCurlInitialised();

#pragma once
// The retry of a run's failed pictures: the same pool, the same files, nothing listed again.

class Engine;

// Thread procedure (started by Engine::StartRetry): downloads every picture the last run
// failed or left untried (Engine::Leftovers) into the file it was meant for, on one pool over
// every folder (each folder an album of the pool, with its own claim and record), then lists and downloads the albums left to list as a download run does; ends
// like a download run (counts, failure list, the folders' records up to date).
void RetryFailedFunc(Engine* engine);

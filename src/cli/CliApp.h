#pragma once
// The command line's run: drives the main-window controller through the headless view
// the way a user drives the window, and turns the outcome into an exit status.

#include "cli/CliOptions.h"

enum CliExitCode : int {
    EXIT_DONE = 0,      // the command did its job
    EXIT_FAILED = 1,    // nothing listed, or the download failed as a whole
    EXIT_BAD_USAGE = 2, // unknown site, bad album list, missing address, refused settings
};

// Call once before RunCli: the first Ctrl-C (or SIGTERM) asks the running listing or
// download to stop as its button would; a second one ends the program at once.
void InstallStopHandler();

int RunCli(const CliRequest& request);

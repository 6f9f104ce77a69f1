#pragma once
// The settings command: the download-parameter and naming dialogs of the window run on the
// values of the options, the host limits kept in corvane.ini, and the site's slot printed back.

#include "cli/CliOptions.h"

class CCorvaneDlg;
class CliView;
class Console;

int RunSettings(const CliRequest& request, CCorvaneDlg& dlg, CliView& view, Console& console);

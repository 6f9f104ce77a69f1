#pragma once
// A guided run of the window against the sample service that writes pictures of
// its screens: the list, the thumbnail board, a download under way, both settings
// dialogs, the About dialog and the login window. Used to look at the program
// without sitting in front of it.

#include <QString>

class MainWindow;

// Runs the tour on the window (which must be shown, with the demo address in its
// input line) and writes the PNG files into dir. Returns 0 when every picture was
// written.
int RunScreenshotTour(MainWindow& window, const QString& dir, const QString& loginAddress);

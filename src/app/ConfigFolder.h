#pragma once
// Where the program keeps soft.dat, cookies.txt and tmp/.
//
// A copy run from its build or unpacked folder keeps them in the working directory,
// as it always did. An installed copy keeps them in the user's configuration folder,
// unless the working directory already holds a soft.dat (a portable set-up keeps
// working as before). A folder given on the command line wins over both.

#include <QString>

// The folder of the program's installed data (<prefix>/share/corvane), found beside
// the running program; empty when the program runs from a build or unpacked folder.
QString InstalledDataFolder();

// The user's configuration folder of the program (~/.config/corvane, following
// XDG_CONFIG_HOME), shared by the window and the command line.
QString UserConfigFolder();

// The rule above. `installed` says whether the program runs installed.
QString ChooseConfigFolder(const QString& givenFolder, const QString& workingDir, bool installed,
                           const QString& userConfigFolder);

// The rule for this process: the working directory, InstalledDataFolder() and
// UserConfigFolder() of the running program.
QString ConfigFolderFor(const QString& givenFolder);

#pragma once
// Where the program keeps its files, so that no run leaves any in the working directory.
//
// The configuration (soft.dat, corvane.ini, cookies.txt, window.ini) lives in the user's
// configuration folder, $XDG_CONFIG_HOME/corvane (~/.config/corvane), whether the program is
// installed or runs from a checkout; the thumbnails of the album covers in the user's cache
// folder, $XDG_CACHE_HOME/corvane. Another folder is chosen with --config-dir, or with the
// environment variable CORVANE_CONFIG_DIR; a chosen folder keeps its thumbnails in its own tmp/.
//
// A portable set-up made before (a soft.dat in the working directory) keeps working there: its
// settings are the user's, and moving them without a word would lose them. Such a folder is
// only ever used, never made: a working directory without soft.dat gets no file.

#include <QString>

// The environment variable that chooses the configuration folder (--config-dir wins over it).
inline constexpr const char* kConfigDirVariable = "CORVANE_CONFIG_DIR";

// The folder of the program's installed data (<prefix>/share/corvane), found beside
// the running program; empty when the program runs from a build or unpacked folder.
QString InstalledDataFolder();

// The user's configuration folder of the program ($XDG_CONFIG_HOME/corvane, else
// ~/.config/corvane), shared by the window and the command line.
QString UserConfigFolder();
// The user's cache folder of the program ($XDG_CACHE_HOME/corvane, else ~/.cache/corvane).
QString UserCacheFolder();

// The rule above: the folder given on the command line, else the one the environment names,
// else a working directory that holds a soft.dat, else the user's configuration folder.
QString ChooseConfigFolder(const QString& givenFolder, const QString& environmentFolder,
                           const QString& workingDir, const QString& userConfigFolder);

// The rule for this process: the working directory, CORVANE_CONFIG_DIR and UserConfigFolder().
QString ConfigFolderFor(const QString& givenFolder);

// Where the thumbnails of a configuration folder go, ending in '/': the user's cache folder for
// the user's configuration folder, the folder's own tmp/ for any other.
QString ThumbnailFolderFor(const QString& configFolder);

// The window's default save folder: the user's pictures folder (XDG_PICTURES_DIR of
// user-dirs.dirs, as xdg-user-dir reads it, else ~/Pictures) with a Corvane folder in it.
QString DefaultPicturesSaveFolder();

#pragma once
// Qt's own texts (standard buttons, the folder chooser) in the window's language.

class QCoreApplication;

// Loads Qt's translations for the user's Chinese locale, or Simplified Chinese for any
// other locale, since every text of the window is Chinese. False when none could be loaded
// (the package with Qt's translations is not installed): Qt's texts then stay English.
bool InstallQtTranslations(QCoreApplication& app);

/*
 * Finds the data and configuration folders; ConfigFolderFor gathers the facts of the running
 * process, and ChooseConfigFolder decides from its arguments and one look for soft.dat on disk.
 */
#include "app/ConfigFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString InstalledDataFolder() {
    if (!QCoreApplication::instance()) return QString();
    // The programs are installed into <prefix>/bin and their data into <prefix>/share.
    const QDir bin(QCoreApplication::applicationDirPath());
    // cleanPath folds the two dots, so a program in /usr/bin looks for /usr/share/corvane.
    const QString share = QDir::cleanPath(bin.absoluteFilePath(QStringLiteral("../share/corvane")));
    return QFileInfo(share).isDir() ? share : QString();
}

QString UserConfigFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("corvane"));
}

QString ChooseConfigFolder(const QString& givenFolder, const QString& workingDir, bool installed,
                           const QString& userConfigFolder) {
    // A folder made only of blanks counts as not given, but a real one is returned untrimmed.
    if (!givenFolder.trimmed().isEmpty()) return givenFolder;
    if (QFileInfo(QDir(workingDir).filePath(QStringLiteral("soft.dat"))).isFile()) return workingDir;
    return installed ? userConfigFolder : workingDir;
}

QString ConfigFolderFor(const QString& givenFolder) {
    return ChooseConfigFolder(givenFolder, QDir::currentPath(), !InstalledDataFolder().isEmpty(),
                              UserConfigFolder());
}

#include "app/ConfigFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString CleanAbsolute(const QString& path) {
    return QDir::cleanPath(QDir(path).absolutePath());
}

} // namespace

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

QString UserCacheFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(QStringLiteral("corvane"));
}

QString ChooseConfigFolder(const QString& givenFolder, const QString& environmentFolder,
                           const QString& workingDir, const QString& userConfigFolder) {
    if (!givenFolder.trimmed().isEmpty()) return givenFolder;
    if (!environmentFolder.trimmed().isEmpty()) return environmentFolder;
    if (QFileInfo(QDir(workingDir).filePath(QStringLiteral("soft.dat"))).isFile()) return workingDir;
    return userConfigFolder;
}

QString ConfigFolderFor(const QString& givenFolder) {
    return ChooseConfigFolder(givenFolder, qEnvironmentVariable(kConfigDirVariable), QDir::currentPath(),
                              UserConfigFolder());
}

QString ThumbnailFolderFor(const QString& configFolder) {
    if (CleanAbsolute(configFolder) == CleanAbsolute(UserConfigFolder()))
        return UserCacheFolder() + QLatin1Char('/');
    return QDir(configFolder).filePath(QStringLiteral("tmp")) + QLatin1Char('/');
}

QString DefaultPicturesSaveFolder() {
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty()) pictures = QDir::home().filePath(QStringLiteral("Pictures"));
    return QDir(pictures).filePath(QStringLiteral("Corvane"));
}

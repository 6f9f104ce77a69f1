// Where soft.dat and the logins are kept: the folder given, the one the environment names, a
// portable soft.dat in the working directory, else the user's configuration folder; the
// thumbnails and the window's save folder.

#include "app/ConfigFolder.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <iterator>

#include <gtest/gtest.h>

namespace {

TEST(ConfigFolder, GivenThenEnvironmentThenPortableSoftDatThenUserConfigFolder) {
    QTemporaryDir withSoftDat;
    QTemporaryDir empty;
    ASSERT_TRUE(withSoftDat.isValid() && empty.isValid());
    QFile file(QDir(withSoftDat.path()).filePath(QStringLiteral("soft.dat")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString user = QStringLiteral("/home/u/.config/corvane");
    const QString given = QStringLiteral("/srv/given");
    const QString fromEnv = QStringLiteral("/srv/env");

    const struct {
        const char* what;
        QString given, environment, working;
        QString expected;
    } cases[] = {
        {"given wins over everything", given, fromEnv, withSoftDat.path(), given},
        {"the environment wins over a portable soft.dat", QString(), fromEnv, withSoftDat.path(), fromEnv},
        {"a portable soft.dat in the working directory", QString(), QString(), withSoftDat.path(),
         withSoftDat.path()},
        // A checkout or build folder is no exception any more: no file lands in the working directory.
        {"a working directory without soft.dat", QString(), QString(), empty.path(), user},
        {"blank given and environment count as none", QStringLiteral("  "), QStringLiteral(" "), empty.path(),
         user},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseConfigFolder(c.given, c.environment, c.working, user), c.expected) << c.what;
}

// Sets the XDG variables (and HOME) for one test and puts them back.
class XdgEnvironment {
public:
    explicit XdgEnvironment(const QString& root) {
        for (const char* name : kNames)
            saved_.append(qgetenv(name));
        qputenv("HOME", root.toUtf8());
        qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/cache")).toUtf8());
        qunsetenv("CORVANE_CONFIG_DIR");
    }
    ~XdgEnvironment() {
        for (int i = 0; i < int(std::size(kNames)); ++i) {
            if (saved_.at(i).isEmpty())
                qunsetenv(kNames[i]);
            else
                qputenv(kNames[i], saved_.at(i));
        }
    }

private:
    static constexpr const char* kNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "CORVANE_CONFIG_DIR"};
    QList<QByteArray> saved_;
};

TEST(ConfigFolder, ThumbnailsGoToTheCacheFolderOfTheUserAndBesideAChosenFolder) {
    QTemporaryDir home, chosen;
    ASSERT_TRUE(home.isValid() && chosen.isValid());
    const XdgEnvironment env(home.path());
    EXPECT_EQ(ThumbnailFolderFor(UserConfigFolder()), home.path() + QStringLiteral("/cache/corvane/"));
    EXPECT_EQ(ThumbnailFolderFor(UserConfigFolder() + QLatin1Char('/')),
              home.path() + QStringLiteral("/cache/corvane/"));
    EXPECT_EQ(ThumbnailFolderFor(chosen.path()), chosen.path() + QStringLiteral("/tmp/"));
}

TEST(ConfigFolder, TheEnvironmentVariableChoosesTheFolder) {
    QTemporaryDir home, chosen;
    ASSERT_TRUE(home.isValid() && chosen.isValid());
    const XdgEnvironment env(home.path());
    EXPECT_EQ(ConfigFolderFor(QString()), home.path() + QStringLiteral("/config/corvane"));
    qputenv("CORVANE_CONFIG_DIR", chosen.path().toUtf8());
    EXPECT_EQ(ConfigFolderFor(QString()), chosen.path());
    EXPECT_EQ(ConfigFolderFor(QStringLiteral("/srv/given")), QStringLiteral("/srv/given"));
}

TEST(ConfigFolder, TheWindowSavesIntoTheUsersPicturesFolder) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const XdgEnvironment env(home.path());
    // Without user-dirs.dirs: ~/Pictures.
    EXPECT_EQ(DefaultPicturesSaveFolder(), home.path() + QStringLiteral("/Pictures/Corvane"));
    // With one, the folder it names for pictures (as xdg-user-dir PICTURES reads it).
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("config")));
    QFile dirs(home.path() + QStringLiteral("/config/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    dirs.close();
    EXPECT_EQ(DefaultPicturesSaveFolder(), home.path() + QStringLiteral("/Bilder/Corvane"));
}

// The environment belongs to the whole process, so the old value is put back before the result is
// checked.
TEST(ConfigFolder, UserConfigFolderFollowsXdgConfigHome) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    const QString folder = UserConfigFolder();
    // qgetenv gives an empty array for an unset variable and for one set to nothing, so both end
    // up unset here.
    if (old.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old);
    EXPECT_EQ(folder, QDir(home.path()).filePath(QStringLiteral("corvane")));
}

} // namespace

// Where soft.dat and the logins are kept: the folder given, a portable soft.dat in the
// working directory, the user's configuration folder of an installed copy.

#include "app/ConfigFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each row runs ChooseConfigFolder on its own, so the table fixes the order of choice: a given
// folder, then a working directory holding soft.dat, then the user's folder for an installed copy
// or the working directory for any other.
TEST(ConfigFolder, GivenFolderThenPortableSoftDatThenInstalledConfigFolder) {
    QTemporaryDir withSoftDat;
    QTemporaryDir empty;
    ASSERT_TRUE(withSoftDat.isValid() && empty.isValid());
    // The file stays empty: its presence alone makes the folder portable.
    QFile file(QDir(withSoftDat.path()).filePath(QStringLiteral("soft.dat")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The test creates neither of these folders, as results are compared as strings only.
    const QString user = QStringLiteral("/home/u/.config/corvane");
    const QString given = QStringLiteral("/srv/given");

    const struct {
        const char* what;
        QString given, working;
        bool installed;
        QString expected;
    } cases[] = {
        {"given wins over a portable soft.dat", given, withSoftDat.path(), true, given},
        {"given wins in a build folder", given, empty.path(), false, given},
        {"portable soft.dat of an installed copy", QString(), withSoftDat.path(), true, withSoftDat.path()},
        {"installed copy without soft.dat here", QString(), empty.path(), true, user},
        {"build folder copy keeps the working directory", QString(), empty.path(), false, empty.path()},
        {"blank given folder counts as none", QStringLiteral("  "), empty.path(), true, user},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseConfigFolder(c.given, c.working, c.installed, user), c.expected) << c.what;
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

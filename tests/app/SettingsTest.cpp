// soft.dat byte for byte, its repair on load, and the rules of the two settings dialogs.

#include "app/Settings.h"
#include "app/CorvaneDlg.h"
#include "app/HeadlessView.h"
#include "support/KilledLockHolder.h"
#include "web/ConfigFileLock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <gtest/gtest.h>

namespace {

// The naming records start behind the download parameters: 24 slots of 8 bytes make 192.
constexpr int kNamingBase = 192;
// Six texts of 40 UTF-16 units take 480 bytes, then come two bytes of flags at 480, the file mode
// at 482 and the folder mode at 483. With 24 records the file is 192 + 24 * 484 = 11808 bytes
// long.
constexpr int kNamingBytes = 484;

QString SoftDat(const QTemporaryDir& dir) {
    return dir.path() + "/soft.dat";
}

// The load and save functions are handed the folder with its closing slash.
QString Folder(const QTemporaryDir& dir) {
    return dir.path() + "/";
}

// A missing file reads the same as an empty one; where absence itself matters, the tests ask
// QFile::exists.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// A failed ASSERT here leaves this helper only; the calling test is marked as failed but runs on.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

uint16_t U16(const QByteArray& b, int at) {
    // The casts to uint8_t matter where char is signed: a low byte of 0xFF would otherwise widen
    // to -1 and swamp the high byte.
    return uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8));
}

// Stores the low byte first, the order U16 reads: 900 is 0x0384 and becomes 84 03.
void PutU16(QByteArray& b, int at, uint16_t v) {
    b[at] = char(v & 0xff);
    b[at + 1] = char(v >> 8);
}

// UTF-16LE text of a naming field, up to its terminator.
QString TextAt(const QByteArray& b, int at) {
    QString s;
    // Stops after 40 units even without a terminator, so a full field does not run on into the
    // next one.
    for (int i = 0; i < 40; ++i) {
        const uint16_t u = U16(b, at + 2 * i);
        if (!u) break;
        s.append(QChar(u));
    }
    return s;
}

TEST(SettingsFile, FirstStartWritesDefaultsInEverySlot) {
    QTemporaryDir dir;
    SettingsBlock block{};
    LoadSettings(block, Folder(dir));
    const QByteArray b = ReadFile(SoftDat(dir));
    ASSERT_EQ(b.size(), 11808);
    QByteArray expected(11808, '\0');
    // A slot's 8 bytes are the lower and upper size limit at 0 and 2, the thread count at 4 and
    // the timeout at 6. On a first start the last two get 5 and 30, and the rest of the file stays
    // zero.
    for (int slot = 0; slot < 24; ++slot) {
        PutU16(expected, slot * 8 + 4, 5);
        PutU16(expected, slot * 8 + 6, 30);
    }
    EXPECT_EQ(b, expected);
    EXPECT_EQ(block.down[13].threadCount, 5);
    EXPECT_EQ(block.down[13].timeoutSeconds, 30);
}

TEST(SettingsFile, LoadRepairsBadThreadsAndTimeoutsAndRewritesThem) {
    struct Case {
        uint16_t threads, timeout;
        uint16_t wantThreads, wantTimeout;
    };
    // The valid ranges are 1 to 15 threads and a timeout of 10 or more with no upper bound short
    // of 65535. The second row lies just outside both limits and the third exactly on them, so the
    // third must come back unchanged.
    const Case cases[] = {
        {0, 5, 5, 30}, {16, 9, 5, 30}, {15, 10, 15, 10}, {1, 65535, 1, 65535}, {0xffff, 0, 5, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, timeout " << c.timeout);
        QTemporaryDir dir;
        QByteArray file(11808, '\0');
        // The other slots hold 7 and 44, which are valid but not the defaults, so a repair that
        // reset more than slot 2 would show up in the comparison at the end.
        for (int slot = 0; slot < 24; ++slot) {
            PutU16(file, slot * 8 + 4, 7);
            PutU16(file, slot * 8 + 6, 44);
        }
        PutU16(file, 2 * 8 + 0, 100); // size limits are taken as read
        PutU16(file, 2 * 8 + 2, 900);
        PutU16(file, 2 * 8 + 4, c.threads);
        PutU16(file, 2 * 8 + 6, c.timeout);
        WriteFile(SoftDat(dir), file);

        SettingsBlock block{};
        LoadSettings(block, Folder(dir));
        EXPECT_EQ(block.down[2].threadCount, c.wantThreads);
        EXPECT_EQ(block.down[2].timeoutSeconds, c.wantTimeout);
        EXPECT_EQ(block.down[2].minKB, 100);
        EXPECT_EQ(block.down[2].maxKB, 900);

        // The expected file is the input with two fields replaced, so for the valid rows it is the
        // input itself.
        QByteArray want = file;
        PutU16(want, 2 * 8 + 4, c.wantThreads);
        PutU16(want, 2 * 8 + 6, c.wantTimeout);
        EXPECT_EQ(ReadFile(SoftDat(dir)), want);
    }
}

// A wrong length alone must not cost any content. Of the 12000 bytes the first 11808 stay as they
// are and the last 192 are dropped, while the copy keeps them all.
TEST(SettingsFile, LongerFileIsCutAndShorterFileFilledWithDefaults) {
    QTemporaryDir dir;
    QByteArray file(12000, '\0');
    for (int i = 0; i < file.size(); ++i)
        file[i] = char(i * 7);
    for (int slot = 0; slot < 24; ++slot) {
        // The byte pattern would give threads and timeouts out of range in some slots; valid
        // values here keep that repair out of this test.
        PutU16(file, slot * 8 + 4, 3);
        PutU16(file, slot * 8 + 6, 60);
        // Valid naming records: only the length is wrong.
        const int at = kNamingBase + slot * kNamingBytes;
        for (int text = 0; text < 6; ++text)
            PutU16(file, at + text * 80 + 78, 0);
        // File modes 0 to 2 and folder modes 0 and 1 are valid, so the remainders keep the load
        // from changing these bytes.
        file[at + 482] = char(slot % 3);
        file[at + 483] = char(slot % 2);
    }
    WriteFile(SoftDat(dir), file);
    SettingsBlock block{};
    LoadSettings(block, Folder(dir));
    EXPECT_EQ(ReadFile(SoftDat(dir)), file.left(11808));
    EXPECT_EQ(ReadFile(SoftDat(dir) + ".bak"), file) << "the whole old file is kept";

    // Only slot 0's parameters and a part of slot 1's survive a cut file.
    WriteFile(SoftDat(dir), file.left(12));
    // Twelve bytes are slot 0's eight plus slot 1's two size limits; slot 1's thread count would
    // begin at byte 12 and falls back to the default. The block still holds the first load's
    // values, so this also shows that the missing part is reset and not left over.
    LoadSettings(block, Folder(dir));
    EXPECT_EQ(block.down[0].threadCount, 3);
    EXPECT_EQ(block.down[1].minKB, U16(file, 8));
    EXPECT_EQ(block.down[1].threadCount, 5);
    EXPECT_EQ(block.down[1].timeoutSeconds, 30);
    // These flags were 0x6760 after the first load, from the byte pattern at offset 672.
    EXPECT_EQ(block.naming[0].flags, 0);
    EXPECT_EQ(ReadFile(SoftDat(dir)).size(), 11808);
}

TEST(SettingsFile, RepairedFileIsKeptAsBakAndReported) {
    QByteArray good(11808, '\0');
    for (int slot = 0; slot < 24; ++slot) {
        PutU16(good, slot * 8 + 4, 4);
        PutU16(good, slot * 8 + 6, 40);
    }
    const int slot3 = kNamingBase + 3 * kNamingBytes;
    // make builds a damaged file from the sound one and check looks at the field that was hit; the
    // loop below tests what all damages have in common.
    struct Case {
        const char* what;
        std::function<QByteArray()> make;
        std::function<void(const SettingsBlock&)> check;
    };
    // Slot 20 tells the two length cases apart: 100 bytes end inside slot 12, so slot 20 gets the
    // default 5, while a file that is too long still has its 4.
    const Case cases[] = {
        {"truncated", [&] { return good.left(100); },
         [](const SettingsBlock& b) { EXPECT_EQ(b.down[20].threadCount, 5); }},
        {"oversized", [&] { return good + QByteArray(5000, 'x'); },
         [](const SettingsBlock& b) { EXPECT_EQ(b.down[20].threadCount, 4); }},
        {"thread count 99",
         [&] {
             QByteArray f = good;
             PutU16(f, 3 * 8 + 4, 99);
             return f;
         },
         [](const SettingsBlock& b) { EXPECT_EQ(b.down[3].threadCount, 5); }},
        {"timeout 3",
         [&] {
             QByteArray f = good;
             PutU16(f, 3 * 8 + 6, 3);
             return f;
         },
         [](const SettingsBlock& b) { EXPECT_EQ(b.down[3].timeoutSeconds, 30); }},
        {"file mode 7 and folder mode 200",
         [&] {
             QByteArray f = good;
             f[slot3 + 482] = 7;
             f[slot3 + 483] = char(200);
             return f;
         },
         [](const SettingsBlock& b) {
             // Unknown modes fall back to the description for files and the album for folders,
             // separately from the slot's other fields.
             EXPECT_EQ(b.naming[3].fileMode, FILE_MODE_DESCRIPTION);
             EXPECT_EQ(b.naming[3].folderMode, FOLDER_MODE_ALBUM);
         }},
        {"prefix without its terminator",
         [&] {
             // All 40 units are filled, so the text has no end within its field. The load keeps
             // the first 38 units, the same length the dialog allows.
             QByteArray f = good;
             for (int i = 0; i < 40; ++i)
                 PutU16(f, slot3 + 2 * i, 'a' + i % 26);
             return f;
         },
         [](const SettingsBlock& b) { EXPECT_EQ(NamingText(b.naming[3].filePrefix).size(), 38); }},
        {"garbage", [] { return QByteArray(11808, char(0xff)); },
         [](const SettingsBlock& b) {
             // 0xFFFF is far too many threads but an acceptable timeout, so of slot 0's two
             // numbers the thread count is the one to check here.
             EXPECT_EQ(b.down[0].threadCount, 5);
             EXPECT_EQ(b.naming[23].fileMode, FILE_MODE_DESCRIPTION);
             EXPECT_EQ(b.naming[23].folderMode, FOLDER_MODE_ALBUM);
             EXPECT_EQ(NamingText(b.naming[23].folderSuffix).size(), 38);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QByteArray original = c.make();
        WriteFile(SoftDat(dir), original);
        SettingsBlock block{};
        const SettingsRepair repair = LoadSettings(block, Folder(dir));
        EXPECT_TRUE(repair.repaired);
        EXPECT_FALSE(repair.problems.isEmpty());
        EXPECT_EQ(repair.backupPath, SoftDat(dir) + ".bak");
        // The copy must hold the bytes from before the repair, so it has to be made before
        // soft.dat is rewritten.
        EXPECT_EQ(ReadFile(SoftDat(dir) + ".bak"), original);
        EXPECT_EQ(SettingsRepairStatusText(repair),
                  "设置文件 soft.dat 有误，已修复，原文件已存为 soft.dat.bak");
        c.check(block);
        // After a repair the file and the block in memory agree.
        EXPECT_EQ(ReadFile(SoftDat(dir)), SettingsToBytes(block));

        // What was written needs no repair: the note comes once, not at every start.
        const SettingsRepair again = LoadSettings(block, Folder(dir));
        EXPECT_FALSE(again.repaired);
        // A second load must not replace the copy with the repaired file, or the user's original
        // would be lost at the next start.
        EXPECT_EQ(ReadFile(SoftDat(dir) + ".bak"), original);
    }

    // A sound file and a first start are no repair and leave no copy.
    QTemporaryDir sound;
    WriteFile(SoftDat(sound), good);
    SettingsBlock block{};
    EXPECT_FALSE(LoadSettings(block, Folder(sound)).repaired);
    EXPECT_EQ(ReadFile(SoftDat(sound)), good);
    QTemporaryDir empty;
    EXPECT_FALSE(LoadSettings(block, Folder(empty)).repaired);
    EXPECT_FALSE(QFile::exists(SoftDat(sound) + ".bak"));
    EXPECT_FALSE(QFile::exists(SoftDat(empty) + ".bak"));
    // A default report stands for no repair and gives no status text.
    EXPECT_TRUE(SettingsRepairStatusText(SettingsRepair()).isEmpty());
}

// Pins the file layout field by field. A reordered or resized member of the record would still
// survive a round trip through the same code, but it would fail here and make existing files
// unreadable.
TEST(SettingsFile, NamingFieldsLandAtTheirOffsets) {
    struct Field {
        const char* name;
        char16_t (NamingRecord::*field)[40];
        int offset;
    };
    const Field fields[] = {
        {"file prefix", &NamingRecord::filePrefix, 0},
        {"file suffix", &NamingRecord::fileSuffix, 80},
        {"replace from", &NamingRecord::replaceFrom, 160},
        {"replace to", &NamingRecord::replaceTo, 240},
        {"folder prefix", &NamingRecord::folderPrefix, 320},
        {"folder suffix", &NamingRecord::folderSuffix, 400},
    };
    const int slotBase = kNamingBase + 2 * kNamingBytes;
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        QTemporaryDir dir;
        SettingsBlock block{};
        // The text contains the offset, such as 前缀80, so two swapped fields cannot pass for each
        // other.
        SetNamingText(block.naming[2].*f.field, QStringLiteral("前缀%1").arg(f.offset));
        ASSERT_TRUE(SaveSettings(block, Folder(dir)));
        const QByteArray b = ReadFile(SoftDat(dir));
        EXPECT_EQ(TextAt(b, slotBase + f.offset), QStringLiteral("前缀%1").arg(f.offset));
        // Nothing else of the block moved.
        QByteArray rest = b;
        // With the field's 80 bytes blanked, the rest must be zero. That includes thread counts
        // and timeouts: saving writes the block as it is, and repair belongs to loading.
        rest.replace(slotBase + f.offset, 80, QByteArray(80, '\0'));
        EXPECT_EQ(rest, QByteArray(11808, '\0'));
    }

    SettingsBlock block{};
    // Two different bytes show the order: 0x34 goes to offset 480 and 0x12 to 481.
    block.naming[2].flags = 0x1234;
    block.naming[2].fileMode = FILE_MODE_ADDRESS;
    block.naming[2].folderMode = FOLDER_MODE_NONE;
    // Slot 2 begins at byte 16, and the values 1 to 4 must follow there in the order of the
    // members.
    block.down[2] = {1, 2, 3, 4};
    const QByteArray b = SettingsToBytes(block);
    EXPECT_EQ(uint8_t(b[slotBase + 480]), 0x34);
    EXPECT_EQ(uint8_t(b[slotBase + 481]), 0x12);
    EXPECT_EQ(uint8_t(b[slotBase + 482]), 2);
    EXPECT_EQ(uint8_t(b[slotBase + 483]), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(U16(b, 16 + 2 * i), i + 1);
}

TEST(SettingsFile, BlockReadBackEqualsBlockWritten) {
    // Every byte of the file belongs to a field, so any content must survive.
    QByteArray original(11808, '\0');
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    QRandomGenerator rng(2013);
    for (char& c : original)
        c = char(rng.bounded(256));
    SettingsBlock block{};
    // SettingsFromBytes converts without repairing. LoadSettings would replace the random thread
    // counts that are out of range, and the comparison would fail.
    SettingsFromBytes(block, original);
    EXPECT_EQ(SettingsToBytes(block), original);

    QTemporaryDir dir;
    ASSERT_TRUE(SaveSettings(block, Folder(dir)));
    EXPECT_EQ(ReadFile(SoftDat(dir)), original);
    SettingsBlock again{};
    SettingsFromBytes(again, ReadFile(SoftDat(dir)));
    EXPECT_EQ(SettingsToBytes(again), original);
    // Nothing but soft.dat is left in the folder (no temporary file).
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"soft.dat"});
}

// The identity of the file on disk: a rewrite renames a new file into place.
ino_t FileId(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

TEST(SettingsFile, AStartOverASoundFileTakesItWithoutRewritingIt) {
    QTemporaryDir dir;
    SettingsBlock mine{};
    LoadSettings(mine, Folder(dir));
    mine.down[3].threadCount = 9;
    mine.down[3].maxKB = 700;
    mine.naming[3].flags = 0x04;
    ASSERT_TRUE(SaveSettings(mine, Folder(dir)));
    const QByteArray before = ReadFile(SoftDat(dir));
    const ino_t id = FileId(SoftDat(dir));
    ASSERT_NE(id, ino_t(0));

    // Another run holds the lock meanwhile: a start that has nothing to mend does not wait on it.
    const ConfigFileLock other(SoftDat(dir));
    ASSERT_TRUE(other.Held());
    QElapsedTimer waited;
    waited.start();
    SettingsBlock block{};
    const SettingsRepair repair = LoadSettings(block, Folder(dir));
    EXPECT_LT(waited.elapsed(), 5000);
    EXPECT_FALSE(repair.repaired);
    EXPECT_EQ(SettingsToBytes(block), before);
    EXPECT_EQ(block.down[3].threadCount, 9);
    EXPECT_EQ(FileId(SoftDat(dir)), id);
    EXPECT_EQ(ReadFile(SoftDat(dir)), before);
}

TEST(SettingsFile, AStartStillRewritesAFileThatIsNotExactlyTheBlock) {
    struct Case {
        const char* what;
        std::function<void(QByteArray&)> spoil;
        int threadsAfter; // slot 0 as the start leaves it
    };
    const Case cases[] = {
        {"one byte too many", [](QByteArray& b) { b.append('x'); }, 5},
        {"one byte short", [](QByteArray& b) { b.chop(1); }, 5},
        {"threads out of range", [](QByteArray& b) { PutU16(b, 4, 16); }, 5},
        {"timeout below 10", [](QByteArray& b) { PutU16(b, 6, 9); }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        SettingsBlock first{};
        LoadSettings(first, Folder(dir));
        QByteArray bytes = ReadFile(SoftDat(dir));
        c.spoil(bytes);
        WriteFile(SoftDat(dir), bytes);
        const ino_t id = FileId(SoftDat(dir));
        SettingsBlock block{};
        LoadSettings(block, Folder(dir));
        const QByteArray after = ReadFile(SoftDat(dir));
        EXPECT_NE(FileId(SoftDat(dir)), id);
        ASSERT_EQ(after.size(), 11808);
        EXPECT_EQ(U16(after, 4), c.threadsAfter);
        EXPECT_EQ(U16(after, 6), 30);
        EXPECT_EQ(SettingsToBytes(block), after);
        EXPECT_FALSE(QFile::exists(SoftDat(dir) + ".lock"));
    }
}

// A folder that does not exist still gives a usable block with defaults. The save reports failure
// and does not create the folder.
TEST(SettingsFile, UnwritableFolderKeepsSettingsForTheRun) {
    QTemporaryDir dir;
    const QString missing = dir.path() + "/no/such/folder/";
    SettingsBlock block{};
    LoadSettings(block, missing);
    EXPECT_EQ(block.down[4].threadCount, 5);
    EXPECT_FALSE(SaveSettings(block, missing));
    EXPECT_FALSE(QFile::exists(missing + "soft.dat"));
}

// --- a config folder that several runs share ---

TEST(SettingsFile, TwoRunsOverOneFolderKeepEachOthersChanges) {
    QTemporaryDir dir;
    // Each run has its live block and a copy of the state it last shared with the file. The
    // difference between the two is what SaveSettingsChanges takes as this run's own changes.
    SettingsBlock a{}, aSaved{}, b{}, bSaved{};
    LoadSettings(a, Folder(dir));
    aSaved = a;
    // Both runs load before either saves, so b knows nothing of a's changes when its turn comes.
    // Writing b's whole block would undo them.
    LoadSettings(b, Folder(dir));
    bSaved = b;

    // The same site's slot, other fields and other flag bits.
    a.down[2].threadCount = 9;
    a.naming[2].flags ^= FLAG_FIX_ORDER;
    SetNamingText(a.naming[5].filePrefix, QStringLiteral("甲"));
    b.down[2].timeoutSeconds = 60;
    b.naming[2].flags ^= FLAG_NAMES_FILE;
    b.naming[2].fileMode = FILE_MODE_SERIAL;
    SetNamingText(b.naming[5].folderSuffix, QStringLiteral("乙"));
    // One field both changed: the later save wins.
    a.down[3].minKB = 10;
    b.down[3].minKB = 20;
    ASSERT_TRUE(SaveSettingsChanges(a, aSaved, Folder(dir)));
    ASSERT_TRUE(SaveSettingsChanges(b, bSaved, Folder(dir)));

    QByteArray file = ReadFile(SoftDat(dir));
    ASSERT_EQ(file.size(), kSettingsFileSize);
    SettingsBlock read{};
    SettingsFromBytes(read, file);
    EXPECT_EQ(read.down[2].threadCount, 9);
    EXPECT_EQ(read.down[2].timeoutSeconds, 60);
    EXPECT_EQ(read.down[3].minKB, 20);
    // Flags merge bit by bit: both runs changed the same 16-bit field, and both bits are there.
    EXPECT_EQ(read.naming[2].flags, FLAG_FIX_ORDER | FLAG_NAMES_FILE);
    EXPECT_EQ(read.naming[2].fileMode, FILE_MODE_SERIAL);
    EXPECT_EQ(NamingText(read.naming[5].filePrefix), QStringLiteral("甲"));
    EXPECT_EQ(NamingText(read.naming[5].folderSuffix), QStringLiteral("乙"));
    EXPECT_EQ(SettingsToBytes(b), file) << "the later run has the earlier run's changes now";
    EXPECT_EQ(SettingsToBytes(bSaved), file);

    // The first run turns its flag off again and saves: the other run's values stay, and the first
    // run has them now.
    a.naming[2].flags ^= FLAG_FIX_ORDER;
    // For slot 3 the first run still holds 10 in both its block and its saved copy, so that is no
    // change and the 20 in the file survives. The flag bit differs between the two and is
    // therefore cleared in the file.
    ASSERT_TRUE(SaveSettingsChanges(a, aSaved, Folder(dir)));
    file = ReadFile(SoftDat(dir));
    SettingsFromBytes(read, file);
    EXPECT_EQ(read.naming[2].flags, FLAG_NAMES_FILE);
    EXPECT_EQ(read.down[2].timeoutSeconds, 60);
    EXPECT_EQ(read.down[3].minKB, 20) << "unchanged by the first run since its last save";
    EXPECT_EQ(SettingsToBytes(a), file);
    // Nothing but the file is left: no lock, no temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"soft.dat"});
}

TEST(SettingsFile, RunsSavingAtTheSameTimeLoseNothing) {
    // Two runs, each with its own block, save one change after another at the same time; each
    // change is made once, so a lost one stays lost.
    QTemporaryDir dir;
    SettingsBlock first{};
    // Creates soft.dat with its defaults before the threads start, so they compete over changes
    // and not over the first write.
    LoadSettings(first, Folder(dir));
    auto run = [&dir](int which) {
        SettingsBlock block{}, saved{};
        LoadSettings(block, Folder(dir));
        saved = block;
        // Both runs go through the same slots but touch different fields, so any save built on an
        // outdated read of the file would wipe out a neighbour's value.
        for (int slot = 0; slot < kSettingSlots; ++slot) {
            if (which == 0) {
                block.down[slot].minKB = uint16_t(100 + slot);
                SetNamingText(block.naming[slot].filePrefix, QStringLiteral("a%1").arg(slot));
            } else {
                block.down[slot].maxKB = uint16_t(200 + slot);
                SetNamingText(block.naming[slot].fileSuffix, QStringLiteral("b%1").arg(slot));
            }
            EXPECT_TRUE(SaveSettingsChanges(block, saved, Folder(dir)));
        }
    };
    std::thread one(run, 0), two(run, 1);
    one.join();
    two.join();
    SettingsBlock read{};
    SettingsFromBytes(read, ReadFile(SoftDat(dir)));
    for (int slot = 0; slot < kSettingSlots; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(read.down[slot].minKB, 100 + slot);
        EXPECT_EQ(read.down[slot].maxKB, 200 + slot);
        EXPECT_EQ(NamingText(read.naming[slot].filePrefix), QStringLiteral("a%1").arg(slot));
        EXPECT_EQ(NamingText(read.naming[slot].fileSuffix), QStringLiteral("b%1").arg(slot));
    }
}

TEST(SettingsFile, TheLockOfARunThatWasKilledDoesNotBlockASave) {
    // In a process that was asked to hold the lock, the test proper must not run, so this check
    // comes before any set-up.
    if (HoldLockIfAsked()) return;
    QTemporaryDir dir;
    SettingsBlock block{}, saved{};
    LoadSettings(block, Folder(dir));
    saved = block;
    ASSERT_TRUE(LeaveLockOfAKilledRun(SoftDat(dir)));
    block.down[2].threadCount = 11;
    QElapsedTimer waited;
    waited.start();
    ASSERT_TRUE(SaveSettingsChanges(block, saved, Folder(dir)));
    // The lock names a process that is gone: it is taken over at once, not only once it is old.
    EXPECT_LT(waited.elapsed(), kConfigLockStaleMs);
    EXPECT_EQ(U16(ReadFile(SoftDat(dir)), 2 * 8 + 4), 11);
    // The save removes the lock it took over; left behind, it would stand in the way of the next
    // one.
    EXPECT_FALSE(QFile::exists(SoftDat(dir) + ".lock"));
}

// --- dialog 131 ---

TEST(DownSetDialog, ShowsTheSlotAsDecimalNumbers) {
    // Four different numbers in the order lower limit, upper limit, threads, timeout, so two edits
    // wired the wrong way round would show.
    DownloadParams p{12, 3400, 7, 45};
    CDlgDownSet dlg(p);
    EXPECT_EQ(dlg.Text(CDlgDownSet::EDIT_MIN_KB), "12");
    EXPECT_EQ(dlg.Text(CDlgDownSet::EDIT_MAX_KB), "3400");
    EXPECT_EQ(dlg.Text(CDlgDownSet::EDIT_THREADS), "7");
    EXPECT_EQ(dlg.Text(CDlgDownSet::EDIT_TIMEOUT), "45");
}

TEST(DownSetDialog, ValidatesThreadsAndTimeout) {
    struct Case {
        const char* threads;
        const char* timeout;
        const char* minKB;
        bool accepted;
        uint16_t wantThreads, wantTimeout, wantMinKB;
    };
    // Text is read as a 32-bit number, cut to 16 bits and only then checked. So "65537" is
    // accepted as 1 thread, and "-1" is refused as a thread count but accepted as a timeout of
    // 65535. The size limits have no range: an empty edit is 0 and "-2" is 65534.
    const Case cases[] = {
        {"16", "30", "0", false, 0, 0, 0},
        {"5", "9", "0", false, 0, 0, 0},
        {"5", "10", "0", true, 5, 10, 0},
        {"-1", "30", "0", false, 0, 0, 0}, // 65535 threads
        {"0", "30", "0", false, 0, 0, 0},
        {"15", "-1", "0", true, 15, 65535, 0}, // a negative timeout is a large one
        {"1", "30", "-2", true, 1, 30, 65534},
        {"65537", "30", "0", true, 1, 30, 0}, // only the low 16 bits count
        {"abc", "30", "0", false, 0, 0, 0},   // no number reads as 0
        {" 7 ", "+20", "", true, 7, 20, 0},
        {"4x", "30", "0", false, 0, 0, 0},
        {"4", "99999999999", "0", false, 0, 0, 0}, // beyond 32 bits: 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "threads '" << c.threads << "' timeout '" << c.timeout << "'");
        // These starting values differ from the accepted results, so a field that was not written
        // would be noticed.
        DownloadParams p{1, 2, 3, 40};
        const DownloadParams before = p;
        HeadlessView view;
        CDlgDownSet dlg(p);
        dlg.SetText(CDlgDownSet::EDIT_THREADS, QString::fromLatin1(c.threads));
        dlg.SetText(CDlgDownSet::EDIT_TIMEOUT, QString::fromLatin1(c.timeout));
        dlg.SetText(CDlgDownSet::EDIT_MIN_KB, QString::fromLatin1(c.minKB));
        dlg.SetText(CDlgDownSet::EDIT_MAX_KB, QStringLiteral("500"));
        EXPECT_EQ(dlg.OnOK(&view), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(view.Messages().isEmpty());
            EXPECT_EQ(p.threadCount, c.wantThreads);
            EXPECT_EQ(p.timeoutSeconds, c.wantTimeout);
            EXPECT_EQ(p.minKB, c.wantMinKB);
            EXPECT_EQ(p.maxKB, 500);
        } else {
            ASSERT_EQ(view.Messages().size(), 1);
            EXPECT_EQ(view.Messages()[0].text, "参数错误");
            EXPECT_EQ(view.Messages()[0].caption, "Corvane");
            EXPECT_EQ(view.Messages()[0].style, unsigned(MB_OK));
            EXPECT_EQ(p.threadCount, before.threadCount);
            EXPECT_EQ(p.timeoutSeconds, before.timeoutSeconds);
            EXPECT_EQ(p.minKB, before.minKB);
            // The upper limit was set to a valid 500 in the refused cases too, yet the old value
            // stays: one bad number keeps all four from being written.
            EXPECT_EQ(p.maxKB, before.maxKB);
        }
    }
}

// --- dialog 130 ---

TEST(SaveSetDialog, EditsMapToTheirFieldsAndKeep38Characters) {
    // The member pointer pairs an edit with its field, so one loop can check both the field that
    // must change and the five that must not.
    struct Edit {
        int id;
        char16_t (NamingRecord::*field)[40];
    };
    const Edit edits[] = {
        {CDlgSaveSet::EDIT_FILE_PREFIX, &NamingRecord::filePrefix},
        {CDlgSaveSet::EDIT_FILE_SUFFIX, &NamingRecord::fileSuffix},
        {CDlgSaveSet::EDIT_REPLACE_FROM, &NamingRecord::replaceFrom},
        {CDlgSaveSet::EDIT_REPLACE_TO, &NamingRecord::replaceTo},
        {CDlgSaveSet::EDIT_FOLDER_PREFIX, &NamingRecord::folderPrefix},
        {CDlgSaveSet::EDIT_FOLDER_SUFFIX, &NamingRecord::folderSuffix},
    };
    // Fifty distinct characters, so the comparison shows that the first 38 are kept, up to the
    // capital B, and not some other part.
    const QString fifty = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN");
    ASSERT_EQ(fifty.size(), 50);
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.id);
        NamingRecord record{};
        CDlgSaveSet dlg(record);
        dlg.SetText(e.id, fifty);
        dlg.fileMode = FILE_MODE_SERIAL;
        dlg.folderMode = FOLDER_MODE_NONE;
        // Nothing is refused here: a text that is too long is cut, so this dialog needs no view
        // for an error box.
        dlg.OnOK();
        EXPECT_EQ(NamingText(record.*e.field), fifty.left(38));
        // The text fills units 0 to 37, and unit 38 must end it.
        EXPECT_EQ((record.*e.field)[38], 0);
        EXPECT_EQ(record.fileMode, FILE_MODE_SERIAL);
        EXPECT_EQ(record.folderMode, FOLDER_MODE_NONE);
        for (const Edit& other : edits) {
            if (other.id != e.id) {
                EXPECT_TRUE(NamingText(record.*other.field).isEmpty()) << other.id;
            }
        }

        // A second dialog over the same record must show what was stored, already cut, and not
        // what was typed.
        CDlgSaveSet reopened(record);
        EXPECT_EQ(reopened.Text(e.id), fifty.left(38));
        EXPECT_EQ(reopened.fileMode, FILE_MODE_SERIAL);
        EXPECT_EQ(reopened.folderMode, FOLDER_MODE_NONE);
    }
}

TEST(SaveSetDialog, NeverKeepsHalfACharacter) {
    NamingRecord record{};
    // 37 letters and then a character outside the basic plane (two UTF-16 units).
    const QString text = QString(37, QLatin1Char('a')) + QString::fromUcs4(U"\U0001F600");
    SetNamingText(record.filePrefix, text);
    // The text is 39 units long. A plain cut at 38 would leave the first half of the pair, so the
    // whole character goes and 37 letters remain.
    EXPECT_EQ(NamingText(record.filePrefix), QString(37, QLatin1Char('a')));
    // Here 36 letters and the pair make exactly 38 units, so the character fits and stays.
    SetNamingText(record.filePrefix, QString(36, QLatin1Char('a')) + QString::fromUcs4(U"\U0001F600"));
    EXPECT_EQ(NamingText(record.filePrefix).size(), 38);
}

// --- the settings of the current site in the main window ---

class SiteSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        dlg = std::make_unique<CCorvaneDlg>(&view);
        // Loads the settings from the temporary folder and leaves a soft.dat there, which the
        // tests read before their first command.
        dlg->OnInitDialog(dir.path());
    }
    QTemporaryDir dir;
    HeadlessView view;
    // Declared after the view because members are destroyed in reverse order: the dialog holds a
    // pointer to the view and has to go first.
    std::unique_ptr<CCorvaneDlg> dlg;
};

TEST_F(SiteSettingsTest, AFlagToggleChangesTheCurrentSiteOnly) {
    struct Toggle {
        int command;
        uint16_t bit;
    };
    const Toggle toggles[] = {
        {ID_FLAG_LIST_ONLY, 0x08},
        {ID_FLAG_NAMES_FILE, 0x04},
        {ID_FLAG_FIX_ORDER, 0x02},
        {ID_FLAG_OPEN_FOLDER, 0x10},
    };
    dlg->siteIndex = 2;
    // Slot 2's flags are at 192 + 2 * 484 + 480 = 1640.
    const int flagsAt = kNamingBase + 2 * kNamingBytes + 480;
    for (const Toggle& t : toggles) {
        SCOPED_TRACE(t.command);
        // Read anew in each round, since the bits set by earlier toggles stay set and the next one
        // must leave them alone.
        const QByteArray before = ReadFile(SoftDat(dir));
        ASSERT_EQ(before.size(), 11808);
        dlg->OnMenuCommand(t.command);
        const QByteArray after = ReadFile(SoftDat(dir));
        ASSERT_EQ(after.size(), 11808);
        EXPECT_EQ(U16(after, flagsAt), U16(before, flagsAt) ^ t.bit);
        QByteArray other = after;
        // With the old flags put back, the file must equal the one from before the command, so
        // nothing but these two bytes may change.
        PutU16(other, flagsAt, U16(before, flagsAt));
        EXPECT_EQ(other, before) << "another slot changed";
    }
    // The four bits together: 0x02, 0x04, 0x08 and 0x10 make 0x1e.
    EXPECT_EQ(dlg->settings.naming[2].flags, 0x1e);
    for (int slot = 0; slot < 24; ++slot) {
        if (slot != 2) {
            EXPECT_EQ(dlg->settings.naming[slot].flags, 0) << slot;
        }
    }
}

TEST_F(SiteSettingsTest, CurrentSlotFollowsTheSiteAndStaysInTheBlock) {
    // An index outside the table is moved to the nearest end: -3 uses slot 0 and 40 uses slot 23.
    // Comparing addresses also proves that the functions return the block's own entries, not
    // copies whose changes would be lost.
    const struct { int site, slot; } cases[] = {{0, 0}, {11, 11}, {13, 13}, {-3, 0}, {40, 23}};
    for (const auto& c : cases) {
        dlg->siteIndex = c.site;
        EXPECT_EQ(&dlg->CurrentDownloadParams(), &dlg->settings.down[c.slot]) << c.site;
        EXPECT_EQ(&dlg->CurrentNaming(), &dlg->settings.naming[c.slot]) << c.site;
    }
}

TEST_F(SiteSettingsTest, ConfirmedDownloadDialogIsWrittenToTheSitesSlot) {
    dlg->siteIndex = 11;
    // The handler plays the user. The first OK with 16 threads is refused and shows the error box;
    // the corrected values are accepted, and the handler's result reports that to the window.
    view.SetDownSetHandler([&](CDlgDownSet& d) {
        d.SetText(CDlgDownSet::EDIT_THREADS, QStringLiteral("16"));
        EXPECT_FALSE(d.OnOK(&view));
        d.SetText(CDlgDownSet::EDIT_THREADS, QStringLiteral("9"));
        d.SetText(CDlgDownSet::EDIT_TIMEOUT, QStringLiteral("120"));
        return d.OnOK(&view);
    });
    dlg->OnMenuCommand(ID_SET_DOWNLOAD);
    const QByteArray b = ReadFile(SoftDat(dir));
    EXPECT_EQ(U16(b, 11 * 8 + 4), 9);
    EXPECT_EQ(U16(b, 11 * 8 + 6), 120);
    // Slot 2 still has its default, so the dialog wrote to the slot of site 11 and not to a fixed
    // one.
    EXPECT_EQ(U16(b, 2 * 8 + 4), 5);
    EXPECT_EQ(view.MessageTexts(), QStringList{"参数错误"});
}

TEST_F(SiteSettingsTest, TwoWindowsOverOneFolderKeepEachOthersToggles) {
    HeadlessView otherView;
    CCorvaneDlg other(&otherView);
    // The second window loads before either toggle, so neither window has seen the other's flag
    // when it saves its own.
    other.OnInitDialog(dir.path());
    dlg->siteIndex = 2;
    other.siteIndex = 2;
    other.OnMenuCommand(ID_FLAG_FIX_ORDER);
    dlg->OnMenuCommand(ID_FLAG_LIST_ONLY);
    const int flagsAt = kNamingBase + 2 * kNamingBytes + 480;
    EXPECT_EQ(U16(ReadFile(SoftDat(dir)), flagsAt), FLAG_FIX_ORDER | FLAG_LIST_ONLY);
    // Saving also brings the other window's flag into this window's memory, so its menu state and
    // its next save start from the merged value.
    EXPECT_EQ(dlg->settings.naming[2].flags, FLAG_FIX_ORDER | FLAG_LIST_ONLY);
}

} // namespace

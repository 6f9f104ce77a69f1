// The settings beside soft.dat (corvane.ini): host limits per site and the album.json switch,
// as the file keeps them, as the download settings dialog edits them and as the 设置 menu
// toggles them.

#include "app/ExtraSettings.h"
#include "app/CorvaneDlg.h"
#include "app/HeadlessView.h"
#include "web/HostGate.h"
#include "web/RateLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

// Two slots carry values and the rest keep their defaults. Comparing all the slots shows that a
// section written for one site neither leaks into another nor resets it.
TEST(ExtraSettingsFile, KeepsEverySitesLimitsAndTheSwitch) {
    QTemporaryDir dir;
    ExtraSettings s;
    s.writeMetadata = true;
    s.limits[2] = {3, 250};
    s.limits[23] = {0, 60000};
    ASSERT_TRUE(SaveExtraSettings(s, dir.path()));
    const ExtraSettings back = LoadExtraSettings(dir.path());
    EXPECT_TRUE(back.writeMetadata);
    for (int slot = 0; slot < kSettingSlots; ++slot)
        EXPECT_EQ(back.limits[slot], s.limits[slot]) << slot;
}

TEST(ExtraSettingsFile, KeepsEverySitesRateCap) {
    QTemporaryDir dir;
    ExtraSettings s;
    s.rateLimit[2] = 100 * 1024;
    // The bound itself is a legal cap and must come back unchanged; only a value above it is
    // dropped.
    s.rateLimit[5] = RateLimit::kHighestRate;
    ASSERT_TRUE(SaveExtraSettings(s, dir.path()));
    const ExtraSettings back = LoadExtraSettings(dir.path());
    for (int slot = 0; slot < kSettingSlots; ++slot)
        EXPECT_EQ(back.rateLimit[slot], s.rateLimit[slot]) << slot;

    // Values no cap can have fall back to none.
    QFile file(QDir(dir.path()).filePath(ExtraSettingsFileName()));
    // WriteOnly truncates, so the sections below replace what the save wrote, slot 5's cap
    // included.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One section for each kind of refusal: negative, not a number, and 1073741825, which is 2^30
    // + 1. The valid [site6] comes last to show that a bad value costs only its own slot.
    file.write("[site2]\nlimit-rate=-1\n[site3]\nlimit-rate=fast\n[site4]\nlimit-rate=1073741825\n"
               "[site6]\nlimit-rate=2048\n");
    // QFile buffers writes, so the file has to be closed before the loader opens the same path.
    file.close();
    const ExtraSettings read = LoadExtraSettings(dir.path());
    EXPECT_EQ(read.rateLimit[2], 0);
    EXPECT_EQ(read.rateLimit[3], 0);
    EXPECT_EQ(read.rateLimit[4], 0);
    EXPECT_EQ(read.rateLimit[6], 2048);
}

TEST(ExtraSettingsFile, AMissingOrDamagedFileGivesTheDefaults) {
    QTemporaryDir dir;
    const ExtraSettings none = LoadExtraSettings(dir.path());
    EXPECT_FALSE(none.writeMetadata);
    EXPECT_EQ(none.limits[2], HostLimits());

    QFile file(QDir(dir.path()).filePath(ExtraSettingsFileName()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 65 and 60001 lie one above the bounds that [site4] holds exactly. A value out of range falls
    // back to the default and is not clamped: max-per-host=65 does not become 64.
    file.write("[site2]\nmax-per-host=65\npause-ms=-3\n[site3]\nmax-per-host=many\npause-ms=60001\n"
               "[site4]\nmax-per-host=64\npause-ms=60000\n");
    file.close();
    const ExtraSettings read = LoadExtraSettings(dir.path());
    EXPECT_EQ(read.limits[2], HostLimits());
    EXPECT_EQ(read.limits[3], HostLimits());
    EXPECT_EQ(read.limits[4], (HostLimits{64, 60000}));
}

TEST(ExtraSettingsFile, AFolderThatCannotHoldTheFileSaysSoAndCreatesNothing) {
    QTemporaryDir dir;
    // A plain file standing where a parent folder should be makes the path impossible whatever
    // rights the user has, which a refusal based on permissions would not.
    const QString plainFile = QDir(dir.path()).filePath(QStringLiteral("a-file"));
    {
        // The inner scope closes the file, so an open handle plays no part in the failure below.
        QFile f(plainFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ExtraSettings s;
    s.writeMetadata = true;
    EXPECT_FALSE(SaveExtraSettings(s, plainFile + QStringLiteral("/config")));
    // This path could be created, but the save must not do so: it reports failure and leaves the
    // folder missing.
    const QString missing = QDir(dir.path()).filePath(QStringLiteral("missing/config"));
    EXPECT_FALSE(SaveExtraSettings(s, missing));
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST(ExtraSettingsFile, TheSwitchAsTheProgramWritesItIsReadByTheNextRun) {
    // QSettings writes the group "general" as "[%General]" and reads that back, in a process that
    // did not write it, as "General": the switch was lost at every new start.
    QTemporaryDir dir;
    QFile file(QDir(dir.path()).filePath(ExtraSettingsFileName()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The bytes are written directly, because a save and a load within this one process would not
    // reproduce what the next start sees.
    file.write("[%General]\nwrite-metadata=true\n");
    file.close();
    EXPECT_TRUE(LoadExtraSettings(dir.path()).writeMetadata);
}

TEST(ExtraSettingsFile, AHandWrittenGeneralSectionIsReadInEverySpelling) {
    for (const char* section : {"[%General]", "[General]", "[general]"}) {
        SCOPED_TRACE(section);
        QTemporaryDir dir;
        QFile file(QDir(dir.path()).filePath(ExtraSettingsFileName()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(section) + "\nca-file=/etc/corvane/extra.pem\nwrite-metadata=true\n");
        file.close();
        const ExtraSettings read = LoadExtraSettings(dir.path());
        EXPECT_EQ(read.caFile, QStringLiteral("/etc/corvane/extra.pem"));
        EXPECT_TRUE(read.writeMetadata);
    }
}

TEST(ExtraSettingsFile, TwoRunsKeepEachOthersKeysAndThoseOfANewerVersion) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(ExtraSettingsFileName());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // rate-limit is not the limit-rate key of the caps, so it is an unknown key in a known
        // section, while [future] is an unknown section. A save that rebuilt the file from
        // ExtraSettings alone would drop both.
        file.write("[site2]\nrate-limit=5\n\n[future]\nx=1\n");
    }
    // The second copy is the baseline, what the run last knew of the file; the difference between
    // the two marks the run's own changes. Both runs load before either saves, so neither baseline
    // holds the other's change.
    ExtraSettings a = LoadExtraSettings(dir.path()), aSaved = a;
    ExtraSettings b = LoadExtraSettings(dir.path()), bSaved = b;
    // One site's two limits, each changed by another run, and the switch.
    a.limits[2].maxPerHost = 3;
    b.limits[2].pauseMs = 100;
    b.writeMetadata = true;
    ASSERT_TRUE(SaveExtraSettingsChanges(a, aSaved, dir.path()));
    // b's maxPerHost is 0 in its settings and in its baseline, so it counts as unchanged and the 3
    // in the file stays. Writing b as a whole would give {0, 100}.
    ASSERT_TRUE(SaveExtraSettingsChanges(b, bSaved, dir.path()));
    const ExtraSettings read = LoadExtraSettings(dir.path());
    EXPECT_EQ(read.limits[2], (HostLimits{3, 100}));
    EXPECT_TRUE(read.writeMetadata);
    EXPECT_EQ(b.limits[2], (HostLimits{3, 100})) << "the later run has the earlier run's change now";

    // The first run takes its limit back: the other's pause and switch stay.
    a.limits[2].maxPerHost = 0;
    // This works only if the first save moved aSaved on to 3. Against the old baseline of 0, going
    // back to 0 would look like no change and the 3 would stay in the file.
    ASSERT_TRUE(SaveExtraSettingsChanges(a, aSaved, dir.path()));
    EXPECT_EQ(LoadExtraSettings(dir.path()).limits[2], (HostLimits{0, 100}));
    EXPECT_TRUE(LoadExtraSettings(dir.path()).writeMetadata);
    EXPECT_TRUE(a.writeMetadata);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The raw text is searched because ExtraSettings has no place for unknown keys, so a load
    // could not show whether they survived.
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("rate-limit=5")) << text.toStdString();
    EXPECT_TRUE(text.contains("x=1")) << text.toStdString();
}

TEST(ExtraSettingsFile, RunsSavingAtTheSameTimeLoseNothing) {
    QTemporaryDir dir;
    // Each call has its own settings and baseline, like a separate run of the program; the two
    // threads share only the file.
    auto run = [&dir](int which) {
        ExtraSettings settings = LoadExtraSettings(dir.path()), saved = settings;
        for (int slot = 0; slot < kSettingSlots; ++slot) {
            // The threads change different halves of the same slot, so a lost update shows up as a
            // half that fell back to its default.
            if (which == 0)
                settings.limits[slot].maxPerHost = 1 + slot % kMaxPerHostLimit;
            else
                settings.limits[slot].pauseMs = 100 + slot;
            // Saving inside the loop gives each thread kSettingSlots rounds of merging and
            // writing, which makes an overlap likely. If the rounds were not exclusive, one thread
            // could write back an older view of the other's half.
            EXPECT_TRUE(SaveExtraSettingsChanges(settings, saved, dir.path()));
        }
    };
    std::thread one(run, 0), two(run, 1);
    // Both threads use dir by reference and write the file, so they must have ended before the
    // result is read and the folder is removed.
    one.join();
    two.join();
    const ExtraSettings read = LoadExtraSettings(dir.path());
    // Slot 23, for example, must read {24, 123}, one half from each thread. The plain 1 + slot
    // agrees with the remainder taken above as long as there are no more slots than
    // kMaxPerHostLimit.
    for (int slot = 0; slot < kSettingSlots; ++slot)
        EXPECT_EQ(read.limits[slot], (HostLimits{1 + slot, 100 + slot})) << slot;
}

// --- the download settings dialog's two edits ---

struct LimitCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* label;
    // The two edits are kept as typed text, so that a case can hold blanks and words as well as
    // numbers.
    const char* maxPerHost;
    const char* pauseMs;
    bool accepted;
    HostLimits stored; // when accepted
};

class DownSetLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(DownSetLimits, AreCheckedWithTheOtherEdits) {
    const LimitCase& c = GetParam();
    // The other edits hold acceptable values, so the outcome of OnOK depends on the two limits
    // alone.
    DownloadParams params{0, 0, 5, 30};
    // No case stores 7 or 700, so values left alone cannot be mistaken for values written.
    HostLimits limits{7, 700};
    HeadlessView view;
    CDlgDownSet dialog(params);
    // Attaching fills the two edits and ties the dialog to this object: an accepted OnOK writes
    // back into it, so limits has to outlive the dialog.
    dialog.AttachLimits(limits);
    EXPECT_EQ(dialog.Text(CDlgDownSet::EDIT_MAX_PER_HOST), QStringLiteral("7"));
    EXPECT_EQ(dialog.Text(CDlgDownSet::EDIT_PAUSE_MS), QStringLiteral("700"));
    dialog.SetText(CDlgDownSet::EDIT_MAX_PER_HOST, QString::fromUtf8(c.maxPerHost));
    dialog.SetText(CDlgDownSet::EDIT_PAUSE_MS, QString::fromUtf8(c.pauseMs));
    EXPECT_EQ(dialog.OnOK(&view), c.accepted) << c.label;
    if (c.accepted) {
        EXPECT_EQ(limits, c.stored) << c.label;
    } else {
        // NegativePause has a valid 1 in its first edit. That limits still reads {7, 700} shows
        // that all the edits are checked before a value is stored.
        EXPECT_EQ(limits, (HostLimits{7, 700})) << c.label << ": a refused dialog changes nothing";
        EXPECT_EQ(params.threadCount, 5);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DownSetLimits,
                         ::testing::Values(LimitCase{"Plain", "2", "300", true, {2, 300}},
                                           LimitCase{"ZerosMeanNone", "0", "0", true, {0, 0}},
                                           LimitCase{"EmptyMeansNone", "", " ", true, {0, 0}},
                                           LimitCase{"Highest", "64", "60000", true, {64, 60000}},
                                           LimitCase{"TooManyPerHost", "65", "0", false, {}},
                                           LimitCase{"NegativePause", "1", "-1", false, {}},
                                           LimitCase{"PauseTooLong", "1", "60001", false, {}},
                                           LimitCase{"NotANumber", "two", "0", false, {}}),
                         [](const ::testing::TestParamInfo<LimitCase>& info) {
                             return std::string(info.param.label);
                         });

// The rate edit: RATE texts as on the command line, refused with the other edits.
TEST(DownSetRate, IsReadAndCheckedWithTheOtherEdits) {
    struct Case {
        const char* text;
        bool accepted;
        int64_t stored;
    };
    // k and M multiply by 1024 and 1024 * 1024, and a bare number is bytes: 500k gives 512000,
    // 1000 stays 1000. 2000M would be 2097152000, more than the highest rate.
    const Case cases[] = {{"500k", true, 500 * 1024}, {"2M", true, 2 * 1024 * 1024}, {"0", true, 0},
                          {"", true, 0},              {"1000", true, 1000},          {"fast", false, 0},
                          {"-1k", false, 0},          {"2000M", false, 0}};
    for (const Case& c : cases) {
        DownloadParams params{0, 0, 5, 30};
        // 65536 is shown as 64k, and no case stores it, so it also tells an untouched rate from a
        // written one.
        int64_t rate = 64 * 1024;
        HeadlessView view;
        CDlgDownSet dialog(params);
        dialog.AttachRateLimit(rate);
        EXPECT_EQ(dialog.Text(CDlgDownSet::EDIT_LIMIT_RATE), QStringLiteral("64k"));
        dialog.SetText(CDlgDownSet::EDIT_LIMIT_RATE, QString::fromUtf8(c.text));
        EXPECT_EQ(dialog.OnOK(&view), c.accepted) << c.text;
        EXPECT_EQ(rate, c.accepted ? c.stored : 64 * 1024) << c.text;
        // A refusal must tell the user why and an acceptance must be silent; one comparison covers
        // both.
        EXPECT_EQ(view.MessageTexts().isEmpty(), c.accepted) << c.text;
    }
}

// --- through the controller ---

class ExtraSettingsController : public ::testing::Test {
protected:
    // The host gate is shared by the whole process, so limits left by an earlier test are cleared
    // before the dialog starts.
    void SetUp() override {
        HostGate::ResetForTests();
        dlg = std::make_unique<CCorvaneDlg>(&view, &table);
        dlg->OnInitDialog(dir.path());
        dlg->OnFirstTimerTick();
    }
    void TearDown() override {
        dlg.reset();
        HostGate::ResetForTests();
        // The cap is process-wide too; without this the 300k of one test would slow transfers in
        // the next.
        RateLimit::SetBytesPerSecond(0);
    }
    QTemporaryDir dir;
    HeadlessView view;
    SiteTable table;
    // Declared last and so destroyed first, since the controller holds pointers to view and table.
    std::unique_ptr<CCorvaneDlg> dlg;
};

TEST_F(ExtraSettingsController, TheMenuToggleSwitchesAlbumJsonAndIsKeptForTheNextStart) {
    dlg->OnInitMenuPopup();
    EXPECT_FALSE(view.IsMenuItemChecked(ID_WRITE_METADATA));
    dlg->OnMenuCommand(ID_WRITE_METADATA);
    // The check mark is brought up to date when the menu opens, so the menu has to open again
    // before the mark is read.
    dlg->OnInitMenuPopup();
    EXPECT_TRUE(view.IsMenuItemChecked(ID_WRITE_METADATA));
    EXPECT_TRUE(dlg->WriteMetadataOn());
    // The switch belongs in corvane.ini; soft.dat must keep its fixed size.
    EXPECT_EQ(QFileInfo(QDir(dir.path()).filePath(QStringLiteral("soft.dat"))).size(), kSettingsFileSize);

    // A second controller on the same folder plays the next start of the program.
    CCorvaneDlg next(&view, &table);
    next.OnInitDialog(dir.path());
    EXPECT_TRUE(next.extra.writeMetadata);
    next.OnMenuCommand(ID_WRITE_METADATA);
    EXPECT_FALSE(LoadExtraSettings(dir.path()).writeMetadata);
}

TEST_F(ExtraSettingsController, TheDialogsLimitsAreKeptPerSiteAndHandedToEveryRequest) {
    // The handler plays the user in the dialog, and its result tells the controller whether the
    // dialog was accepted.
    view.SetDownSetHandler([this](CDlgDownSet& d) {
        d.SetText(CDlgDownSet::EDIT_MAX_PER_HOST, QStringLiteral("2"));
        d.SetText(CDlgDownSet::EDIT_PAUSE_MS, QStringLiteral("150"));
        return d.OnOK(&view);
    });
    dlg->OnMenuCommand(ID_SET_DOWNLOAD);
    EXPECT_EQ(LoadExtraSettings(dir.path()).limits[SITE_NETEASE], (HostLimits{2, 150}));
    EXPECT_EQ(LoadExtraSettings(dir.path()).limits[SITE_BAIDU], HostLimits());

    // A listing starts with the selected site's limits; the command line's overrides win.
    dlg->OnGetAlbums();
    // The listing runs in the background, so the gate's limits are compared only once it has
    // ended.
    dlg->WaitIdle();
    EXPECT_EQ(HostGate::Limits(), (HostLimits{2, 150}));
    // Only one of the two limits is overridden, so the pause must still come from the site: {4,
    // 150}.
    dlg->maxPerHostOverride = 4;
    dlg->OnGetAlbums();
    dlg->WaitIdle();
    EXPECT_EQ(HostGate::Limits(), (HostLimits{4, 150}));
    EXPECT_EQ(LoadExtraSettings(dir.path()).limits[SITE_NETEASE], (HostLimits{2, 150}))
        << "overrides are not kept";
}

TEST_F(ExtraSettingsController, TheSitesRateCapIsHandedToTheTransfersAndTheRunsOverrideWins) {
    view.SetDownSetHandler([this](CDlgDownSet& d) {
        d.SetText(CDlgDownSet::EDIT_LIMIT_RATE, QStringLiteral("300k"));
        return d.OnOK(&view);
    });
    dlg->OnMenuCommand(ID_SET_DOWNLOAD);
    EXPECT_EQ(LoadExtraSettings(dir.path()).rateLimit[SITE_NETEASE], 300 * 1024);
    EXPECT_EQ(LoadExtraSettings(dir.path()).rateLimit[SITE_BAIDU], 0);

    dlg->OnGetAlbums();
    dlg->WaitIdle();
    EXPECT_EQ(RateLimit::BytesPerSecond(), 300 * 1024);
    // Zero has to count as a given override, distinct from none at all; otherwise the site's
    // 307200 would stay in force.
    dlg->rateLimitOverride = 0; // the command line's --limit-rate 0: no cap for this run
    dlg->OnGetAlbums();
    dlg->WaitIdle();
    EXPECT_EQ(RateLimit::BytesPerSecond(), 0);
    EXPECT_EQ(LoadExtraSettings(dir.path()).rateLimit[SITE_NETEASE], 300 * 1024) << "overrides are not kept";
}

} // namespace

namespace {

TEST(TrustedCaFileSetting, TheDialogChecksTheFileAndTheIniKeepsIt) {
    QTemporaryDir dir;
    const QString pem = QDir(dir.path()).filePath(QStringLiteral("company-ca.pem"));
    {
        QFile f(pem);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A real (self-signed) certificate: armour around nothing is no certificate file.
        f.write("-----BEGIN CERTIFICATE-----\n"
                "MIIBqjCCAU+gAwIBAgIUf758dYtHNi3UphfqtN1t8wIEmhswCgYIKoZIzj0EAwIw\n"
                "KTEnMCUGA1UEAwweQ29ydmFuZSBjb21wYW55IHRlc3QgYXV0aG9yaXR5MCAXDTI3\n"
                "MDEwNDIxMjA0NVoYDzIxMjYxMjExMjEyMDQ1WjApMScwJQYDVQQDDB5Db3J2YW5l\n"
                "IGNvbXBhbnkgdGVzdCBhdXRob3JpdHkwWTATBgcqhkjOPQIBBggqhkjOPQMBBwNC\n"
                "AATBbKR7TPLFh0wmIhgac8WhmrszmeHF6ZRJnmH4HEETE8m5DoeotG5Fw3RtHUJI\n"
                "ZzcfKDMOEvp4AU7u1f3Vhofro1MwUTAdBgNVHQ4EFgQU6Fi90TKZNSNmHSu+b0Gk\n"
                "Bn2UN6wwHwYDVR0jBBgwFoAU6Fi90TKZNSNmHSu+b0GkBn2UN6wwDwYDVR0TAQH/\n"
                "BAUwAwEB/zAKBggqhkjOPQQDAgNJADBGAiEA9DDZWV8b9XwKMoZwsGnIUW8yFenJ\n"
                "SXbdusIXGVPVdZcCIQCiMUt+Onnfyjq6tED2qOaLwPajnR56j8y3UX/XZsJMmA==\n"
                "-----END CERTIFICATE-----\n");
    }
    HeadlessView view;
    DownloadParams params{};
    params.threadCount = 5;
    params.timeoutSeconds = 30;
    QString caFile;
    struct Case {
        QString text;
        bool accepted;
        QString stored;
    };
    const Case cases[] = {
        {QDir(dir.path()).filePath(QStringLiteral("missing.pem")), false, QString()},
        {pem, true, pem},
        {QStringLiteral("  "), true, QString()}, // an empty field trusts nothing more
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        CDlgDownSet dlg(params);
        dlg.AttachCaFile(caFile);
        EXPECT_EQ(dlg.Text(CDlgDownSet::EDIT_CA_FILE), caFile);
        dlg.SetText(CDlgDownSet::EDIT_CA_FILE, c.text);
        const int messagesBefore = int(view.Messages().size());
        EXPECT_EQ(dlg.OnOK(&view), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(caFile, c.stored);
        } else {
            ASSERT_EQ(int(view.Messages().size()), messagesBefore + 1);
            EXPECT_TRUE(view.Messages().last().text.startsWith(QStringLiteral("证书文件不可用：cannot read")));
        }
    }

    ExtraSettings s;
    s.caFile = pem;
    ASSERT_TRUE(SaveExtraSettings(s, dir.path()));
    EXPECT_EQ(LoadExtraSettings(dir.path()).caFile, pem);
}

} // namespace

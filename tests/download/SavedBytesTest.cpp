// The bytes a run saved are those of the files it wrote: pictures already there, refused or
// failed add nothing, and the run's events carry the figure as it grows.

#include "DownloadFixture.h"

#include <atomic>
#include <mutex>

namespace {

class BytesLog : public RunObserver {
public:
    void RunBytesSaved(qint64 bytes) override {
        std::lock_guard lock(mutex);
        if (!heard.isEmpty() && bytes < heard.last()) shrank = true;
        heard << bytes;
    }
    void RunEnded(const RunResult& result) override {
        std::lock_guard lock(mutex);
        run = result;
    }
    std::mutex mutex;
    QList<qint64> heard;
    bool shrank = false;
    RunResult run;
};

class SavedBytesTest : public DownloadFixture {};

TEST_F(SavedBytesTest, TheBytesSavedAreTheSumOfTheSavedPicturesSizes) {
    StartService();
    BytesLog log;
    engine->AddObserver(&log);
    const QList<int> sizes{700, 1500, 20000, 123457, 3};
    qint64 expected = 0;
    for (int k = 0; k < sizes.size(); ++k) {
        ServePicture(QStringLiteral("/b/%1.jpg").arg(k), PictureBytes(sizes[k], char('a' + k)));
        expected += sizes[k];
    }
    // A missing picture is not saved and adds nothing.
    SampleBehaviour missing;
    missing.status = 404;
    ServePicture(QStringLiteral("/b/missing.jpg"), PictureBytes(5000, 'x'), missing);
    table.Set(kTestSite, kAnyVariant, {}, [this, n = sizes.size()](SiteContext& ctx, int) {
        for (int k = 0; k < n; ++k)
            ctx.AddPhoto({PicUrl(QStringLiteral("/b/%1.jpg").arg(k)), QStringLiteral("p%1").arg(k), QString()});
        ctx.AddPhoto({PicUrl(QStringLiteral("/b/missing.jpg")), QStringLiteral("missing"), QString()});
    });
    AddTestAlbum(QStringLiteral("字节"));
    SelectAllAlbums();
    DownloadAndWait();

    EXPECT_EQ(log.run.counts.saved, sizes.size());
    EXPECT_EQ(log.run.counts.failed, 1);
    EXPECT_EQ(log.run.counts.savedBytes, expected);
    qint64 onDisk = 0;
    for (int k = 0; k < sizes.size(); ++k)
        onDisk += QFileInfo(Root() + QStringLiteral("字节/p%1.jpg").arg(k)).size();
    EXPECT_EQ(onDisk, expected);
    ASSERT_FALSE(log.heard.isEmpty());
    EXPECT_EQ(log.heard.last(), expected) << "the last event carries the run's figure";
    EXPECT_FALSE(log.shrank);

    // The same run again: every picture is there already and nothing new is saved.
    DownloadAndWait();
    EXPECT_EQ(log.run.counts.present, sizes.size());
    EXPECT_EQ(log.run.counts.savedBytes, 0);
    engine->RemoveObserver(&log);
}

} // namespace

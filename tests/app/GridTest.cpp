// The album grid: the model itself, its two layouts, thumbnails fetched through
// the sample service, the layout switch with its abort, and the selection.

#include "app/CorvaneDlg.h"
#include "app/HeadlessView.h"
#include "samplesites/SampleService.h"
#include "web/URLSource2.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A real 1 x 1 PNG.
const QByteArray kTinyPng("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01"
                          "\x00\x00\x00\x01\x08\x02\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41"
                          "\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00"
                          "\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
                          69);

// One name serves for registering the answers and for counting requests, so that other traffic
// through the sample service stays out of the counts.
const QString kCoverHost = QStringLiteral("covers.corvane.test");

// Used both for registering an answer and for building the cover's address; if the two differed,
// the service would not find the answer.
QString CoverPath(int n) {
    return QStringLiteral("/c/%1.png").arg(n);
}

QString CoverUrl(int n) {
    return QStringLiteral("http://") + kCoverHost + CoverPath(n);
}

// Polls on the calling thread every 5 ms. The condition is tested before the clock, so one that
// already holds returns at once, and it gets a last look after the final sleep. A timeout gives
// false and fails nothing by itself, so callers that need the state wrap the call in ASSERT_TRUE.
template <typename Pred> bool WaitFor(Pred pred, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// --- the model alone ---

TEST(GridModel, HeaderCellsAreNeverSelected) {
    CMyGridCtrl grid;
    grid.SetColumnCount(4);
    // Makes row 0 the header and leaves rows 1 and 2 as the selectable ones.
    grid.SetFixedRowCount(1);
    grid.SetRowCount(3);
    grid.SelectAllCells();
    for (int c = 0; c < 4; ++c) {
        EXPECT_FALSE(grid.IsCellSelected(0, c));
        EXPECT_TRUE(grid.IsCellSelected(1, c));
        EXPECT_TRUE(grid.IsCellSelected(2, c));
    }
    // Selecting a header cell directly must be refused as well, not just skipped by select-all.
    grid.SetCellSelected(0, 1, true);
    EXPECT_FALSE(grid.IsCellSelected(0, 1));

    // Cleared first, so that a selected cell afterwards could only come from the calls made while
    // selection is off.
    grid.ClearSelection();
    grid.EnableSelection(false);
    grid.SelectAllCells();
    grid.SetCellSelected(1, 1, true);
    EXPECT_FALSE(grid.IsCellSelected(1, 1));
}

TEST(GridModel, ShrinkingDropsCellsAndGrowingGivesEmptyOnes) {
    CMyGridCtrl grid;
    grid.SetColumnCount(2);
    grid.SetRowCount(2);
    grid.SetItemText(1, 1, QStringLiteral("x"));
    grid.SetItemImage(1, 1, 4);
    grid.SetItemData(1, 1, 9);
    // Dropping to one row and going back to two makes cell (1, 1) exist again. It must be a fresh
    // cell: image -1 means no picture, while 0 would be a valid picture number.
    grid.SetRowCount(1);
    grid.SetRowCount(2);
    const GridCell cell = grid.GetCell(1, 1);
    EXPECT_TRUE(cell.text.isEmpty());
    EXPECT_EQ(cell.image, -1);
    EXPECT_EQ(cell.data, 0);
    // Out of range: ignored, never a crash.
    grid.SetItemText(5, 5, QStringLiteral("y"));
    EXPECT_TRUE(grid.GetItemText(5, 5).isEmpty());
}

// The view repaints from its own thread and reads the grid there; the model must
// not hold its lock while it tells the view.
TEST(GridModel, ChangeCallbackRunsWithoutTheLock) {
    CMyGridCtrl grid;
    grid.SetColumnCount(1);
    // Stays -1 if the callback does not run, which the last check would then report.
    int seenRows = -1;
    grid.SetChangeCallback([&] {
        // The read has to come from another thread, as a repaint would. On the calling thread a
        // recursive lock would let it pass, and a plain one would hang with no message.
        auto reader = std::async(std::launch::async, [&] { return grid.GetRowCount(); });
        ASSERT_EQ(reader.wait_for(2s), std::future_status::ready) << "the grid stayed locked";
        seenRows = reader.get();
    });
    // The callback runs inside this call, so seenRows is set when it returns, and the reader
    // already sees the new count.
    grid.SetRowCount(3);
    EXPECT_EQ(seenRows, 3);
}

TEST(GridModel, NoChangeNotificationsWhileRedrawIsOff) {
    CMyGridCtrl grid;
    int calls = 0;
    grid.SetChangeCallback([&] { ++calls; });
    grid.SetRedraw(false);
    grid.SetColumnCount(3);
    grid.SetRowCount(3);
    grid.SetItemText(1, 1, QStringLiteral("a"));
    EXPECT_EQ(calls, 0);
    // The three changes made while redraw was off are folded into a single notification here, so
    // the view repaints once for a whole rebuild.
    grid.SetRedraw(true);
    EXPECT_EQ(calls, 1);
}

// --- the grid of the main window ---

class AlbumGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The order matters: the proxy address exists only once the service runs, and it is set
        // before the dialog starts so that its requests reach the service. Clearing at the end
        // keeps start-up traffic out of the counts.
        ASSERT_TRUE(service.Start());
        SetProxy(service.ProxyUrl());
        dlg = std::make_unique<CCorvaneDlg>(&view);
        dlg->OnInitDialog(dir.path());
        service.ClearRequests();
    }

    void TearDown() override {
        // The dialog goes first, while the proxy and the service it may still be using are in
        // place.
        dlg.reset();
        SetProxy(QString());
        service.Stop();
    }

    // Albums named "a0", "a1", ...; withCover lists the albums whose cover is served.
    void AddAlbums(int count, const QSet<int>& withCover = {}) {
        for (int i = 0; i < count; ++i) {
            ST_PERLISTRECORD tpl;
            tpl.strName = QStringLiteral("a%1").arg(i);
            tpl.nScore = uint32_t(i);
            if (withCover.contains(i)) {
                tpl.strCover = CoverUrl(i);
                service.SetResponse(kCoverHost, CoverPath(i), kTinyPng, "image/png");
            }
            AddAlbum(&dlg->GetEngine(), tpl);
        }
    }

    void SwitchLayout(bool thumbnails) {
        // The handler takes the wanted layout from the box, so the box is set first. The
        // conversion then runs in the background, and convertState returns to 0 when it is over.
        view.SetControlChecked(IDC_PREVIEW, thumbnails);
        dlg->OnPreviewToggle();
        ASSERT_TRUE(WaitFor([&] { return dlg->convertState.load() == 0; }));
    }

    int CoverRequests() const {
        int n = 0;
        for (const SampleRequest& r : service.Requests())
            if (r.host == kCoverHost) ++n;
        return n;
    }

    // Text the thumbnail cell of album i must show.
    QString ThumbText(int i) const {
        // The number shown counts from 1 while the index counts from 0: album 0, named a0, shows
        // 1.a0.
        return QStringLiteral("%1.%2").arg(i + 1).arg(dlg->albums.GetAlbum(i)->strName);
    }

    QTemporaryDir dir;
    SampleService service;
    HeadlessView view;
    std::unique_ptr<CCorvaneDlg> dlg;
};

TEST_F(AlbumGridTest, BothLayoutsAreBuiltAsDesigned) {
    struct Layout {
        bool thumbnails;
        int fixedRows, rows, columns;
        bool listMode;
        QList<int> widths;
    };
    // The dialog starts in the list layout, so building thumbnails first makes both switches real
    // ones. With no albums, the list still has one row, its header, and the thumbnail grid has
    // none.
    const Layout layouts[] = {
        {true, 0, 0, 6, false, {129, 129, 129, 129, 129, 129}},
        {false, 1, 1, 4, true, {50, 575, 50, 100}},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.thumbnails ? "thumbnails" : "list");
        // Ticked before the switch so that the switch itself must clear it: the new grid starts
        // with nothing selected.
        view.SetControlChecked(IDC_SELECTALL, true);
        SwitchLayout(l.thumbnails);
        const GridSnapshot g = dlg->grid.Snapshot();
        EXPECT_FALSE(view.IsControlChecked(IDC_SELECTALL));
        EXPECT_EQ(g.fixedRows, l.fixedRows);
        EXPECT_EQ(g.fixedColumns, 0);
        EXPECT_EQ(g.rows, l.rows);
        EXPECT_EQ(g.columns, l.columns);
        EXPECT_EQ(g.listMode, l.listMode);
        EXPECT_EQ(g.margin, 8);
        EXPECT_EQ(g.widths, l.widths);
        EXPECT_TRUE(g.selectable);
    }
    const QStringList headers = {"序号", "名称", "数量", "备注"};
    // The list was built last, so its header row is the one in the grid now.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(dlg->grid.GetItemText(0, c), headers[c]);
}

TEST_F(AlbumGridTest, ListRowsShowNumberNameCountAndRemark) {
    ST_PERLISTRECORD known;
    known.strName = QStringLiteral("春游");
    known.nCount = 12;
    AddAlbum(&dlg->GetEngine(), known);
    ST_PERLISTRECORD unknown;
    unknown.strName = QStringLiteral("秋游");
    unknown.nCount = -1;
    unknown.nFlags = 1;
    AddAlbum(&dlg->GetEngine(), unknown);

    ASSERT_EQ(dlg->grid.GetRowCount(), 3);
    EXPECT_EQ(dlg->grid.GetItemText(1, 0), "1");
    EXPECT_EQ(dlg->grid.GetItemData(1, 0), 0);
    EXPECT_EQ(dlg->grid.GetItemText(1, 1), "春游");
    EXPECT_EQ(dlg->grid.GetItemText(1, 2), "12");
    EXPECT_EQ(dlg->grid.GetItemText(2, 0), "2");
    EXPECT_EQ(dlg->grid.GetItemData(2, 0), 1);
    EXPECT_EQ(dlg->grid.GetItemText(2, 2), "未知");
    EXPECT_EQ(dlg->grid.GetItemText(2, 3), RemarkText(1));
    EXPECT_EQ(CoverRequests(), 0) << "the list layout fetches no cover";
}

TEST_F(AlbumGridTest, ListSelectionGivesTheRowsInGridOrder) {
    AddAlbums(5);
    dlg->grid.SetCellSelected(4, 2, true); // one cell is enough to pick its row
    // Picked after row 4 on purpose: the result {1, 3} must follow the grid, not the order of
    // selection.
    dlg->grid.SetRowSelected(2, true);
    EXPECT_EQ(dlg->GetSelectedAlbums(), QList<int>({1, 3}));
}

TEST_F(AlbumGridTest, ThumbnailsAreFetchedOnceAcrossLayoutSwitches) {
    AddAlbums(3, {0, 1, 2});
    SwitchLayout(true);
    // The albums were added in the list layout, so all three covers are fetched by the switch
    // itself.
    EXPECT_EQ(CoverRequests(), 3);
    EXPECT_TRUE(QFileInfo(dir.path() + "/tmp/0.jpg").isFile());
    QList<int> images;
    for (int i = 0; i < 3; ++i) {
        images.append(dlg->grid.GetItemImage(0, i));
        EXPECT_GE(images.last(), 0);
        EXPECT_EQ(dlg->albums.GetAlbum(i)->nImage, images.last());
    }

    SwitchLayout(false);
    SwitchLayout(true);
    // The picture number stays on the album record, so returning to thumbnails neither asks for a
    // cover again nor adds a picture to the view a second time.
    EXPECT_EQ(CoverRequests(), 3);
    EXPECT_EQ(view.ThumbnailCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dlg->grid.GetItemImage(0, i), images[i]);
}

TEST_F(AlbumGridTest, CoversAreFetchedSeveralAtOnce) {
    QSet<int> all;
    for (int i = 0; i < 6; ++i)
        all.insert(i);
    AddAlbums(6, all);
    SampleBehaviour slow;
    slow.delayMs = 1500;
    for (int i = 0; i < 6; ++i)
        service.SetBehaviour(kCoverHost, CoverPath(i), slow);
    // Limits the covers fetched at once to 3, so six covers take two rounds of 1.5 seconds.
    dlg->CurrentDownloadParams().threadCount = 3;

    // SwitchLayout would wait for the end, but the requests have to be counted while the
    // conversion is still running.
    view.SetControlChecked(IDC_PREVIEW, true);
    dlg->OnPreviewToggle();
    // One after another, the second cover would be asked for only after the first answer.
    EXPECT_TRUE(WaitFor([&] { return CoverRequests() >= 3; }, 1200ms));
    // Fewer than 1500 ms should have passed, so no answer is back yet and a fourth request would
    // mean the limit was exceeded.
    EXPECT_EQ(CoverRequests(), 3) << "no more than the thread count at once";
    ASSERT_TRUE(WaitFor([&] { return dlg->convertState.load() == 0; }));
    EXPECT_EQ(CoverRequests(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_GE(dlg->grid.GetItemImage(0, i), 0) << i;
        EXPECT_EQ(dlg->grid.GetItemText(0, i), ThumbText(i));
    }
}

TEST_F(AlbumGridTest, EightThumbnailsSelectAllGivesEachAlbumOnce) {
    SwitchLayout(true);
    AddAlbums(8);
    // Six cells to a row: 8 albums fill row 0 and two cells of row 1.
    ASSERT_EQ(dlg->grid.GetRowCount(), 2);
    view.SetControlChecked(IDC_SELECTALL, true);
    dlg->OnSelectAll();

    const GridSnapshot g = dlg->grid.Snapshot();
    int selected = 0;
    for (const auto& row : g.cells)
        for (const GridCell& cell : row)
            selected += cell.selected ? 1 : 0;
    // Select-all marks the 4 blank cells too, 12 in all. They must not turn into albums, which the
    // next check shows by expecting exactly 0 to 7.
    EXPECT_EQ(selected, 12);
    EXPECT_EQ(dlg->GetSelectedAlbums(), QList<int>({0, 1, 2, 3, 4, 5, 6, 7}));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(dlg->grid.GetItemText(i / 6, i % 6), ThumbText(i));
        EXPECT_EQ(dlg->grid.GetItemData(i / 6, i % 6), i);
    }
    EXPECT_TRUE(dlg->grid.GetItemText(1, 2).isEmpty());
}

// What a thumbnail cell shows when the cover is missing, broken or refused.
class RefusingView : public HeadlessView {
public:
    // Plays an image list that is full: a negative result stands where a picture number is
    // expected.
    int AddThumbnail(const QString&) override { return -2; }
};

TEST_F(AlbumGridTest, AlbumsWithoutAUsableCoverShowTheirText) {
    SwitchLayout(true);
    struct Case {
        const char* what;
        QString cover;
        QByteArray body;
        int status;
        int requests;
    };
    const Case cases[] = {
        {"no cover address", QString(), {}, 0, 0},
        {"cover not found", CoverUrl(90), "gone", 404, 1},
        {"cover is no picture", CoverUrl(91), "<html>not a picture</html>", 0, 1},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service.ClearRequests();
        if (!c.cover.isEmpty()) {
            service.SetResponse(kCoverHost, QUrl(c.cover).path(), c.body, "image/png");
            if (c.status) {
                SampleBehaviour b;
                b.status = c.status;
                service.SetBehaviour(kCoverHost, QUrl(c.cover).path(), b);
            }
        }
        ST_PERLISTRECORD tpl;
        tpl.strName = QString::fromLatin1(c.what);
        tpl.strCover = c.cover;
        AddAlbum(&dlg->GetEngine(), tpl);
        EXPECT_EQ(CoverRequests(), c.requests);
        EXPECT_EQ(dlg->grid.GetItemImage(0, index), -1);
        EXPECT_EQ(dlg->albums.GetAlbum(index)->nImage, -1);
        EXPECT_EQ(dlg->grid.GetItemText(0, index), ThumbText(index));
        ++index;
    }
    EXPECT_TRUE(view.MessageTexts().isEmpty());
}

TEST_F(AlbumGridTest, AnImageListThatCannotGrowSaysErr1) {
    RefusingView refusing;
    CCorvaneDlg other(&refusing);
    other.OnInitDialog(dir.path());
    refusing.SetControlChecked(IDC_PREVIEW, true);
    other.OnPreviewToggle();
    ASSERT_TRUE(WaitFor([&] { return other.convertState.load() == 0; }));

    service.SetResponse(kCoverHost, CoverPath(0), kTinyPng, "image/png");
    ST_PERLISTRECORD tpl;
    tpl.strName = QStringLiteral("x");
    tpl.strCover = CoverUrl(0);
    AddAlbum(&other.GetEngine(), tpl);
    ASSERT_EQ(refusing.Messages().size(), 1);
    EXPECT_EQ(refusing.Messages()[0].text, "err1");
    EXPECT_EQ(refusing.Messages()[0].caption, "Corvane");
    EXPECT_EQ(other.grid.GetItemImage(0, 0), -1);
    EXPECT_EQ(other.grid.GetItemText(0, 0), "1.x");
}

TEST_F(AlbumGridTest, AfterASortEveryCellCarriesTheNewIndex) {
    // Covers for some albums only, so a cell that moves from a pictured album to a
    // bare one shows whether an old picture is left behind.
    AddAlbums(8, {0, 2, 7});
    for (bool thumbnails : {true, false}) {
        SCOPED_TRACE(thumbnails ? "thumbnails" : "list");
        SwitchLayout(thumbnails);
        // Set again in each pass, so that both sorts start from the same link text.
        view.SetControlText(IDC_SORT_SCORE, QStringLiteral("<a>好评</a>"));
        dlg->OnSortLink(IDC_SORT_SCORE); // by score, descending: a7 first
        ASSERT_EQ(dlg->albums.GetAlbum(0)->strName, "a7");
        for (int i = 0; i < 8; ++i) {
            const ST_PERLISTRECORD* r = dlg->albums.GetAlbum(i);
            if (thumbnails) {
                EXPECT_EQ(dlg->grid.GetItemData(i / 6, i % 6), i);
                EXPECT_EQ(dlg->grid.GetItemText(i / 6, i % 6), ThumbText(i));
                // Cell 2, for example, goes from a2, which has a cover, to a5, which has none, so
                // its image must become -1. Cell 5 goes the other way, from a5 to a2.
                EXPECT_EQ(dlg->grid.GetItemImage(i / 6, i % 6), r->nImage);
            } else {
                EXPECT_EQ(dlg->grid.GetItemData(i + 1, 0), i);
                EXPECT_EQ(dlg->grid.GetItemText(i + 1, 1), r->strName);
            }
        }
        // Back to the original order, so that the next pass starts from a0 and has something to
        // reverse.
        dlg->OnSortLink(IDC_SORT_ORDER);
        ASSERT_EQ(dlg->albums.GetAlbum(0)->strName, "a0");
    }
    // The pictures move with their records, so neither sorting nor switching fetches a cover
    // again.
    EXPECT_EQ(CoverRequests(), 3);
}

TEST_F(AlbumGridTest, AbortingAConversionKeepsTheRowsShownSoFar) {
    QSet<int> all;
    for (int i = 0; i < 12; ++i)
        all.insert(i);
    AddAlbums(12, all);
    SampleBehaviour slow;
    slow.delayMs = 150;
    for (int i = 0; i < 12; ++i)
        service.SetBehaviour(kCoverHost, CoverPath(i), slow);

    view.SetControlChecked(IDC_PREVIEW, true);
    dlg->OnPreviewToggle();
    // Waiting for album 1's cell puts the abort in the middle of the conversion and guarantees the
    // two shown cells expected below.
    ASSERT_TRUE(WaitFor([&] { return !dlg->grid.GetItemText(0, 1).isEmpty(); }));

    // The second click asks; the box goes back to the layout being built.
    view.SetAnswerPolicy(HeadlessView::AnswerPolicy::Scripted);
    view.PushAnswer(IDYES);
    view.SetControlChecked(IDC_PREVIEW, false);
    dlg->OnPreviewToggle();
    ASSERT_EQ(view.Messages().size(), 1);
    EXPECT_EQ(view.Messages()[0].text, "模式转换未完成,是否中断?");
    EXPECT_EQ(view.Messages()[0].caption, "提示");
    // The low four bits of a message box style select the buttons; the mask leaves out the icon
    // and other flags.
    EXPECT_EQ(view.Messages()[0].style & 0x0f, unsigned(MB_YESNO));
    EXPECT_TRUE(view.IsControlChecked(IDC_PREVIEW));

    // The abort is only a request: the conversion may still finish what it is doing, so cells are
    // counted once it has stopped.
    ASSERT_TRUE(WaitFor([&] { return dlg->convertState.load() == 0; }));
    int shown = 0;
    // Counts the unbroken run of filled cells from the start. The check of the remaining cells
    // then shows that albums were placed in order, with no gap.
    while (shown < 12 && !dlg->grid.GetItemText(shown / 6, shown % 6).isEmpty())
        ++shown;
    EXPECT_GE(shown, 2);
    EXPECT_LT(shown, 12) << "the abort did not stop the conversion";
    for (int i = shown; i < 12; ++i)
        EXPECT_TRUE(dlg->grid.GetItemText(i / 6, i % 6).isEmpty()) << "cell of album " << i;

    view.SetControlChecked(IDC_SELECTALL, true);
    dlg->OnSelectAll();
    QList<int> expected;
    for (int i = 0; i < shown; ++i)
        expected.append(i);
    // Select-all covers the grid, yet albums that never got a cell must not be picked, or a
    // download would include some the user cannot see.
    EXPECT_EQ(dlg->GetSelectedAlbums(), expected);
}

// The conversion can end while the question is still open; a late "yes" must not
// leave an abort request behind that blocks every later switch.
TEST_F(AlbumGridTest, ALateAbortAnswerDoesNotBlockTheNextSwitch) {
    AddAlbums(3, {0, 1, 2});
    SampleBehaviour slow;
    slow.delayMs = 100;
    service.SetBehaviour(kCoverHost, CoverPath(0), slow);

    view.SetAnswerPolicy(HeadlessView::AnswerPolicy::Scripted);
    // Holding the answer back until convertState is 0 makes the rare order of events certain: the
    // yes arrives when there is nothing left to abort.
    view.SetAnswerCallback([&](const QString&, const QString&, unsigned) {
        WaitFor([&] { return dlg->convertState.load() == 0; });
        return int(IDYES);
    });
    view.SetControlChecked(IDC_PREVIEW, true);
    dlg->OnPreviewToggle();
    view.SetControlChecked(IDC_PREVIEW, false);
    dlg->OnPreviewToggle(); // asks; answered only after the conversion ended
    ASSERT_EQ(view.Messages().size(), 1);
    EXPECT_EQ(dlg->convertState.load(), 0);
    // The conversion had finished, so the box has to match the thumbnails now on show, despite the
    // yes.
    EXPECT_TRUE(view.IsControlChecked(IDC_PREVIEW));

    // A leftover abort request would show up here, as a switch that stops early or does not start.
    SwitchLayout(false);
    EXPECT_EQ(dlg->previewMode.load(), 0);
    // Three albums and the header row: the list was built to its end.
    EXPECT_EQ(dlg->grid.GetRowCount(), 4);
    // Still the one question from before; this switch found no conversion running and did not ask.
    EXPECT_EQ(view.Messages().size(), 1);
}

TEST_F(AlbumGridTest, AnsweringNoLetsTheConversionFinish) {
    AddAlbums(4, {0, 1, 2, 3});
    SampleBehaviour slow;
    slow.delayMs = 100;
    for (int i = 0; i < 4; ++i)
        service.SetBehaviour(kCoverHost, CoverPath(i), slow);

    view.SetControlChecked(IDC_PREVIEW, true);
    dlg->OnPreviewToggle();
    // Set after the first click, so the no applies to the question raised by the second one.
    view.SetAnswerPolicy(HeadlessView::AnswerPolicy::AlwaysNo);
    view.SetControlChecked(IDC_PREVIEW, false);
    dlg->OnPreviewToggle();
    // The refused click must not leave the box showing the list while thumbnails are still being
    // built.
    EXPECT_TRUE(view.IsControlChecked(IDC_PREVIEW));
    ASSERT_TRUE(WaitFor([&] { return dlg->convertState.load() == 0; }));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dlg->grid.GetItemText(0, i), ThumbText(i));
    // One request for each album: the question neither restarted the conversion nor made it skip a
    // cover.
    EXPECT_EQ(CoverRequests(), 4);
}

} // namespace

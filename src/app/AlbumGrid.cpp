// The album grid of the main window: its two layouts (a list and a board of
// thumbnails), the rows of the albums, the layout switch and the selection.

#include "app/CorvaneDlg.h"
#include "download/WorkerGroup.h"

#include "web/URLSource2.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

namespace {

constexpr int kCellMargin = 8;
constexpr uint32_t kCoverTimeoutMs = 30000;

struct ListColumn {
    const char16_t* header;
    int width;
};
constexpr ListColumn kListColumns[] = {
    {u"序号", 50},
    {u"名称", 575},
    {u"数量", 50},
    {u"备注", 100},
};

QString ThumbnailFile(const QString& thumbnailFolder, int index) {
    return thumbnailFolder + QStringLiteral("%1.jpg").arg(index);
}

// The tmp folder is made with the first album of a listing; it is made again for a later
// album in case the first one had nothing to fetch or the user removed it.
void PrepareTmpFolder(CCorvaneDlg* dlg, const ST_PERLISTRECORD& record, int index) {
    if (index == 0 || !record.strCover.isEmpty()) QDir().mkpath(dlg->thumbnailFolder);
}

// Fetches the cover of one album into the tmp folder; false when it has none or it failed.
bool FetchCover(CCorvaneDlg* dlg, const ST_PERLISTRECORD& record, int index) {
    const QString& cover = record.strCover;
    if (cover.isEmpty()) return false;
    ST_URLREQUEST req(cover, ThumbnailFile(dlg->thumbnailFolder, index), kCoverTimeoutMs);
    req.strNamedBy = record.strNamedBy; // a cover is an address of the album's page
    CURLSource source;
    return source.Fetch(req, FETCH_FRESH).ok;
}

// Hands a fetched cover to the view's image list. Returns the new image index, or -1 when the
// album gets no thumbnail.
int AddCover(CCorvaneDlg* dlg, int index) {
    const int image = dlg->view->AddThumbnail(ThumbnailFile(dlg->thumbnailFolder, index));
    if (image == -2) {
        dlg->view->MessageBox(QStringLiteral("err1"), QStringLiteral("Corvane"), MB_OK);
        return -1;
    }
    return image < 0 ? -1 : image;
}

thread_local bool t_coversDeferred = false;

int LoadThumbnail(CCorvaneDlg* dlg, const ST_PERLISTRECORD& record, int index) {
    PrepareTmpFolder(dlg, record, index);
    return FetchCover(dlg, record, index) ? AddCover(dlg, index) : -1;
}

} // namespace

void CCorvaneDlg::DeferCovers(bool on) {
    t_coversDeferred = on;
}

void CCorvaneDlg::SetupGrid() {
    view->SetControlChecked(IDC_SELECTALL, false);

    grid.SetRedraw(false);
    grid.DeleteAllItems();
    grid.SetDefCellMargin(kCellMargin);
    if (previewMode.load() == 1) {
        grid.SetFixedRowCount(0);
        grid.SetFixedColumnCount(0);
        grid.SetRowCount(0);
        grid.SetColumnCount(thumbsPerRow);
        grid.SetListMode(false);
        for (int c = 0; c < thumbsPerRow; ++c)
            grid.SetColumnWidth(c, thumbWidth + 2 * kCellMargin);
    } else {
        grid.SetFixedRowCount(1);
        grid.SetFixedColumnCount(0);
        grid.SetRowCount(1);
        grid.SetColumnCount(std::size(kListColumns));
        grid.SetListMode(true);
        int c = 0;
        for (const ListColumn& column : kListColumns) {
            grid.SetItemText(0, c, QString::fromUtf16(column.header));
            grid.SetColumnWidth(c, column.width);
            ++c;
        }
    }
    grid.AutoSizeRows();
    grid.SetRedraw(true);
    view->GridChanged();
}

void CCorvaneDlg::ShowAlbumRow(int index) {
    ST_PERLISTRECORD* record = albums.GetAlbum(index);
    if (!record) return;

    if (previewMode.load() == 1) {
        const int row = index / thumbsPerRow;
        const int column = index % thumbsPerRow;
        grid.SetRowCount(row + 1);
        // A loaded thumbnail stays in the view's image list, so switching layouts
        // or sorting never fetches a cover twice. While a listing or a rebuild runs, the
        // covers are fetched together afterwards (LoadCovers).
        if (record->nImage == -1) {
            if (t_coversDeferred)
                PrepareTmpFolder(this, *record, index);
            else
                record->nImage = LoadThumbnail(this, *record, index);
        }
        // Always set, so a cell reused after a sort never keeps another album's picture.
        grid.SetItemImage(row, column, record->nImage);
        grid.SetItemText(row, column, QStringLiteral("%1.%2").arg(index + 1).arg(record->strName));
        grid.SetItemData(row, column, index);
    } else {
        const int row = index + 1;
        grid.SetRowCount(index + 2);
        grid.SetItemText(row, 0, QString::number(index + 1));
        grid.SetItemData(row, 0, index);
        grid.SetItemText(row, 1, record->strName);
        grid.SetItemText(row, 2, CountText(record->nCount));
        grid.SetItemText(row, 3, RemarkText(record->nFlags));
    }
}

void CCorvaneDlg::ShowAlbumName(int index) {
    const ST_PERLISTRECORD* record = albums.GetAlbum(index);
    if (!record) return;
    if (previewMode.load() == 1) {
        const int row = index / thumbsPerRow;
        const int column = index % thumbsPerRow;
        if (row < grid.GetRowCount())
            grid.SetItemText(row, column, QStringLiteral("%1.%2").arg(index + 1).arg(record->strName));
    } else if (index + 1 < grid.GetRowCount()) {
        grid.SetItemText(index + 1, 1, record->strName);
    }
}

namespace {

// Fetches covers into the tmp folder with several workers at once, in album order, while the
// thread that fills the grid shows them (the view's image list is not shared with workers).
class CoverFetcher {
public:
    CoverFetcher(CCorvaneDlg* dlg, std::function<bool()> abort) : m_dlg(dlg), m_abort(std::move(abort)) {
        for (int i = 0; i < dlg->albums.Count(); ++i) {
            const ST_PERLISTRECORD* record = dlg->albums.GetAlbum(i);
            if (record && record->nImage == -1 && !record->strCover.isEmpty()) {
                m_position.insert(i, int(m_wanted.size()));
                m_wanted.push_back({i, *record, Pending});
            }
        }
        if (!m_wanted.empty()) QDir().mkpath(dlg->thumbnailFolder);
        // Up to the site's thread count at once, as the pictures themselves.
        const uint16_t configured = dlg->CurrentDownloadParams().threadCount;
        const int threads =
            std::min<int>(configured >= 1 && configured <= 15 ? configured : 5, int(m_wanted.size()));
        {
            // Counted before they run: a worker that ends at once must not find none counted.
            std::lock_guard lock(m_mutex);
            m_running = threads;
        }
        const int started = m_workers.Start(threads, [this] { Work(); });
        {
            std::lock_guard lock(m_mutex);
            m_running -= threads - started;
        }
        if (started == 0 && !m_wanted.empty()) {
            // No thread to spare: every cover, one after another, on this thread.
            m_running = 1;
            Work();
        }
    }
    ~CoverFetcher() {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_workers.Join();
    }
    bool Wanted(int index) const { return m_position.contains(index); }

    // Waits for the cover of album `index`: true when it was saved.
    bool Wait(int index) {
        const auto it = m_position.constFind(index);
        if (it == m_position.cend()) return false;
        Item& item = m_wanted[size_t(*it)];
        std::unique_lock lock(m_mutex);
        m_arrived.wait(lock, [&] { return item.state == Saved || item.state == Failed || m_running == 0; });
        return item.state == Saved;
    }

    // The covers in the order they arrive: false when every one has been handed out.
    bool NextArrived(int& index, bool& saved) {
        std::unique_lock lock(m_mutex);
        m_arrived.wait(lock, [&] { return !m_arrivals.empty() || m_running == 0; });
        if (m_arrivals.empty()) return false;
        index = m_arrivals.front();
        m_arrivals.pop_front();
        saved = m_wanted[size_t(m_position.value(index))].state == Saved;
        return true;
    }

private:
    enum State { Pending, Taken, Saved, Failed };
    struct Item {
        int index;
        ST_PERLISTRECORD album; // a copy: a sort may move the records while covers come
        State state;
    };

    void Work() {
        TransferStopScope stopScope([this] { return m_abort() || Closing(); });
        for (;;) {
            Item* item;
            {
                std::lock_guard lock(m_mutex);
                if (m_next >= m_wanted.size() || m_closing || m_abort()) break;
                item = &m_wanted[m_next++];
                item->state = Taken;
            }
            const bool saved = FetchCover(m_dlg, item->album, item->index);
            std::lock_guard lock(m_mutex);
            item->state = saved ? Saved : Failed;
            m_arrivals.push_back(item->index);
            m_arrived.notify_all();
        }
        std::lock_guard lock(m_mutex);
        --m_running;
        m_arrived.notify_all();
    }
    bool Closing() {
        std::lock_guard lock(m_mutex);
        return m_closing;
    }

    CCorvaneDlg* m_dlg;
    std::function<bool()> m_abort;
    std::vector<Item> m_wanted; // fixed once the workers run
    QHash<int, int> m_position; // album index -> place in m_wanted
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    size_t m_next = 0;
    std::deque<int> m_arrivals;
    int m_running = 0;
    bool m_closing = false;
    WorkerGroup m_workers;
};

} // namespace

void CCorvaneDlg::RebuildRows() {
    const bool thumbnails = previewMode.load() == 1;
    auto aborted = [this] { return convertState.load() == 2; };
    // The rows still come one after another (an abort keeps those shown so far), while the
    // covers of the next rows are being fetched ahead of them.
    std::optional<CoverFetcher> covers;
    if (thumbnails) covers.emplace(this, aborted);
    DeferCovers(true);
    for (int i = 0; i < albums.Count() && !aborted(); ++i) {
        if (covers && covers->Wanted(i)) {
            const bool saved = covers->Wait(i);
            if (aborted()) break;
            ST_PERLISTRECORD* record = albums.GetAlbum(i);
            if (record) {
                PrepareTmpFolder(this, *record, i);
                if (saved) record->nImage = AddCover(this, i);
            }
        }
        ShowAlbumRow(i);
    }
    DeferCovers(false);
    covers.reset();
    grid.AutoSizeRows();
    view->GridChanged();
    convertState = 0;
}

void CCorvaneDlg::LoadCovers(const std::function<bool()>& abort) {
    CoverFetcher covers(this, abort);
    int index = 0;
    bool saved = false;
    while (covers.NextArrived(index, saved)) {
        ST_PERLISTRECORD* record = albums.GetAlbum(index);
        if (!saved || !record || record->nImage != -1 || abort()) continue;
        record->nImage = AddCover(this, index);
        if (previewMode.load() == 1 && record->nImage >= 0) {
            grid.SetItemImage(index / thumbsPerRow, index % thumbsPerRow, record->nImage);
            view->GridChanged();
        }
    }
}

void CCorvaneDlg::RebuildRowsFunc(CCorvaneDlg* dlg) {
    dlg->RebuildRows();
}

void CCorvaneDlg::OnPreviewToggle() {
    if (convertState.load() != 0) {
        const int answer =
            view->MessageBox(QStringLiteral("模式转换未完成,是否中断?"), QStringLiteral("提示"), MB_YESNO);
        if (answer == IDYES) {
            // The conversion may have ended while the question was open; an abort
            // request left behind then would block every later switch.
            uint8_t running = 1;
            convertState.compare_exchange_strong(running, 2);
        }
        // The box keeps showing the layout that is being built.
        view->SetControlChecked(IDC_PREVIEW, previewMode.load() == 1);
        return;
    }

    convertState = 1;
    previewMode = view->IsControlChecked(IDC_PREVIEW) ? 1 : 0;
    SetupGrid();
    if (!engine_.StartBackground([this] { RebuildRowsFunc(this); })) convertState = 0;
}

QList<int> CCorvaneDlg::GetSelectedAlbums() {
    const GridSnapshot snap = grid.Snapshot();
    const int count = albums.Count();
    QList<int> result;
    QSet<int> taken;
    auto take = [&](qint64 data) {
        // A grid cell names an album by its index; anything beyond the list (a
        // grid being rebuilt, a list emptied by a new listing) is no album.
        if (data < 0 || data >= count) return;
        const int index = int(data);
        if (taken.contains(index)) return;
        taken.insert(index);
        result.append(index);
    };

    if (previewMode.load() == 1) {
        if (!snap.selectable) return result;
        for (int r = snap.fixedRows; r < snap.rows; ++r)
            for (int c = snap.fixedColumns; c < snap.columns; ++c) {
                const GridCell& cell = snap.cells[r][c];
                // Cells after the last album are empty; their data says nothing.
                if (cell.selected && !cell.text.isEmpty()) take(cell.data);
            }
    } else {
        for (int r = snap.fixedRows; r < snap.rows; ++r) {
            const QList<GridCell>& row = snap.cells[r];
            const bool selected =
                std::any_of(row.begin(), row.end(), [](const GridCell& c) { return c.selected; });
            if (selected && !row.isEmpty() && !row[0].text.isEmpty()) take(row[0].data);
        }
    }
    return result;
}

// The album grid of the main window: its two layouts (a list and a board of
// thumbnails), the rows of the albums, the layout switch and the selection.

#include "app/CorvaneDlg.h"

#include "web/URLSource2.h"

#include <QDir>
#include <QSet>
#include <algorithm>
#include <system_error>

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

QString ThumbnailFile(const QString& startFolder, int index) {
    return startFolder + QStringLiteral("tmp/%1.jpg").arg(index);
}

// Fetches the cover of one album into the tmp folder and hands it to the view's
// image list. Returns the new image index, or -1 when the album gets no thumbnail.
int LoadThumbnail(CCorvaneDlg* dlg, const ST_PERLISTRECORD& record, int index) {
    const QString tmpFolder = dlg->startFolder + QStringLiteral("tmp");
    // The folder is made with the first album of a listing; it is made again for a
    // later album in case the first one had nothing to fetch or the user removed it.
    if (index == 0 || !record.strCover.isEmpty()) QDir().mkpath(tmpFolder);
    if (record.strCover.isEmpty()) return -1;

    const QString file = ThumbnailFile(dlg->startFolder, index);
    ST_URLREQUEST req(record.strCover, file, kCoverTimeoutMs);
    CURLSource source;
    if (!source.Fetch(req, FETCH_FRESH)) return -1;

    const int image = dlg->view->AddThumbnail(file);
    if (image == -2) {
        dlg->view->MessageBox(QStringLiteral("err1"), QStringLiteral("Corvane"), MB_OK);
        return -1;
    }
    return image < 0 ? -1 : image;
}

} // namespace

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
        // or sorting never fetches a cover twice.
        if (record->nImage == -1) record->nImage = LoadThumbnail(this, *record, index);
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

void CCorvaneDlg::RebuildRows() {
    for (int i = 0; i < albums.Count() && convertState.load() != 2; ++i)
        ShowAlbumRow(i);
    grid.AutoSizeRows();
    view->GridChanged();
    convertState = 0;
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
    try {
        StartThread(convertThread_, &CCorvaneDlg::RebuildRowsFunc);
    } catch (const std::system_error&) {
        convertState = 0;
    }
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

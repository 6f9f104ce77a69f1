/*
 * Holds the grid's cells, sizes and selection behind one recursive mutex. A change takes a
 * unique_lock, alters the model and hands the lock to Changed, which may release it to call the
 * view; Changed therefore has to be the last step, as nothing after it would be guarded. Between
 * calls cells_ has rows_ rows of columns_ cells and widths_ has columns_ entries, and the methods
 * that resize keep these in step. The fixed counts never exceed the totals, which lets the
 * selection loops index without further checks.
 */
#include "app/MyGridCtrl.h"

#include <algorithm>

namespace {
// Width of a column nobody has sized yet.
constexpr int kDefaultColumnWidth = 64;
} // namespace

// Expects the lock to be held exactly once: the mutex is recursive and unlock gives back a single
// level, so a nested caller would still hold it during the callback. On the early return the lock
// stays held and the caller's unique_lock frees it.
void CMyGridCtrl::Changed(std::unique_lock<std::recursive_mutex>& lock) {
    if (!redraw_ || !onChange_) return;
    // The view may hop to its own thread to repaint and read the grid from there,
    // so it must never be called while we hold the lock.
    std::function<void()> callback = onChange_;
    lock.unlock();
    callback();
}

// Gives nullptr for a position outside the grid, which the callers turn into a no-op or a default
// value. The pointer leads into cells_, so it must not be used after the lock is released or the
// grid is resized.
GridCell* CMyGridCtrl::CellAt(int row, int column) {
    if (row < 0 || column < 0 || row >= rows_ || column >= columns_) return nullptr;
    return &cells_[row][column];
}

const GridCell* CMyGridCtrl::CellAt(int row, int column) const {
    if (row < 0 || column < 0 || row >= rows_ || column >= columns_) return nullptr;
    return &cells_[row][column];
}

// Margin, list mode, selectability and the redraw switch are kept. Rows and columns can be set in
// either order afterwards, since each call fits the cells to the other count.
void CMyGridCtrl::DeleteAllItems() {
    std::unique_lock lock(mutex_);
    rows_ = columns_ = fixedRows_ = fixedColumns_ = 0;
    widths_.clear();
    cells_.clear();
    Changed(lock);
}

void CMyGridCtrl::SetRowCount(int rows) {
    std::unique_lock lock(mutex_);
    rows = std::max(rows, 0);
    cells_.resize(rows);
    // Rows added by resize are empty lists and need their cells before anyone indexes them. Going
    // from 2 to 4 rows with 3 columns fills rows 2 and 3 with 3 default cells each; rows 0 and 1
    // keep their contents.
    for (int r = rows_; r < rows; ++r)
        cells_[r].resize(columns_);
    rows_ = rows;
    // Shrinking below the header takes the fixed count down too: 1 row left of 2 fixed ones means
    // 1 fixed row.
    fixedRows_ = std::min(fixedRows_, rows_);
    Changed(lock);
}

void CMyGridCtrl::SetColumnCount(int columns) {
    std::unique_lock lock(mutex_);
    columns = std::max(columns, 0);
    for (auto& row : cells_)
        row.resize(columns);
    widths_.resize(columns);
    // Columns that were there before keep their width. The added ones would otherwise have width
    // 0.
    for (int c = columns_; c < columns; ++c)
        widths_[c] = kDefaultColumnWidth;
    columns_ = columns;
    fixedColumns_ = std::min(fixedColumns_, columns_);
    Changed(lock);
}

void CMyGridCtrl::SetFixedRowCount(int rows) {
    std::unique_lock lock(mutex_);
    rows = std::max(rows, 0);
    // A fixed row is a row: asking for more fixed rows than there are grows the grid.
    if (rows > rows_) {
        cells_.resize(rows);
        for (int r = rows_; r < rows; ++r)
            cells_[r].resize(columns_);
        rows_ = rows;
    }
    fixedRows_ = rows;
    // Cells that have just become header cells may have been selected, and SetCellSelected would
    // refuse to clear them.
    for (int r = 0; r < fixedRows_; ++r)
        for (auto& cell : cells_[r])
            cell.selected = false;
    Changed(lock);
}

void CMyGridCtrl::SetFixedColumnCount(int columns) {
    std::unique_lock lock(mutex_);
    columns = std::max(columns, 0);
    // Grows the grid as SetFixedRowCount does, so cells and widths have to be extended before the
    // loop below touches the fixed columns. A smaller count leaves the total number of columns
    // alone.
    if (columns > columns_) {
        for (auto& row : cells_)
            row.resize(columns);
        widths_.resize(columns);
        for (int c = columns_; c < columns; ++c)
            widths_[c] = kDefaultColumnWidth;
        columns_ = columns;
    }
    fixedColumns_ = columns;
    for (auto& row : cells_)
        for (int c = 0; c < fixedColumns_; ++c)
            row[c].selected = false;
    Changed(lock);
}

int CMyGridCtrl::GetRowCount() const {
    std::lock_guard lock(mutex_);
    return rows_;
}

int CMyGridCtrl::GetColumnCount() const {
    std::lock_guard lock(mutex_);
    return columns_;
}

int CMyGridCtrl::GetFixedRowCount() const {
    std::lock_guard lock(mutex_);
    return fixedRows_;
}

int CMyGridCtrl::GetFixedColumnCount() const {
    std::lock_guard lock(mutex_);
    return fixedColumns_;
}

void CMyGridCtrl::SetColumnWidth(int column, int width) {
    std::unique_lock lock(mutex_);
    if (column < 0 || column >= columns_) return;
    widths_[column] = std::max(width, 0);
    Changed(lock);
}

int CMyGridCtrl::GetColumnWidth(int column) const {
    std::lock_guard lock(mutex_);
    if (column < 0 || column >= columns_) return 0;
    return widths_[column];
}

void CMyGridCtrl::SetDefCellMargin(int margin) {
    std::unique_lock lock(mutex_);
    margin_ = std::max(margin, 0);
    Changed(lock);
}

int CMyGridCtrl::GetDefCellMargin() const {
    std::lock_guard lock(mutex_);
    return margin_;
}

void CMyGridCtrl::SetListMode(bool on) {
    std::unique_lock lock(mutex_);
    listMode_ = on;
    Changed(lock);
}

bool CMyGridCtrl::GetListMode() const {
    std::lock_guard lock(mutex_);
    return listMode_;
}

void CMyGridCtrl::EnableSelection(bool on) {
    std::unique_lock lock(mutex_);
    selectable_ = on;
    // Disabling drops the present selection, and enabling again does not bring it back.
    if (!on)
        for (auto& row : cells_)
            for (auto& cell : row)
                cell.selected = false;
    Changed(lock);
}

bool CMyGridCtrl::IsSelectable() const {
    std::lock_guard lock(mutex_);
    return selectable_;
}

void CMyGridCtrl::SetItemText(int row, int column, const QString& text) {
    std::unique_lock lock(mutex_);
    GridCell* cell = CellAt(row, column);
    if (!cell) return;
    cell->text = text;
    Changed(lock);
}

QString CMyGridCtrl::GetItemText(int row, int column) const {
    std::lock_guard lock(mutex_);
    const GridCell* cell = CellAt(row, column);
    return cell ? cell->text : QString();
}

void CMyGridCtrl::SetItemImage(int row, int column, int image) {
    std::unique_lock lock(mutex_);
    GridCell* cell = CellAt(row, column);
    if (!cell) return;
    // Negative indexes are all stored as -1, the value for no image; 0 is a valid image.
    cell->image = image < 0 ? -1 : image;
    Changed(lock);
}

int CMyGridCtrl::GetItemImage(int row, int column) const {
    std::lock_guard lock(mutex_);
    const GridCell* cell = CellAt(row, column);
    return cell ? cell->image : -1;
}

void CMyGridCtrl::SetItemData(int row, int column, qint64 data) {
    std::unique_lock lock(mutex_);
    GridCell* cell = CellAt(row, column);
    if (!cell) return;
    cell->data = data;
    Changed(lock);
}

qint64 CMyGridCtrl::GetItemData(int row, int column) const {
    std::lock_guard lock(mutex_);
    const GridCell* cell = CellAt(row, column);
    return cell ? cell->data : 0;
}

GridCell CMyGridCtrl::GetCell(int row, int column) const {
    std::lock_guard lock(mutex_);
    const GridCell* cell = CellAt(row, column);
    return cell ? *cell : GridCell();
}

// The lists are implicitly shared, so the copy is cheap while the lock is held. A later change to
// the grid detaches its own data and leaves the snapshot as it was.
GridSnapshot CMyGridCtrl::Snapshot() const {
    std::lock_guard lock(mutex_);
    GridSnapshot snap;
    snap.rows = rows_;
    snap.columns = columns_;
    snap.fixedRows = fixedRows_;
    snap.fixedColumns = fixedColumns_;
    snap.margin = margin_;
    snap.listMode = listMode_;
    snap.selectable = selectable_;
    snap.widths = widths_;
    snap.cells = cells_;
    return snap;
}

bool CMyGridCtrl::IsCellSelected(int row, int column) const {
    std::lock_guard lock(mutex_);
    const GridCell* cell = CellAt(row, column);
    return cell && cell->selected;
}

void CMyGridCtrl::SetCellSelected(int row, int column, bool selected) {
    std::unique_lock lock(mutex_);
    // Header cells are never part of the selection.
    if (row < fixedRows_ || column < fixedColumns_) return;
    GridCell* cell = CellAt(row, column);
    // Clearing is allowed even when selection is disabled; only selecting is refused. A call that
    // would change nothing returns here, so the view is not asked to repaint.
    if (!cell || (selected && !selectable_) || cell->selected == selected) return;
    cell->selected = selected;
    Changed(lock);
}

void CMyGridCtrl::SetRowSelected(int row, bool selected) {
    std::unique_lock lock(mutex_);
    // The first test also catches negative rows, because fixedRows_ is at least 0. Unlike
    // SetCellSelected, a valid call notifies the view even if the row already had that state.
    if (row < fixedRows_ || row >= rows_ || (selected && !selectable_)) return;
    for (int c = fixedColumns_; c < columns_; ++c)
        cells_[row][c].selected = selected;
    Changed(lock);
}

void CMyGridCtrl::SelectAllCells() {
    std::unique_lock lock(mutex_);
    if (!selectable_) return;
    for (int r = fixedRows_; r < rows_; ++r)
        for (int c = fixedColumns_; c < columns_; ++c)
            cells_[r][c].selected = true;
    Changed(lock);
}

void CMyGridCtrl::ClearSelection() {
    std::unique_lock lock(mutex_);
    for (auto& row : cells_)
        for (auto& cell : row)
            cell.selected = false;
    Changed(lock);
}

// Switch it off around a long fill to get one notification at the end instead of one per cell.
// Switching off notifies nobody, because Changed already sees redraw_ as false. The switch is a
// flag, not a counter, so a single call turns it on again.
void CMyGridCtrl::SetRedraw(bool on) {
    std::unique_lock lock(mutex_);
    redraw_ = on;
    // Turning redraw back on shows everything that changed while it was off.
    Changed(lock);
}

bool CMyGridCtrl::IsRedrawOn() const {
    std::lock_guard lock(mutex_);
    return redraw_;
}

void CMyGridCtrl::AutoSizeRows() {
    // Row heights follow the contents in the view (a thumbnail row is taller than a
    // text row); the model has nothing to compute, it only asks for a repaint.
    std::unique_lock lock(mutex_);
    Changed(lock);
}

// Does not call the new callback at once. A notification already under way uses its own copy, so
// the old callback may still run after this returns, and what it refers to has to live that long.
void CMyGridCtrl::SetChangeCallback(std::function<void()> callback) {
    std::lock_guard lock(mutex_);
    onChange_ = std::move(callback);
}

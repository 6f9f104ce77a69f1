#include "GridView.h"

#include "AlbumStates.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QStyle>
#include <algorithm>

// --- ThumbnailList ---

int ThumbnailList::Add(const QString& file) {
    // Decoding and scaling run before the lock is taken, so a slow file does not hold up painting.
    // QImage, unlike QPixmap, may be used outside the GUI thread. The result is the image's index
    // for Pixmap, -1 for a file that does not load, or -2 when scaling fails.
    QImage source(file);
    if (source.isNull()) return -1;
    // Stretched over the whole cell like the covers always were: a board of equal
    // tiles reads better than letterboxed ones.
    QImage scaled = source.scaled(size_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_RGB888);
    if (scaled.isNull()) return -2;
    std::lock_guard lock(mutex_);
    images_.append(std::move(scaled));
    return int(images_.size()) - 1;
}

void ThumbnailList::Clear() {
    std::lock_guard lock(mutex_);
    images_.clear();
    // The pixmap cache is left alone here, and the new generation tells Pixmap to drop it on its
    // next call. Without this step, index 0 of the next listing would show the old cover.
    ++generation_;
}

int ThumbnailList::Count() const {
    std::lock_guard lock(mutex_);
    return int(images_.size());
}

// Has to run in the GUI thread, since it creates pixmaps. An index out of range gives a null
// pixmap, which the delegate paints as an empty frame.
QPixmap ThumbnailList::Pixmap(int index) {
    QImage image;
    {
        std::lock_guard lock(mutex_);
        if (generation_ != cacheGeneration_) {
            cache_.clear();
            cacheGeneration_ = generation_;
        }
        if (index < 0 || index >= images_.size()) return QPixmap();
        auto it = cache_.constFind(index);
        if (it != cache_.constEnd()) return *it;
        // A cheap shared copy: it keeps the pixels alive if Clear empties the list while the
        // conversion below runs without the lock.
        image = images_[index];
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    std::lock_guard lock(mutex_);
    // If Clear came in between, generation_ is ahead and this pixmap belongs to a removed image:
    // it is still returned for this one call but not cached.
    if (generation_ == cacheGeneration_) cache_.insert(index, pixmap);
    return pixmap;
}

// --- GridModel ---

GridModel::GridModel(CMyGridCtrl* grid, ThumbnailList* thumbnails, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid), thumbnails_(thumbnails) {
    snap_ = grid_->Snapshot();
}

int GridModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return std::max(0, snap_.rows - snap_.fixedRows);
}

int GridModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return snap_.columns;
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int row = GridRow(index.row());
    if (row < 0 || row >= snap_.cells.size() || index.column() >= snap_.cells[row].size()) return {};
    const GridCell& cell = snap_.cells[row][index.column()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        if (cell.text.isEmpty()) return {};
        return cell.text;
    case Qt::DecorationRole:
        if (cell.image < 0) return {};
        return thumbnails_->Pixmap(cell.image);
    case Qt::UserRole:
        return cell.data;
    case kStateRole: {
        const QString state = StateOf(index);
        if (state.isEmpty()) return {};
        return state;
    }
    case kPhaseRole: {
        if (StateOf(index).isEmpty()) return {};
        return int(states_->Phase(int(snap_.cells[row][snap_.listMode ? 0 : index.column()].data)));
    }
    case Qt::TextAlignmentRole:
        if (!snap_.listMode) return int(Qt::AlignHCenter | Qt::AlignTop);
        // The number columns read better centred, the name and remark from the left.
        if (index.column() == 0 || index.column() == 2) return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) {
        // The column titles are the texts of the grid's first fixed row; without fixed rows there
        // are none.
        if (snap_.fixedRows > 0 && section >= 0 && section < snap_.cells[0].size())
            return snap_.cells[0][section].text;
        return {};
    }
    return section + 1;
}

QString GridModel::StateOf(const QModelIndex& index) const {
    if (!states_ || !states_->Any()) return {};
    const int row = GridRow(index.row());
    if (row < snap_.fixedRows || row >= snap_.cells.size()) return {};
    // The list has it beside the remark; on the board every cover that shows an album has it.
    if (snap_.listMode && index.column() != kRemarkColumn) return {};
    const QList<GridCell>& cells = snap_.cells[row];
    const int column = snap_.listMode ? 0 : index.column();
    if (column >= cells.size() || cells[column].text.isEmpty()) return {};
    return states_->Text(int(cells[column].data));
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (snap_.selectable) f |= Qt::ItemIsSelectable;
    return f;
}

void GridModel::Refresh() {
    GridSnapshot next = grid_->Snapshot();
    const bool sameShape =
        next.columns == snap_.columns && next.fixedRows == snap_.fixedRows && next.listMode == snap_.listMode;
    // Other columns, fixed rows or another mode change what existing indexes mean, so only a reset
    // will do. A reset also drops the view's selection and current cell; GridView::Refresh puts
    // the selection back from the grid.
    if (!sameShape) {
        beginResetModel();
        snap_ = std::move(next);
        endResetModel();
        return;
    }
    // Rows arrive one by one while a listing runs: inserting them keeps the view's
    // scroll position, a reset would throw it back to the top for every album.
    const int oldRows = rowCount();
    const int newRows = std::max(0, next.rows - next.fixedRows);
    if (newRows > oldRows) {
        // The begin call must come while snap_ still holds the old rows, and the swap must lie
        // between begin and end. With one fixed row and a grid growing from 4 to 6 rows, oldRows
        // is 3 and newRows 5, so rows 3 to 4 are announced.
        beginInsertRows(QModelIndex(), oldRows, newRows - 1);
        snap_ = std::move(next);
        endInsertRows();
    } else if (newRows < oldRows) {
        beginRemoveRows(QModelIndex(), newRows, oldRows - 1);
        snap_ = std::move(next);
        endRemoveRows();
    } else {
        snap_ = std::move(next);
    }
    // Rows are only added or removed at the end, but texts, covers or ticks in the remaining ones
    // may have changed as well, so the whole range is announced.
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    if (columnCount() > 0) Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

// --- GridView ---

namespace {
constexpr int kNameColumn = 1; // 名称
} // namespace

GridView::GridView(CMyGridCtrl* grid, ThumbnailList* thumbnails, QWidget* parent)
    : QTableView(parent), grid_(grid), thumbnails_(thumbnails) {
    model_ = new GridModel(grid_, thumbnails_, this);
    setModel(model_);
    delegate_ = new ThumbnailDelegate(model_, this);
    setItemDelegate(delegate_);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Keeps the style's own minimum from overruling the row heights set in ApplyLayout.
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Tab walks on to the controls under the grid instead of from cell to cell.
    setTabKeyNavigation(false);
    // Must follow setModel, which gives the view a new selection model; a connection made earlier
    // would hang on the old one.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &GridView::OnSelectionChanged);
    Refresh();
}

void GridView::SetAlbumStates(AlbumStates* states) {
    model_->SetAlbumStates(states);
    if (!states) return;
    connect(states, &AlbumStates::Changed, this, [this] {
        // The texts of the grid did not change: only the badges (and the room they take) repaint.
        if (model_->rowCount() > 0 && model_->columnCount() > 0)
            Q_EMIT model_->dataChanged(model_->index(0, 0),
                                       model_->index(model_->rowCount() - 1, model_->columnCount() - 1),
                                       {GridModel::kStateRole});
        if (model_->Snap().listMode) resizeColumnToContents(GridModel::kRemarkColumn);
        viewport()->update();
    });
}

void GridView::RequestRefresh() {
    // Many requests fold into one: the first sets the flag and queues a call to the view's thread,
    // and the others return until that call has begun.
    if (refreshPending_.exchange(true)) return;
    QPointer<GridView> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) return;
            // Cleared before the refresh, not after it: a change arriving while Refresh runs then
            // queues another one instead of being lost.
            self->refreshPending_ = false;
            self->Refresh();
        },
        Qt::QueuedConnection);
}

int GridView::ListRowHeight() const {
    return fontMetrics().height() + std::max(model_->Snap().margin, 4);
}

int GridView::ThumbnailRowHeight() const {
    const int margin = model_->Snap().margin;
    return margin + thumbnails_->ImageSize().height() + 4 + fontMetrics().height() + margin;
}

void GridView::SetNameFilter(const QString& text) {
    nameFilter_ = text.trimmed();
    ApplyNameFilter();
    viewport()->update();
}

int GridView::AlbumAt(const QModelIndex& index) const {
    if (!index.isValid()) return -1;
    const GridSnapshot& snap = model_->Snap();
    const int row = model_->GridRow(index.row());
    if (row < snap.fixedRows || row >= snap.rows) return -1;
    const GridCell& cell = snap.cells[row][snap.listMode ? 0 : index.column()];
    if (!snap.listMode && cell.text.isEmpty()) return -1; // after the last album of the board
    return int(cell.data);
}

bool GridView::PassesFilter(const QModelIndex& index) const {
    if (nameFilter_.isEmpty()) return true;
    const GridSnapshot& snap = model_->Snap();
    const int row = model_->GridRow(index.row());
    if (row < snap.fixedRows || row >= snap.rows) return false;
    // The list's name column; the board's cell reads "%d.%s".
    const QString name = snap.listMode
                             ? snap.cells[row].value(1).text
                             : snap.cells[row].value(index.column()).text.section(QLatin1Char('.'), 1);
    return name.contains(nameFilter_, Qt::CaseInsensitive);
}

void GridView::ApplyNameFilter() {
    const GridSnapshot& snap = model_->Snap();
    for (int viewRow = 0; viewRow < model_->rowCount(); ++viewRow)
        setRowHidden(viewRow, snap.listMode && !PassesFilter(model_->index(viewRow, 1)));
}

void GridView::KeepTicked(const QList<int>& albums) {
    keptTicks_ = albums;
    keepingTicks_ = true;
}

void GridView::StopKeepingTicks() {
    keepingTicks_ = false;
    keptTicks_.clear();
}

void GridView::Refresh() {
    // While a thread rebuilds the grid with redrawing off, the half-built state is not shown.
    if (!grid_->IsRedrawOn()) return;
    applyingSelection_ = true;
    // Rows placed since the last refresh show their ticks from the start.
    if (keepingTicks_) SelectAlbums(keptTicks_);
    model_->Refresh();
    ApplyLayout();
    ApplySelection();
    if (!nameFilter_.isEmpty()) ApplyNameFilter(); // rows listed since keep to the filter
    applyingSelection_ = false;
}

void GridView::ApplyLayout() {
    const GridSnapshot& snap = model_->Snap();
    const bool modeChanged = snap.listMode != lastListMode_;
    lastListMode_ = snap.listMode;

    setSelectionBehavior(snap.listMode ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    setSelectionMode(snap.selectable ? QAbstractItemView::ExtendedSelection : QAbstractItemView::NoSelection);
    horizontalHeader()->setVisible(snap.listMode && snap.fixedRows > 0);
    setShowGrid(snap.listMode);
    verticalHeader()->setDefaultSectionSize(snap.listMode ? ListRowHeight() : ThumbnailRowHeight());

    QHeaderView* header = horizontalHeader();
    if (snap.listMode) {
        // The list follows the window: the name takes what the number, count and remark
        // columns leave; those fit their contents.
        for (int c = 0; c < snap.columns; ++c)
            header->setSectionResizeMode(c, c == kNameColumn ? QHeaderView::Stretch
                                                             : QHeaderView::ResizeToContents);
        lastWidths_ = snap.widths;
        return;
    }
    // The board keeps the width of a cover per column.
    if (modeChanged || snap.widths != lastWidths_) {
        for (int c = 0; c < snap.columns; ++c)
            header->setSectionResizeMode(c, QHeaderView::Fixed);
        for (int c = 0; c < snap.widths.size(); ++c)
            setColumnWidth(c, snap.widths[c]);
        lastWidths_ = snap.widths;
    }
}

// In the list a row is one album, ticked when at least one of its cells is selected: three rows,
// one of them with all four cells selected, give 3 shown and 1 selected. On the board each cell
// with a text is an album.
GridView::Ticks GridView::CountTicks() const {
    // The grid itself, not the view's copy: a click has changed it before the view refreshes.
    const GridSnapshot snap = grid_->Snapshot();
    Ticks ticks;
    for (int r = snap.fixedRows; r < snap.rows; ++r) {
        if (snap.listMode) {
            if (snap.columns == 0) continue;
            ++ticks.shown;
            for (const GridCell& cell : snap.cells[r])
                if (cell.selected) {
                    ++ticks.selected;
                    break;
                }
            continue;
        }
        for (const GridCell& cell : snap.cells[r]) {
            if (cell.text.isEmpty()) continue; // after the last album of the board
            ++ticks.shown;
            if (cell.selected) ++ticks.selected;
        }
    }
    return ticks;
}

void GridView::SelectAlbums(const QList<int>& albums) {
    const QSet<int> wanted(albums.cbegin(), albums.cend());
    const GridSnapshot snap = grid_->Snapshot();
    // Nothing to change: the grid is left alone, so a refresh that keeps ticks (below) does not
    // set off another refresh.
    bool same = true;
    for (int r = snap.fixedRows; r < snap.rows && same; ++r)
        for (int c = 0; c < snap.columns && same; ++c) {
            const GridCell& cell = snap.cells[r][c];
            const bool album = snap.listMode || !cell.text.isEmpty();
            const bool want =
                album && snap.selectable && wanted.contains(int(snap.cells[r][snap.listMode ? 0 : c].data));
            same = cell.selected == want;
        }
    if (same) return;
    grid_->ClearSelection();
    if (!snap.selectable) return;
    for (int r = snap.fixedRows; r < snap.rows; ++r) {
        for (int c = 0; c < snap.columns; ++c) {
            const GridCell& cell = snap.cells[r][c];
            if (snap.listMode) {
                // The album's index sits in the row's first cell.
                if (c == 0 && wanted.contains(int(cell.data))) grid_->SetRowSelected(r, true);
            } else if (!cell.text.isEmpty() && wanted.contains(int(cell.data))) {
                grid_->SetCellSelected(r, c, true);
            }
        }
    }
}

void GridView::keyPressEvent(QKeyEvent* event) {
    // Keys on the number pad carry this modifier; without removing it they would not count as
    // unmodified below.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    CursorAction action;
    bool move = true;
    switch (event->key()) {
    case Qt::Key_Up:
        action = MoveUp;
        break;
    case Qt::Key_Down:
        action = MoveDown;
        break;
    case Qt::Key_Left:
        action = MoveLeft;
        break;
    case Qt::Key_Right:
        action = MoveRight;
        break;
    case Qt::Key_Home:
        action = MoveHome;
        break;
    case Qt::Key_End:
        action = MoveEnd;
        break;
    case Qt::Key_PageUp:
        action = MovePageUp;
        break;
    case Qt::Key_PageDown:
        action = MovePageDown;
        break;
    default:
        move = false;
        // Only gives the variable a value; with move false it is not used.
        action = MoveNext;
        break;
    }
    // With Shift held the key goes on to QTableView, which extends the selection as usual. In an
    // empty grid moveCursor returns an invalid index: nothing moves, but the key still counts as
    // handled.
    if (move && !(mods & Qt::ShiftModifier)) {
        // Moving does not replace the ticks: Space decides about the album under the cursor.
        const QModelIndex next = moveCursor(action, mods);
        if (next.isValid()) {
            selectionModel()->setCurrentIndex(next, QItemSelectionModel::NoUpdate);
            scrollTo(next);
        }
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Space && mods == Qt::NoModifier) {
        const QModelIndex current = currentIndex();
        if (current.isValid() && model_->Snap().selectable && !current.data().toString().isEmpty()) {
            // Toggles only the album under the cursor, in the list by its whole row, and leaves
            // the other ticks alone. The change reaches the grid through OnSelectionChanged, like
            // a click.
            QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::Toggle;
            if (model_->Snap().listMode) flags |= QItemSelectionModel::Rows;
            selectionModel()->select(current, flags);
        }
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void GridView::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    viewport()->update(); // the focus frames come
    // Coming in by Tab, the cursor starts on the first album without selecting it.
    if (!currentIndex().isValid() && model_->rowCount() > 0 && model_->columnCount() > 0)
        selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::NoUpdate);
}

void GridView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    if (!hasFocus()) return;
    // The keyboard's place, plain to see: a frame round the grid (an empty grid shows nothing
    // else) and a heavier one round the cursor's row in the list, or its cell on the board, in
    // the text colour, which stands out on a ticked row as on a plain one.
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(viewport()->rect().adjusted(1, 1, -1, -1));
    const QModelIndex cursor = currentIndex();
    if (!cursor.isValid()) return;
    QRect mark = visualRect(cursor);
    if (model_->Snap().listMode) mark = QRect(0, mark.top(), viewport()->width(), mark.height());
    painter.setPen(QPen(palette().color(QPalette::Text), 2));
    painter.drawRect(mark.adjusted(1, 1, -1, -1));
}

void GridView::ApplySelection() {
    const GridSnapshot& snap = model_->Snap();
    QSet<QPair<int, int>> wanted;
    QItemSelection selection;
    for (int r = snap.fixedRows; r < snap.rows; ++r) {
        const int viewRow = r - snap.fixedRows;
        int runStart = -1;
        // Goes one step past the last column, where on is false, so that a run reaching the edge
        // is closed too. With columns 1 and 2 of three selected, the run starts at 1 and is added
        // as 1 to 2 when c is 3.
        for (int c = 0; c <= snap.columns; ++c) {
            const bool on = c < snap.columns && snap.cells[r][c].selected;
            if (on) {
                wanted.insert({viewRow, c});
                if (runStart < 0) runStart = c;
            } else if (runStart >= 0) {
                selection.select(model_->index(viewRow, runStart), model_->index(viewRow, c - 1));
                runStart = -1;
            }
        }
    }
    QSet<QPair<int, int>> shown;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        shown.insert({index.row(), index.column()});
    // Selecting again what is already shown would disturb a selection the user is
    // still dragging out.
    if (shown == wanted) return;
    // Clearing and selecting in one call swaps the selection in a single step, with no empty state
    // in between.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void GridView::OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    // Changes made by Refresh come from the grid itself and must not go back to it.
    if (applyingSelection_) return;
    // The two arguments hold only what changed, not the whole selection, so other cells in the
    // grid keep their ticks. SelectionEdited follows after both loops, when CountTicks already
    // finds the new state in the grid.
    for (const QModelIndex& index : deselected.indexes())
        grid_->SetCellSelected(model_->GridRow(index.row()), index.column(), false);
    for (const QModelIndex& index : selected.indexes())
        grid_->SetCellSelected(model_->GridRow(index.row()), index.column(), true);
    Q_EMIT SelectionEdited();
}

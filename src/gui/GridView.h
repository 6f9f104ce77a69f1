#pragma once
// The album grid on screen: a table view over the controller's grid model
// (CMyGridCtrl) and the window's thumbnail image list. The model stays the one
// place that knows the cells and their selection; the view only mirrors it.

#include "app/MyGridCtrl.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QStyledItemDelegate>
#include <QTableView>
#include <atomic>
#include <mutex>

class AlbumStates;

// The thumbnail image list. Listing and conversion threads add pictures while
// the window paints them, so the images are kept as QImage under a lock and
// turned into pixmaps only on the window's thread.
class ThumbnailList {
public:
    explicit ThumbnailList(QSize size) : size_(size) {}

    // Loads the file, stretches it to the thumbnail size (aspect ratio not kept)
    // and returns its index; -1 when the file is no picture, -2 when no image
    // of that size could be allocated. Any thread.
    int Add(const QString& file);
    void Clear(); // any thread
    int Count() const;
    QSize ImageSize() const { return size_; }
    // The picture at the index, or a null pixmap. Window thread only.
    QPixmap Pixmap(int index);

private:
    const QSize size_;
    mutable std::mutex mutex_;
    QList<QImage> images_;
    quint64 generation_ = 0;
    // Window-thread cache of converted pictures, dropped when the list is cleared.
    quint64 cacheGeneration_ = 0;
    QHash<int, QPixmap> cache_;
};

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    GridModel(CMyGridCtrl* grid, ThumbnailList* thumbnails, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Takes a fresh snapshot of the grid and tells the view what changed.
    void Refresh();
    const GridSnapshot& Snap() const { return snap_; }
    bool ThumbnailLayout() const { return !snap_.listMode; }
    QSize ThumbnailSize() const { return thumbnails_->ImageSize(); }
    // The grid row of a view row (the header row of the list is the view's header).
    int GridRow(int viewRow) const { return viewRow + snap_.fixedRows; }

    // The album's state in a run (AlbumStates), as the badge's text: empty for none.
    static constexpr int kStateRole = Qt::UserRole + 1;
    static constexpr int kPhaseRole = Qt::UserRole + 2; // its AlbumPhase as an int
    static constexpr int kRemarkColumn = 3; // 备注: the list shows the badge beside the remark
    void SetAlbumStates(const AlbumStates* states) { states_ = states; }
    const AlbumStates* States() const { return states_; }

private:
    QString StateOf(const QModelIndex& index) const;

    CMyGridCtrl* grid_;
    ThumbnailList* thumbnails_;
    const AlbumStates* states_ = nullptr;
    GridSnapshot snap_;
};

// Paints a thumbnail cell: the cover centred at the top, the "%d.%s" text under it.
class ThumbnailDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ThumbnailDelegate(GridModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    GridModel* model_;
};

class GridView : public QTableView {
    Q_OBJECT
public:
    GridView(CMyGridCtrl* grid, ThumbnailList* thumbnails, QWidget* parent = nullptr);

    // Asks for a repaint from any thread; many requests before the window thread
    // gets to it make one refresh.
    void RequestRefresh();
    // Mirrors the grid now (window thread).
    void Refresh();
    GridModel* Model() const { return model_; }
    // Shows these states as badges (nullptr: none); they repaint the grid as they change.
    void SetAlbumStates(AlbumStates* states);
    // Height of a row in each layout.
    int ListRowHeight() const;
    int ThumbnailRowHeight() const;

    // Albums shown and albums selected (a list row or a board cell that shows an album).
    struct Ticks {
        int shown = 0;
        int selected = 0;
    };
    Ticks CountTicks() const;
    // Selects the cells of these albums (by their index), nothing else.
    void SelectAlbums(const QList<int>& albums);
    // Shows only the albums whose name holds `text` (case-insensitive; empty: all): the list
    // hides the other rows, the board dims the other cells. Ticks are not touched.
    void SetNameFilter(const QString& text);
    const QString& NameFilter() const { return nameFilter_; }
    // Whether the album cell at the view's index passes the filter.
    bool PassesFilter(const QModelIndex& index) const;
    // The album index of a cell or row of the view (-1: none there).
    int AlbumAt(const QModelIndex& index) const;
    // While the rows are placed anew (a view switch), every refresh ticks these albums as far as
    // they are shown, so that no row ever shows without its tick; until StopKeepingTicks.
    void KeepTicked(const QList<int>& albums);
    void StopKeepingTicks();

Q_SIGNALS:
    // The user changed the selection (mouse or keyboard); the program's own changes say nothing.
    void SelectionEdited();

protected:
    // Tab leaves the grid; the arrows move the current album without touching the ticks,
    // Space ticks or unticks it (a row in the list, a cell on the board).
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override {
        QTableView::focusOutEvent(event);
        viewport()->update(); // the focus frames go
    }
    void paintEvent(QPaintEvent* event) override;

private:
    void OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void ApplyLayout();
    void ApplySelection();

    CMyGridCtrl* grid_;
    ThumbnailList* thumbnails_;
    GridModel* model_;
    ThumbnailDelegate* delegate_;
    std::atomic<bool> refreshPending_{false};
    bool applyingSelection_ = false;
    void ApplyNameFilter();
    QString nameFilter_;
    bool keepingTicks_ = false;
    QList<int> keptTicks_;
    bool lastListMode_ = true;
    QList<int> lastWidths_;
};

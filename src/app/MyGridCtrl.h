#pragma once
// The album grid as a model: rows, columns, fixed rows and columns, cells with a
// text, an image index and a data value, and the selection. The listing and the
// conversion threads fill it while the window shows it, so every call locks.

#include <QList>
#include <QString>
#include <functional>
#include <mutex>

struct GridCell {
    QString text;
    int image = -1;
    qint64 data = 0;
    bool selected = false;
};

// Everything a reader needs, taken under one lock, so that a view or the download
// never sees a grid half-way through a change made by another thread.
struct GridSnapshot {
    int rows = 0, columns = 0, fixedRows = 0, fixedColumns = 0;
    int margin = 0;
    bool listMode = false, selectable = true;
    QList<int> widths;
    QList<QList<GridCell>> cells; // [row][column]
};

class CMyGridCtrl {
public:
    CMyGridCtrl() = default;

    void DeleteAllItems(); // no rows, no columns, no fixed cells, nothing selected
    void SetRowCount(int rows);
    void SetColumnCount(int columns);
    void SetFixedRowCount(int rows);
    void SetFixedColumnCount(int columns);
    int GetRowCount() const;
    int GetColumnCount() const;
    int GetFixedRowCount() const;
    int GetFixedColumnCount() const;
    void SetColumnWidth(int column, int width);
    int GetColumnWidth(int column) const;
    void SetDefCellMargin(int margin);
    int GetDefCellMargin() const;
    // List mode: a click selects the whole row.
    void SetListMode(bool on);
    bool GetListMode() const;
    // Whether cells can be selected at all.
    void EnableSelection(bool on);
    bool IsSelectable() const;

    void SetItemText(int row, int column, const QString& text);
    QString GetItemText(int row, int column) const;
    void SetItemImage(int row, int column, int image);
    int GetItemImage(int row, int column) const;
    void SetItemData(int row, int column, qint64 data);
    qint64 GetItemData(int row, int column) const;
    GridCell GetCell(int row, int column) const;
    GridSnapshot Snapshot() const;

    bool IsCellSelected(int row, int column) const;
    void SetCellSelected(int row, int column, bool selected);
    void SelectAllCells(); // every non-fixed cell
    // Every non-fixed cell of the row (a click in list mode).
    void SetRowSelected(int row, bool selected);
    void ClearSelection();

    // Hooks the view uses: redraw switch, row-height fitting, change notification.
    void SetRedraw(bool on);
    bool IsRedrawOn() const;
    void AutoSizeRows();
    void SetChangeCallback(std::function<void()> callback);

private:
    void Changed(std::unique_lock<std::recursive_mutex>& lock);
    GridCell* CellAt(int row, int column);
    const GridCell* CellAt(int row, int column) const;

    mutable std::recursive_mutex mutex_;
    int rows_ = 0, columns_ = 0, fixedRows_ = 0, fixedColumns_ = 0;
    int margin_ = 0;
    bool listMode_ = false, selectable_ = true, redraw_ = true;
    QList<int> widths_;
    QList<QList<GridCell>> cells_; // [row][column]
    std::function<void()> onChange_;
};

// How a cell of the album grid is painted: the board's covers with their names, and on both
// layouts the badge of the album's state in a run.

#include "AlbumStates.h"
#include "GridView.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

// --- ThumbnailDelegate ---

namespace {

QColor BadgeColor(int phase) {
    switch (AlbumPhase(phase)) {
    case AlbumPhase::Waiting:
        return QColor(0x80, 0x80, 0x80);
    case AlbumPhase::Listing:
    case AlbumPhase::Downloading:
        return QColor(0x2a, 0x6f, 0xc9);
    case AlbumPhase::Done:
        return QColor(0x2e, 0x8b, 0x3e);
    case AlbumPhase::Partly:
        return QColor(0xc7, 0x7c, 0x0e);
    case AlbumPhase::Failed:
        return QColor(0xc6, 0x28, 0x28);
    case AlbumPhase::Skipped:
        return QColor(0x6d, 0x6d, 0x6d);
    case AlbumPhase::Stopped:
        return QColor(0x5b, 0x3f, 0x8c);
    }
    return QColor(Qt::darkGray);
}

QFont BadgeFont(QFont font) {
    font.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() * 0.85 : 8);
    return font;
}

QSize BadgeSize(const QFont& font, const QString& text) {
    const QFontMetrics metrics(BadgeFont(font));
    return QSize(metrics.horizontalAdvance(text) + 8, metrics.height() + 2);
}

// A small rounded label with the state's word; `anchor` is its top-right corner.
void PaintBadge(QPainter* painter, const QFont& font, QPoint topRight, const QString& text, int phase) {
    const QSize size = BadgeSize(font, text);
    const QRect rect(topRight.x() - size.width(), topRight.y(), size.width(), size.height());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(BadgeColor(phase));
    painter->drawRoundedRect(rect, 4, 4);
    painter->setPen(Qt::white);
    painter->setFont(BadgeFont(font));
    painter->drawText(rect, Qt::AlignCenter, text);
    painter->restore();
}

// The widest a badge of the list gets, so the remark column keeps its width while counts grow.
constexpr const char16_t* kWidestListBadge = u"下载中 0000/0000";

} // namespace

QSize ThumbnailDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (model_->ThumbnailLayout() || index.column() != GridModel::kRemarkColumn) return size;
    const AlbumStates* states = model_->States();
    if (!states || !states->Any()) return size;
    size.rwidth() += BadgeSize(option.font, QString::fromUtf16(kWidestListBadge)).width() + 8;
    return size;
}

void ThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const QString state = index.data(GridModel::kStateRole).toString();
    const int phase = index.data(GridModel::kPhaseRole).toInt();
    if (!model_->ThumbnailLayout()) {
        QStyledItemDelegate::paint(painter, option, index);
        // Beside the remark, right-aligned, so the remark's own text stays as it is.
        if (!state.isEmpty()) {
            const QRect cell = option.rect;
            const int height = BadgeSize(option.font, state).height();
            PaintBadge(painter, option.font, QPoint(cell.right() - 3, cell.center().y() - height / 2), state,
                       phase);
        }
        return;
    }
    // A cover the name filter leaves out stays in its place, faint.
    const auto* view = qobject_cast<const GridView*>(option.widget);
    const bool faint = view && !view->PassesFilter(index);
    if (faint) {
        painter->save();
        painter->setOpacity(0.25);
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    opt.icon = QIcon();
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const int margin = model_->Snap().margin;
    const QPixmap pixmap = index.data(Qt::DecorationRole).value<QPixmap>();
    const QRect cell = option.rect;
    const QSize imageSize = pixmap.isNull() ? model_->ThumbnailSize() : pixmap.size();
    const QRect imageRect(cell.x() + (cell.width() - imageSize.width()) / 2, cell.y() + margin,
                          imageSize.width(), imageSize.height());
    painter->save();
    if (!pixmap.isNull()) {
        painter->drawPixmap(imageRect, pixmap);
    } else if (!text.isEmpty()) {
        // An album without a cover keeps its place on the board.
        painter->setPen(QPen(opt.palette.color(QPalette::Mid), 1, Qt::DashLine));
        painter->drawRect(imageRect.adjusted(0, 0, -1, -1));
    }
    if (!state.isEmpty() && !text.isEmpty())
        PaintBadge(painter, opt.font, QPoint(imageRect.right() - 2, imageRect.top() + 3), state, phase);
    if (!text.isEmpty()) {
        const QRect textRect(cell.x() + 2, imageRect.bottom() + 4, cell.width() - 4,
                             cell.bottom() - imageRect.bottom() - 4);
        const bool selected = opt.state & QStyle::State_Selected;
        painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QString shown = opt.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width());
        painter->drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, shown);
    }
    painter->restore();
    if (faint) painter->restore();
}

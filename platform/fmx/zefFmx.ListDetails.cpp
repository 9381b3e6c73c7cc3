/*
 * Draws list rows through a delegate: a row without a detail gets Qt's normal painting, the others
 * are drawn by the style with a shortened text before the detail goes on top.
 */
#include "platform/fmx/zefFmx.ListDetails.h"

#include <algorithm>

#include <QApplication>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>

static_assert(FmxListDetailRole == Qt::UserRole + 1);

namespace {

class TFmxDetailDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override {
    const QString detail = AIndex.data(FmxListDetailRole).toString();
    if (detail.isEmpty()) return QStyledItemDelegate::paint(APainter, AOption, AIndex);
    QStyleOptionViewItem opt(AOption);
    initStyleOption(&opt, AIndex);
    // The row's own text is shortened before the detail, so that a long name never runs under it.
    const int gap = 12;
    // A 200 pixel row with a 50 pixel detail leaves 200 - 50 - 24 = 126 for the text; a negative
    // room is raised to 0 below.
    const int room = opt.rect.width() - opt.fontMetrics.horizontalAdvance(detail) - 2 * gap;
    opt.text = opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, std::max(0, room));
    const QWidget* w = opt.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, APainter, w);
    APainter->save();
    const bool selected = (opt.state & QStyle::State_Selected) != 0;
    APainter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
    APainter->setFont(opt.font);
    APainter->drawText(opt.rect.adjusted(0, 0, -gap / 2, 0), Qt::AlignRight | Qt::AlignVCenter, detail);
    APainter->restore();
  }
};

}  // namespace

// setItemDelegate takes no ownership, so the list is made the delegate's parent and frees it.
void FmxShowListDetails(QListWidget& AList) { AList.setItemDelegate(new TFmxDetailDelegate(&AList)); }

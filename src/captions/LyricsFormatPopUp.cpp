/*
 * Fills a combo box with the lyrics formats and paints the word of the italic ones in italics in
 * its drop-down list. Filling stores the title, the format and the italic range with each item;
 * the delegate on the list's view reads the range back through two private roles when it draws a
 * row.
 */
#include "captions/LyricsFormatPopUp.h"

#include "captions/LyricsFormatItems.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>

namespace {

constexpr int kItalicStartRole = Qt::UserRole + 1;
constexpr int kItalicLengthRole = Qt::UserRole + 2;

// Draws an item's title with the italic range its data gives.
class LyricsFormatItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int length = index.data(kItalicLengthRole).toInt();
    // A length of 0 marks an upright item, which the base class paints as usual.
    if (length <= 0) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    const QString text = plain.text;
    // With its text emptied, the style draws just the row's background and selection; the title
    // kept above is then drawn over them by the layout.
    plain.text.clear();
    QStyle* style = plain.widget ? plain.widget->style() : nullptr;
    if (style) style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
    const QRect textRect =
        style ? style->subElementRect(QStyle::SE_ItemViewItemText, &plain, plain.widget) : option.rect;

    QTextLayout layout(text, plain.font);
    QTextCharFormat italic;
    italic.setFontItalic(true);
    layout.setFormats({QTextLayout::FormatRange{index.data(kItalicStartRole).toInt(), length, italic}});
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(textRect.width());
    layout.endLayout();
    painter->save();
    painter->setPen(plain.palette.color((plain.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                : QPalette::Text));
    // Centres the line in the text area: 20 high with a line of 16 starts 2 below the top.
    const qreal y = textRect.top() + (textRect.height() - line.height()) / 2;
    layout.draw(painter, QPointF(textRect.left(), y));
    painter->restore();
  }
};

}  // namespace

void populateLyricsFormatPopUp(QComboBox* popUp) {
  if (!popUp) return;
  popUp->clear();
  // Filling the same pop-up again keeps its delegate. The view does not own a delegate, so the
  // pop-up is its parent and deletes it.
  if (!popUp->view()->itemDelegate() || !dynamic_cast<LyricsFormatItemDelegate*>(popUp->view()->itemDelegate()))
    popUp->view()->setItemDelegate(new LyricsFormatItemDelegate(popUp));
  for (const LyricsFormatItem& item : lyricsFormatPopUpItems()) {
    popUp->addItem(item.title, item.format);
    const int row = popUp->count() - 1;
    popUp->setItemData(row, static_cast<int>(item.italicStart), kItalicStartRole);
    popUp->setItemData(row, static_cast<int>(item.italicLength), kItalicLengthRole);
  }
}

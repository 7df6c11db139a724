/*
 * Builds the popover that lists caption issues: a title band over a scrolling list, with a line of
 * text in place of the rows when there are none. The constructor creates and places every widget
 * once, by fixed coordinates inside one document widget. The geometry must have been worked out
 * for the same rows, as nothing here enlarges the document to fit them. A click on a row leaves as
 * rowClicked with the row's index.
 */
#include "QBCaptionIssuesView.h"

#include "captions/CaptionDisplayStyle.h"
#include "captions/CaptionIssuesRules.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {

using namespace captionissues;

// The tops count from the top of a row: the first line runs from 8 to 24, and the chips start
// under it at 26.
constexpr int kInset = 10;
constexpr int kTimeTop = 7;
constexpr int kTextTop = 8;
constexpr int kChipTop = 26;
constexpr int kTextHeight = 16;
constexpr int kGapAfterTime = 8;
constexpr int kChipPadX = 7;
constexpr int kChipPadY = 2;
constexpr int kChipGap = 5;
// The list is dark whatever the popover's own appearance: black at 0.4 over a dark grey.
const QColor kBackground(0x23, 0x23, 0x24);

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(parent);
  // Keeps characters such as "<" literal; by default QLabel guesses whether a text is rich text.
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

QFont weighted(QFont font, QFont::Weight weight) {
  font.setWeight(weight);
  return font;
}

// A chip: the label on the dark issue tint, its corners half its height.
class Chip : public QLabel {
 public:
  Chip(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(weighted(captionstyle::systemFont(10), QFont::DemiBold));
    setAlignment(Qt::AlignCenter);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    // Measured with the font set above, so that must come first. A text of 40 by 12 gives a chip
    // of 54 by 16.
    const QSize fitted = fontMetrics().size(Qt::TextSingleLine, text);
    setFixedSize(fitted.width() + 2 * kChipPadX, fitted.height() + 2 * kChipPadY);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(captionstyle::issueDarkTintColor());
    p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    // Ended before the label paints, since a widget can have one active painter at a time. The
    // tint goes first so that the text lies over it.
    p.end();
    QLabel::paintEvent(event);
  }
};

}  // namespace

QBCaptionIssuesView::QBCaptionIssuesView(const std::vector<IssueRow>& rows, const IssuesPopoverGeometry& geometry,
                                         QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("captionIssuesView"));
  const int width = int(kIssuesPopoverWidth);
  const int listHeight = int(geometry.listHeight);
  setFixedSize(width, listHeight + int(kIssuesTitleBand));
  const QColor label(0xf2, 0xf2, 0xf2);
  const QColor secondary(0xa0, 0xa0, 0xa6);

  auto* title = plainLabel(tr("Caption Issues"), weighted(captionstyle::systemFont(14), QFont::DemiBold), label, this);
  title->setObjectName(QStringLiteral("captionIssuesTitle"));
  title->setAlignment(Qt::AlignCenter);
  title->setGeometry(0, 0, width, int(kIssuesTitleBand));

  // Has no parent yet; the scroll area takes ownership of it in setWidget below.
  auto* document = new QWidget;
  document->setObjectName(QStringLiteral("captionIssuesList"));
  document->setFixedSize(width, int(geometry.documentHeight));
  if (rows.empty()) {
    auto* none = plainLabel(tr("No issues found"), captionstyle::systemFont(11), secondary, document);
    none->setObjectName(QStringLiteral("noIssuesLabel"));
    // Centres the label in the height that one row would take.
    none->setGeometry(kInset, (int(kIssueRowHeight) - kTextHeight) / 2, width - 2 * kInset, kTextHeight);
  }
  for (size_t j = 0; j < rows.size(); ++j) {
    const IssueRow& row = rows[j];
    // Cut to a whole number after the multiplication, so a fraction in the pitch would not add up
    // from row to row.
    const int y = int(j * kIssueRowPitch);
    auto* background = new QWidget(document);
    background->setObjectName(QStringLiteral("captionIssueRow%1").arg(j));
    background->setAutoFillBackground(true);
    QPalette palette = background->palette();
    // The alpha comes to 22 of 255, a faint lightening of the dark list behind the row.
    palette.setColor(QPalette::Window, QColor(255, 255, 255, int(0.09 * 255)));
    background->setPalette(palette);
    background->setGeometry(0, y, width, int(kIssueRowHeight));

    auto* time = plainLabel(row.time, weighted(captionstyle::monospacedDigitBoldFont(12), QFont::Medium), label, document);
    // The label needs its final size here, because the text beside it is placed from its right
    // edge.
    time->adjustSize();
    time->move(kInset, y + kTimeTop);
    // QRect's right() is the last column inside, hence the 1: a time 60 wide at 10 has its right
    // at 69, and the text starts at 78.
    const int textX = time->geometry().right() + 1 + kGapAfterTime;
    auto* firstLine = plainLabel(QString(), captionstyle::systemFont(11), label, document);
    firstLine->setGeometry(textX, y + kTextTop, std::max(0, width - kInset - textX), kTextHeight);
    // The label was made empty because shortening the text needs its font and its final width.
    firstLine->setText(firstLine->fontMetrics().elidedText(row.firstLine, Qt::ElideRight, firstLine->width()));
    firstLine->setToolTip(row.firstLine);
    // Chips run in one line without wrapping: after one 54 wide at 78, the next starts at 137.
    int chipX = textX;
    for (const QString& text : row.chips) {
      auto* chip = new Chip(text, document);
      chip->move(chipX, y + kChipTop);
      chipX += chip->width() + kChipGap;
    }
    // The click target covers the row, over everything else in it.
    auto* target = new QPushButton(document);
    // Created after the row's other widgets, the button is stacked above them and gets the clicks.
    target->setObjectName(QStringLiteral("captionIssueRowButton%1").arg(j));
    target->setFlat(true);
    target->setFocusPolicy(Qt::NoFocus);
    target->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    target->setGeometry(0, y, width, int(kIssueRowHeight));
    // The index is captured by value, as the loop goes on changing its variable. The rows are not
    // kept, so a receiver must look it up in the list it passed in.
    connect(target, &QPushButton::clicked, this, [this, j] { emit rowClicked(int(j)); });
  }

  auto* list = new QScrollArea(this);
  list->setObjectName(QStringLiteral("captionIssuesScroll"));
  list->setFrameShape(QFrame::NoFrame);
  // The document is as wide as the popover, so a vertical bar that takes up room would otherwise
  // bring up a horizontal one.
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The list shows the popover's background under its rows.
  QPalette listPalette = list->palette();
  listPalette.setColor(QPalette::Window, kBackground);
  listPalette.setColor(QPalette::Base, kBackground);
  list->setPalette(listPalette);
  list->viewport()->setPalette(listPalette);
  list->viewport()->setAutoFillBackground(true);
  list->setWidget(document);
  // (The scroll area makes its widget fill its background; the rows paint over the list's.)
  document->setAutoFillBackground(false);
  list->setGeometry(0, int(kIssuesTitleBand), width, listHeight);
}

// Fills the area behind the title band, which has no background of its own, in the same colour as
// the list.
void QBCaptionIssuesView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kBackground);
}

#include "moc_QBCaptionIssuesView.cpp"

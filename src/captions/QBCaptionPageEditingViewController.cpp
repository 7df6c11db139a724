/*
 * Builds and runs a row of caption cards, each a styled text field with a delete badge, above a
 * row of controls. Cards, fields and badges sit in three parallel lists sharing one index, and
 * currentPageIndex_ names the card that the buttons act on. Fields report focus, edits and
 * card-level keys through callbacks; these lead to notifyPreview, which moves the current index,
 * refreshes the controls and sends the text to the preview. Code that adds or removes cards must
 * call cardsChanged afterwards and then focus a card, since insertCard and removeCard touch
 * neither the layout nor the index. Results leave through onDone, onCancel and onDelete.
 */
#include "QBCaptionPageEditingViewController.h"

#include "captions/CaptionPageEditorText.h"
#include "captions/QBCaptionPageEditingTextView.h"
#include "widgets/Icons.h"
#include "widgets/ToolTips.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kCardHeight = 96;
// A card's height plus the 6 points above it: 6 + 96 = 102.
constexpr double kStripHeight = 102;
constexpr double kTitleCapitalsTop = 20;
constexpr double kStripTop = 47;

// The controls' symbols are drawn in the text colour of the controls.
const QColor kSymbolColour(0x30, 0x30, 0x30);

QToolButton* symbolButton(const QString& symbol, const QString& toolTip, QWidget* parent, int width = 30) {
  auto* button = new QToolButton(parent);
  button->setIcon(Icons::named(symbol, kSymbolColour));
  button->setProperty("symbolName", symbol);
  button->setIconSize(QSize(20, 20));
  button->setToolTip(toolTip);
  button->setFixedSize(width, 30);
  return button;
}

// QString::arg replaces each occurrence of the marker, so 170 gives "rgb(170, 170, 170)".
QString grey(int level) { return QStringLiteral("rgb(%1, %1, %1)").arg(level); }

// A delete badge styled for an active or inactive card: background, border and the cross's tint.
void styleDeleteBadge(QToolButton* badge, bool active) {
  const editortext::BadgeGreys greys = editortext::deleteBadgeGreys(active);
  // Skips restyling when the state is unchanged, because updateControls calls this for the whole
  // row on each caret move. The isValid test matters for a new badge: an unset property reads as
  // false and would pass for an already styled inactive badge.
  if (badge->property("badgeActive").isValid() && badge->property("badgeActive").toBool() == active) return;
  badge->setProperty("badgeActive", active);
  badge->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 10px; }")
                           .arg(grey(greys.background), grey(greys.border)));
  badge->setIcon(Icons::named(QStringLiteral("xmark"), QColor(greys.symbol, greys.symbol, greys.symbol)));
}

}  // namespace

QBCaptionPageEditingViewController::QBCaptionPageEditingViewController(const Settings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
  setObjectName(QStringLiteral("captionPageEditor"));
  const QFontMetricsF metrics(QBCaptionPageEditingTextView::editorFont());
  // Measured once in the editor font, so the cards all share one width whatever their text.
  cardWidth_ = editortext::cardWidth(metrics.horizontalAdvance(QStringLiteral("abcdefghijklmnopqrstuvwxyz")),
                                     settings_.maxCharactersPerLine);

  // From the top: the title's capitals 20 points below the edge, the card strip from 47 points
  // down to the bottom row, whose controls end 20 points above the bottom edge.
  auto* column = new QVBoxLayout(this);
  QFont titleFont = QBCaptionPageEditingTextView::editorFont();
  titleFont.setBold(true);
  const QFontMetricsF titleMetrics(titleFont);
  // Text starts above its capitals by ascent minus cap height, so the label moves up by that much.
  // With an ascent of 13 and capitals of 9, the top is 20 - (13 - 9) = 16. The result is held at 0
  // because a layout margin can't usefully be negative here.
  const int titleTop = std::max(0, int(std::lround(kTitleCapitalsTop - (titleMetrics.ascent() - titleMetrics.capHeight()))));
  column->setContentsMargins(20, titleTop, 20, 20);
  column->setSpacing(0);
  title_ = new QLabel(settings_.editorTitle.isEmpty() ? tr("Override caption text") : settings_.editorTitle, this);
  title_->setObjectName(QStringLiteral("captionPageEditorTitle"));
  title_->setFont(titleFont);
  title_->setFixedHeight(int(std::ceil(titleMetrics.height())));
  column->addWidget(title_);
  // Fills what remains down to the strip: with the title at 16 and 16 high, 47 - 16 - 16 = 15. A
  // taller title gets no gap and pushes the strip down.
  column->addSpacing(std::max(0, int(kStripTop) - titleTop - title_->height()));

  strip_ = new QScrollArea(this);
  strip_->setObjectName(QStringLiteral("captionPageEditorStrip"));
  strip_->setFrameStyle(QFrame::NoFrame);
  strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The strip scrolls without a bar, which would cover the cards' lower edge: the focused card is
  // scrolled into view, and a sideways wheel scrolls it too.
  strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The strip reaches down to the bottom row.
  strip_->setFixedHeight(int(editortext::kPopoverHeight - kStripTop - 30 - 20));
  stripContents_ = new QWidget(strip_);
  strip_->setWidget(stripContents_);
  // layoutCards sizes the contents itself; a resizable widget would be fitted to the viewport
  // instead of growing with the cards.
  strip_->setWidgetResizable(false);
  column->addWidget(strip_);

  // Without an add button addButton_ stays null, and layoutCards tests for that. The button lives
  // in the strip's contents, so it scrolls along after the last card.
  if (!settings_.hidesAddButton) {
    addButton_ = symbolButton(QStringLiteral("NSAddTemplate"), tr("Add caption"), stripContents_);
    addButton_->setObjectName(QStringLiteral("captionPageEditorAdd"));
    connect(addButton_, &QToolButton::clicked, this, &QBCaptionPageEditingViewController::addPage);
  }

  auto* row = new QHBoxLayout;
  // Controls 10 points apart; between the two groups 10 points at the least width and the rest of
  // the row beyond it.
  row->setSpacing(0);
  auto place = [row](QWidget* control) {
    // The stretch added later also counts as an item, so the first control of the right group
    // still gets its 10 points when the stretch has shrunk to nothing.
    if (row->count() > 0) row->addSpacing(10);
    row->addWidget(control);
  };
  using namespace shortcut;
  // The page arrows are one control of two segments, without room between them.
  auto* pageNavigation = new QWidget(this);
  pageNavigation->setObjectName(QStringLiteral("captionPageEditorPageNavigation"));
  auto* segments = new QHBoxLayout(pageNavigation);
  segments->setContentsMargins(0, 0, 0, 0);
  segments->setSpacing(0);
  previousButton_ = symbolButton(QStringLiteral("chevron.left"),
                                 toolTipWithText(tr("Previous caption"), kShift, kTab), pageNavigation, 28);
  previousButton_->setAccessibleName(tr("Previous Caption"));
  nextButton_ = symbolButton(QStringLiteral("chevron.right"), toolTipWithText(tr("Next caption"), 0, kTab),
                             pageNavigation, 28);
  nextButton_->setAccessibleName(tr("Next Caption"));
  connect(previousButton_, &QToolButton::clicked, this, &QBCaptionPageEditingViewController::focusPreviousCard);
  connect(nextButton_, &QToolButton::clicked, this, &QBCaptionPageEditingViewController::focusNextCard);
  segments->addWidget(previousButton_);
  segments->addWidget(nextButton_);
  place(pageNavigation);
  // Split makes new cards, so it goes away together with the add button; splitButton_ is then
  // null.
  if (!settings_.hidesAddButton) {
    splitButton_ = new QPushButton(tr("Split"), this);
    splitButton_->setObjectName(QStringLiteral("captionPageEditorSplit"));
    splitButton_->setToolTip(tr("Split caption"));
    splitButton_->setMinimumWidth(60);
    connect(splitButton_, &QPushButton::clicked, this, &QBCaptionPageEditingViewController::split);
    place(splitButton_);
  }
  boldButton_ = symbolButton(QStringLiteral("bold"), toolTipWithText(tr("Bold"), kCommand, u'B'), this);
  boldButton_->setAccessibleName(tr("Bold"));
  boldButton_->setCheckable(true);
  italicButton_ = symbolButton(QStringLiteral("italic"), toolTipWithText(tr("Italic"), kCommand, u'I'), this);
  italicButton_->setAccessibleName(tr("Italic"));
  italicButton_->setCheckable(true);
  // Connected to clicked and not to toggled: updateControls calls setChecked to mirror the text,
  // which emits toggled but not clicked. With toggled, merely moving the caret would change the
  // styling.
  connect(boldButton_, &QToolButton::clicked, this, &QBCaptionPageEditingViewController::toggleBold);
  connect(italicButton_, &QToolButton::clicked, this, &QBCaptionPageEditingViewController::toggleItalic);
  place(boldButton_);
  place(italicButton_);
  row->addStretch(1);
  if (settings_.showsDeleteButton) {
    deleteButton_ = new QPushButton(settings_.deleteButtonTitle.isEmpty() ? tr("Delete Override")
                                                                          : settings_.deleteButtonTitle,
                                    this);
    deleteButton_->setObjectName(QStringLiteral("captionPageEditorDelete"));
    connect(deleteButton_, &QPushButton::clicked, this, &QBCaptionPageEditingViewController::deletePressed);
    place(deleteButton_);
  }
  cancelButton_ = new QPushButton(tr("Cancel"), this);
  cancelButton_->setObjectName(QStringLiteral("captionPageEditorCancel"));
  cancelButton_->setMinimumWidth(72);
  connect(cancelButton_, &QPushButton::clicked, this, &QBCaptionPageEditingViewController::cancel);
  place(cancelButton_);
  doneButton_ = new QPushButton(tr("Done"), this);
  doneButton_->setObjectName(QStringLiteral("captionPageEditorDone"));
  doneButton_->setMinimumWidth(72);
  connect(doneButton_, &QPushButton::clicked, this, &QBCaptionPageEditingViewController::done);
  place(doneButton_);
  column->addLayout(row);

  // There is at least one card, blank if no texts were given. The clamp below, and the calls to
  // first() and last() on the list of fields, rely on this.
  const qsizetype count = std::max<qsizetype>(settings_.initialPageTexts.size(), 1);
  for (qsizetype i = 0; i < count; ++i)
    insertCard(i < settings_.initialPageTexts.size() ? settings_.initialPageTexts[i] : QBStyledText(), i);
  // An index out of range goes to the nearest card: 7 with three cards becomes 2. No field takes
  // focus yet; focusInitialCard does that.
  currentPageIndex_ = std::clamp<int64_t>(settings_.initialActivePageIndex, 0, cardCount() - 1);
  cardsChanged();
}

QBCaptionPageEditingViewController::~QBCaptionPageEditingViewController() = default;

double QBCaptionPageEditingViewController::popoverWidthForPageCount(int64_t count) const {
  return editortext::popoverWidthForPageCount(count, cardWidth_);
}

// Adds up the space the bottom row needs on each side, so that the popover never gets narrower
// than its controls. Buttons left out by the settings are null and add neither width nor gap.
double QBCaptionPageEditingViewController::minPopoverWidth() const {
  // The left group from the left edge: 20 points, then each control 10 points apart.
  double left = 20;
  // The two arrows are measured as one, through the widget that holds them.
  for (const QWidget* control : {static_cast<const QWidget*>(previousButton_->parentWidget()),
                                 static_cast<const QWidget*>(splitButton_), static_cast<const QWidget*>(boldButton_),
                                 static_cast<const QWidget*>(italicButton_)}) {
    if (!control) continue;
    // left is still 20 only before the first control, which therefore gets no gap. Widths of 56,
    // 60, 30 and 30 give 20 + 56 + 10 + 60 + 10 + 30 + 10 + 30 = 226.
    if (left > 20) left += 10;
    left += std::max(control->sizeHint().width(), control->minimumWidth());
  }
  // The right group to the right edge: Delete, Cancel and Done 10 points apart, 20 after Done.
  double right = 20;
  for (const QWidget* control : {static_cast<const QWidget*>(deleteButton_), static_cast<const QWidget*>(cancelButton_),
                                 static_cast<const QWidget*>(doneButton_)}) {
    if (!control) continue;
    if (right > 20) right += 10;
    right += std::max(control->sizeHint().width(), control->minimumWidth());
  }
  return editortext::minPopoverWidth(left, right);
}

double QBCaptionPageEditingViewController::preferredWidth() const {
  // The larger need wins: cards wanting 500 points over a row needing 380 give 500, while a single
  // narrow card gets the row's width.
  return std::max(popoverWidthForPageCount(cardCount()), minPopoverWidth());
}

bool QBCaptionPageEditingViewController::deleteBadgeActive(int64_t index) const {
  return index >= 0 && index < cardCount() && badges_[qsizetype(index)]->property("badgeActive").toBool();
}

// Gives null for an index out of range. Callers depend on it, since currentPageIndex_ can point
// past the end between removeCard and the next focus change.
QBCaptionPageEditingTextView* QBCaptionPageEditingViewController::field(int64_t index) const {
  return index >= 0 && index < cardCount() ? fields_[qsizetype(index)] : nullptr;
}

// Gives -1 for a field not yet inserted or already removed, which notifyPreview and focusAdjacent
// use to ignore it. The cast is needed only because the list holds non-const pointers.
int64_t QBCaptionPageEditingViewController::indexOf(const QBCaptionPageEditingTextView* field) const {
  return fields_.indexOf(const_cast<QBCaptionPageEditingTextView*>(field));
}

QStringList QBCaptionPageEditingViewController::currentPageTexts() const {
  QStringList texts;
  for (const QBCaptionPageEditingTextView* field : fields_) texts << field->styledText().text;
  return texts;
}

// Makes a card and enters its three parts at the same position in the lists. The index must lie
// between 0 and cardCount(). Later cards shift up by one, so the callbacks below capture pointers
// and look up their index when they run.
void QBCaptionPageEditingViewController::insertCard(const QBStyledText& text, int64_t index) {
  auto* card = new QWidget(stripContents_);
  card->setObjectName(QStringLiteral("captionPageEditorCard"));
  card->setAttribute(Qt::WA_StyledBackground, true);
  // The selector by object name keeps the grey background off the text field inside the card.
  card->setStyleSheet(QStringLiteral("#captionPageEditorCard { background: rgb(170, 170, 170); border-radius: 8px; }"));
  card->resize(int(cardWidth_), int(kCardHeight));
  auto* effect = new QGraphicsOpacityEffect(card);
  card->setGraphicsEffect(effect);
  auto* field = new QBCaptionPageEditingTextView(card);
  field->setGeometry(10, 10, int(cardWidth_) - 20, int(kCardHeight) - 20);
  // Set before the callbacks and signals are connected, so filling a new card neither changes the
  // current index nor reaches the preview.
  field->setStyledText(text);
  // Only the first card carries the prefix. It stays first because new cards from addPage,
  // focusAdjacent and split go in after an existing one, and deleteCard refuses to remove a first
  // card with a prefix.
  if (index == 0) field->setProtectedPrefixLength(settings_.protectedPrefixLength);
  if (settings_.selectionHighlightColor) field->setSelectionBandColor(*settings_.selectionHighlightColor);
  field->onFocus = [this, field] { notifyPreview(field); };
  field->onStyleChanged = [this] { updateControls(); };
  // Returning false hands the key back to the text view, as at the outer ends of the row or for
  // Backspace in the first card. Tab and Backtab return true even when there is nowhere to go, so
  // they count as handled.
  field->onCommand = [this, field](QBCaptionPageEditingTextView::Command command) {
    using C = QBCaptionPageEditingTextView::Command;
    const int64_t i = indexOf(field);
    switch (command) {
      case C::Tab:
        focusAdjacent(field, +1, !settings_.hidesAddButton);
        return true;
      case C::Backtab:
        focusAdjacent(field, -1, false);
        return true;
      case C::MoveRight:
        if (i + 1 >= cardCount()) return false;
        // Moving right lands at the start of the next card and moving left at the end of the
        // previous one, so the arrows run through the cards as through one text.
        focusField(i + 1, true);
        return true;
      case C::MoveLeft:
        if (i <= 0) return false;
        focusField(i - 1, false);
        return true;
      case C::DeleteBackward:
        if (i <= 0) return false;
        // This removes the card whose field is running this very callback, which is why removeCard
        // defers the deletion.
        mergeIntoPrevious(i);
        return true;
      case C::Cancel:
        cancel();
        return true;
    }
    return false;
  };
  // An edit makes its card the current one and sends the new text to the preview. The whole
  // viewport is repainted because the boxes behind the lines change with the text.
  connect(field, &QTextEdit::textChanged, this, [this, field] {
    field->viewport()->update();
    notifyPreview(field);
  });
  connect(field, &QTextEdit::cursorPositionChanged, this, [this] { updateControls(); });
  connect(field, &QTextEdit::selectionChanged, this, [this] { updateControls(); });

  auto* badge = new QToolButton(stripContents_);
  badge->setObjectName(QStringLiteral("captionPageEditorDeleteCard"));
  badge->setToolTip(tr("Delete caption"));
  badge->setAccessibleName(tr("Delete caption"));
  badge->setFixedSize(20, 20);
  badge->setIconSize(QSize(14, 14));
  styleDeleteBadge(badge, true);
  badge->setCursor(Qt::ArrowCursor);
  // The position is looked up at the click, since earlier insertions and removals may have moved
  // the badge. A badge already taken from the list gives -1, which deleteCard ignores.
  connect(badge, &QToolButton::clicked, this, [this, badge] { deleteCard(badges_.indexOf(badge)); });

  fields_.insert(qsizetype(index), field);
  cards_.insert(qsizetype(index), card);
  badges_.insert(qsizetype(index), badge);
  // Children added to a parent that is already visible stay hidden until shown. layoutCards later
  // hides the badges that don't apply.
  card->show();
  badge->show();
  badge->raise();
}

// Takes the card out of the three lists, then hides and deletes its widgets. The field is a child
// of the card and goes with it. The caller must check the index and keep at least one card.
void QBCaptionPageEditingViewController::removeCard(int64_t index) {
  QWidget* card = cards_.takeAt(qsizetype(index));
  QToolButton* badge = badges_.takeAt(qsizetype(index));
  fields_.removeAt(qsizetype(index));
  // Hidden only after the lists agree again: hiding the focused card can move focus to another
  // field, whose callback then looks itself up in them.
  card->hide();
  badge->hide();
  // Deferred because the call may come from the badge's own click or from the field's key
  // handling, and both still have to return into these objects.
  card->deleteLater();
  badge->deleteLater();
}

// The width is reported first, so that if the owner resizes the popover in response, layoutCards
// sees the strip's new width. During construction the owner can't have set the callback yet and
// can ask preferredWidth instead.
void QBCaptionPageEditingViewController::cardsChanged() {
  if (onWidthChanged) onWidthChanged(preferredWidth());
  layoutCards();
  updateControls();
}

// Places cards from left to right with 12 points between them. With cards 200 wide they start at 6
// and 218, and the add button at 430, centred on the cards at 6 + (96 - 30) / 2 = 39. The running
// x stays a double, so truncating each position doesn't add up along the row.
void QBCaptionPageEditingViewController::layoutCards() {
  double x = 6;
  for (qsizetype i = 0; i < cards_.size(); ++i) {
    cards_[i]->move(int(x), 6);
    // The badge starts 6 points left of and above its card, so it overlaps the corner; the
    // contents' outer margin of 6 leaves room for this.
    badges_[i]->move(int(x - 6), 0);
    x += cardWidth_ + 12;
  }
  if (addButton_) {
    addButton_->move(int(x), int(6 + (kCardHeight - 30) / 2));
    x += 30;
  }
  // At least as wide as the viewport, so a short row still fills the strip.
  stripContents_->resize(int(std::max(x, double(strip_->viewport()->width()))), int(kStripHeight) + 6);
  for (qsizetype i = 0; i < badges_.size(); ++i) badges_[i]->setVisible(deleteBadgeVisible(i));
}

// A badge needs a second card, so that one is always left, and the first card has none while it
// holds the prefix. deleteCard checks the same two conditions itself.
bool QBCaptionPageEditingViewController::deleteBadgeVisible(int64_t index) const {
  if (settings_.hidesAddButton || cardCount() < 2) return false;
  return !(index == 0 && fields_.first()->protectedPrefixLength() > 0);
}

double QBCaptionPageEditingViewController::cardOpacity(int64_t index) const {
  return index == currentPageIndex_ ? 1.0 : 0.6;
}

// Brings opacity, badges and buttons in line with the current card and its selection. It runs on
// caret, selection and style changes as well as after structural ones, so it must not edit text or
// move focus. With no card at the current index, Split is disabled and Bold and Italic are
// unchecked.
void QBCaptionPageEditingViewController::updateControls() {
  for (qsizetype i = 0; i < cards_.size(); ++i) {
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(cards_[i]->graphicsEffect()))
      effect->setOpacity(cardOpacity(i));
    styleDeleteBadge(badges_[i], i == currentPageIndex_);
  }
  previousButton_->setEnabled(currentPageIndex_ > 0);
  nextButton_->setEnabled(currentPageIndex_ < cardCount() - 1);
  const QBCaptionPageEditingTextView* active = field(currentPageIndex_);
  if (splitButton_)
    splitButton_->setEnabled(active && editortext::splitEnabled(active->toPlainText(), active->selectedRange(),
                                                                active->protectedPrefixLength()));
  boldButton_->setChecked(active && active->selectionHasFontTrait(editortext::Bold));
  italicButton_->setChecked(active && active->selectionHasFontTrait(editortext::Italic));
}

// The one place where currentPageIndex_ changes after construction. The index is set before the
// callback runs, so the owner already sees the new current card.
void QBCaptionPageEditingViewController::notifyPreview(QBCaptionPageEditingTextView* field) {
  const int64_t index = indexOf(field);
  if (index < 0) return;
  currentPageIndex_ = index;
  updateControls();
  if (onPreviewText) onPreviewText(field->styledText());
}

// Focuses a card, sets the caret, scrolls it into view and previews it. New cards must have been
// laid out by cardsChanged first, or the scrolling would use an old position.
void QBCaptionPageEditingViewController::focusField(int64_t index, bool caretAtStart) {
  QBCaptionPageEditingTextView* target = field(index);
  if (!target) return;
  target->setFocus(Qt::OtherFocusReason);
  // characterCount includes the final paragraph separator: "Hi" counts 3, so the end is 2.
  const qsizetype end = target->document()->characterCount() - 1;
  // For the first card, a caret asked for at 0 is held after the protected prefix by the text
  // view.
  target->setSelectedRange({caretAtStart ? 0 : end, 0});
  strip_->ensureWidgetVisible(cards_[qsizetype(index)], 0, 0);
  // Called explicitly because setFocus sends no focus event when the field already has focus.
  notifyPreview(target);
}

void QBCaptionPageEditingViewController::focusInitialCard() { focusField(currentPageIndex_, false); }

bool QBCaptionPageEditingViewController::lastPageIsEmpty() const {
  return !editortext::hasContent(fields_.last()->toPlainText());
}

// A blank last card is reused instead of adding another, so repeated clicks don't pile up empty
// cards.
void QBCaptionPageEditingViewController::addPage() {
  if (!lastPageIsEmpty()) {
    insertCard(QBStyledText(), cardCount());
    cardsChanged();
  }
  focusField(cardCount() - 1, false);
}

// Moves by delta from the given card and returns whether a card was focused. Past the end it can
// append one, but only if asked to and if the last card has content. From the last of three filled
// cards, +1 makes card 3 and focuses it; -1 from card 0 does nothing.
bool QBCaptionPageEditingViewController::focusAdjacent(QBCaptionPageEditingTextView* from, int delta,
                                                       bool createIfNeeded) {
  const int64_t index = indexOf(from);
  if (index < 0) return false;
  int64_t j = index + delta;
  if (j < 0) return false;
  if (j >= cardCount()) {
    if (!createIfNeeded || lastPageIsEmpty()) return false;
    insertCard(QBStyledText(), cardCount());
    cardsChanged();
    j = cardCount() - 1;
  }
  focusField(j, false);
  return true;
}

void QBCaptionPageEditingViewController::focusPreviousCard() {
  if (currentPageIndex_ >= 1) focusField(currentPageIndex_ - 1, false);
}
void QBCaptionPageEditingViewController::focusNextCard() {
  if (currentPageIndex_ + 1 < cardCount()) focusField(currentPageIndex_ + 1, false);
}

void QBCaptionPageEditingViewController::split() {
  QBCaptionPageEditingTextView* active = field(currentPageIndex_);
  if (!splitButton_ || !active) return;
  // Computed in full before the field is changed, because it depends on the field's present text
  // and selection.
  const editortext::SplitResult result =
      editortext::split(active->styledText(), active->selectedRange(), active->protectedPrefixLength());
  if (!result.happens) return;
  const int64_t i = currentPageIndex_;
  active->setStyledText(result.before);
  // The pieces keep their order after the split card: with i = 1, two new cards go to positions 2
  // and 3.
  for (qsizetype k = 0; k < result.newCards.size(); ++k) insertCard(result.newCards[k], i + 1 + k);
  cardsChanged();
  // The caret goes to the end of the first new card; the limit covers a result without new cards
  // after the last one.
  focusField(std::min(i + 1, cardCount() - 1), false);
}

// Joins a card's text onto the one before it and puts the caret where merge says. focusField isn't
// used because it can only put the caret at the start or the end.
void QBCaptionPageEditingViewController::mergeIntoPrevious(int64_t index) {
  if (index < 1 || index >= cardCount()) return;
  QBCaptionPageEditingTextView* previous = fields_[qsizetype(index - 1)];
  // Both texts are read before removeCard takes the second field out of the list.
  const editortext::MergeResult merged =
      editortext::merge(previous->styledText(), fields_[qsizetype(index)]->styledText());
  previous->setStyledText(merged.text);
  removeCard(index);
  cardsChanged();
  previous->setFocus(Qt::OtherFocusReason);
  previous->setSelectedRange({std::min(merged.caret, merged.text.text.size()), 0});
  strip_->ensureWidgetVisible(cards_[qsizetype(index - 1)], 0, 0);
  notifyPreview(previous);
}

void QBCaptionPageEditingViewController::deleteCard(int64_t index) {
  if (index < 0 || index >= cardCount() || cardCount() < 2) return;
  if (index == 0 && fields_.first()->protectedPrefixLength() > 0) return;
  removeCard(index);
  cardsChanged();
  // Focus goes to the card on the left, or to the new first card when the first was deleted. This
  // also repairs currentPageIndex_, which may be out of range after the removal.
  focusField(index == 0 ? 0 : index - 1, false);
}

void QBCaptionPageEditingViewController::toggleBold() {
  if (QBCaptionPageEditingTextView* active = field(currentPageIndex_)) active->toggleFontTrait(editortext::Bold);
  // A click has already flipped the checkable button. Refreshing sets it back to what the text
  // shows, in case the toggle changed nothing.
  updateControls();
}

void QBCaptionPageEditingViewController::toggleItalic() {
  if (QBCaptionPageEditingTextView* active = field(currentPageIndex_)) active->toggleFontTrait(editortext::Italic);
  updateControls();
}

// Hands over the styled texts of all cards from left to right, blank ones included. Without a
// handler nothing is collected.
void QBCaptionPageEditingViewController::done() {
  if (!onDone) return;
  QList<QBStyledText> texts;
  for (const QBCaptionPageEditingTextView* field : fields_) texts.append(field->styledText());
  onDone(texts);
}

void QBCaptionPageEditingViewController::cancel() {
  if (onCancel) onCancel();
}

void QBCaptionPageEditingViewController::deletePressed() {
  if (onDelete) onDelete();
}

// Catches keys that the focused child passed on, such as Escape while a button has focus. The mask
// test accepts Ctrl together with other modifiers, so Ctrl+Shift+Return also finishes.
void QBCaptionPageEditingViewController::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & Qt::ControlModifier)) {
    done();
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    cancel();
    return;
  }
  QWidget::keyPressEvent(event);
}

#include "moc_QBCaptionPageEditingViewController.cpp"

/*
 * Shows search results in a two-column table below a speaker filter and a search field, and passes
 * the user's input on to a controller. Typing, Return, filter choices and row choices reach the
 * controller through connections made once in the constructor; it answers through the
 * SearchPanelView overrides, which fill the model, select rows and set texts. The delegate paints
 * from the model's results and asks the controller for colours and excerpts at paint time. Signal
 * blockers and the table's quiet_ flag keep changes made by the panel from coming back as user
 * input.
 */
#include "transcript/QBSearchViewController.h"

#include "widgets/SharedViews.h"
#include "state/TextMetrics.h"
#include "model/QBSpeaker.h"
#include "transcript/QBTranscriptCells.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <cmath>

namespace {

QColor toQColor(const QBColor& c) { return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)); }

constexpr int kMargin = 8;
constexpr int kHeaderHeight = 24;
constexpr int kSpeakerColumnWidth = 110;

}  // namespace

// The results as the table last took them.
class SearchResultsModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  // The swap has to happen between the two reset calls, so that the table drops its old indexes
  // and its selection and then reads the new rows.
  void setResults(std::vector<QBTranscriptSearchResultPtr> results) {
    beginResetModel();
    results_ = std::move(results);
    endResetModel();
  }
  // The pointer leads into results_, so it must not be kept past the next setResults(). A row
  // outside the list, including the -1 of an invalid index, gives null.
  const QBTranscriptSearchResultPtr* resultAt(int row) const {
    return row >= 0 && size_t(row) < results_.size() ? &results_[size_t(row)] : nullptr;
  }
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(results_.size()); }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
  // The delegate paints from resultAt() and not from these strings, so a change to the text here
  // does not alter the painted cells.
  QVariant data(const QModelIndex& index, int role) const override {
    const auto* r = resultAt(index.row());
    if (!r || role != Qt::DisplayRole) return {};
    if (index.column() == 1) return (*r)->abstract;
    return (*r)->speaker && !(*r)->speaker->name().isEmpty() ? (*r)->speaker->name() : QStringLiteral("Unknown Speaker");
  }

 private:
  std::vector<QBTranscriptSearchResultPtr> results_;
};

namespace {

// Draws a results row: its 20 points on top of the 25 it takes, at half opacity unless selected.
// The speaker cell is a tab in the speaker's colour; the words cell a light band with the excerpt
// in black, its matches bold, unheard words dimmed and the current word in the brand colour.
class SearchRowDelegate : public QStyledItemDelegate {
 public:
  // Takes the controller pointer by reference because the delegate is made while that pointer is
  // still null and setController() changes it later. The paint methods therefore test it on every
  // use. Model and pointer must both outlive the delegate.
  SearchRowDelegate(const SearchResultsModel& model, const TranscriptSearchController* const& controller,
                    QObject* parent)
      : QStyledItemDelegate(parent), model_(model), controller_(controller) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return QSize(100, int(TranscriptSearchController::kRowStep));
  }

  // save() and restore() keep the opacity, clip, font and pen set for one cell from leaking into
  // the next. The return for a missing result comes before save(), so the pair stays balanced.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* result = model_.resultAt(index.row());
    if (!result) return;
    painter->save();
    painter->setOpacity(option.state & QStyle::State_Selected ? 1.0 : 0.5);
    QRectF cell(option.rect);
    cell.setHeight(TranscriptSearchController::kRowHeight);
    QFont font = TextMetrics::systemFontOfSize(12);
    if (index.column() == 0) {
      paintSpeaker(painter, cell, **result, font);
    } else {
      paintWords(painter, cell, **result, index.row(), font);
    }
    painter->restore();
  }

 private:
  // Colour and name fall back separately. The tab turns header grey without a controller, a
  // speaker or a colour for that speaker, while only a missing or empty name gives "Unknown
  // Speaker", so an unnamed speaker can still have a coloured tab.
  void paintSpeaker(QPainter* painter, const QRectF& cell, const QBTranscriptSearchResult& r, QFont font) const {
    std::optional<QBColor> colour;
    if (controller_ && r.speaker) colour = controller_->speakerColor(r.speaker);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(QBSpeakerNameBackground::tabPath(cell),
                      colour ? toQColor(*colour) : toQColor(TranscriptSearchController::kHeaderGrey));
    // The bold font must be set before fontMetrics() is read below, or the name would be shortened
    // to the width of the regular face.
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(Qt::white);
    const QString name =
        r.speaker && !r.speaker->name().isEmpty() ? r.speaker->name() : QStringLiteral("Unknown Speaker");
    const QRectF text = cell.adjusted(6, 0, -2, 0);
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                      painter->fontMetrics().elidedText(name, Qt::ElideRight, int(text.width())));
  }

  void paintWords(QPainter* painter, const QRectF& cell, const QBTranscriptSearchResult& r, int row, QFont font) const {
    painter->fillRect(cell, QColor::fromRgbF(0.925f, 0.925f, 0.925f));
    // Without a controller there is no excerpt to ask for, and the row stays an empty band.
    if (!controller_) return;
    const auto excerpt = controller_->excerptForRow(r, row);
    QList<QTextLayout::FormatRange> formats;
    const auto add = [&formats](const QBTranscriptSearchResult::Range& range, const QTextCharFormat& f) {
      formats.append({int(range.location), int(range.length), f});
    };
    QTextCharFormat dim;
    dim.setForeground(toQColor(excerpt.dimmedColor));
    // Where formats overlap, the one added later wins for the properties it sets. The order
    // dimmed, bold, current thus lets the current word keep its colour even inside a dimmed range,
    // while bold sets only the weight and combines with either colour.
    for (const auto& range : excerpt.dimmed) add(range, dim);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    for (const auto& range : excerpt.bold) add(range, bold);
    if (excerpt.current) {
      QTextCharFormat current;
      current.setForeground(toQColor(excerpt.currentColor));
      add(*excerpt.current, current);
    }
    QTextLayout layout(excerpt.text, font);
    layout.setFormats(formats);
    QTextOption opt;
    // Without wrapping, one createLine() takes the excerpt as a single line, and what runs past
    // the cell is cut off by the clip below instead of moving to a second line.
    opt.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(opt);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // No line width was set, so the line is given its full extent here; its height can be used
    // only after this call.
    layout.endLayout();
    if (!line.isValid()) return;
    painter->setPen(Qt::black);
    painter->setClipRect(cell.adjusted(4, 0, -2, 0));
    const double y = cell.top() + (cell.height() - line.height()) / 2;
    layout.draw(painter, QPointF(cell.left() + 6, y));
  }

  const SearchResultsModel& model_;
  const TranscriptSearchController* const& controller_;
};

}  // namespace

QBTableViewSearch::QBTableViewSearch(QWidget* parent) : QTableView(parent) {}

// The base handler may change the selection and so run selectionChanged(). quiet_ silences that,
// and the row is emitted once afterwards, whether or not the selection changed. What is sent is
// the row selected after the press; with none selected, nothing is sent.
void QBTableViewSearch::mousePressEvent(QMouseEvent* event) {
  quiet_ = true;
  QTableView::mousePressEvent(event);
  quiet_ = false;
  // Also a click on the selected row: its result is located again.
  const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
  if (!rows.isEmpty()) emit rowChosen(rows.front().row());
}

// Reports changes that come by keyboard. Presses are left to mousePressEvent(), and
// reloadResults() and selectRow() set quiet_ so that their own changes are not taken for a user's
// choice. A selection that becomes empty is not reported.
void QBTableViewSearch::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  QTableView::selectionChanged(selected, deselected);
  if (quiet_) return;
  const QModelIndexList rows = selectionModel()->selectedRows();
  if (!rows.isEmpty()) emit rowChosen(rows.front().row());
}

// controller_ is still null here. The lambdas connected below read it when they run, so the
// connections stay valid when the controller is set, exchanged or removed.
QBSearchViewController::QBSearchViewController(QWidget* parent)
    : PanelView(QStringLiteral("searchView"), Appearance::kSearchPanel, parent) {
  setPalette(Appearance::lightPanelPalette());

  speakerNameBackground_ = new QBSpeakerNameBackground(this);
  speakerNameBackground_->setObjectName(QStringLiteral("searchSpeakerHeader"));
  speakerNameBackground_->setBackgroundColor(toQColor(TranscriptSearchController::kHeaderGrey));
  speakerPopUpButton_ = new QBPopUpButton(speakerNameBackground_);
  speakerPopUpButton_->setObjectName(QStringLiteral("speakerPopUpButton"));
  speakerPopUpButton_->setPalette(Appearance::darkPalette());
  speakerPopUpButton_->addItem(QStringLiteral("Any Speaker"));

  searchField_ = new QLineEdit(this);
  searchField_->setObjectName(QStringLiteral("transcriptSearchField"));
  searchField_->setPlaceholderText(QStringLiteral("Search"));
  searchField_->setClearButtonEnabled(true);
  // A dark field: its text and insertion point are white.
  searchField_->setPalette(Appearance::darkPalette());
  searchField_->installEventFilter(this);

  model_ = new SearchResultsModel(this);
  tableView_ = new QBTableViewSearch(this);
  tableView_->setObjectName(QStringLiteral("searchResultsTable"));
  tableView_->setModel(model_);
  tableView_->setItemDelegate(new SearchRowDelegate(*model_, controller_, tableView_));
  tableView_->horizontalHeader()->hide();
  tableView_->verticalHeader()->hide();
  tableView_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  tableView_->verticalHeader()->setDefaultSectionSize(int(TranscriptSearchController::kRowStep));
  tableView_->horizontalHeader()->setStretchLastSection(true);
  tableView_->setShowGrid(false);
  tableView_->setFrameShape(QFrame::NoFrame);
  tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
  tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // resultsVisibleTop() and scrollResultsTo() treat the scroll bar's value as a pixel offset,
  // which holds only in this mode; scrolling per item would make it a row number.
  tableView_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  tableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tableView_->verticalScrollBar()->setPalette(Appearance::darkPalette());
  tableView_->setFocusPolicy(Qt::StrongFocus);
  QPalette tablePalette = palette();
  tablePalette.setColor(QPalette::Base, Appearance::kSearchPanel);
  // A selected row shows only by its full opacity.
  tablePalette.setColor(QPalette::Highlight, Qt::transparent);
  tableView_->setPalette(tablePalette);

  noResultsDisplay_ = new QWidget(this);
  noResultsDisplay_->setObjectName(QStringLiteral("noResultsDisplay"));
  noResultsMessage_ = new QLabel(QStringLiteral("No search results"), noResultsDisplay_);
  noResultsMessage_->setObjectName(QStringLiteral("noResultsMessage"));
  noResultsMessage_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  QPalette messagePalette = noResultsMessage_->palette();
  messagePalette.setColor(QPalette::WindowText, Appearance::grey(0x8e));
  noResultsMessage_->setPalette(messagePalette);

  // For typed text Qt sends textEdited before textChanged, so the controller hears that editing
  // began before it is asked to search. editingBegan_ lets the notice through once per stay in the
  // field.
  connect(searchField_, &QLineEdit::textEdited, this, [this] {
    if (!editingBegan_ && controller_) controller_->searchFieldBeganEditing();
    editingBegan_ = true;
  });
  // Unlike textEdited, this also fires when code changes the text, which is why setSearchText()
  // blocks the field's signals.
  connect(searchField_, &QLineEdit::textChanged, this, [this] {
    if (controller_) controller_->searchForString();
  });
  connect(searchField_, &QLineEdit::returnPressed, this, [this] {
    if (controller_) controller_->searchFieldReturnPressed();
  });
  // activated comes only from the user's own choice, not from setCurrentIndex().
  connect(speakerPopUpButton_, &QComboBox::activated, this, [this](int index) {
    if (controller_) controller_->changedSpeakerPopUpButton(index);
  });
  connect(tableView_, &QBTableViewSearch::rowChosen, this, [this](qint64 row) {
    if (controller_) controller_->tableViewSelectionDidChange(row);
  });
  layoutViews();
}

// The controller holds a pointer to this view, which must be cleared before the view goes. A
// controller that is destroyed first has to be taken off with setController(nullptr) beforehand.
QBSearchViewController::~QBSearchViewController() {
  if (controller_) controller_->setView(nullptr);
}

// The old controller loses its view before the new one gets it, so two controllers never drive the
// panel at once. Null is allowed and leaves the panel without a controller.
void QBSearchViewController::setController(TranscriptSearchController* controller) {
  if (controller_) controller_->setView(nullptr);
  controller_ = controller;
  if (controller_) controller_->setView(this);
}

void QBSearchViewController::performFindPanelAction(int tag) {
  if (controller_) controller_->performFindPanelAction(tag);
}

// With no controller the tag alone decides: 1 gives true, 2 and 3 give false.
bool QBSearchViewController::validateFindPanelAction(int tag) const {
  return controller_ ? controller_->validateFindPanelAction(tag) : tag != 2 && tag != 3;
}

QString QBSearchViewController::searchText() const { return searchField_->text(); }

void QBSearchViewController::setSearchText(const QString& text) {
  const QSignalBlocker block(searchField_);
  searchField_->setText(text);
}

bool QBSearchViewController::isTypingInSearchField() const { return searchField_->hasFocus(); }

void QBSearchViewController::setNoResultsMessage(const QString& message) { noResultsMessage_->setText(message); }

void QBSearchViewController::setNoResultsShown(bool shown) { noResultsDisplay_->setVisible(shown); }

// The selection does not survive the model reset, so a caller that wants a row selected must call
// selectRow() after this.
void QBSearchViewController::reloadResults(const std::vector<QBTranscriptSearchResultPtr>& results) {
  tableView_->quiet_ = true;
  model_->setResults(results);
  tableView_->quiet_ = false;
}

// Repaints the two cells of one row and leaves model and selection alone. The delegate fetches the
// excerpt again while painting, which is how a moved current word becomes visible. A row the model
// does not have is ignored.
void QBSearchViewController::refreshRow(qint64 row) {
  const QModelIndex first = model_->index(int(row), 0);
  if (!first.isValid()) return;
  QRect area = tableView_->visualRect(first).united(tableView_->visualRect(model_->index(int(row), 1)));
  tableView_->viewport()->update(area);
}

qint64 QBSearchViewController::selectedRow() const {
  const QModelIndexList rows = tableView_->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.front().row();
}

// A row outside the results clears the selection, so the -1 that selectedRow() returns for no
// selection can be passed back in.
void QBSearchViewController::selectRow(qint64 row) {
  tableView_->quiet_ = true;
  if (row < 0 || row >= model_->rowCount()) {
    tableView_->clearSelection();
  } else {
    tableView_->selectRow(int(row));
  }
  tableView_->quiet_ = false;
}

void QBSearchViewController::focusSearchField() {
  searchField_->setFocus(Qt::ShortcutFocusReason);
  // With the old text selected, the next key typed replaces it.
  searchField_->selectAll();
}

void QBSearchViewController::focusResults() { tableView_->setFocus(Qt::OtherFocusReason); }

// Rebuilds the menu with signals blocked, since clearing and refilling move the current index. A
// separator takes up an index of its own, so `selected` must count separators: after one title and
// a separator, the next title is index 2. The index sent on a user's choice counts the same way.
void QBSearchViewController::setSpeakerMenu(const std::vector<SpeakerMenuItem>& items, int selected) {
  const QSignalBlocker block(speakerPopUpButton_);
  speakerPopUpButton_->clear();
  for (const SpeakerMenuItem& item : items) {
    if (item.separator) {
      speakerPopUpButton_->insertSeparator(speakerPopUpButton_->count());
    } else {
      speakerPopUpButton_->addItem(item.title, item.tag);
    }
  }
  speakerPopUpButton_->setCurrentIndex(selected);
  layoutViews();
}

void QBSearchViewController::setHeaderColor(const QBColor& color) {
  speakerNameBackground_->setBackgroundColor(toQColor(color));
  speakerNameBackground_->update();
}

double QBSearchViewController::resultsVisibleTop() const { return tableView_->verticalScrollBar()->value(); }

// The table has no visible header, frame or horizontal scroll bar, so its height is also the
// height of the visible results.
double QBSearchViewController::resultsViewHeight() const { return tableView_->height(); }

// Rounds to the nearest pixel, 37.6 to 38; the scroll bar limits the value to its own range.
void QBSearchViewController::scrollResultsTo(double y) { tableView_->verticalScrollBar()->setValue(int(std::lround(y))); }

void QBSearchViewController::resizeEvent(QResizeEvent* event) {
  PanelView::resizeEvent(event);
  layoutViews();
}

// Only observes the field: the event is passed on, so the field still handles its loss of focus.
bool QBSearchViewController::eventFilter(QObject* watched, QEvent* event) {
  // Each stay in the search field begins its editing anew.
  if (watched == searchField_ && event->type() == QEvent::FocusOut) editingBegan_ = false;
  return PanelView::eventFilter(watched, event);
}

// At 400 by 300 the field starts at 8 + 110 + 4 = 122 and is 270 wide, and the results start at y
// = 38, 384 wide and 254 high. The lower limits keep sizes from going negative in a small panel;
// the field stays at least 40 wide even if it then passes the right edge.
void QBSearchViewController::layoutViews() {
  const int w = width();
  // The tab with the speaker filter over the speaker column, the search field over the excerpts.
  speakerNameBackground_->setGeometry(kMargin, kMargin, kSpeakerColumnWidth, kHeaderHeight);
  speakerPopUpButton_->setGeometry(2, 0, kSpeakerColumnWidth - 4, kHeaderHeight);
  const int fieldLeft = kMargin + kSpeakerColumnWidth + 4;
  searchField_->setGeometry(fieldLeft, kMargin, std::max(40, w - fieldLeft - kMargin), kHeaderHeight);
  const int top = kMargin + kHeaderHeight + 6;
  const QRect results(kMargin, top, std::max(0, w - 2 * kMargin), std::max(0, height() - top - kMargin));
  tableView_->setGeometry(results);
  // Four wider than the tab, so the excerpts start at 8 + 114 = 122, in line with the search
  // field's left edge.
  tableView_->setColumnWidth(0, kSpeakerColumnWidth + 4);
  noResultsDisplay_->setGeometry(results);
  noResultsMessage_->setGeometry(0, 24, results.width(), 24);
  speakerPopUpButton_->update();
}

#include "moc_QBSearchViewController.cpp"

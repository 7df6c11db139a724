/*
 * Shows the caption templates as a scrolling column of thumbnails, previews the one under the
 * pointer and applies the one that is clicked. Building the cells fills two lists in step,
 * templates and buttons, and a button's tag is its index in both. Mouse events from the viewport,
 * the list and the buttons all pass through one event filter, which turns them into a list
 * position and then into a hovered index. The captions manager holds the current style and shows
 * the preview; without a manager the list still works but previews and applies nothing. Ring
 * drawing follows from the current style, whether it is modified, and the hovered index, so each
 * change of these needs a selection refresh.
 */
#include "QBOpenCaptionTemplateBrowserViewController.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

#include "captions/QBCaptionsManager.h"
#include "opencaptions/OpenCaptionTemplateBrowser.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "platform/system/UserDefaults.h"
#include "state/AppState.h"
#include "transcript/EditGuards.h"

using namespace openCaptionTemplateBrowser;

namespace {

QString tr(const char* text) { return QCoreApplication::translate("OpenCaptionStyle", text); }

// One cache for the whole process, keyed by template uuid, so a reopened or reloaded browser need
// not render again. The key says nothing about the style's content: a template changed under the
// same uuid keeps its old picture until its entry is invalidated.
QHash<QString, QImage>& thumbnailCache() {
  static QHash<QString, QImage> cache;
  return cache;
}

constexpr int kInset = 12;
constexpr double kCornerRadius = 6;

}  // namespace

// ---- Thumbnail button ----

QBOpenCaptionTemplateThumbnailButton::QBOpenCaptionTemplateThumbnailButton(QWidget* parent) : QAbstractButton(parent) {
  // Without tracking, move events arrive only while a mouse button is held, and hovering would go
  // unnoticed between enter events.
  setMouseTracking(true);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The layout stretches the button to the list's width and then asks heightForWidth for the
  // height, which keeps the thumbnail's proportions at each width.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setCursor(Qt::PointingHandCursor);
}

void QBOpenCaptionTemplateThumbnailButton::setImage(const QImage& image) {
  image_ = image;
  update();
}

// A width of 0 or an invalid colour means no ring; refreshSelection passes an invalid colour to
// clear one.
void QBOpenCaptionTemplateThumbnailButton::setRing(double width, const QColor& color) {
  ringWidth_ = width;
  ringColor_ = color;
  update();
}

int QBOpenCaptionTemplateThumbnailButton::heightForWidth(int width) const {
  return static_cast<int>(std::lround(width * kThumbnailAspect));
}

QSize QBOpenCaptionTemplateThumbnailButton::sizeHint() const {
  return {static_cast<int>(kThumbnailWidth), heightForWidth(static_cast<int>(kThumbnailWidth))};
}

void QBOpenCaptionTemplateThumbnailButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
  // The clip rounds the image's corners and also cuts off the outer half of the ring's stroke. A
  // pen is centred on its path, so it is made twice as wide: a ring of 3 is drawn with a pen of 6,
  // of which 3 remain inside the edge.
  p.setClipPath(clip);
  if (!image_.isNull()) p.drawImage(QRectF(rect()), image_);
  if (ringWidth_ > 0 && ringColor_.isValid()) {
    // The ring lies inside the bounds, as a layer's border does.
    QPen pen(ringColor_, ringWidth_ * 2);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
  }
}

// ---- Corner marks ----

QBOpenCaptionTemplateCornerMarksView::QBOpenCaptionTemplateCornerMarksView(QWidget* parent) : QWidget(parent) {
  // The marks cover the whole thumbnail, so clicks and hover must pass through to the button
  // beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setObjectName(QStringLiteral("cornerMarks"));
  // Pinned to its view's four edges.
  if (parent) {
    setGeometry(parent->rect());
    parent->installEventFilter(this);
  }
}

bool QBOpenCaptionTemplateCornerMarksView::eventFilter(QObject* watched, QEvent* event) {
  // Only the geometry is followed here; the event is not consumed, so the parent still handles its
  // own resize.
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

void QBOpenCaptionTemplateCornerMarksView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(QColor::fromRgbF(0.75f, 0.75f, 0.75f, 1), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  const QRectF r = QRectF(rect()).adjusted(7.5, 7.5, -7.5, -7.5);
  constexpr double leg = 7.5;
  constexpr double radius = 1.5;
  // dx and dy are 1 or -1 and point from the corner into the view, so one path serves all four
  // corners. For the top left, at (7.5, 7.5), the line runs from (15, 7.5) to (9, 7.5), curves to
  // (7.5, 9) and ends at (7.5, 15).
  const auto corner = [&](QPointF at, double dx, double dy) {
    // Two legs meeting in a small arc at the corner, each reaching `leg` along its edge.
    QPainterPath path;
    path.moveTo(at.x() + dx * leg, at.y());
    path.lineTo(at.x() + dx * radius, at.y());
    path.quadTo(at, QPointF(at.x(), at.y() + dy * radius));
    path.lineTo(at.x(), at.y() + dy * leg);
    p.drawPath(path);
  };
  corner(r.topLeft(), 1, 1);
  corner(r.topRight(), -1, 1);
  corner(r.bottomLeft(), 1, -1);
  corner(r.bottomRight(), -1, -1);
}

// ---- Browser ----

QBOpenCaptionTemplateBrowserViewController::QBOpenCaptionTemplateBrowserViewController(const AppState& ad, QWidget* parent)
    : QWidget(parent), ad_(ad) {
  setObjectName(QStringLiteral("templateBrowser"));
  setAttribute(Qt::WA_StyledBackground);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(77, 77, 77));
  setPalette(palette);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, kInset, 0, 0);
  root->setSpacing(kInset);

  auto* label = new QLabel(tr("Show Display Types:"));
  QFont small = label->font();
  small.setPixelSize(11);
  label->setFont(small);
  filterPopUpButton_ = new QComboBox;
  filterPopUpButton_->setObjectName(QStringLiteral("filterPopUpButton"));
  filterPopUpButton_->setFont(small);
  filterPopUpButton_->addItem(tr("All"), kFilterAll);
  // The item data are the display type numbers, 0 for lines and 1 for words, which applyFilter
  // hands on for comparison with each template's own display type.
  filterPopUpButton_->addItem(tr("Lines"), qint64(0));
  filterPopUpButton_->addItem(tr("Words"), qint64(1));
  QVariant stored;
  if (ad_.captionsManager()) stored = ad_.captionsManager()->defaults().objectForKey(QString::fromLatin1(kFilterKey));
  filterPopUpButton_->setCurrentIndex(filterPopUpButton_->findData(filterFromStoredValue(stored)));
  // The activated signal comes only from a user's choice, so setting the index in code does not
  // write the stored filter.
  connect(filterPopUpButton_, &QComboBox::activated, this, [this] { filterChanged(); });
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addStretch(1);
  header->addWidget(label, 0, Qt::AlignBaseline);
  header->addWidget(filterPopUpButton_, 0, Qt::AlignBaseline);
  header->addStretch(1);
  root->addLayout(header);

  listView_ = new QWidget;
  listView_->setObjectName(QStringLiteral("listView"));
  listView_->setMouseTracking(true);
  listLayout_ = new QVBoxLayout(listView_);
  listLayout_->setContentsMargins(kInset, 0, kInset, kInset);
  listLayout_->setSpacing(static_cast<int>(kGap));
  listLayout_->setAlignment(Qt::AlignTop);
  scrollView_ = new QScrollArea;
  scrollView_->setObjectName(QStringLiteral("scrollView"));
  scrollView_->setFrameShape(QFrame::NoFrame);
  scrollView_->setWidgetResizable(true);
  scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scrollView_->setWidget(listView_);
  scrollView_->viewport()->setAutoFillBackground(false);
  // This must follow setWidget, which turns background filling on for the widget it takes;
  // otherwise the list would paint over the browser's grey.
  listView_->setAutoFillBackground(false);
  scrollView_->viewport()->setMouseTracking(true);
  scrollView_->viewport()->installEventFilter(this);
  listView_->installEventFilter(this);
  // Scrolling moves cells under a resting pointer without a mouse move, so the hover has to be
  // worked out again here.
  connect(scrollView_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { listDidScroll(); });
  root->addWidget(scrollView_, 1);

  buildCells();
  applyFilter();
  refreshSelection();
}

QBOpenCaptionTemplateBrowserViewController::~QBOpenCaptionTemplateBrowserViewController() = default;

QColor QBOpenCaptionTemplateBrowserViewController::hoverRingColor() {
  // Taken as the same sRGB values, as the templates take their colours.
  return QColor::fromRgbF(0.2f, 0.84f, 0.29f, 1);
}

void QBOpenCaptionTemplateBrowserViewController::invalidateCachedThumbnailForTemplateUUID(const QString& uuid) {
  if (!uuid.isEmpty()) thumbnailCache().remove(uuid);
}

bool QBOpenCaptionTemplateBrowserViewController::hasCachedThumbnailForTemplateUUID(const QString& uuid) {
  return thumbnailCache().contains(uuid);
}

QImage QBOpenCaptionTemplateBrowserViewController::cachedThumbnailForTemplate(QBCaptionsManager& manager,
                                                                              const QBOpenCaptionTemplatePtr& style) {
  if (!style) return {};
  const auto found = thumbnailCache().constFind(style->uuid());
  if (found != thumbnailCache().constEnd()) return *found;
  const QImage image = thumbnailForTemplate(manager, *style);
  // A null image is not stored, so a failed rendering is tried again at the next request instead
  // of leaving the thumbnail blank for good.
  if (!image.isNull()) thumbnailCache().insert(style->uuid(), image);
  return image;
}

QBOpenCaptionTemplateCornerMarksView* QBOpenCaptionTemplateBrowserViewController::customTemplateMarkerViewPinnedInView(
    QWidget* view) {
  auto* marks = new QBOpenCaptionTemplateCornerMarksView(view);
  marks->setGeometry(view->rect());
  // A child added to a parent that is already visible stays hidden until it is shown explicitly.
  marks->show();
  return marks;
}

void QBOpenCaptionTemplateBrowserViewController::buildCells() {
  // Deleting a button also takes it out of the layout and deletes its corner marks, which are its
  // child.
  qDeleteAll(thumbnailButtons_);
  thumbnailButtons_.clear();
  templates_.clear();
  QBCaptionsManager* manager = ad_.captionsManager();
  const std::vector<Entry> list = entries(ad_.openCaptionTemplatesUser());
  for (size_t i = 0; i < list.size(); ++i) {
    const Entry& entry = list[i];
    templates_.append(entry.style);
    auto* button = new QBOpenCaptionTemplateThumbnailButton(listView_);
    button->setProperty("tag", qint64(i));
    button->setToolTip(entry.style->name());
    button->setAccessibleName(entry.style->name());
    if (manager) button->setImage(cachedThumbnailForTemplate(*manager, entry.style));
    button->installEventFilter(this);
    connect(button, &QAbstractButton::clicked, this, [this, i] { buttonPressedTemplate(qint64(i)); });
    if (entry.saved) customTemplateMarkerViewPinnedInView(button);
    listLayout_->addWidget(button);
    thumbnailButtons_.append(button);
  }
}

qint64 QBOpenCaptionTemplateBrowserViewController::selectedFilter() const {
  return filterPopUpButton_->currentData().toLongLong();
}

void QBOpenCaptionTemplateBrowserViewController::applyFilter() {
  const qint64 filter = selectedFilter();
  for (int i = 0; i < thumbnailButtons_.size(); ++i) {
    // Filtered cells stay in both lists, so tags remain valid; the layout gives hidden buttons no
    // space.
    thumbnailButtons_[i]->setHidden(!isShown(templates_[i]->displayType(), filter));
  }
}

void QBOpenCaptionTemplateBrowserViewController::filterChanged() {
  if (QBCaptionsManager* manager = ad_.captionsManager()) {
    manager->defaults().setInteger(QString::fromLatin1(kFilterKey), selectedFilter());
  }
  endHover();
  applyFilter();
}

void QBOpenCaptionTemplateBrowserViewController::reloadTemplates() {
  // The hover ends before the rebuild because the hovered index refers to the old lists and could
  // name another template afterwards.
  endHover();
  buildCells();
  applyFilter();
  refreshSelection();
}

void QBOpenCaptionTemplateBrowserViewController::refreshSelection() {
  applyFilter();
  QBCaptionsManager* manager = ad_.captionsManager();
  // With no manager or no current style, the comparison below gets an empty uuid.
  const QBOpenCaptionTemplatePtr current = manager ? manager->openCaptionTemplate() : nullptr;
  const bool modified = manager && manager->isOpenCaptionTemplateModified();
  const QBColor& brand = ad_.brandColor();
  const QColor brandColor = QColor::fromRgbF(float(brand.red), float(brand.green), float(brand.blue), float(brand.alpha));
  for (int i = 0; i < thumbnailButtons_.size(); ++i) {
    const RingState ring = ringFor(i, templates_[i]->uuid(), current ? current->uuid() : QString(), modified, hoveredIndex_);
    thumbnailButtons_[i]->setRing(ring.width, ring.ring == Ring::Hover   ? hoverRingColor()
                                              : ring.ring == Ring::Brand ? brandColor
                                                                         : QColor());
  }
}

void QBOpenCaptionTemplateBrowserViewController::scrollToTop() { scrollView_->verticalScrollBar()->setValue(0); }

void QBOpenCaptionTemplateBrowserViewController::endHover() {
  // The index is cleared first because the refresh reads it to choose the rings.
  hoveredIndex_ = -1;
  refreshSelection();
  if (QBCaptionsManager* manager = ad_.captionsManager()) manager->hideOpenCaptionTemplateHoverPreview();
}

qint64 QBOpenCaptionTemplateBrowserViewController::cellIndexAtPoint(const QPointF& point) const {
  std::vector<Cell> cells;
  for (QBOpenCaptionTemplateThumbnailButton* button : thumbnailButtons_) {
    if (button->isHidden()) continue;
    const QRect g = button->geometry();
    // The lower edge is top plus height, since QRect::bottom() is one less: a cell at 10 with
    // height 90 ends at 100, not 99. The tag is passed along because hidden cells are skipped, so
    // a position in this vector is not a template index.
    cells.push_back({double(g.top()), double(g.top() + g.height()), button->property("tag").toLongLong()});
  }
  return cellIndexAtY(point.y(), cells);
}

void QBOpenCaptionTemplateBrowserViewController::hoverAtPoint(const QPointF& point) {
  const qint64 index = cellIndexAtPoint(point);
  // Moves within one cell stop here, so the preview is requested once per cell entered, not once
  // per mouse move.
  if (index == hoveredIndex_) return;
  if (index < 0) return endHover();
  hoveredIndex_ = index;
  refreshSelection();
  if (QBCaptionsManager* manager = ad_.captionsManager()) manager->showOpenCaptionTemplateHoverPreview(templates_[index]);
}

void QBOpenCaptionTemplateBrowserViewController::listDidScroll() {
  if (!window() || !isVisible()) return;
  // The pointer rests while the list moves under it: the template now under it is previewed.
  const QPoint inViewport = scrollView_->viewport()->mapFromGlobal(QCursor::pos());
  // The list is taller than its visible part, so a pointer outside the viewport could still match
  // a cell that is scrolled out of sight.
  if (!scrollView_->viewport()->rect().contains(inViewport)) return;
  hoverAtPoint(listView_->mapFromGlobal(QCursor::pos()));
}

void QBOpenCaptionTemplateBrowserViewController::buttonPressedTemplate(qint64 tag) {
  if (tag < 0 || tag >= templates_.size()) return;
  // A computer that only views the file keeps the preview but cannot change the file's style.
  if (!EditGuards::fileIsEditable(ad_)) return;
  // The hover is cleared by hand rather than through endHover, which would hide the preview the
  // normal way. Here the manager drops it for the apply, and does so before the new style is set.
  hoveredIndex_ = -1;
  refreshSelection();
  QBCaptionsManager* manager = ad_.captionsManager();
  if (!manager) return;
  manager->dropOpenCaptionTemplateHoverPreviewForApply();
  manager->applyOpenCaptionTemplate(templates_[tag], tr("Choose Template"));
  if (hide_) hide_();
}

bool QBOpenCaptionTemplateBrowserViewController::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::MouseMove:
      // Positions are relative to whichever watched widget got the event, so they go through
      // global coordinates into the list's, the ones the cell geometries use.
      if (widget) hoverAtPoint(listView_->mapFromGlobal(widget->mapToGlobal(static_cast<QMouseEvent*>(event)->position())));
      break;
    case QEvent::Enter:
      if (widget) hoverAtPoint(listView_->mapFromGlobal(widget->mapToGlobal(static_cast<QEnterEvent*>(event)->position())));
      break;
    case QEvent::Leave:
      // Leaving the list's visible area ends the hover; moving onto a thumbnail within it does not.
      if (watched == scrollView_->viewport()) endHover();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

#include "moc_QBOpenCaptionTemplateBrowserViewController.cpp"

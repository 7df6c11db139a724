/*
 * Builds the main window and keeps its geometry in step with its state. The constructor makes the
 * toolbar, then the pages for signing in, files and transcript, and last applies the stored panel
 * states. Most child widgets are placed by hand: each PanelView gets a layout function that reads
 * members such as the viewer's aspect ratio, the tab view height and the two row progress values,
 * so a setter stores its value and then asks for a relayout. Widths of the split columns feed the
 * toolbar positions, which is why splitter moves, tab changes and resizes go through
 * updateToolbarItems. User choices live in UserDefaults and are read back from there, while clicks
 * and window events leave as signals or through callbacks.
 */
#include "MainWindow.h"

#include "widgets/SharedViewRules.h"

#include "widgets/Appearance.h"
#include "widgets/Icons.h"
#include "widgets/PanelViews.h"
#include "WindowMenus.h"
#include "WindowPopovers.h"
#include "account/QBAuthViewController.h"
#include "account/QBLogoSceneView.h"
#include "captions/CaptionsView.h"
#include "captions/QBCaptionStatsViewController.h"
#include "captions/QBCaptionToolbarView.h"
#include "captions/QBOverrideWordsControls.h"
#include "intake/QBAudioConfigurationViewController.h"
#include "intake/QBFilesPendingViewController.h"
#include "opencaptions/QBOpenCaptionAreaOverlayView.h"
#include "opencaptions/QBOpenCaptionStyleControls.h"
#include "playback/PlaybackRules.h"
#include "playback/QBPlayerView.h"
#include "playback/QBScrubBar.h"
#include "playback/QBViewerOverlayControlsView.h"
#include "timeline/TimelineContainer.h"
#include "transcript/QBCustomWordsViewController.h"
#include "transcript/QBEditingViewController.h"
#include "transcript/QBSearchViewController.h"
#include "transcript/QBSpeakerRangeControls.h"
#include "transcript/QBSpeakersViewController.h"
#include "transcript/QBTableViewTranscript.h"
#include "widgets/ToolTips.h"
#include "state/DefaultsKeys.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"

#include <QCloseEvent>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace {

using Appearance::grey;
using Appearance::kBrandColour;
using Appearance::kDarkBackground;
using Appearance::kDarkestBackground;
using Appearance::kToolbarColour;

// Icons are tinted when they are made, so a button's ground must be known by then: the light tint
// goes on dark panels, the dark one on the light transcript toolbar. makeButton chooses between
// them.
const QColor kLightIcon(0xe6, 0xe6, 0xe6);
const QColor kDarkIcon(0x2a, 0x2a, 0x2d);
// The caption type badge left of the file name, in points.
constexpr QSize kCaptionTypeBadgeSize(26, 18);

// The container's rect starts at 0,0 in its own coordinates, so this fits only a direct child of
// the container. It sets the geometry once and does not follow later resizes, so it is called from
// layout functions.
void pin(QWidget* child, QWidget* container) {
  child->setGeometry(container->rect());
}

// Rounds outwards to the smallest whole rectangle that covers r, so no fractional edge is cut off:
// a top of 10.5 and a height of 50.25 give a top of 10 and a height of 51.
QRect toRect(const QRectF& r) { return r.toAlignedRect(); }

// A tool tip that shows `text` as it is: Qt reads a tool tip that looks like markup as rich text,
// so the text goes escaped into a paragraph that keeps its spaces.
QString plainToolTip(const QString& text) {
  // An empty tool tip means none to Qt. Wrapped in a paragraph it would no longer be empty, so it
  // is returned as it came.
  if (text.isEmpty()) return text;
  return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

// The preview pill: "PREVIEW" in bold 12-point green on black at 60 %, 8 points of padding each
// side and 3 above and below.
class PreviewPill : public QWidget {
 public:
  // The pill takes its size from its label, so the font must be set before adjustSize, and the
  // label measured before the pill is resized: a label of 60 by 15 gives a pill of 76 by 21. It
  // starts hidden, and the window pointer is kept only to emit the click signal.
  explicit PreviewPill(MainWindow* window, QWidget* parent) : QWidget(parent), window_(window) {
    setObjectName(QStringLiteral("openCaptionPreviewLabel"));
    // Without this the corners outside the rounded rectangle could be filled with a background
    // instead of showing the video beneath.
    setAttribute(Qt::WA_TranslucentBackground);
    label_ = new QLabel(QCoreApplication::translate("MainWindow", "PREVIEW"), this);
    QFont font = label_->font();
    font.setPointSizeF(12);
    font.setBold(true);
    label_->setFont(font);
    QPalette pal = label_->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgbF(0.2f, 0.84f, 0.29f, 1));
    label_->setPalette(pal);
    label_->adjustSize();
    label_->move(8, 3);
    resize(label_->width() + 16, label_->height() + 6);
    setCursor(Qt::PointingHandCursor);
    const ToolTipEntry tip = previewPillToolTip();
    setToolTip(MainWindow::toolTipFor(tip.text, tip.modifiers, tip.key));
    hide();
  }
  QLabel* label() const { return label_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 153));
    p.drawRoundedRect(rect(), 6, 6);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The click counts on release and only inside the pill, so a press that is dragged off before
    // release does nothing. The signal belongs to the window, which lets listeners connect there
    // without knowing this class.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit window_->previewPillClicked();
  }

 private:
  MainWindow* window_;
  QLabel* label_;
};

// A title struck through with a thick line in its own colour (the verbatim-only button).
class StruckTitleButton : public QToolButton {
 public:
  explicit StruckTitleButton(QWidget* parent) : QToolButton(parent) {}
  void setStrikeColour(const QColor& colour) {
    strike_ = colour;
    update();
  }

 protected:
  // The button draws itself first and the line goes on top. The line is as wide as the title, not
  // the button: at a width of 50 with a 30-point title it runs from x 10 to 40, and at a height of
  // 28 it lies at y 15.
  void paintEvent(QPaintEvent* event) override {
    QToolButton::paintEvent(event);
    QPainter p(this);
    const QFontMetrics fm(font());
    const int w = fm.horizontalAdvance(text());
    const int y = height() / 2 + 1;
    p.setPen(QPen(strike_, 2));
    p.drawLine(QPointF((width() - w) / 2.0, y), QPointF((width() + w) / 2.0, y));
  }

 private:
  QColor strike_ = QColor(0xd6, 0x4c, 0x4c);
};

}  // namespace

// The text is a translation key in the "MainWindow" context and not yet a translated string, hence
// the plain char pointer. The preview pill, the navigation buttons and the tool tip table all come
// through here, so their shortcuts are written in one way.
QString MainWindow::toolTipFor(const char* text, std::uint64_t modifiers, char16_t key) {
  return toolTipWithText(QCoreApplication::translate("MainWindow", text), modifiers, key);
}

MainWindow::MainWindow(QWidget* parent) : MainWindow(UserDefaults::standard(), parent) {}

// The order of the steps matters. The toolbar is built before the tab view and the split columns,
// so its layout code tests those pointers before use. Everything from applyToolTips on works on
// finished widgets and must stay after the three pages are built.
MainWindow::MainWindow(UserDefaults& defaults, QWidget* parent) : QMainWindow(parent), defaults_(defaults) {
  setWindowTitle(QStringLiteral("Nivora"));
  setObjectName(QStringLiteral("window"));
  setMinimumSize(960, 600);
  resize(1440, 900);
  setPalette(Appearance::darkPalette());
  setFont(QFont(QStringLiteral("Noto Sans"), 10));
  // %1 is the toolbar colour and %2 the brand colour. The rules under #toolbarTranscript carry an
  // id and so win over the plain QToolButton rules, which gives dark text on the one light
  // toolbar. Selectors depend on object names and on the "segment" property, so renaming a widget
  // silently drops its style.
  setStyleSheet(QStringLiteral(
      "QToolBar#toolbar { background: %1; border: none; border-bottom: 1px solid #121214; padding: 0; margin: 0; spacing: 0; }"
      "QToolButton { border: none; border-radius: 5px; padding: 2px; color: #e6e6e6; }"
      "QToolButton:hover { background: rgba(255,255,255,0.08); }"
      "QToolButton:pressed, QToolButton:checked { background: rgba(255,255,255,0.16); }"
      "QToolButton:disabled { color: #6f6f73; }"
      "#toolbarTranscript QToolButton { color: #202022; }"
      "#toolbarTranscript QToolButton:hover { background: rgba(0,0,0,0.08); }"
      "#toolbarTranscript QToolButton:pressed, #toolbarTranscript QToolButton:checked { background: rgba(0,0,0,0.16); }"
      "#toolbarTranscript QLabel { color: #1d1d1f; }"
      "#toolbarTranscript QComboBox { color: #1d1d1f; background: #d8d8da; border: 1px solid #9a9a9e; border-radius: 4px;"
      "  padding: 1px 6px; }"
      "#toolbarTranscript QComboBox QAbstractItemView { color: #1d1d1f; background: #f2f2f3;"
      "  selection-background-color: #2f6fd6; }"
      "QToolButton#captionsButton { border: 1px solid #4a4a4f; border-radius: 6px; padding: 3px 12px;"
      "  background: #3a3a3e; font-weight: 600; }"
      "QToolButton#captionsButton:checked { background: %2; border-color: %2; color: white; }"
      "QLabel#currentFileDisplay { color: #f0f0f2; font-weight: 600; }"
      "QToolButton[segment=\"true\"] { border: 1px solid #3d3d42; border-radius: 0; padding: 3px 10px; background: #2c2c30;"
      "  color: #c8c8cc; }"
      "QToolButton[segment=\"true\"]:checked { background: #4a4a50; color: white; }"
      "QToolButton[segment=\"first\"] { }")
                    .arg(kToolbarColour.name(), kBrandColour.name()));

  popovers_ = new WindowPopovers(this);
  buildToolbar();

  tabView = new QStackedWidget(this);
  tabView->setObjectName(QStringLiteral("tabView"));
  setCentralWidget(tabView);
  buildLogIn();
  buildFiles();
  // The order of these calls fixes the page numbers: 0 for signing in, 1 for files, 2 for the
  // transcript. selectTab takes these numbers and layoutToolbar compares with 2, so a page put in
  // between would need both changed.
  tabView->addWidget(containerLogIn);
  tabView->addWidget(containerFiles);
  tabView->addWidget(buildTranscriptTab());

  applyToolTips();

  // What launch does once the window exists: the stored panel states.
  editingProgress_ = defaults_.boolForKey(DefaultsKeys::QBShowEditingControls) ? 1 : 0;
  navigationProgress_ = defaults_.boolForKey(DefaultsKeys::QBShowNavigationControls) ? 1 : 0;
  toolbarTranscriptHeight_ = window::toolbarTranscriptHeight(editingProgress_ > 0.5);
  toolbarTranscriptBottomPosition_ = window::toolbarTranscriptBottomPosition(navigationProgress_ > 0.5);
  applyControlsProgress();
  containerTimeline->hide();
  applyRightPanelTabSelection();
  // The pane was given a width in the splitter and is hidden only now; the call also works out the
  // toolbar positions again without it.
  setOpenCaptionControlsPaneShown(false);
  setNavigationButtons(false);
  selectTab(0);
  applyLogInPose(window::logInStartPose(containerLogIn->width()));

  // Installed on the application, the filter sees the events of every widget, text fields
  // included, before they do. It has to be taken off again in the destructor, and eventFilter must
  // stay cheap.
  qApp->installEventFilter(this);
}

QObject* MainWindow::timelineView() const { return containerTimeline; }
QBTimeline* MainWindow::timeline() const { return containerTimeline->timeline(); }

void MainWindow::setMissingMediaButtonVisible(bool visible) { missingMediaButton->setVisible(visible); }

// Adding the view to the layout makes it a child of filesView, which then owns it. Qt accepts a
// single layout per widget, so this is a call to make once per window.
void MainWindow::setFilesView(QWidget* view) {
  auto* host = new QVBoxLayout(filesView);
  host->setContentsMargins(0, 0, 0, 0);
  host->addWidget(view);
}

// Play needs two things at once, enabled transport controls and a ready player. Each setter stores
// its own flag and tests the other's, so they may be called in either order: enabling the controls
// before the player is ready leaves the play button grey until setPlayerReady(true).
void MainWindow::setTransportControlsEnabled(bool enabled) {
  transportControlsEnabled_ = enabled;
  for (QWidget* w : std::initializer_list<QWidget*>{playbackRatePopUp, previousVideoFrameButton, nextVideoFrameButton}) {
    w->setEnabled(enabled);
  }
  playPauseButton->setEnabled(enabled && playerReady_);
}

void MainWindow::setPlayerReady(bool ready) {
  playerReady_ = ready;
  playPauseButton->setEnabled(ready && transportControlsEnabled_);
}

MainWindow::~MainWindow() {
  // Done while this object is still whole, so that no event reaches eventFilter during the
  // teardown.
  qApp->removeEventFilter(this);
  // An alert that is still up is deleted here, ahead of the other children, which go later in
  // QObject's destructor.
  if (missingMediaAlert_) delete missingMediaAlert_.data();
}

// The icon tint follows from the parent, so toolbarTranscript, navigationButtonsContainer and the
// name "wordAttributes" must be set before buttons are made in them; otherwise those buttons get
// light icons on a light ground. The leading test keeps a null parent from matching a member that
// is still null.
QToolButton* MainWindow::makeButton(const QString& name, const QString& icon, QWidget* parent, int size) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::NoFocus);
  b->setFixedSize(size, size);
  const bool onLight = parent && (parent == toolbarTranscript || parent->objectName() == "wordAttributes" ||
                                  parent == navigationButtonsContainer);
  // An empty icon name leaves the button blank. The four outer navigation buttons start this way
  // and get their images from setNavigationButtons.
  if (!icon.isEmpty()) b->setIcon(Icons::named(icon, onLight ? kDarkIcon : kLightIcon));
  // Leaves 4 points on each side of the icon: a 32-point button carries a 24-point icon.
  b->setIconSize(QSize(size - 8, size - 8));
  return b;
}

// ---- Toolbar ---------------------------------------------------------------------------------

void MainWindow::buildToolbar() {
  toolbar = new QToolBar(this);
  toolbar->setObjectName(QStringLiteral("toolbar"));
  toolbar->setMovable(false);
  toolbar->setFloatable(false);
  // A main window offers its toolbars' toggle actions in a context menu. Hiding this action and
  // stopping the context menu leaves no way to switch off the bar, which holds the way back to the
  // files and the account button.
  toolbar->toggleViewAction()->setVisible(false);
  toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
  addToolBar(Qt::TopToolBarArea, toolbar);
  toolbar->layout()->setContentsMargins(0, 0, 0, 0);
  toolbar->layout()->setSpacing(0);
  toolbar->setContentsMargins(0, 0, 0, 0);

  // The toolbar's one item holds all of its content.
  toolbarContainerSingle = new PanelView(QStringLiteral("toolbarContainerSingle"), kToolbarColour);
  toolbarContainerSingle->setFixedHeight(44);
  toolbarContainerSingle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  QAction* item = toolbar->addWidget(toolbarContainerSingle);
  item->setObjectName(window::kToolbarItemIdentifier);
  item->setText(window::kToolbarItemLabel);

  // Made before the buttons, so it lies beneath them; siblings created later are drawn on top, and
  // the caption buttons reach over it. The caption toolbar is its child, so its positions count
  // from toolbarMiddle's left edge and not the toolbar's.
  toolbarMiddle = new DualBackground(kToolbarColour, kDarkestBackground, toolbarContainerSingle);
  toolbarMiddle->setObjectName(QStringLiteral("toolbarMiddle"));
  toolbarCaptions = new QBCaptionToolbarView(kDarkestBackground, toolbarMiddle);
  toolbarCaptions->setToolbarShown(false);

  viewFilesButton = makeButton(QStringLiteral("viewFilesButton"), QStringLiteral("NSGoBackTemplate"),
                               toolbarContainerSingle);
  connect(viewFilesButton, &QToolButton::clicked, this, [this] {
    // The state of Alt is read at the moment of the click and sent along, so the receiver need not
    // ask for it later, when the key may be up again.
    emit viewFilesButtonPressed(QApplication::keyboardModifiers().testFlag(Qt::AltModifier));
  });

  currentFileVersionDisplay = new QLabel(toolbarContainerSingle);
  currentFileVersionDisplay->setObjectName(QStringLiteral("currentFileVersionDisplay"));
  currentFileVersionDisplay->setText(QStringLiteral("v3"));
  currentFileVersionDisplay->setAlignment(Qt::AlignCenter);
  currentFileVersionDisplay->setStyleSheet(
      "background: #5a4a1e; color: #f3d37a; border-radius: 4px; font-size: 8pt; font-weight: 700;");
  currentFileCaptionTypeDisplay = new QLabel(toolbarContainerSingle);
  currentFileCaptionTypeDisplay->setObjectName(QStringLiteral("currentFileCaptionTypeDisplay"));
  currentFileCaptionTypeDisplay->setAlignment(Qt::AlignCenter);
  currentFileDisplay = new QLabel(toolbarContainerSingle);
  currentFileDisplay->setObjectName(QStringLiteral("currentFileDisplay"));
  // A file's name is the user's own text, never markup.
  currentFileDisplay->setTextFormat(Qt::PlainText);
  currentFileDisplay->setAlignment(Qt::AlignCenter);

  captionsButton = new QToolButton(toolbarContainerSingle);
  captionsButton->setObjectName(QStringLiteral("captionsButton"));
  captionsButton->setText(tr("Captions"));
  captionsButton->setCheckable(true);
  captionsButton->setFocusPolicy(Qt::NoFocus);
  connect(captionsButton, &QToolButton::clicked, this, &MainWindow::captionsButtonPressed);

  captionSettingsButton = makeButton(QStringLiteral("captionSettingsButton"), QStringLiteral("slider.horizontal.3"),
                                     toolbarContainerSingle);
  captionSettingsButton->setAccessibleDescription(tr("Captions Settings"));
  connect(captionSettingsButton, &QToolButton::clicked, this, &MainWindow::captionSettingsButtonPressed);
  captionPositionButton = makeButton(QStringLiteral("captionPositionButton"), QStringLiteral("caption-small-none"),
                                     toolbarContainerSingle);
  viewingOnlyButton = makeButton(QStringLiteral("viewingOnlyButton"), QStringLiteral("eye"), toolbarContainerSingle);
  connect(viewingOnlyButton, &QToolButton::clicked, this, &MainWindow::viewingOnlyButtonPressed);
  missingMediaButton = makeButton(QStringLiteral("missingMediaButton"), QStringLiteral("exclamationmark.triangle"),
                                  toolbarContainerSingle);
  missingMediaButton->hide();
  connect(missingMediaButton, &QToolButton::clicked, this, &MainWindow::missingMediaPressed);
  accountButton = makeButton(QStringLiteral("accountButton"), QStringLiteral("person.crop.circle"),
                             toolbarContainerSingle, 30);
  connect(accountButton, &QToolButton::clicked, this, &MainWindow::accountButtonPressed);

  // These describe an open file, and none is open at the start. An explicit hide outlasts the
  // showing of the window; showCaptionsButton and setCurrentFileCaptionTypeBadge bring back two of
  // them.
  for (QWidget* w : std::initializer_list<QWidget*>{viewFilesButton, currentFileDisplay, currentFileVersionDisplay,
                                                     currentFileCaptionTypeDisplay, captionsButton}) {
    w->hide();
  }
  toolbarContainerSingle->setLayoutFunction([this](PanelView* c) { layoutToolbar(c); });
}

// Gathers the current column widths, turns them into toolbar positions and lays the toolbar out at
// once. Call it after anything that changes a column's width or whether it is shown. The pointers
// are tested because the toolbar exists before the columns do.
void MainWindow::updateToolbarItems() {
  window::ToolbarInputs in;
  in.tabViewWidth = tabView ? tabView->width() : width();
  in.speakersWidth = speakersBackground ? speakersBackground->width() : 0;
  in.rightPanelWidth = containerRightPanel ? containerRightPanel->width() : 0;
  // isHidden asks whether the pane itself was hidden. isVisible would also be false whenever
  // another page is in front, and the toolbar would then be computed as if the pane were closed.
  in.openCaptionControlsShown = containerOpenCaptionControls && !containerOpenCaptionControls->isHidden();
  if (in.openCaptionControlsShown) in.openCaptionControlsWidth = containerOpenCaptionControls->width();
  toolbarPositions_ = window::toolbarPositions(in);
  if (toolbarContainerSingle) layoutToolbar(toolbarContainerSingle);
}

// Places everything from the stored toolbarPositions_, which updateToolbarItems must have brought
// up to date. Name and caption positions are offsets added to T, the tab view's right edge.
// Several widgets are placed from the edge of the one before, so the order of the moves matters.
void MainWindow::layoutToolbar(PanelView* c) {
  const int h = c->height();
  const double T = tabView ? tabView->width() : c->width();
  const auto& p = toolbarPositions_;
  const bool transcript = tabView && tabView->currentIndex() == 2;
  const int speakers = speakersBackground ? speakersBackground->width() : static_cast<int>(kSpeakersWidth);

  toolbarMiddle->setVisible(transcript);
  // The middle part starts one point right of the speakers column and runs to the tab view's right
  // edge: with T 1440 and speakers 240 it is at 241, 1199 wide. Below zero the width is held at 0.
  toolbarMiddle->setGeometry(speakers + 1, 0, std::max(0, static_cast<int>(T) - speakers - 1), h);
  toolbarMiddle->setRightWidth(p.toolbarMiddleRightPanelWidth);
  // Aligned to the right edge of toolbarMiddle, in that widget's coordinates: 1199 wide with a
  // right part of 500 puts the caption toolbar at x 699.
  toolbarCaptions->setGeometry(static_cast<int>(toolbarMiddle->width() - p.toolbarMiddleRightPanelWidth), 0,
                               static_cast<int>(p.toolbarMiddleRightPanelWidth), h);

  const int mid = h / 2;
  viewFilesButton->move(12, mid - viewFilesButton->height() / 2);

  // The file name sits in a 426-point field centred over the transcript column; the badges go
  // just left of it.
  const int nameX = static_cast<int>(T + p.currentFileDisplayPosition);
  currentFileDisplay->setGeometry(nameX, mid - 11, 426, 22);
  // Shortening starts from the full name in the "fullText" property and never from the label's own
  // text, which may already be shortened; a wider font or a new layout can so bring letters back.
  // The limit of 410 leaves 16 of the field's 426 points free.
  currentFileDisplay->setText(currentFileDisplay->fontMetrics().elidedText(
      currentFileDisplay->property("fullText").toString(), Qt::ElideMiddle, 410));
  currentFileVersionDisplay->setGeometry(nameX - 28, mid - 9, 24, 18);
  currentFileCaptionTypeDisplay->setGeometry(nameX - 56, mid - 9, kCaptionTypeBadgeSize.width(),
                                            kCaptionTypeBadgeSize.height());

  const int captionsX = static_cast<int>(T + p.captionsButtonPosition);
  captionsButton->adjustSize();
  // At least 96 wide, and wider where a translated title needs it. The next two buttons start from
  // this button's right edge and move along with it.
  captionsButton->setGeometry(captionsX, mid - 14, std::max(96, captionsButton->sizeHint().width()), 28);
  captionSettingsButton->move(captionsButton->geometry().right() + 8, mid - captionSettingsButton->height() / 2);
  captionPositionButton->move(captionSettingsButton->geometry().right() + 4, mid - captionPositionButton->height() / 2);
  // The caption toolbar's controls begin after the caption buttons that reach over it.
  const int captionButtonsEnd = captionPositionButton->geometry().right() + 1 - toolbarMiddle->x();
  toolbarCaptions->setLeadingInset(std::max(8, captionButtonsEnd - toolbarCaptions->x() + 4));

  const int trailing = kToolbarAccountButtonTight ? 7 : 12;
  // From here the row is built from the right: account, then viewing-only, then missing media,
  // each placed from its right neighbour. A hidden button keeps its place, so the others do not
  // jump when it appears.
  accountButton->move(c->width() - trailing - accountButton->width(), mid - accountButton->height() / 2);
  viewingOnlyButton->move(accountButton->x() - 8 - viewingOnlyButton->width(), mid - viewingOnlyButton->height() / 2);
  missingMediaButton->move(viewingOnlyButton->x() - 4 - missingMediaButton->width(),
                           mid - missingMediaButton->height() / 2);
}

// ---- Sign-in screen --------------------------------------------------------------------------

void MainWindow::buildLogIn() {
  containerLogIn = new PanelView(QStringLiteral("containerLogIn"), grey(window::grey::kLogIn));
  logoSceneView = new QBLogoSceneView(containerLogIn);
  authView = new QBAuthViewController(containerLogIn);
  authOpacity_ = new QGraphicsOpacityEffect(authView);
  authView->setGraphicsEffect(authOpacity_);
  containerLogIn->setLayoutFunction([this](PanelView* c) { layoutLogIn(c); });
}

// Draws logInPose_ as it stands, for a fixed pose as well as for each animation frame. Despite its
// name, logoSceneCenterX serves as the left edge of a scene as large as the page, so 0 fills the
// page exactly. The form's left edge is measured from the middle: at 1440 wide and a leading of 20
// it is at 740.
void MainWindow::layoutLogIn(PanelView* c) {
  const int w = c->width();
  const int h = c->height();
  logoSceneView->setGeometry(static_cast<int>(std::lround(logInPose_.logoSceneCenterX)), 0, w, h);
  const int formWidth = 380;
  const int formHeight = static_cast<int>(window::kAuthViewHeight);
  authView->setGeometry(static_cast<int>(std::lround(w * 0.5 + logInPose_.authViewLeading)), (h - formHeight) / 2,
                        formWidth, formHeight);
  authOpacity_->setOpacity(logInPose_.formAlpha);
  // Only while the form fades: the form's own views fade with effects of their own.
  authOpacity_->setEnabled(logInPose_.formAlpha < 1);
  // An opacity of 0 alone would leave an invisible form that still takes clicks and the keyboard
  // focus.
  authView->setVisible(logInPose_.formAlpha > 0);
}

void MainWindow::applyLogInPose(const window::LogInPose& pose) {
  // A running animation would write its next frame over the pose set here.
  if (logInAnimation_) logInAnimation_->stop();
  logInPose_ = pose;
  layoutLogIn(containerLogIn);
}

// Moves from the pose shown right now, so a new target given halfway continues from there without
// a jump. One animation object is made on first use and used again for later runs.
void MainWindow::animateLogInPose(const window::LogInPose& pose, int milliseconds) {
  if (!logInAnimation_) {
    logInAnimation_ = new QVariantAnimation(this);
    logInAnimation_->setEasingCurve(QEasingCurve::InOutQuad);
  }
  logInAnimation_->stop();
  const window::LogInPose from = logInPose_;
  // Drops the lambdas of the previous run, which still hold the old start and target. Left
  // connected, they would run on each frame too and pull the pose towards the old target.
  logInAnimation_->disconnect();
  logInAnimation_->setStartValue(0.0);
  logInAnimation_->setEndValue(1.0);
  logInAnimation_->setDuration(milliseconds);
  connect(logInAnimation_, &QVariantAnimation::valueChanged, this, [this, from, pose](const QVariant& v) {
    const double t = v.toDouble();
    // A straight blend of each value; the easing is already in t. From 400 to 100 with t at 0.25
    // gives 325.
    logInPose_.logoSceneCenterX = from.logoSceneCenterX + (pose.logoSceneCenterX - from.logoSceneCenterX) * t;
    logInPose_.authViewLeading = from.authViewLeading + (pose.authViewLeading - from.authViewLeading) * t;
    logInPose_.formAlpha = from.formAlpha + (pose.formAlpha - from.formAlpha) * t;
    layoutLogIn(containerLogIn);
  });
  connect(logInAnimation_, &QVariantAnimation::finished, this, [this, pose] {
    // Sets the exact target at the end, so no rounding is left in the pose: layoutLogIn compares
    // the form's alpha with 0 and 1.
    logInPose_ = pose;
    layoutLogIn(containerLogIn);
  });
  logInAnimation_->start();
}

// ---- Files area ------------------------------------------------------------------------------

void MainWindow::buildFiles() {
  containerFiles = new PanelView(QStringLiteral("containerFiles"), grey(window::grey::kFiles));
  filesPendingView = new QBFilesPendingViewController(containerFiles);
  // The files list's place; the application puts the list's view in it once the list exists.
  filesView = new PanelView(QStringLiteral("filesView"), Appearance::kFilesPanel, containerFiles);
  filesView->setInset(true);
  containerFiles->setLayoutFunction([this](PanelView* c) {
    const window::FilesAreaFrames f = window::filesAreaFrames(c->size(), filesLayoutLarge_);
    filesPendingView->setGeometry(toRect(f.pending));
    filesView->setGeometry(toRect(f.files));
    // Called after both frames are set, so the pending view can go by the new sizes.
    filesPendingView->filesContainerResized();
  });
}

void MainWindow::setFilesLayoutLarge(bool large) {
  filesLayoutLarge_ = large;
  containerFiles->relayout();
}

// ---- Transcript tab --------------------------------------------------------------------------

QWidget* MainWindow::buildTranscriptTab() {
  // Two splitters, one in the other: the four columns side by side on top, the timeline below. The
  // order in which the columns are added also numbers the splitter's handles, on which
  // constrainSplitPosition relies.
  timelineSplit = new PanelSplitter(Qt::Vertical);
  timelineSplit->setObjectName(QStringLiteral("timelineSplit"));
  timelineSplit->setDividersFixed(true);

  transcriptSplit = new PanelSplitter(Qt::Horizontal);
  transcriptSplit->setObjectName(QStringLiteral("transcriptSplit"));

  speakersBackground = new PanelView(QStringLiteral("speakersBackground"), kDarkBackground);
  speakersView = new QBSpeakersViewController(speakersBackground);
  speakersBackground->setLayoutFunction([this](PanelView* c) { pin(speakersView, c); });
  speakersBackground->setMinimumWidth(150);

  buildTranscriptColumn();

  containerOpenCaptionControls =
      new PanelView(QStringLiteral("containerOpenCaptionControls"), grey(window::grey::kCaptionControls));
  openCaptionStyleControls = new QBOpenCaptionStyleControls(containerOpenCaptionControls);
  containerOpenCaptionControls->setLayoutFunction([this](PanelView* c) { pin(openCaptionStyleControls, c); });
  containerOpenCaptionControls->setMinimumWidth(260);

  buildRightPanel();

  transcriptSplit->addWidget(speakersBackground);
  transcriptSplit->addWidget(containerTranscript);
  transcriptSplit->addWidget(containerOpenCaptionControls);
  transcriptSplit->addWidget(containerRightPanel);
  // Only the transcript column stretches, so widening the window gives it the new space and the
  // side columns keep the widths the user chose.
  transcriptSplit->setStretchFactor(0, 0);
  transcriptSplit->setStretchFactor(1, 1);
  transcriptSplit->setStretchFactor(2, 0);
  transcriptSplit->setStretchFactor(3, 0);
  transcriptSplit->setSizes({static_cast<int>(kSpeakersWidth), 838, 300, static_cast<int>(kRightPanelWidth)});
  transcriptSplit->setConstrain([this](int p, int h) { return constrainSplitPosition(p, h); });
  // Dragging a divider sends no resize to the window, so the toolbar, whose positions follow the
  // columns, and the right panel's height rule are refreshed from here.
  connect(transcriptSplit, &QSplitter::splitterMoved, this, [this] {
    updateToolbarItems();
    refreshWordsSearchMediaTabViewHeight();
  });

  containerTimeline = new TimelineContainer();
  containerTimeline->setFixedHeight(static_cast<int>(kTimelineHeight));

  timelineSplit->addWidget(transcriptSplit);
  timelineSplit->addWidget(containerTimeline);
  timelineSplit->setStretchFactor(0, 1);
  timelineSplit->setStretchFactor(1, 0);
  timelineSplit->setDividersFixed(true);
  return timelineSplit;
}

void MainWindow::buildTranscriptColumn() {
  containerTranscript = new PanelView(QStringLiteral("containerTranscript"), grey(window::grey::kTranscript));
  containerTranscript->setMinimumWidth(520);

  tableView = new QBTableViewTranscript(containerTranscript);
  speakerRangeControls = new QBSpeakerRangeControls(tableView);
  overrideWordsControls = new QBOverrideWordsControls(tableView);
  // Both overlays hang on a line of the scrolled text: its place in the content less the scroll
  // offset gives the place on screen. A line at 1200 with the content scrolled by 1000 is at y
  // 200, so the 100-point range controls cover 150 to 250. Sideways they keep fixed distances from
  // the middle of the viewport.
  tableView->setOverlayLayout([this](QBTableViewTranscript* t) {
    const int centre = t->viewport()->width() / 2;
    // The speaker-range controls follow the current word's line as the content scrolls.
    const int y = static_cast<int>(std::lround(t->speakerRangeControlsY() - t->scrollY()));
    speakerRangeControls->setGeometry(centre - 247 - 30, y - 50, 30, 100);
    // The override button beside the first selected word's line.
    const int overrideY = static_cast<int>(std::lround(overrideWordsControlsY - t->scrollY()));
    overrideWordsControls->setGeometry(centre + 246, overrideY - 15, 30, 30);
  });
  connect(tableView, &QBTableViewTranscript::verticalScrollChanged, this, &MainWindow::transcriptScrolled);

  floatingHeaderCoverViewLeft = new PanelView(QStringLiteral("floatingHeaderCoverViewLeft"), Qt::transparent,
                                              containerTranscript);
  floatingHeaderCoverViewRight = new PanelView(QStringLiteral("floatingHeaderCoverViewRight"), Qt::transparent,
                                               containerTranscript);
  if (kHeaderCoversNeedBackground) {
    floatingHeaderCoverViewLeft->setBackground(grey(window::grey::kTranscript));
    floatingHeaderCoverViewRight->setBackground(grey(window::grey::kTranscript));
  }

  toolbarTranscript = new PanelView(QStringLiteral("toolbarTranscript"), grey(window::grey::kTranscriptToolbar),
                                    containerTranscript);
  toolbarTranscript->setPalette(Appearance::lightPanelPalette());

  editingView = new QBEditingViewController(toolbarTranscript);
  editingOpacity_ = new QGraphicsOpacityEffect(editingView);
  editingView->setGraphicsEffect(editingOpacity_);

  // Word attributes, left of the editing panel; they fade with it.
  auto* attributes = new QWidget(toolbarTranscript);
  // The name does three jobs: makeButton reads it to choose dark icons, and
  // layoutTranscriptToolbar and applyControlsProgress find the row by it. It has to be set before
  // the first button is made.
  attributes->setObjectName(QStringLiteral("wordAttributes"));
  auto* attributesLayout = new QHBoxLayout(attributes);
  attributesLayout->setContentsMargins(0, 0, 0, 0);
  attributesLayout->setSpacing(2);
  boldButton = makeButton(QStringLiteral("boldButton"), QStringLiteral("bold"), attributes);
  italicButton = makeButton(QStringLiteral("italicButton"), QStringLiteral("italic"), attributes);
  emphasisButton = makeButton(QStringLiteral("emphasisButton"), QStringLiteral("emphasis"), attributes);
  favoriteButton = makeButton(QStringLiteral("favoriteButton"), QStringLiteral("star"), attributes);
  groupWordsButton = new QToolButton(attributes);
  groupWordsButton->setObjectName(QStringLiteral("groupWordsButton"));
  // Kept in a plain QToolButton pointer, though setStrikethroughTextColor casts it back to this
  // class; a button of another type here would break that cast.
  verbatimOnlyButton = new StruckTitleButton(attributes);
  verbatimOnlyButton->setObjectName(QStringLiteral("verbatimOnlyButton"));
  // The two titles: the group-words key underlined, the verbatim key struck through.
  {
    QFont f = groupWordsButton->font();
    f.setUnderline(true);
    groupWordsButton->setFont(f);
    groupWordsButton->setText(QCoreApplication::translate("MainWindow", "grp"));
    verbatimOnlyButton->setText(QCoreApplication::translate("MainWindow", "vbm"));
    for (QToolButton* b : {groupWordsButton, verbatimOnlyButton}) {
      b->setFixedHeight(28);
      b->setFocusPolicy(Qt::NoFocus);
    }
  }
  for (QWidget* b : std::initializer_list<QWidget*>{boldButton, italicButton, emphasisButton, favoriteButton,
                                                     groupWordsButton, verbatimOnlyButton}) {
    attributesLayout->addWidget(b);
  }
  // No member points to this effect: applyControlsProgress gets it back through the widget's
  // graphicsEffect(), and the widget owns it.
  auto* attributesOpacity = new QGraphicsOpacityEffect(attributes);
  attributes->setGraphicsEffect(attributesOpacity);

  scrubBar = new QBScrubBar(toolbarTranscript);

  timeDisplay = new QLabel(QStringLiteral("00:00:00:00"), toolbarTranscript);
  timeDisplay->setObjectName(QStringLiteral("timeDisplay"));
  QFont mono(QStringLiteral("DejaVu Sans Mono"));
  mono.setPixelSize(14);
  mono.setBold(true);
  timeDisplay->setFont(mono);
  timeDisplayTypeLabel = new QLabel(QStringLiteral("TC"), toolbarTranscript);
  timeDisplayTypeLabel->setObjectName(QStringLiteral("timeDisplayTypeLabel"));
  timeDisplayTypeLabel->setAlignment(Qt::AlignCenter);
  timeDisplayTypeLabel->setStyleSheet(QStringLiteral(
      "QLabel { background: rgb(102,102,102); color: white; border-radius: 4px; font-size: 8pt; font-weight: 700; }"));

  playbackRatePopUp = new QComboBox(toolbarTranscript);
  playbackRatePopUp->setObjectName(QStringLiteral("playbackRatePopUp"));
  // The speeds of the speed keys, each item tagged with its speed in percent.
  for (const int64_t percent : playbackrules::playbackRatePopUpTags())
    playbackRatePopUp->addItem(QString::number(percent / 100.0) + QStringLiteral("×"), QVariant::fromValue<qint64>(percent));
  playbackRatePopUp->setCurrentIndex(0);
  playbackRatePopUp->setFocusPolicy(Qt::NoFocus);

  navigationButtonsContainer = new QWidget(toolbarTranscript);
  navigationButtonsContainer->setObjectName(QStringLiteral("navigationButtonsContainer"));
  auto* nav = new QHBoxLayout(navigationButtonsContainer);
  nav->setContentsMargins(0, 0, 0, 0);
  nav->setSpacing(6);
  navigationButton1 = makeButton(QStringLiteral("navigationButton1"), QString(), navigationButtonsContainer);
  navigationButton2 = makeButton(QStringLiteral("navigationButton2"), QString(), navigationButtonsContainer);
  previousWordButton = makeButton(QStringLiteral("previousWordButton"), QStringLiteral("backward.word"),
                                  navigationButtonsContainer);
  playPauseButton = makeButton(QStringLiteral("playPauseButton"), QStringLiteral("play.fill"),
                               navigationButtonsContainer, 32);
  nextWordButton = makeButton(QStringLiteral("nextWordButton"), QStringLiteral("forward.word"),
                              navigationButtonsContainer);
  navigationButton8 = makeButton(QStringLiteral("navigationButton8"), QString(), navigationButtonsContainer);
  navigationButton9 = makeButton(QStringLiteral("navigationButton9"), QString(), navigationButtonsContainer);
  for (QWidget* b : std::initializer_list<QWidget*>{navigationButton1, navigationButton2, previousWordButton,
                                                     playPauseButton, nextWordButton, navigationButton8,
                                                     navigationButton9}) {
    nav->addWidget(b);
  }
  // Stays off until setPlayerReady and setTransportControlsEnabled have both said yes.
  playPauseButton->setEnabled(false);
  navigationOpacity_ = new QGraphicsOpacityEffect(navigationButtonsContainer);
  navigationButtonsContainer->setGraphicsEffect(navigationOpacity_);

  previousVideoFrameButton = makeButton(QStringLiteral("previousVideoFrameButton"), QStringLiteral("backward.frame"),
                                        toolbarTranscript);
  nextVideoFrameButton = makeButton(QStringLiteral("nextVideoFrameButton"), QStringLiteral("forward.frame"),
                                    toolbarTranscript);

  // The layout functions are handed over last because they use every widget made above; a layout
  // run earlier would meet pointers that are not set.
  toolbarTranscript->setLayoutFunction([this](PanelView* c) { layoutTranscriptToolbar(c); });
  containerTranscript->setLayoutFunction([this](PanelView* c) { layoutTranscriptColumn(c); });
}

// The toolbar's height follows the two progress values: the editing row adds up to 75 points, and
// the navigation row takes away its bottom offset as it appears. Halfway through the editing
// animation 37.5 points are added. The transcript table gets the rest, and never less than 0 in a
// very low window.
void MainWindow::layoutTranscriptColumn(PanelView* c) {
  const double height = window::toolbarTranscriptHeight(false) + 75 * editingProgress_;
  const double bottom = window::toolbarTranscriptBottomPosition(false) * (1 - navigationProgress_);
  const int visible = static_cast<int>(std::lround(window::toolbarTranscriptVisibleHeight(height, bottom)));
  toolbarTranscript->setGeometry(0, 0, c->width(), visible);
  tableView->setGeometry(0, visible, c->width(), std::max(0, c->height() - visible));
  floatingHeaderCoverViewLeft->setGeometry(0, visible, 0, 0);
  floatingHeaderCoverViewRight->setGeometry(c->width(), visible, 0, 0);
}

// Three rows from top to bottom: editing, scrubbing, navigation. The lower two hang on the height
// of the first, so they slide as editingProgress_ changes. The column must have sized the toolbar
// before, since the width is read from it.
void MainWindow::layoutTranscriptToolbar(PanelView* c) {
  const int w = c->width();
  const int editingZone = static_cast<int>(std::lround(75 * editingProgress_));
  QWidget* attributes = c->findChild<QWidget*>(QStringLiteral("wordAttributes"));
  attributes->adjustSize();
  // Beside a wide video the toolbar narrows: the panel gives way so the attribute row stays whole.
  const window::EditingRowPlaces places = window::editingRowPlaces(w, attributes->width());
  editingView->setGeometry(places.editingX, 0, static_cast<int>(window::kEditingControlsWidth),
                           static_cast<int>(window::kEditingControlsHeight));
  // The row slides in from above as it fades. At full progress the zone is 75 and y is 23; at half
  // it is 38, giving 5 less 20, so -15; at 0 y is -40, out of sight above the toolbar.
  attributes->move(places.attributesX,
                   std::max(0, editingZone / 2 - 14) + static_cast<int>((editingProgress_ - 1) * 40));

  // Scrub row: time display, scrub bar, playback speed.
  const int rowTop = editingZone;
  timeDisplay->adjustSize();
  timeDisplay->move(12, rowTop + 20 - timeDisplay->height() / 2);
  timeDisplayTypeLabel->setGeometry(timeDisplay->geometry().right() + 6, rowTop + 12, 24, 16);
  playbackRatePopUp->adjustSize();
  playbackRatePopUp->setGeometry(w - 12 - 72, rowTop + 8, 72, 24);
  const int scrubLeft = timeDisplayTypeLabel->geometry().right() + 12;
  // The scrub bar takes what the time display and the speed menu leave free, so both must be
  // placed first. At a width of 838 the menu is at 754, and a left edge of 160 leaves 582 points.
  // When nothing is left the width is 0 and not negative.
  scrubBar->setGeometry(scrubLeft, rowTop + 10, std::max(0, playbackRatePopUp->x() - 12 - scrubLeft), 20);
  scrubBar->raise();

  // Navigation row.
  const int navTop = rowTop + 40;
  // Only the container is centred. The frame buttons hang on its right edge and do not count, so
  // hiding them leaves the play button where it is. Buttons can be wider or fewer by mode, hence
  // the new measurement each time.
  navigationButtonsContainer->adjustSize();
  navigationButtonsContainer->move(w / 2 - navigationButtonsContainer->width() / 2,
                                   navTop + 17 - navigationButtonsContainer->height() / 2);
  const int frameX = navigationButtonsContainer->geometry().right() + 18;
  previousVideoFrameButton->move(frameX, navTop + 17 - previousVideoFrameButton->height() / 2);
  nextVideoFrameButton->move(frameX + previousVideoFrameButton->width() + 2, previousVideoFrameButton->y());
}

// Carries both progress values into opacity, visibility and layout. It is called for each
// animation frame, and once from the constructor. Below 0.01 the rows are hidden altogether,
// because a fully transparent button would still take clicks.
void MainWindow::applyControlsProgress() {
  if (editingOpacity_) editingOpacity_->setOpacity(editingProgress_);
  if (toolbarTranscript) {
    if (QWidget* attributes = toolbarTranscript->findChild<QWidget*>(QStringLiteral("wordAttributes"))) {
      if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(attributes->graphicsEffect()))
        effect->setOpacity(editingProgress_);
      attributes->setVisible(editingProgress_ > 0.01);
    }
    editingView->setVisible(editingProgress_ > 0.01);
  }
  if (navigationOpacity_) navigationOpacity_->setOpacity(navigationProgress_);
  if (navigationButtonsContainer) navigationButtonsContainer->setVisible(navigationProgress_ > 0.01);
  // The column comes first: it gives the toolbar its new height, and the toolbar then places its
  // rows inside it.
  if (containerTranscript) containerTranscript->relayout();
  if (toolbarTranscript) toolbarTranscript->relayout();
}

namespace {
// Shared by the two control rows. The animation pointer is passed by reference, so the object made
// on the first run is kept in the caller's member and used again, with owner as its parent. The
// lambdas hold copies of apply, which may therefore outlive the call.
void animateProgress(QVariantAnimation*& animation, QObject* owner, double from, double to,
                     const std::function<void(double)>& apply) {
  if (animation) animation->stop();
  // Already there (the launch asks for the rows the window was built with): one layout, no frames.
  if (from == to) {
    apply(to);
    return;
  }
  if (!animation) {
    animation = new QVariantAnimation(owner);
    animation->setDuration(window::kControlsAnimationMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
  }
  animation->disconnect();
  animation->setStartValue(from);
  animation->setEndValue(to);
  QObject::connect(animation, &QVariantAnimation::valueChanged, owner, [apply](const QVariant& v) { apply(v.toDouble()); });
  QObject::connect(animation, &QVariantAnimation::finished, owner, [apply, to] { apply(to); });
  animation->start();
}
}  // namespace

// Shows or hides the row without storing the choice; toggleEditingControls does that.
// toolbarTranscriptHeight_ takes its final value at once, while editingProgress_ travels there. A
// call in mid-run turns round from the progress reached, such as 0.4, instead of starting from an
// end.
void MainWindow::updateEditingControls(bool show) {
  toolbarTranscriptHeight_ = window::toolbarTranscriptHeight(show);
  animateProgress(editingAnimation_, this, editingProgress_, show ? 1.0 : 0.0, [this](double v) {
    editingProgress_ = v;
    applyControlsProgress();
  });
}

void MainWindow::updateNavigationControls(bool show) {
  toolbarTranscriptBottomPosition_ = window::toolbarTranscriptBottomPosition(show);
  animateProgress(navigationAnimation_, this, navigationProgress_, show ? 1.0 : 0.0, [this](double v) {
    navigationProgress_ = v;
    applyControlsProgress();
  });
}

void MainWindow::toggleEditingControls() {
  UserDefaults& d = defaults_;
  // The stored choice is turned over, not the row's present look, so a second press during the
  // animation reverses the first.
  const bool show = !d.boolForKey(DefaultsKeys::QBShowEditingControls);
  updateEditingControls(show);
  d.setBool(DefaultsKeys::QBShowEditingControls, show);
}

void MainWindow::toggleNavigationControls() {
  UserDefaults& d = defaults_;
  const bool show = !d.boolForKey(DefaultsKeys::QBShowNavigationControls);
  updateNavigationControls(show);
  d.setBool(DefaultsKeys::QBShowNavigationControls, show);
}

// ---- Right panel -----------------------------------------------------------------------------

void MainWindow::buildRightPanel() {
  containerRightPanel = new PanelView(QStringLiteral("containerRightPanel"), kDarkBackground);
  containerRightPanel->setMinimumWidth(280);

  containerViewer = new PanelView(QStringLiteral("containerViewer"), Qt::black, containerRightPanel);
  viewerView = new QBPlayerView(containerViewer);
  captionsView = new CaptionsView(containerViewer);
  // The overlay and the pill are children of captionsView, so they move with the video's rectangle
  // and not with the whole viewer. The viewer's controls are created last and lie above the video
  // and the captions.
  openCaptionAreaOverlay = new QBOpenCaptionAreaOverlayView(captionsView);
  openCaptionPreviewLabel = new PreviewPill(this, captionsView);
  viewerOverlayControls = new QBViewerOverlayControlsView(containerViewer);
  containerViewer->setLayoutFunction([this](PanelView* c) { layoutViewer(c); });

  containerCaptionControls =
      new PanelView(QStringLiteral("containerCaptionControls"), grey(window::grey::kCaptionControls), containerRightPanel);
  captionControlsView = new QBCaptionStatsViewController(containerCaptionControls);
  containerCaptionControls->setLayoutFunction([this](PanelView* c) { pin(captionControlsView, c); });
  containerCaptionControls->hide();

  // The tab buttons: Media, Words, Search. Clicking the open tab collapses the tab view.
  wordsSearchMediaButton = new QWidget(containerRightPanel);
  wordsSearchMediaButton->setObjectName(QStringLiteral("wordsSearchMediaButton"));
  auto* segLayout = new QHBoxLayout(wordsSearchMediaButton);
  segLayout->setContentsMargins(0, 0, 0, 0);
  segLayout->setSpacing(0);
  // The order must match that of the pages added to the tab view below: a segment's index is used
  // directly as the page's index and is stored in the defaults.
  const QStringList titles = {tr("Media"), tr("Words"), tr("Search")};
  for (int i = 0; i < titles.size(); ++i) {
    auto* b = new QToolButton(wordsSearchMediaButton);
    b->setObjectName(QStringLiteral("segment%1").arg(i));
    // Matched by the [segment="true"] rules in the window's style sheet, so the value is the text
    // and not a bool. It is set before the button is first shown, as a style sheet does not follow
    // later property changes by itself.
    b->setProperty("segment", "true");
    b->setText(titles[i]);
    b->setCheckable(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(84, 24);
    connect(b, &QToolButton::clicked, this, [this, i] { wordsSearchMediaTabSelected(i); });
    segLayout->addWidget(b);
    segments_ << b;
  }

  wordsSearchMediaTabView = new QStackedWidget(containerRightPanel);
  wordsSearchMediaTabView->setObjectName(QStringLiteral("wordsSearchMediaTabView"));
  containerMedia = new PanelView(QStringLiteral("containerMedia"), kDarkBackground);
  containerWords = new PanelView(QStringLiteral("containerWords"), kDarkBackground);
  containerSearch = new PanelView(QStringLiteral("containerSearch"), Appearance::kSearchPanel);
  containerSearch->setPalette(Appearance::lightPanelPalette());
  audioConfigurationView = new QBAudioConfigurationViewController(containerMedia);
  wordsView = new QBCustomWordsViewController(containerWords);
  searchView = new QBSearchViewController(containerSearch);
  containerMedia->setLayoutFunction([this](PanelView* c) { pin(audioConfigurationView, c); });
  containerWords->setLayoutFunction([this](PanelView* c) { pin(wordsView, c); });
  containerSearch->setLayoutFunction([this](PanelView* c) { pin(searchView, c); });
  wordsSearchMediaTabView->addWidget(containerMedia);
  wordsSearchMediaTabView->addWidget(containerWords);
  wordsSearchMediaTabView->addWidget(containerSearch);

  // The panel's size is part of the height rule, so every layout (after a resize of the window,
  // the timeline appearing below, or a change of the rule's other inputs) chooses the rule again.
  containerRightPanel->setLayoutFunction([this](PanelView* c) {
    // The rule comes first, since layoutRightPanel reads the tabViewHeight_ it sets.
    computeTabViewHeightRule();
    layoutRightPanel(c);
  });
}

// Fits the video's shape into the viewer. The ratio is height over width: at 0.5625 a viewer of
// 480 by 400 gets a video 270 high, starting at y 65. A viewer only 200 high is too low for that,
// so the height is kept and the width becomes 200 / 0.5625, about 356, centred sideways.
void MainWindow::layoutViewer(PanelView* c) {
  pin(viewerView, c);
  pin(viewerOverlayControls, c);
  // The caption views cover the video's rectangle within the viewer.
  QRectF video = c->rect();
  if (viewerAspectRatio_ > 0 && c->width() > 0) {
    const double h = c->width() * viewerAspectRatio_;
    if (h <= c->height()) {
      video = QRectF(0, (c->height() - h) / 2, c->width(), h);
    } else {
      const double w = c->height() / viewerAspectRatio_;
      video = QRectF((c->width() - w) / 2, 0, w, c->height());
    }
  }
  captionsView->setGeometry(toRect(video));
  // Needs captionsView's new geometry, so it follows the line above. The signal comes last, when
  // its listeners can read the final frames.
  pin(openCaptionAreaOverlay, captionsView);
  emit viewerFrameChanged();
}

void MainWindow::layoutRightPanel(PanelView* c) {
  // A hidden panel takes up no room, even while captionControlsHeight_ still holds a height.
  const double C = containerCaptionControls->isHidden() ? 0 : captionControlsHeight_;
  const window::RightPanelFrames f =
      window::rightPanelFrames(c->size(), viewerAspectRatio_, C, tabViewHeight_, kTabViewMinimumHeight);
  containerViewer->setGeometry(toRect(f.viewer));
  containerCaptionControls->setGeometry(toRect(f.captionControls));
  wordsSearchMediaButton->adjustSize();
  wordsSearchMediaButton->move(static_cast<int>(f.tabButtons.center().x() - wordsSearchMediaButton->width() / 2.0),
                               static_cast<int>(f.tabButtons.center().y() - wordsSearchMediaButton->height() / 2.0));
  wordsSearchMediaTabView->setGeometry(toRect(f.tabView));
}

bool MainWindow::isTabViewHidden() const { return wordsSearchMediaTabView->isHidden(); }

// Gives -1 when no button is checked, which is how applyRightPanelTabSelection leaves them when
// its state names no tab.
int MainWindow::selectedSegment() const {
  for (int i = 0; i < segments_.size(); ++i)
    if (segments_[i]->isChecked()) return i;
  return -1;
}

// The stored number is the one record of the open tab. It is written first and then read back by
// applyRightPanelTabSelection, so a click, a call from code and the launch all take the same path.
void MainWindow::selectRightPanelTab(int index) {
  defaults_.setInteger(DefaultsKeys::QBRightPanelTabViewV4, index);
  applyRightPanelTabSelection();
}

// The number of pages goes into the rule along with the stored value, which may come from an
// earlier run. With no tab selected the current page is left as it is and only the view is hidden.
void MainWindow::applyRightPanelTabSelection() {
  const window::RightPanelTabState s =
      window::rightPanelTabState(defaults_.integerForKey(DefaultsKeys::QBRightPanelTabViewV4), wordsSearchMediaTabView->count());
  wordsSearchMediaTabView->setHidden(s.tabViewHidden);
  if (s.selectedIndex >= 0) wordsSearchMediaTabView->setCurrentIndex(s.selectedIndex);
  // A checkable button has already switched itself by the time of its click. Writing every
  // button's state here undoes that and keeps at most one checked.
  for (int i = 0; i < segments_.size(); ++i) segments_[i]->setChecked(i == s.selectedIndex);
  refreshWordsSearchMediaTabViewHeight();
}

void MainWindow::wordsSearchMediaTabSelected(int segment) {
  // Read before it is overwritten: both rules below need the tab that was open before the click,
  // to tell a second click on the same tab from a change of tab.
  const qint64 stored = defaults_.integerForKey(DefaultsKeys::QBRightPanelTabViewV4);
  defaults_.setInteger(DefaultsKeys::QBRightPanelTabViewV4, window::rightPanelTabAfterClick(segment, stored));
  applyRightPanelTabSelection();
  // Comes after the tab has been applied, because a field on a hidden page cannot take the focus.
  // Selecting the text lets the user type a new search over the old one.
  if (window::clickFocusesSearchField(segment, stored) && searchView->searchField()->isEnabled()) {
    searchView->searchField()->setFocus(Qt::MouseFocusReason);
    searchView->searchField()->selectAll();
  }
  // Collapsing the tab view gives the viewer more height, and another panel width may now fit the
  // video. The snap measures the viewer, so the panel is laid out before it.
  if (isTabViewHidden()) {
    containerRightPanel->relayout();
    snapRightPanelToFitVideoIfClose();
  }
}

void MainWindow::refreshWordsSearchMediaTabViewHeight() { containerRightPanel->relayout(); }

// Collects the inputs and leaves the result in tabViewHeight_. It runs at the start of each layout
// of the right panel, so asking for a relayout is enough after an input has changed. Without a
// mediaPanelHeight_ callback the media panel counts as 0 high.
void MainWindow::computeTabViewHeightRule() {
  window::TabViewHeightInputs in;
  in.tabViewHidden = isTabViewHidden();
  in.aspectRatio = viewerAspectRatio_;
  in.mediaPanelHeight = mediaPanelHeight_ ? mediaPanelHeight_() : 0;
  in.rightPanelWidth = containerRightPanel->width();
  in.rightPanelHeight = containerRightPanel->height();
  in.captionControlsHeight = captionControlsHeight_;
  in.minimumHeight = kTabViewMinimumHeight;
  tabViewHeight_ = window::tabViewHeight(in);
}

void MainWindow::setViewerAspectRatio(double heightOverWidth) {
  // An infinite ratio would make no shape: the viewer keeps the one it has.
  if (!sharedviews::replacesAspectRatio(heightOverWidth)) return;
  viewerAspectRatio_ = heightOverWidth;
  refreshWordsSearchMediaTabViewHeight();
  // The new ratio may leave the viewer's own size as it was, while the video's rectangle inside it
  // still changes; so the viewer is laid out in its own right.
  containerViewer->relayout();
}

void MainWindow::setTimeDisplayTypeLabelVisible(bool visible) { timeDisplayTypeLabel->setVisible(visible); }

void MainWindow::setCaptionControlsHeight(double height) {
  captionControlsHeight_ = height;
  refreshWordsSearchMediaTabViewHeight();
}

// The height is set to 0 as well as hiding the panel, because the tab view's height rule reads
// captionControlsHeight_ without asking whether the panel is shown. The refresh comes last and
// sees both changes.
void MainWindow::hideCaptionPanels() {
  containerCaptionControls->hide();
  captionControlsHeight_ = 0;
  setOpenCaptionControlsPaneShown(false);
  refreshWordsSearchMediaTabViewHeight();
}

// For callers that need final frames straight away. Pending layout requests of all widgets are
// carried out first, so that the two relayouts start from sizes that are already settled.
void MainWindow::layoutContentNow() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  containerRightPanel->relayout();
  containerViewer->relayout();
}

void MainWindow::setAcceptsMouseMovedEvents(bool accepts) {
  // Tracking is a setting of each single widget and children do not inherit it, so the central
  // widget needs its own call.
  setMouseTracking(accepts);
  centralWidget()->setMouseTracking(accepts);
}

void MainWindow::setCurrentFileCaptionTypeBadge(bool hidden, const QString& image, const QString& toolTip) {
  currentFileCaptionTypeDisplay->setPixmap(
      Icons::badge(image, kCaptionTypeBadgeSize, devicePixelRatioF()));
  currentFileCaptionTypeDisplay->setToolTip(toolTip);
  currentFileCaptionTypeDisplay->setHidden(hidden);
}

void MainWindow::setOpenCaptionControlsPaneShown(bool shown) {
  containerOpenCaptionControls->setVisible(shown);
  updateToolbarItems();
}

// ---- Split views -----------------------------------------------------------------------------

window::SplitSnapInputs MainWindow::splitSnapInputs() const {
  window::SplitSnapInputs in;
  // The arranged subviews are the shown ones, in order.
  int index = 0;
  for (int i = 0; i < transcriptSplit->count(); ++i) {
    QWidget* w = transcriptSplit->widget(i);
    if (w->isHidden()) continue;
    if (w == speakersBackground) in.speakersIndex = index;
    if (w == containerRightPanel) in.rightPanelIndex = index;
    in.subviewWidths.push_back(w->width());
    ++index;
  }
  in.aspectRatio = viewerAspectRatio_;
  in.backingScaleFactor = devicePixelRatioF();
  in.viewerHeight = viewerView->height();
  in.splitWidth = transcriptSplit->width();
  in.dividerThickness = transcriptSplit->handleWidth();
  in.tabViewHidden = isTabViewHidden();
  return in;
}

// Called with the position a divider is being dragged to; returns the position to use. With the
// caption controls hidden, handle 3 before the right panel becomes divider 1, since two columns
// are shown before it. Handle 0, or one whose widget is hidden, gives -1 and the position goes
// back unchanged.
int MainWindow::constrainSplitPosition(int proposed, int handleIndex) const {
  // Qt's handle i sits before widget i; the divider after arranged subview j is the handle of the
  // next shown widget.
  int divider = -1;
  int index = 0;
  for (int i = 0; i < transcriptSplit->count(); ++i) {
    QWidget* w = transcriptSplit->widget(i);
    if (w->isHidden()) continue;
    if (i == handleIndex) divider = index - 1;
    ++index;
  }
  if (divider < 0) return proposed;
  return static_cast<int>(std::lround(window::constrainSplitPosition(proposed, divider, splitSnapInputs())));
}

// The divider's left edge, in the splitter's coordinates: a panel at 1150 behind a handle 1 point
// wide gives 1149.
int MainWindow::rightPanelDividerPosition() const { return containerRightPanel->geometry().left() - transcriptSplit->handleWidth(); }

void MainWindow::snapRightPanelToFitVideoIfClose() {
  const window::SplitSnapInputs in = splitSnapInputs();
  const double current = rightPanelDividerPosition();
  // An empty result means that no fitting width is near, and the divider then stays where the user
  // left it. A widget's index in the splitter is also that of the handle before it.
  if (const auto target = window::snapRightPanelToFitVideo(current, in)) {
    transcriptSplit->moveDivider(static_cast<int>(std::lround(*target)), transcriptSplit->indexOf(containerRightPanel));
  }
}

// ---- Mode presentation -----------------------------------------------------------------------

void MainWindow::selectTab(int index) {
  // The page must change first: layoutToolbar reads the current index to decide whether the
  // transcript's part of the toolbar is shown.
  tabView->setCurrentIndex(index);
  updateToolbarItems();
}

void MainWindow::applyModeVisibility(const viewing::ModeVisibility& v) {
  viewerOverlayControls->setHidden(v.viewerOverlayControlsHidden);
  captionSettingsButton->setHidden(v.captionSettingsButtonHidden);
  captionPositionButton->setHidden(v.captionPositionButtonHidden);
  // The flags all say "hidden", while this view is asked whether to show, so this one is turned
  // round.
  toolbarCaptions->setToolbarShown(!v.captionToolbarHidden);
  previousVideoFrameButton->setHidden(v.previousVideoFrameButtonHidden);
  nextVideoFrameButton->setHidden(v.nextVideoFrameButtonHidden);
  groupWordsButton->setHidden(v.groupWordsButtonHidden);
  viewingOnlyButton->setHidden(v.viewingOnlyButtonHidden);
}

// The entries are matched to the buttons by order: 1, 2, 8, 9. The array has four places, so the
// table may not grow without it. The image names are kept as properties next to the icon, and the
// tool tips are replaced too, because the buttons do other work in captions mode.
void MainWindow::setNavigationButtons(bool captionsMode) {
  const auto& looks = viewing::navigationButtons(captionsMode);
  QToolButton* buttons[] = {navigationButton1, navigationButton2, navigationButton8, navigationButton9};
  for (size_t i = 0; i < looks.size(); ++i) {
    buttons[i]->setIcon(Icons::named(QString::fromLatin1(looks[i].image), kDarkIcon));
    buttons[i]->setProperty("image", QString::fromLatin1(looks[i].image));
    buttons[i]->setProperty("alternateImage", QString::fromLatin1(looks[i].alternateImage));
    buttons[i]->setToolTip(toolTipFor(looks[i].toolTip, looks[i].modifiers, looks[i].key));
  }
}

// Uses the dark tint, so it is meant for buttons on the light transcript toolbar. The "image"
// property is kept in step with the icon, while "alternateImage" stays as setNavigationButtons
// left it.
void MainWindow::setButtonImage(QToolButton* button, const QString& image) {
  button->setIcon(Icons::named(image, kDarkIcon));
  button->setProperty("image", image);
}

// The label's text is not set here: the layout takes "fullText" and shortens it to fit. Text
// written straight to the label would be lost at the next layout.
void MainWindow::setCurrentFileDisplay(const QString& name, const QString& versionToolTip) {
  currentFileDisplay->setProperty("fullText", name);
  currentFileDisplay->setToolTip(plainToolTip(name));
  currentFileVersionDisplay->setToolTip(versionToolTip);
  layoutToolbar(toolbarContainerSingle);
}

void MainWindow::showCaptionsButton(const QString& toolTip, const QColor& brandColor) {
  // An invalid colour means that none was chosen, and the application's own brand colour is used.
  // The button's own style sheet wins over the window's rules for the same button.
  const QColor bezel = brandColor.isValid() ? brandColor : kBrandColour;
  captionsButton->setStyleSheet(
      QStringLiteral("QToolButton#captionsButton { background: %1; border-color: %1; color: white; }"
                     "QToolButton#captionsButton:hover { background: %2; }"
                     "QToolButton#captionsButton:checked { background: %3; border-color: #e6e6e6; }")
          .arg(bezel.name(), bezel.lighter(112).name(), bezel.darker(125).name()));
  captionsButton->setToolTip(toolTip);
  captionsButton->show();
}

// The values are kept even while there are no menus yet, so that the state is not lost.
void MainWindow::setViewMenuChecks(bool filesChecked, bool transcriptChecked) {
  viewFilesChecked_ = filesChecked;
  viewTranscriptChecked_ = transcriptChecked;
  if (windowMenus_) {
    windowMenus_->setChecked(menus::Action::showFiles, filesChecked);
    windowMenus_->setChecked(menus::Action::showTranscript, transcriptChecked);
  }
}

void MainWindow::focusSearchField() { searchView->focusSearchField(); }

void MainWindow::closeEvent(QCloseEvent* event) {
  // With no callback the window closes in the ordinary way. With one, the event is refused before
  // the callback runs, so the window remains whatever the answer.
  if (!closeRequest_) {
    QMainWindow::closeEvent(event);
    return;
  }
  // Closing is quitting, decided elsewhere; the window stays until the process ends.
  event->ignore();
  closeRequest_();
}

// The button works as a switch: a press while the popover is open closes it and clears the
// pointer, so that the next press opens a new one.
void MainWindow::missingMediaPressed() {
  if (Popover* shown = popovers_->missingMediaPopover()) {
    shown->close();
    popovers_->setMissingMediaPopover(nullptr);
    return;
  }
  const QString text = tr("One or more media files are missing.");
  // The media tab lists the files and which of them are missing.
  selectRightPanelTab(0);
  Popover* popover = Popover::showRelativeToRect(missingMediaButton->rect(), missingMediaButton, Qt::BottomEdge, text,
                                                 true, 300);
  popover->setObjectName(QStringLiteral("missingMediaPopover"));
  popover->setToggledBy(missingMediaButton);
  popovers_->setMissingMediaPopover(popover);
}

// Opens the alert without waiting for an answer, so the caller goes on at once. The box deletes
// itself when closed; missingMediaAlert_ is kept for the destructor, in case the window goes
// first.
void MainWindow::showMissingMediaAlert() {
  auto* box = new QMessageBox(QMessageBox::Critical, QString(), tr(viewing::kMissingMediaMessage), QMessageBox::Ok, this);
  box->setObjectName(QStringLiteral("missingMediaAlert"));
  box->setInformativeText(tr(viewing::kMissingMediaInformative));
  auto* suppress = new QCheckBox(tr("Do not show this message again"), box);
  box->setCheckBox(suppress);
  box->setWindowModality(Qt::WindowModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  UserDefaults& defaults = defaults_;
  // The connection is tied to the box and holds the defaults instead of the window, so it needs
  // nothing from the window when the box finishes. The choice is stored whenever the alert is
  // closed with the box ticked, and an unticked box writes nothing.
  connect(box, &QMessageBox::finished, box, [suppress, &defaults](int) {
    if (suppress->isChecked()) defaults.setBool(DefaultsKeys::QBShowMissingMediaWarning, false);
  });
  missingMediaAlert_ = box;
  box->open();
}

void MainWindow::applyToolTips() {
  for (const ToolTipEntry& e : windowToolTips()) {
    // Widgets are found by object name, so this works only after they are built and named; an
    // entry without a matching widget is passed over.
    if (QWidget* w = findChild<QWidget*>(QString::fromLatin1(e.outlet))) w->setToolTip(toolTipFor(e.text, e.modifiers, e.key));
  }
}

// ---- Focus and undo --------------------------------------------------------------------------

void MainWindow::resetFocus() {
  // Only a focus inside this window is cleared, so a field in another window or dialog keeps its
  // own.
  if (QWidget* w = QApplication::focusWidget(); w && isAncestorOf(w)) w->clearFocus();
  centralWidget()->setFocus(Qt::OtherFocusReason);
}

void MainWindow::setUndoManagers(UndoManager* fileUndoManager, UndoManager* emptyUndoManager) {
  fileUndoManager_ = fileUndoManager;
  emptyUndoManager_ = emptyUndoManager;
}

// Worked out anew on each call, so it follows the window's state without being told of changes.
// The result may be null if setUndoManagers has not been called or was given null.
UndoManager* MainWindow::windowUndoManager() const {
  const viewing::UndoFacts facts = undoFacts_ ? undoFacts_() : viewing::UndoFacts{};
  return viewing::usesFileUndoManager(facts) ? fileUndoManager_.data() : emptyUndoManager_.data();
}

// Runs for every event in the application, so the cheap test of the type comes first. Both event
// types must be caught: accepting ShortcutOverride keeps the key from the menu's shortcut, after
// which it arrives as a KeyPress, and that has to be kept from the field as well.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
    auto* w = qobject_cast<QWidget*>(watched);
    const bool textField = qobject_cast<QLineEdit*>(watched) || qobject_cast<QTextEdit*>(watched) ||
                           qobject_cast<QPlainTextEdit*>(watched);
    // The test that emptyUndoManager_ exists keeps two null pointers from counting as equal, which
    // would switch off undo in text fields before the managers are set.
    if (textField && w && isAncestorOf(w) && emptyUndoManager_ && windowUndoManager() == emptyUndoManager_) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)) {
        // With the empty undo manager in charge, text fields keep no undo of their own.
        event->accept();
        return true;
      }
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---- Window delegate -------------------------------------------------------------------------

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  updateToolbarItems();
  emit windowResized();
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) {
    updateToolbarItems();
    // Sent for any change of window state, minimising included, so a listener may get the same
    // value twice in a row.
    emit fullScreenChanged(isFullScreen());
  } else if (event->type() == QEvent::ActivationChange) {
    emit keyWindowChanged(isActiveWindow());
  }
}

// A key reaches the window only when the focused widget and its parents below the window have not
// taken it, so a field that uses Escape itself comes first. Returning without the base call leaves
// the event accepted and ends its way here.
void MainWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    emit cancelOperationRequested();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void MainWindow::setStrikethroughTextColor(const QColor& colour) {
  // The cast holds because buildTranscriptColumn makes this button a StruckTitleButton, a type
  // known only inside this file.
  static_cast<StruckTitleButton*>(verbatimOnlyButton)->setStrikeColour(colour);
}

#include "moc_MainWindow.cpp"

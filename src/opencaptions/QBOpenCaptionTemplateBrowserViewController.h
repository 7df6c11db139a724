#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <functional>

#include "model/QBModelFwd.h"

class AppState;
class QBCaptionsManager;
class QComboBox;
class QScrollArea;
class QVBoxLayout;

// A thumbnail of the template browser: the picture in a rounded rectangle with its ring.
class QBOpenCaptionTemplateThumbnailButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit QBOpenCaptionTemplateThumbnailButton(QWidget* parent = nullptr);
  void setImage(const QImage& image);
  const QImage& image() const { return image_; }
  void setRing(double width, const QColor& color);
  double ringWidth() const { return ringWidth_; }
  QColor ringColor() const { return ringColor_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
  double ringWidth_ = 0;
  QColor ringColor_;
};

// The corner marks of a user's own template: four L-shaped marks inset 7.5 points, letting every
// mouse event through.
class QBOpenCaptionTemplateCornerMarksView : public QWidget {
  Q_OBJECT

 public:
  explicit QBOpenCaptionTemplateCornerMarksView(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The list of templates that slides in over the style panel: a display-type filter and a
// thumbnail per template, the user's own first. Pointing at a thumbnail previews it over the
// video; a click applies it ("Choose Template") and closes the browser. Thumbnails are drawn once
// per template uuid for the life of the process.
class QBOpenCaptionTemplateBrowserViewController : public QWidget {
  Q_OBJECT

 public:
  explicit QBOpenCaptionTemplateBrowserViewController(const AppState& ad, QWidget* parent = nullptr);
  ~QBOpenCaptionTemplateBrowserViewController() override;

  // Slides the browser out after a click (the panel's hideTemplateBrowser).
  void setHideHandler(std::function<void()> hide) { hide_ = std::move(hide); }

  void reloadTemplates();
  void refreshSelection();
  void scrollToTop();
  void endHover();

  // The thumbnail cache, one per process, by template uuid.
  static void invalidateCachedThumbnailForTemplateUUID(const QString& uuid);
  static QImage cachedThumbnailForTemplate(QBCaptionsManager& manager, const QBOpenCaptionTemplatePtr& style);
  static bool hasCachedThumbnailForTemplateUUID(const QString& uuid);
  static QColor hoverRingColor();
  // Adds corner marks pinned over `view`.
  static QBOpenCaptionTemplateCornerMarksView* customTemplateMarkerViewPinnedInView(QWidget* view);

  const QList<QBOpenCaptionTemplatePtr>& templates() const { return templates_; }
  const QList<QBOpenCaptionTemplateThumbnailButton*>& thumbnailButtons() const { return thumbnailButtons_; }
  QComboBox* filterPopUpButton() const { return filterPopUpButton_; }
  QScrollArea* scrollView() const { return scrollView_; }
  QWidget* listView() const { return listView_; }
  qint64 hoveredIndex() const { return hoveredIndex_; }

  // The thumbnail under a point of the list (only its height counts); -1 for none.
  qint64 cellIndexAtPoint(const QPointF& point) const;
  void hoverAtPoint(const QPointF& point);
  void buttonPressedTemplate(qint64 tag);
  void filterChanged();
  void listDidScroll();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildCells();
  void applyFilter();
  qint64 selectedFilter() const;

  const AppState& ad_;
  std::function<void()> hide_;
  QList<QBOpenCaptionTemplatePtr> templates_;
  QList<QBOpenCaptionTemplateThumbnailButton*> thumbnailButtons_;
  QComboBox* filterPopUpButton_ = nullptr;
  QWidget* listView_ = nullptr;
  QVBoxLayout* listLayout_ = nullptr;
  QScrollArea* scrollView_ = nullptr;
  qint64 hoveredIndex_ = -1;
};

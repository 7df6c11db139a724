#pragma once

#include <QCheckBox>
#include <QUrl>
#include <functional>
#include <memory>

class QTextDocument;

// A check box whose title carries links. A click on a link opens its address in the browser and
// leaves the box as it is; a click anywhere else toggles the box; the pointer is the pointing hand
// over the linked words. The title is drawn without link styling: the look of the linked words
// (bold, brand colour) is the caller's, given as ordinary character formats.
//
// A link is an anchor (QTextCharFormat::anchorHref) of the attributed title. Only http and https
// addresses are opened; any other link counts as plain text.
class QBLinkCheckbox : public QCheckBox {
  Q_OBJECT

 public:
  explicit QBLinkCheckbox(QWidget* parent = nullptr);
  ~QBLinkCheckbox() override;

  // Keeps a copy of `title` with its links; shows it without them.
  void setAttributedTitle(const QTextDocument& title);
  // A plain title, without links.
  void setTitle(const QString& title);
  // The title with its links as last given; null after setTitle.
  const QTextDocument* linkedTitle() const { return linkedTitle_.get(); }

  // Where the title is drawn: right of the indicator, from the top.
  QRect titleRect() const;
  // The address of the link under `point` (view coordinates): only a point inside a linked glyph's
  // box hits, not the space beside the text. Empty when none.
  QUrl linkAtPoint(const QPoint& point);
  // Where the pointing hand shows: one rectangle per line fragment of each link.
  QList<QRect> linkCursorRects();
  // Whether the link layout is built (it is dropped on every new title or size).
  bool hasLinkLayout() const { return linkLayout_ != nullptr; }
  void invalidateLinkLayout();

  // Opens a link; the default browser unless a test replaces it.
  void setLinkOpener(std::function<void(const QUrl&)> opener) { opener_ = std::move(opener); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void changeEvent(QEvent* event) override;

 private:
  int titleLeft() const;
  void ensureLinkLayout();
  void updateCursorAt(const QPoint& point);

  std::unique_ptr<QTextDocument> linkedTitle_;
  std::unique_ptr<QTextDocument> displayedTitle_;
  std::unique_ptr<QTextDocument> linkLayout_;
  std::function<void(const QUrl&)> opener_;
};

#pragma once

#include "model/QBColor.h"

#include <QMarginsF>
#include <QObject>
#include <QPointer>
#include <QPolygonF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QVariantAnimation;

// What the window's small shared views draw and decide, apart from the widgets that draw it: the
// background fills, the striped viewing-only badge, the title colours of the dark and text-only
// buttons, the name-length limit of name prompts and the shared animation of progress values.
namespace sharedviews {

// The dark backgrounds of the window, darkest last.
enum class Background { Dark, DarkMid, Darker, Darkest };
QBColor backgroundFill(Background background);
// The dark background's top hairline (white 0.4).
QBColor darkBackgroundTopLine();
// The two darkest areas show a light stripe pattern instead of their fill while viewing only.
bool showsViewingOnlyStripes(Background background, bool viewingOnly);

// The viewing-only badge in `frame`, less the control's alignment insets, inset by half a point.
struct ViewingOnlyBadge {
  QRectF rect;
  double cornerRadius = 5;
  QBColor fill;        // B x 0.9
  QBColor stripeFill;  // min(B x 1.1, 1)
  std::vector<QPolygonF> stripes;
  QBColor pressedOverlay{0, 0, 0, 0.3};
  QBColor border{1, 1, 1, 0.25};
};
// B: the control colour over the window colour by the control colour's alpha.
QBColor viewingOnlyBaseColor(const QBColor& control, const QBColor& window);
// Parallelograms 10 points wide every 20 points, leaning back by the height, from x - H until x + W.
std::vector<QPolygonF> viewingOnlyStripes(const QRectF& rect);
ViewingOnlyBadge viewingOnlyBadge(const QRectF& frame, const QMarginsF& alignmentInsets, const QBColor& control,
                                  const QBColor& window);

// The colour a button draws its title in; none: its own styled title, unchanged.
std::optional<QBColor> darkButtonTitleColor(bool enabled);
enum class ButtonState { Off, On, Mixed };
std::optional<QBColor> textButtonTitleColor(ButtonState state);

// A proposed name fits when there is no limit (0) or it has at most `maxLength` UTF-16 code units.
bool limitedLengthAccepts(const QString& proposed, qsizetype maxLength);

// The name prompt: names are at most 30 characters; what OK gives is the entry trimmed of white
// space and line ends, and nothing (the empty string) when that is empty or the prompt was
// cancelled.
inline constexpr qsizetype kPromptedNameMaxLength = 30;
QString promptedName(const QString& entry, bool accepted);

// A new multiplier of the viewer's aspect-ratio constraint replaces the old one, except +infinity.
bool replacesAspectRatio(double multiplier);

// An indicator whose value is animated; the widget layer adapts its progress bars to it.
struct ProgressIndicator {
  QPointer<QObject> owner;  // the animation ends when it goes
  std::function<double()> value;
  std::function<void(double)> setValue;
};

// The one running progress animation of the application: 0.15 s, linear, on the main loop. A call
// while one runs first puts that one's indicator at its target, then animates from there.
class ProgressAnimation {
 public:
  static constexpr int kDurationMs = 150;

  static void animateToDoubleValue(const ProgressIndicator& indicator, double newValue);
  // Stops the running animation, if any, and forgets it.
  static void animationDealloc();
  static bool isRunning();
};

}  // namespace sharedviews

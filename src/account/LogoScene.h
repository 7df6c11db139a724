#pragma once

#include "platform/system/MainQueue.h"

#include <QColor>
#include <QObject>
#include <QPolygonF>
#include <QSizeF>
#include <array>
#include <functional>
#include <vector>

class QPainter;

// The sign-in screen's logo as a small 3-D scene: three translucent extruded blocks that fly in
// from outside the view, tumbling, and settle into the logo while a light circles in front of them.
// This holds the outlines, the poses, the camera's projection and the flight's state machine; the
// view only paints the facets it hands out. Time comes from MainQueue, so a test drives a flight on
// its virtual clock.
namespace logo {

struct Vec3 {
  double x = 0;
  double y = 0;
  double z = 0;
  bool operator==(const Vec3&) const = default;
};

struct Pose {
  Vec3 position;
  Vec3 eulerAngles;  // radians about x, y and z; applied z first, then y, then x
  bool operator==(const Pose&) const = default;
};

// One flat polygon of the picture, in view coordinates, with its colour (alpha included).
struct Facet {
  QPolygonF points;
  QColor colour;
  double distance = 0;  // from the camera, for ordering
};

enum State : qint64 { StateAtStart = 0, StateFlying = 1, StateLanded = 2 };

inline constexpr int kBlockCount = 3;
inline constexpr double kCameraZ = 2.5;
inline constexpr double kExtrusionDepth = 0.1;
inline constexpr double kInitialFieldOfView = 60;  // degrees, until the view has a size
inline constexpr int kRequestDelayMs = 300;
inline constexpr double kBlockStaggerSeconds = 0.2;
inline constexpr double kBlockFlightSeconds = 1.1;
inline constexpr int kFlightMs = 1500;  // the last block starts at 0.4 s and flies 1.1 s
inline constexpr double kSheenTurnSeconds = 6.0;
inline constexpr double kFaceAlpha = 0.75;

// A grid point (y downwards, 1024 units per scene unit) relative to a block's grid centre, in scene
// units (y upwards).
QPointF scenePointForGrid(double x, double y, double centerX, double centerY);
// The outlines around each block's own grid centre, in scene units, arcs flattened.
QPolygonF topBarPath();
QPolygonF middleBlockPath();
QPolygonF bottomBarPath();
QPolygonF blockPath(int block);
// Where each block rests; the whole logo's grid point (512, 544) sits at the origin.
Vec3 landingPositionForBlock(int block);
Vec3 startEulerAnglesForBlock(int block);
// The vertical field of view for a view of this height: the visible height at z = 0 is the height
// times 11/2240 scene units, so the logo keeps its size in points whatever the view's size.
double fieldOfViewForHeight(double height);
// 1 − (1 − t)³ in single precision, as the flight's timing.
double easeOut(double t);

}  // namespace logo

class LogoScene : public QObject {
  Q_OBJECT

 public:
  explicit LogoScene(QObject* parent = nullptr);

  // The view's size in points; changes the field of view (not for an empty size) and, at the start
  // pose, moves the blocks to the start poses for that size.
  void setViewSize(double width, double height);
  double fieldOfView() const { return fieldOfView_; }
  logo::Vec3 startPositionForBlock(int block) const;

  // Builds the blocks' geometry on the next turn of the main queue; no flight starts before.
  void prepare();
  // Resets, then flies in 0.3 s later (or once prepared); `completion` runs once when the last
  // block lands, never when the flight is superseded by a reset or another fly-in.
  void flyIn(std::function<void()> completion);
  // Stops everything and returns to the start pose, hidden; a pending fly-in and its completion
  // are dropped.
  void resetToStart();
  // The view reports a painted frame; the first one of a flight reveals the view.
  void didRenderFrame();

  qint64 state() const { return state_; }
  bool isPrepared() const { return isPrepared_; }
  bool isFlightRequested() const { return isFlightRequested_; }
  bool isAwaitingFirstFrame() const { return isAwaitingFirstFrame_; }
  qint64 flightGeneration() const { return flightGeneration_; }
  double alpha() const { return alpha_; }
  double motionBlur() const { return motionBlur_; }
  bool isMoving() const;  // blocks flying or the sheen turning
  // At the main queue's present time.
  logo::Pose blockPose(int block) const;
  double sheenAngle() const;

  void setBrandColour(const QColor& colour) { brandColour_ = colour; }
  // The picture for a view of this size, farthest facet first; nothing before preparation.
  std::vector<logo::Facet> facets(double width, double height) const;
  // Paints the picture over a view of this size at the scene's alpha (nothing while hidden).
  void paint(QPainter& painter, QSizeF size) const;

 signals:
  // Something visible changed: a pose jump, the state, the alpha.
  void changed();

 private:
  struct Mesh {
    QPolygonF outline;            // counter-clockwise, scene units
    std::vector<QPointF> normals;  // outward normal of the side after each outline point
  };

  void placeBlocksAtStart();
  void placeBlocksAtLanding();
  void startFlight();
  void flightDidLand(qint64 generation);
  double flightSeconds() const;

  std::array<logo::Pose, logo::kBlockCount> placed_{};
  std::array<logo::Pose, logo::kBlockCount> flightFrom_{};
  std::array<Mesh, logo::kBlockCount> meshes_{};
  double width_ = 0;
  double height_ = 0;
  double fieldOfView_ = logo::kInitialFieldOfView;
  qint64 state_ = logo::StateAtStart;
  bool isPrepared_ = false;
  bool isPreparing_ = false;
  bool isFlightRequested_ = false;
  bool isAwaitingFirstFrame_ = false;
  qint64 flightGeneration_ = 0;
  std::function<void()> flightCompletion_;
  qint64 flightStartMs_ = 0;
  double alpha_ = 0;
  double motionBlur_ = 0.25;
  bool sheenTurning_ = false;
  double sheenBaseAngle_ = 0;
  qint64 sheenStartMs_ = 0;
  QColor brandColour_{0x2f, 0x7f, 0xea};
};

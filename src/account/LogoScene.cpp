/*
 * Turns three outlines on a 1024-unit grid into extruded blocks, moves them along a timed flight
 * and projects them into coloured polygons for a painter. Geometry is built once by prepare on a
 * later MainQueue turn, and a flight begins when both that and the delayed request from flyIn are
 * done, whichever comes last. Poses and the light's angle are computed from MainQueue's clock
 * whenever they are asked for, so no per-frame state is stored. A generation counter, raised by
 * each reset, makes timers left over from an earlier flight do nothing.
 */
#include "LogoScene.h"

#include <QLineF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace logo {

namespace {

constexpr double kGrid = 1024;
constexpr double kArcRadius = 128;  // grid units: 0.125 scene units
constexpr int kArcSegments = 10;
// Smallest depth in front of the camera that is still projected; it keeps the division by depth
// away from zero.
constexpr double kNearPlane = 0.05;

// The outline as drawn on the grid: points, and corners to round with a tangent arc.
struct GridStep {
  enum Kind { Line, Corner } kind;
  QPointF point;   // line target, or the corner
  QPointF target;  // for a corner: where the arc heads
};

// A tangent arc in the corner between the current point, the corner and the target (both legs at
// least the radius long, as every corner of the logo is).
void appendCornerArc(QPolygonF& out, QPointF corner, QPointF target) {
  const QPointF from = out.back();
  auto unit = [](QPointF v) { return v / std::hypot(v.x(), v.y()); };
  const QPointF u0 = unit(from - corner);
  const QPointF u1 = unit(target - corner);
  const QPointF start = corner + u0 * kArcRadius;
  const QPointF end = corner + u1 * kArcRadius;
  const QPointF centre = corner + (u0 + u1) * kArcRadius;
  // When the previous point already is the tangent point, adding it again would create a side of
  // no length, which has no normal.
  if (QLineF(from, start).length() > 1e-9) out << start;
  const double a0 = std::atan2(start.y() - centre.y(), start.x() - centre.x());
  // The difference is brought into (−π, π] so that the arc takes the short way round. In the
  // example above the angles run from π to −π/2, a raw difference of −3π/2, which becomes π/2: ten
  // steps of 9 degrees.
  double delta = std::atan2(end.y() - centre.y(), end.x() - centre.x()) - a0;
  while (delta > std::numbers::pi) delta -= 2 * std::numbers::pi;
  while (delta <= -std::numbers::pi) delta += 2 * std::numbers::pi;
  for (int i = 1; i <= kArcSegments; ++i) {
    const double a = a0 + delta * i / kArcSegments;
    out << centre + QPointF(std::cos(a), std::sin(a)) * kArcRadius;
  }
}

QPolygonF outline(QPointF start, std::initializer_list<GridStep> steps, QPointF gridCentre) {
  QPolygonF grid;
  grid << start;
  for (const GridStep& s : steps) {
    if (s.kind == GridStep::Line) grid << s.point;
    else appendCornerArc(grid, s.point, s.target);
  }
  QPolygonF scene;
  scene.reserve(grid.size());
  for (QPointF p : grid) scene << scenePointForGrid(p.x(), p.y(), gridCentre.x(), gridCentre.y());
  return scene;
}

// The point each block turns about. The outlines subtract this centre and landingPositionForBlock
// adds it back, so both must use the same value; then a landed point depends on its grid position
// alone.
constexpr QPointF kGridCentres[kBlockCount] = {{512, 256}, {320, 512}, {512, 800}};

Vec3 rotated(Vec3 v, Vec3 euler) {
  // Roll about z first, then yaw about y, then pitch about x.
  const double cz = std::cos(euler.z), sz = std::sin(euler.z);
  v = {v.x * cz - v.y * sz, v.x * sz + v.y * cz, v.z};
  const double cy = std::cos(euler.y), sy = std::sin(euler.y);
  v = {v.x * cy + v.z * sy, v.y, -v.x * sy + v.z * cy};
  const double cx = std::cos(euler.x), sx = std::sin(euler.x);
  return {v.x, v.y * cx - v.z * sx, v.y * sx + v.z * cx};
}

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 normalised(Vec3 v) {
  const double n = std::sqrt(dot(v, v));
  return n > 0 ? v * (1 / n) : v;
}

// Directional lights shine along their node's −z axis; these point back towards them.
struct Light {
  Vec3 towards;
  double intensity;
};
// Rotating +z by each light's angles gives the direction towards it: the stronger light stands to
// the upper left in front, the weaker one to the right and slightly above.
const std::array<Light, 2>& keyLights() {
  static const std::array<Light, 2> lights{
      Light{rotated({0, 0, 1}, {-0.6, -0.5, 0}), 1.0},
      Light{rotated({0, 0, 1}, {-0.2, 0.9, 0}), 0.35},
  };
  return lights;
}
constexpr double kAmbient = 0.2;
constexpr double kSheenRadius = 1.0;
constexpr double kSheenZ = 0.35;
constexpr double kSheenStart = 0.6;  // full strength up to here
constexpr double kSheenEnd = 1.8;    // nothing from here
constexpr double kSheenStrength = 0.8;

// Light scales the brand colour and is cut off at 1, then the sheen moves the result towards
// white. A channel of 0.5 under light 1.2 gives 0.6, and a sheen of 0.5 lifts that to 0.8.
QColor shaded(const QColor& brand, double light, double sheen) {
  auto channel = [&](double c) {
    const double lit = std::min(1.0, c * light);
    return std::clamp(lit + (1 - lit) * sheen, 0.0, 1.0);
  };
  QColor out = QColor::fromRgbF(float(channel(brand.redF())), float(channel(brand.greenF())),
                                float(channel(brand.blueF())));
  out.setAlphaF(float(kFaceAlpha));
  return out;
}

}  // namespace

QPointF scenePointForGrid(double x, double y, double centerX, double centerY) {
  return {(x - centerX) / kGrid, -(y - centerY) / kGrid};
}

QPolygonF topBarPath() {
  using S = GridStep;
  return outline({896, 320},
                 {S{S::Line, {128, 320}, {}}, S{S::Line, {128, 256}, {}}, S{S::Corner, {128, 128}, {256, 128}},
                  S{S::Line, {768, 128}, {}}, S{S::Corner, {896, 128}, {896, 256}}},
                 kGridCentres[0]);
}

QPolygonF middleBlockPath() {
  using S = GridStep;
  return outline({128, 416}, {S{S::Line, {512, 416}, {}}, S{S::Line, {512, 608}, {}}, S{S::Line, {128, 608}, {}}},
                 kGridCentres[1]);
}

QPolygonF bottomBarPath() {
  using S = GridStep;
  return outline({128, 704},
                 {S{S::Line, {896, 704}, {}}, S{S::Line, {896, 768}, {}}, S{S::Corner, {896, 896}, {768, 896}},
                  S{S::Line, {256, 896}, {}}, S{S::Corner, {128, 896}, {128, 768}}},
                 kGridCentres[2]);
}

QPolygonF blockPath(int block) {
  switch (block) {
    case 0: return topBarPath();
    case 1: return middleBlockPath();
    default: return bottomBarPath();
  }
}

Vec3 landingPositionForBlock(int block) {
  const QPointF c = kGridCentres[block];
  return {(c.x() - 512) / kGrid, -(c.y() - 544) / kGrid, 0};
}

Vec3 startEulerAnglesForBlock(int block) {
  static constexpr Vec3 angles[kBlockCount] = {{1.2, -1.1, 0.4}, {-0.6, 1.4, -0.9}, {0.9, -1.6, 0.5}};
  return angles[block];
}

double fieldOfViewForHeight(double height) {
  return 2 * std::atan(height * 0.004910714285714286 / 5) * 180 / std::numbers::pi;
}

// The clamp holds a block at its start before its turn comes and at its end afterwards. Halfway in
// time, 0.5 gives 0.875 of the way.
double easeOut(double t) {
  const float u = 1.0f - float(std::clamp(t, 0.0, 1.0));
  return double(1.0f - u * u * u);
}

}  // namespace logo

using namespace logo;

LogoScene::LogoScene(QObject* parent) : QObject(parent) { placeBlocksAtStart(); }

// At z = 2 a block is 0.5 in front of the camera, so k is half the visible height there and w half
// the visible width. The extra 0.5 puts the block's centre beyond the top, right or bottom edge.
// The result depends on the field of view, which must be set first.
Vec3 LogoScene::startPositionForBlock(int block) const {
  const double k = 0.5 * std::tan(fieldOfView_ * std::numbers::pi / 360);
  const double w = k * width_ / std::max(1.0, height_);
  switch (block) {
    case 0: return {-0.6 * w, k + 0.5, 2.0};
    case 1: return {w + 0.5, 0.3 * k, 2.0};
    default: return {-0.5 * w, -(k + 0.5), 2.0};
  }
}

void LogoScene::setViewSize(double width, double height) {
  width_ = width;
  height_ = height;
  // An empty size is remembered but leaves the field of view and the poses as they were;
  // startFlight checks the stored size again.
  if (width <= 0 || height <= 0) return;
  fieldOfView_ = fieldOfViewForHeight(height);
  if (state_ == StateAtStart) placeBlocksAtStart();
  emit changed();
}

void LogoScene::placeBlocksAtStart() {
  for (int i = 0; i < kBlockCount; ++i) placed_[i] = {startPositionForBlock(i), startEulerAnglesForBlock(i)};
}

void LogoScene::placeBlocksAtLanding() {
  for (int i = 0; i < kBlockCount; ++i) placed_[i] = {landingPositionForBlock(i), {0, 0, 0}};
}

void LogoScene::prepare() {
  if (isPrepared_ || isPreparing_) return;
  isPreparing_ = true;
  MainQueue::post(this, [this] {
    for (int i = 0; i < kBlockCount; ++i) {
      Mesh& mesh = meshes_[i];
      mesh.outline = blockPath(i);
      // A repeated closing point would add a side of no length, since the loops below already join
      // the last point to the first.
      if (mesh.outline.size() > 1 && mesh.outline.front() == mesh.outline.back()) mesh.outline.removeLast();
      double area = 0;
      for (qsizetype j = 0; j < mesh.outline.size(); ++j) {
        const QPointF p = mesh.outline[j], q = mesh.outline[(j + 1) % mesh.outline.size()];
        area += p.x() * q.y() - q.x() * p.y();
      }
      // The sum is twice the signed area, negative for a clockwise outline. The normals rely on
      // the counter-clockwise order: a bottom side running along (1, 0) gets (0, −1), pointing out
      // of the block.
      if (area < 0) std::reverse(mesh.outline.begin(), mesh.outline.end());
      mesh.normals.clear();
      for (qsizetype j = 0; j < mesh.outline.size(); ++j) {
        const QPointF d = mesh.outline[(j + 1) % mesh.outline.size()] - mesh.outline[j];
        const double n = std::hypot(d.x(), d.y());
        mesh.normals.push_back(n > 0 ? QPointF(d.y() / n, -d.x() / n) : QPointF());
      }
    }
    isPrepared_ = true;
    isPreparing_ = false;
    emit changed();
    // The request's delay ran out before the geometry was ready, so the flight that flyIn could
    // not start begins here.
    if (isFlightRequested_) startFlight();
  });
}

void LogoScene::flyIn(std::function<void()> completion) {
  resetToStart();
  // Stored after the reset, which clears any completion and raises the generation captured below.
  // Geometry is not requested here: without a call to prepare the flight stays pending.
  flightCompletion_ = std::move(completion);
  const qint64 generation = flightGeneration_;
  MainQueue::after(kRequestDelayMs, this, [this, generation] {
    if (generation != flightGeneration_) return;
    isFlightRequested_ = true;
    if (isPrepared_) startFlight();
  });
}

void LogoScene::startFlight() {
  if (width_ > 0 && height_ > 0) fieldOfView_ = fieldOfViewForHeight(height_);
  placeBlocksAtStart();
  isFlightRequested_ = false;
  state_ = StateFlying;
  isAwaitingFirstFrame_ = true;
  flightFrom_ = placed_;
  flightStartMs_ = MainQueue::now();
  if (!sheenTurning_) {
    sheenTurning_ = true;
    sheenStartMs_ = flightStartMs_;
  }
  const qint64 generation = flightGeneration_;
  // Landing is driven by this timer, not by frames, so it comes even if nothing is painted. Its
  // delay must cover the last block's stagger and flight: 2 × 0.2 s + 1.1 s = 1.5 s.
  MainQueue::after(kFlightMs, this, [this, generation] { flightDidLand(generation); });
  emit changed();
}

void LogoScene::flightDidLand(qint64 generation) {
  if (generation != flightGeneration_) return;
  state_ = StateLanded;
  placeBlocksAtLanding();
  motionBlur_ = 0;
  // Moved out and cleared before the call, so a completion that calls flyIn again does not have
  // its new callback wiped. The light keeps turning after landing, until a reset.
  std::function<void()> completion = std::move(flightCompletion_);
  flightCompletion_ = nullptr;
  emit changed();
  if (completion) completion();
}

void LogoScene::resetToStart() {
  ++flightGeneration_;
  isFlightRequested_ = false;
  flightCompletion_ = nullptr;
  placeBlocksAtStart();
  if (sheenTurning_) {
    // The light stops where it is.
    sheenBaseAngle_ = sheenAngle();
    // Cleared after the angle is read, because sheenAngle returns the old base angle once this is
    // false.
    sheenTurning_ = false;
  }
  motionBlur_ = 0.25;
  state_ = StateAtStart;
  alpha_ = 0;
  isAwaitingFirstFrame_ = false;
  emit changed();
}

void LogoScene::didRenderFrame() {
  if (!isAwaitingFirstFrame_) return;
  // The alpha changes on a later turn, not during the painting that reports the frame. A reset may
  // come in between, hence the second check, which also ignores further frames reported before
  // this runs.
  MainQueue::post(this, [this] {
    if (!isAwaitingFirstFrame_ || state_ != StateFlying) return;
    isAwaitingFirstFrame_ = false;
    alpha_ = 1;
    emit changed();
  });
}

bool LogoScene::isMoving() const { return state_ == StateFlying || sheenTurning_; }

double LogoScene::flightSeconds() const { return double(MainQueue::now() - flightStartMs_) / 1000.0; }

Pose LogoScene::blockPose(int block) const {
  if (state_ != StateFlying) return placed_[block];
  // Each block starts 0.2 s after the one before. At 0.95 s block 2 has flown 0.55 of its 1.1 s,
  // so it has covered 0.875 of its path.
  const double e = easeOut((flightSeconds() - block * kBlockStaggerSeconds) / kBlockFlightSeconds);
  const Pose& from = flightFrom_[block];
  const Vec3 to = landingPositionForBlock(block);
  // The angles themselves are interpolated towards zero, not the shortest arc between the two.
  return {from.position + (to - from.position) * e, from.eulerAngles * (1 - e)};
}

// The angle falls with time, so the light circles clockwise as seen from the camera; 1.5 s takes
// off a quarter turn. It is not wrapped, as only its sine and cosine are used.
double LogoScene::sheenAngle() const {
  if (!sheenTurning_) return sheenBaseAngle_;
  const double turned = double(MainQueue::now() - sheenStartMs_) / 1000.0 / kSheenTurnSeconds;
  return sheenBaseAngle_ - 2 * std::numbers::pi * turned;
}

std::vector<Facet> LogoScene::facets(double width, double height) const {
  std::vector<Facet> out;
  if (!isPrepared_ || width <= 0 || height <= 0) return out;
  // Distance in points from the eye to the picture plane. The height comes from the caller but the
  // field of view from setViewSize, so the logo keeps its intended size when both had the same
  // height.
  const double scale = (height / 2) / std::tan(fieldOfView_ * std::numbers::pi / 360);
  const double angle = sheenAngle();
  const Vec3 sheen{kSheenRadius * std::cos(angle), kSheenRadius * std::sin(angle), kSheenZ};
  QColor face = brandColour_;
  face.setAlphaF(float(kFaceAlpha));

  std::vector<Vec3> front, back;
  for (int b = 0; b < kBlockCount; ++b) {
    const Mesh& mesh = meshes_[b];
    const Pose pose = blockPose(b);
    const qsizetype n = mesh.outline.size();
    front.resize(n);
    back.resize(n);
    for (qsizetype j = 0; j < n; ++j) {
      const QPointF p = mesh.outline[j];
      front[j] = pose.position + rotated({p.x(), p.y(), kExtrusionDepth / 2}, pose.eulerAngles);
      back[j] = pose.position + rotated({p.x(), p.y(), -kExtrusionDepth / 2}, pose.eulerAngles);
    }
    // A facet with a corner at or behind the near plane is left out rather than drawn inside out.
    auto addCorner = [&](const Vec3& v, Facet& f) {
      const double depth = kCameraZ - v.z;
      if (depth <= kNearPlane) return false;
      f.points << QPointF(width / 2 + scale * v.x / depth, height / 2 - scale * v.y / depth);
      // Depths are summed here and divided by the number of corners later, so the sorting key is
      // the facet's mean depth along the viewing axis.
      f.distance += depth;
      return true;
    };
    auto addFace = [&](const std::vector<Vec3>& ring) {
      Facet f;
      f.colour = face;
      f.points.reserve(n);
      for (const Vec3& v : ring)
        if (!addCorner(v, f)) return;
      f.distance /= double(n);
      out.push_back(std::move(f));
    };
    addFace(back);
    addFace(front);
    // Each side joins front and back between neighbouring outline points. Sides turned away from
    // the camera are kept too, since the translucent faces let them show through.
    for (qsizetype j = 0; j < n; ++j) {
      const qsizetype k = (j + 1) % n;
      Facet f;
      if (!addCorner(front[j], f) || !addCorner(front[k], f) || !addCorner(back[k], f) || !addCorner(back[j], f))
        continue;
      f.distance /= 4;
      const Vec3 normal = rotated({mesh.normals[j].x(), mesh.normals[j].y(), 0}, pose.eulerAngles);
      double light = kAmbient;
      for (const auto& l : keyLights()) light += l.intensity * std::max(0.0, dot(normal, l.towards));
      const Vec3 centre = (front[j] + front[k] + back[k] + back[j]) * 0.25;
      const Vec3 toSheen = sheen - centre;
      const double reach = std::sqrt(dot(toSheen, toSheen));
      // Full up to 0.6 from the light and zero from 1.8, linear between: at a distance of 1.2 it
      // is 0.5.
      const double falloff = std::clamp((kSheenEnd - reach) / (kSheenEnd - kSheenStart), 0.0, 1.0);
      const double sheenLight = kSheenStrength * falloff * std::max(0.0, dot(normal, normalised(toSheen)));
      f.colour = shaded(brandColour_, light, sheenLight);
      out.push_back(std::move(f));
    }
  }
  // Far facets are painted first so that nearer translucent ones blend over them. A stable sort
  // keeps equal depths in the order they were added, so they don't swap between frames.
  std::stable_sort(out.begin(), out.end(), [](const Facet& a, const Facet& b) { return a.distance > b.distance; });
  return out;
}

void LogoScene::paint(QPainter& painter, QSizeF size) const {
  // While hidden nothing is drawn, but the view still has to report the frame through
  // didRenderFrame, as that is what raises the alpha during a flight.
  if (alpha_ <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setOpacity(alpha_);
  for (const Facet& facet : facets(size.width(), size.height())) {
    painter.setBrush(facet.colour);
    painter.drawPolygon(facet.points);
  }
  painter.restore();
}

#include "moc_LogoScene.cpp"

#include "FilletScenes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "nurbs/Analytic.h"
#include "nurbs/Curve.h"
#include "nurbs/Fit.h"
#include "vector/Angle.h"

namespace filletsurftest {

namespace {

using mhtest::NewEdge;
using mhtest::NewFace;
using mhtest::NewLine;
using mhtest::NewPolygon;
using mhtest::NewVertex;
using mhtest::PlaneThrough;

constexpr Vec3 kX = {1, 0, 0}, kY = {0, 1, 0}, kZ = {0, 0, 1};
constexpr double kLength = 50.0;
constexpr int kStraightSections = 101;  // every trace step over the length

/// Sections along x from 0 to the length, every trace step.
std::vector<MhwReverseData::Section> StraightSections(const Vec3& axis, const Vec3& toSide0, const Vec3& toSide1) {
  std::vector<MhwReverseData::Section> sections;
  for (int i = 0; i < kStraightSections; ++i) {
    sections.push_back(ArcSection(axis + (i * kTraceStep) * kX, toSide0, toSide1, kX));
  }
  return sections;
}

}  // namespace

MhwReverseData::Section ArcSection(const Vec3& centre, const Vec3& toSide0, const Vec3& toSide1,
                                   const Vec3& planeNormal) {
  MhwReverseData::Section section;
  const Vec3 middle = centre + kRadius * Normalized(toSide0 + toSide1);
  section.SetCenter(middle.data());
  section.SetPlaneNormal(planeNormal.data());
  section.SetAngle(ToDegrees(std::acos(Dot(Normalized(toSide0), Normalized(toSide1)))));
  section.SetRadius(kRadius);
  section.ModifyPassedPoints(0).SetTerminalPoint((centre + toSide0).data());
  section.ModifyPassedPoints(1).SetTerminalPoint((centre + toSide1).data());
  return section;
}

FilletScene ConvexStraightFillet(double topLength, double topLift) {
  FilletScene scene;
  // The top runs counter-clockwise about +z, so it uses its fillet edge from x = 50 to 0.
  const mhtest::Sides top = NewPolygon({{0, -20, 5}, {topLength, -20, 5}, {topLength, 0, 5}, {0, 0, 5}});
  const mhtest::Sides wall = NewPolygon({{0, 5, 0}, {kLength, 5, 0}, {kLength, 5, -20}, {0, 5, -20}});
  scene.faces[0] = {NewFace(PlaneThrough({25, -10, 5 + topLift}, kX, kY), {top})};
  scene.faces[1] = {NewFace(PlaneThrough({25, 5, -10}, kZ, kX), {wall})};
  scene.sides[0].AddEdge({top[2].edge, YX_DIR_AGAINST});
  scene.sides[1].AddEdge({wall[0].edge, YX_DIR_FORWARD});
  scene.borderFlags[0] = scene.borderFlags[1] = {false};
  scene.sections = StraightSections({}, 5 * kZ, 5 * kY);
  scene.distanceToFillet = [](const Vec3& p) { return std::abs(std::hypot(p.y, p.z) - kRadius); };
  return scene;
}

FilletScene NoisyConvexFillet() {
  constexpr double kTopReach = 0.17, kWallReach = 0.08, kRadiusNoise = 0.02, kCentreTurnDegrees = 10.0;
  FilletScene scene;
  const mhtest::Sides top = NewPolygon({{0, -20, 5}, {kLength, -20, 5}, {kLength, kTopReach, 5}, {0, kTopReach, 5}});
  const mhtest::Sides wall = NewPolygon({{0, 5, kWallReach}, {kLength, 5, kWallReach}, {kLength, 5, -20}, {0, 5, -20}});
  scene.faces[0] = {NewFace(PlaneThrough({25, -10, 5}, kX, kY), {top})};
  scene.faces[1] = {NewFace(PlaneThrough({25, 5, -10}, kZ, kX), {wall})};
  scene.sides[0].AddEdge({top[2].edge, YX_DIR_AGAINST});
  scene.sides[1].AddEdge({wall[0].edge, YX_DIR_FORWARD});
  scene.borderFlags[0] = scene.borderFlags[1] = {false};
  scene.sections = StraightSections({}, 5 * kZ, 5 * kY);
  // Two waves of incommensurate lengths stand for the noise, so that no two runs of sections read alike.
  for (std::size_t i = 0; i < scene.sections.size(); ++i) {
    MhwReverseData::Section& section = scene.sections[i];
    const double k = static_cast<double>(i);
    section.SetRadius(kRadius * (1.0 + kRadiusNoise * std::sin(2.3 * k) * std::cos(0.7 * k)));
    const double turn = ToRadians(45.0 + kCentreTurnDegrees * std::sin(1.9 * k + 0.5));
    const Vec3 centre{k * kTraceStep, kRadius * std::cos(turn), kRadius * std::sin(turn)};
    section.SetCenter(centre.data());
  }
  scene.distanceToFillet = [](const Vec3& p) { return std::abs(std::hypot(p.y, p.z) - kRadius); };
  return scene;
}

FilletScene WavyFillet(double amplitude) {
  constexpr double kWaveLength = 10.0;
  constexpr int kPoints = 201;
  FilletScene scene;
  const mhtest::Sides top = NewPolygon({{0, -20, 5}, {kLength, -20, 5}, {kLength, 0, 5}, {0, 0, 5}});
  std::vector<Vec3> points;
  std::vector<double> parameters;
  for (int i = 0; i < kPoints; ++i) {
    const double x = kLength * i / (kPoints - 1);
    points.push_back({x, 5, amplitude * std::sin(2 * std::numbers::pi * x / kWaveLength)});
    parameters.push_back(static_cast<double>(i) / (kPoints - 1));
  }
  _YX_VERTEX* corners[4] = {NewVertex(points.front()), NewVertex(points.back()), NewVertex({kLength, 5, -20}),
                            NewVertex({0, 5, -20})};
  _YX_EDGE* waving = NewEdge(nurbs::Interpolate(points, parameters), corners[0], corners[1]);
  const mhtest::Sides wall = {{waving},
                              {NewLine(corners[1], corners[2])},
                              {NewLine(corners[2], corners[3])},
                              {NewLine(corners[3], corners[0])}};
  scene.faces[0] = {NewFace(PlaneThrough({25, -10, 5}, kX, kY), {top})};
  scene.faces[1] = {NewFace(PlaneThrough({25, 5, -10}, kZ, kX), {wall})};
  scene.sides[0].AddEdge({top[2].edge, YX_DIR_AGAINST});
  scene.sides[1].AddEdge({waving, YX_DIR_FORWARD});
  scene.borderFlags[0] = scene.borderFlags[1] = {false};
  scene.sections = StraightSections({}, 5 * kZ, 5 * kY);
  return scene;
}

FilletScene ConcaveStraightFillet() {
  FilletScene scene;
  const mhtest::Sides floor = NewPolygon({{0, 5, 0}, {kLength, 5, 0}, {kLength, 25, 0}, {0, 25, 0}});
  const mhtest::Sides wall = NewPolygon({{0, 0, 5}, {0, 0, 25}, {kLength, 0, 25}, {kLength, 0, 5}});
  scene.faces[0] = {NewFace(PlaneThrough({25, 15, 0}, kX, kY), {floor})};
  scene.faces[1] = {NewFace(PlaneThrough({25, 0, 15}, kZ, kX), {wall})};
  scene.sides[0].AddEdge({floor[0].edge, YX_DIR_FORWARD});
  scene.sides[1].AddEdge({wall[3].edge, YX_DIR_AGAINST});
  scene.borderFlags[0] = scene.borderFlags[1] = {false};
  scene.sections = StraightSections({0, 5, 5}, -5 * kZ, -5 * kY);
  scene.distanceToFillet = [](const Vec3& p) { return std::abs(std::hypot(p.y - 5, p.z - 5) - kRadius); };
  return scene;
}

FilletScene CurvedFillet() {
  constexpr double kCylinder = 30.0, kTop = 20.0, kTube = kCylinder - kRadius, kQuarter = std::numbers::pi / 2;
  constexpr int kSections = 91;
  const auto onCircle = [](double radius, double angle, double height) {
    return Vec3{radius * std::cos(angle), radius * std::sin(angle), height};
  };
  FilletScene scene;

  // The top: a quarter disc of radius 25, its rim made of two arcs whose curves run clockwise.
  _YX_VERTEX* centre = NewVertex({0, 0, kTop});
  _YX_VERTEX* rim[3] = {NewVertex(onCircle(kTube, 0, kTop)), NewVertex(onCircle(kTube, kQuarter / 2, kTop)),
                        NewVertex(onCircle(kTube, kQuarter, kTop))};
  const auto clockwise = [&](double from, double to) {
    return nurbs::Reversed(nurbs::Rescaled(nurbs::Arc(kTop * kZ, kX, kY, kTube, {from, to})));
  };
  _YX_EDGE* rimEdges[2] = {NewEdge(clockwise(0, kQuarter / 2), rim[1], rim[0]),
                           NewEdge(clockwise(kQuarter / 2, kQuarter), rim[2], rim[1])};
  const mhtest::Sides top = {{rimEdges[0], YX_DIR_AGAINST},
                             {rimEdges[1], YX_DIR_AGAINST},
                             {NewLine(rim[2], centre)},
                             {NewLine(centre, rim[0])}};
  scene.faces[0] = {NewFace(PlaneThrough(kTop * kZ, kX, kY), {top})};

  // The wall below the rim, counter-clockwise seen from outside.
  const double rimHeight = kTop - kRadius, foot = rimHeight - 20;
  _YX_VERTEX* upper[2] = {NewVertex(onCircle(kCylinder, 0, rimHeight)),
                          NewVertex(onCircle(kCylinder, kQuarter, rimHeight))};
  _YX_VERTEX* lower[2] = {NewVertex(onCircle(kCylinder, 0, foot)), NewVertex(onCircle(kCylinder, kQuarter, foot))};
  const auto arc = [&](double height) {
    return nurbs::Rescaled(nurbs::Arc(height * kZ, kX, kY, kCylinder, {0, kQuarter}));
  };
  _YX_EDGE* rimEdge = NewEdge(arc(rimHeight), upper[0], upper[1]);
  const mhtest::Sides wall = {{NewEdge(arc(foot), lower[0], lower[1])},
                              {NewLine(lower[1], upper[1])},
                              {rimEdge, YX_DIR_AGAINST},
                              {NewLine(upper[0], lower[0])}};
  scene.faces[1] = {NewFace(mhtest::AboutZ(nurbs::kCylinder, {}, kCylinder, {foot - 1, kTop}), {wall})};

  scene.sides[0].AddEdge({rimEdges[0], YX_DIR_AGAINST});
  scene.sides[0].AddEdge({rimEdges[1], YX_DIR_AGAINST});
  scene.sides[1].AddEdge({rimEdge, YX_DIR_FORWARD});
  scene.borderFlags[0] = {false, false};
  scene.borderFlags[1] = {false};
  for (int i = 0; i < kSections; ++i) {
    const double angle = kQuarter * i / (kSections - 1);
    const Vec3 radial = onCircle(1, angle, 0), along = onCircle(1, angle + kQuarter, 0);
    scene.sections.push_back(ArcSection(kTube * radial + rimHeight * kZ, kRadius * kZ, kRadius * radial, along));
  }
  scene.distanceToFillet = [=](const Vec3& p) {
    return std::abs(std::hypot(std::hypot(p.x, p.y) - kTube, p.z - rimHeight) - kRadius);
  };
  return scene;
}

CircleDeparture DepartureFromCircle(const _nw_curv* curve, const Vec3& centre, double radius) {
  CircleDeparture departure;
  for (int i = 0; i <= 200; ++i) {
    const nurbs::CurvePoint at = curve->Evaluate(i / 200.0, 2);
    const double curvature = Length(Cross(at.first, at.second)) / std::pow(Length(at.first), 3);
    departure.distance = std::max(departure.distance, std::abs(Distance(at.point, centre) / radius - 1.0));
    departure.curvature = std::max(departure.curvature, std::abs(curvature * radius - 1.0));
  }
  return departure;
}

}  // namespace filletsurftest

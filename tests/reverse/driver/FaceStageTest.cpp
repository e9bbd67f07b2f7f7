// The faces of the base regions of meshed parts cut along their true edges, made region by region in each way the
// driver knows, and the base regions made from recovery patches.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "kernel/Brep.h"
#include "kernel/Editing.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwPartition.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhText.h"
#include "nurbs/Analytic.h"
#include "nurbs/AnalyticCalls.h"
#include "nurbs/Project.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/MhwRecoverPatch.h"
#include "reverse/MhwReverse.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/RvBoundaryVertex.h"
#include "reverse/RvExtractBaseRegion.h"
#include "reverse/RvResultLog.h"
#include "reverse/ZarEdgeSequence.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Meshes.h"
#include "support/Network.h"

using namespace mhtest;

using PatchList = std::vector<tbx::TbuRefCountPtr<MhwRecoverPatch>>;

/// Reaches the steps of the face stage.
struct MhwReverseFaceStageAccess {
  static bool RegionFaces(MhwReverse& reverse, MhwReverse::BaseRegionMode mode, RvResultLog* log, long regionId,
                          PatchList& patches, PatchList& patchesLater, std::vector<long>& failed,
                          std::vector<long>& failedLater) {
    MhwReverseData& data = reverse.ModifyReverseData();
    const double edge = data.GetAverageEdgeLength();
    // The tolerances of the stage for a mesh without noise.
    const double gap = 0.1 * edge;
    const mhns::DebugFileOpen mosaic("BaseRegion_Mosaic.csv");
    return reverse.CreateBaseSurfaceFromBaseRegion(
        gap, edge, 0.05, gap, 2 * edge, mode, mosaic, RvResultLog::BaseRegion, log,
        data.ModifyBaseRegion(static_cast<int>(regionId)), &data.ModifyBoundaryEdgeArray(), &patches, &patchesLater,
        &failed, &failedLater);
  }
  static bool MakeBrepFace(MhwReverse& reverse, const double* tol, _YX_BODY* body) {
    MhwReverse::PerformanceChecker checker("");
    return reverse.MakeBrepFace(tol, body, checker);
  }
  static long PatchLoops(const double* tol, MhwReverseData& data, const MhwRecoverPatch& patch,
                         std::vector<std::vector<MhwBaseRegion::BoundaryEdgeIDDir>>& loops) {
    return MhwReverse::MakeBoundaryEdgesAroundRecoverPatch(tol, data, patch, loops);
  }
  static void PatchRegions(const double* tol, MhwReverseData& data, RvResultLog& log, const PatchList& patches,
                           std::vector<long>* ids) {
    MhwReverse::CreateBaseRegionsFromRecoverPatches(tol, data, log, patches, ids);
  }
};

namespace {

using Access = MhwReverseFaceStageAccess;
using BoundaryEdge = MhwReverseData::BoundaryEdge;
constexpr MhwReverseDataDef::RegionType kBase = MhwReverseDataDef::RegionType_BaseRegion;

/// The kind of the face's surface, and its radius for a cylinder.
std::pair<int, double> KindOf(_YX_FACE* face) {
  _nf_surf* surface = nullptr;
  EXPECT_EQ(yx_GetFaceSurfGeometryPtr(face, &surface), 0);
  int kind = -1;
  EXPECT_EQ(yc_GetNbfType(surface, &kind), 0);
  double radius = 0;
  const _nf_geom* shape = nullptr;
  if (kind == nurbs::kCylinder && yc_GetNbfAnalytic(surface, &shape) == 0 && shape) radius = shape->size;
  return {kind, radius};
}

double FaceArea(_YX_FACE* face) {
  double total = 0;
  for (_YX_LOOP* loop : List(yx_GetFaceAllLoop, face)) {
    double area = 0;
    EXPECT_EQ(yx_cllpar(2, loop, &area), 0);
    total += area;
  }
  return std::abs(total);
}

/// The largest distance of the points from the face's surface.
double FarthestFrom(_YX_FACE* face, const std::vector<Vec3>& points) {
  _nf_surf* surface = nullptr;
  EXPECT_EQ(yx_GetFaceSurfGeometryPtr(face, &surface), 0);
  double farthest = 0;
  for (const Vec3& point : points) {
    Vec3 foot{};
    double uv[2] = {}, distance = 0.0;
    EXPECT_EQ(gm_ProjectPntOntoSrf(kKernelTolerances.data(), 1e9, surface, point, 0, foot, uv, &distance, nullptr), 0);
    farthest = std::max(farthest, distance);
  }
  return farthest;
}

/// The faces of the body, and whether each edge of them bounds two.
struct BodyFaces {
  std::vector<_YX_FACE*> faces;
  bool closed = true;
};

BodyFaces FacesOf(_YX_BODY* body) {
  BodyFaces result;
  KernelArray<_YX_FACE*> faces;
  EXPECT_EQ(yx_GetAllElement(body, YX_ALL_FACE, faces.countOut(), faces.out()), 0);
  result.faces.assign(faces.begin(), faces.end());
  KernelArray<_YX_EDGE*> edges;
  EXPECT_EQ(yx_GetAllElement(body, YX_ALL_EDGE, edges.countOut(), edges.out()), 0);
  for (_YX_EDGE* edge : edges) {
    if (List(yx_GetEdgeAllFace, edge).size() != 2) result.closed = false;
  }
  return result;
}

/// A meshed part under a driver, with boundary edges laid along its true edges through its vertices, and its base
/// regions extracted.
class MeshedPart : public BrepTest {
 protected:
  explicit MeshedPart(const Shape& shape)
      : m_container(MeshOf(shape)),
        m_mesh(&m_container),
        m_partition(m_mesh),
        m_reverse(m_partition, true),
        m_data(m_reverse.ModifyReverseData()) {
    m_data.CalcAverageEdgeLength();
  }

  /// The vertices of the mesh for which `along` gives a value, in the order of that value; a closed run repeats its
  /// first vertex.
  MhwPolyline Through(const std::function<std::optional<double>(const Vec3&)>& along, bool closed) const {
    std::vector<std::pair<double, MhwPolygonPoint>> found;
    for (const MhwVertexP vertex : m_mesh.vertices()) {
      if (const std::optional<double> t = along(vertex.point())) found.emplace_back(*t, MhwPolygonPoint(vertex));
    }
    std::ranges::sort(found, {}, [](const auto& entry) { return entry.first; });
    MhwPolyline polyline;
    for (const auto& [t, point] : found) polyline.PushBack(point);
    if (closed && !found.empty()) polyline.PushBack(found.front().second);
    return polyline;
  }

  MhwPolyline Segment(const Vec3& a, const Vec3& b) const {
    const Vec3 direction = b - a;
    const double length = Length(direction);
    return Through(
        [&](const Vec3& p) -> std::optional<double> {
          const double t = Dot(p - a, direction) / length;
          if (t < -1e-9 || t > length + 1e-9 || Length(p - a - t / length * direction) > 1e-9) return {};
          return t;
        },
        false);
  }

  /// The rim of a circle about z at the height, from the angle 0 round counter-clockwise.
  MhwPolyline Rim(double radius, double height) const {
    return Through(
        [&](const Vec3& p) -> std::optional<double> {
          if (std::abs(p.z - height) > 1e-9 || std::abs(std::hypot(p.x, p.y) - radius) > 1e-6) return {};
          const double angle = std::atan2(p.y, p.x);
          return angle < -1e-12 ? angle + 2 * std::numbers::pi : angle;
        },
        true);
  }

  long VertexAt(const Vec3& point) {
    for (const auto& [known, id] : m_corners)
      if (Distance(known, point) < 1e-9) return id;
    return -1;
  }

  long Create(const MhwPolyline& polyline) {
    const Vec3 ends[2] = {polyline.front().point(), polyline.back().point()};
    if (Distance(ends[0], ends[1]) < 1e-9 && VertexAt(ends[0]) < 0) {
      m_corners.emplace_back(ends[0], m_data.CreateBoundaryVertex(RvBoundaryVertex::Type_Divided));
    }
    const long vertices[2] = {VertexAt(ends[0]), VertexAt(ends[1])};
    const RvBoundaryVertex::Type types[2] = {RvBoundaryVertex::Type_Divided, RvBoundaryVertex::Type_Divided};
    const MhwReverseDataDef::RegionType regions[2] = {kBase, kBase};
    const long ids[2] = {-1, -1};
    long edgeId = -1;
    long made[2] = {-1, -1};
    if (m_data.CreateBoundaryEdgeFromPolyline(m_tolerances.data(), polyline, 0, BoundaryEdge::Spring, -1, vertices,
                                              types, regions, ids, edgeId, made, true, false, false, false) != 0) {
      return -1;
    }
    for (int end = 0; end < 2; ++end)
      if (VertexAt(ends[end]) < 0) m_corners.emplace_back(ends[end], made[end]);
    return edgeId;
  }

  void Extract() {
    long lost = -1;
    ASSERT_EQ(RvExtractBaseRegion::DoExecute(m_tolerances.data(), &m_container, m_data, &lost), 0);
    ASSERT_EQ(lost, 0);
  }

  /// The points of the region's own mesh.
  std::vector<Vec3> PointsOf(long regionId) const {
    std::vector<Vec3> points;
    const tbx::TbmTriangleSet* mesh = m_data.GetBaseRegion(static_cast<int>(regionId)).m_pWDMTNew.GetData();
    for (const MhwTriangleP triangle : mhns::TrianglesOf(const_cast<tbx::TbmTriangleSet*>(mesh))) {
      MhwVertexP corners[3];
      if (!triangle.GetVertices(corners)) continue;
      for (const MhwVertexP& corner : corners) points.push_back(corner.point());
    }
    return points;
  }

  bool Faces(long regionId, MhwReverse::BaseRegionMode mode) {
    return Access::RegionFaces(m_reverse, mode, &m_log, regionId, m_patches, m_patchesLater, m_failed, m_failedLater);
  }

  std::array<double, 3> m_tolerances = kKernelTolerances;
  tbx::TbmTriangleSet m_container;
  MhwMultiTriangle m_mesh;
  MhwPartition m_partition;
  MhwReverse m_reverse;
  MhwReverseData& m_data;
  std::vector<std::pair<Vec3, long>> m_corners;
  RvResultLog m_log;
  PatchList m_patches, m_patchesLater;
  std::vector<long> m_failed, m_failedLater;
};

constexpr Vec3 kBoxSize{40, 24, 16};

class SharpBox : public MeshedPart {
 protected:
  SharpBox() : MeshedPart(Box(kBoxSize, 16)) {
    const Vec3 s = kBoxSize;
    const std::vector<Vec3> c = {{0, 0, 0},   {s.x, 0, 0},   {s.x, s.y, 0},   {0, s.y, 0},
                                 {0, 0, s.z}, {s.x, 0, s.z}, {s.x, s.y, s.z}, {0, s.y, s.z}};
    const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                              {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& [a, b] : edges) EXPECT_GE(Create(Segment(c[a], c[b])), 0);
    Extract();
  }

  /// The region whose mesh lies on the plane where the coordinate `axis` has `value`.
  long RegionOn(int axis, double value) const {
    for (const MhwBaseRegion& region : m_data.GetBaseRegionArray()) {
      const std::vector<Vec3> points = PointsOf(region.GetID());
      if (!points.empty() && std::ranges::all_of(points, [&](const Vec3& p) {
            return std::abs((axis == 0 ? p.x : axis == 1 ? p.y : p.z) - value) < 1e-9;
          })) {
        return region.GetID();
      }
    }
    return -1;
  }
};

TEST_F(SharpBox, EverySideFittedAsABaseSurfaceIsOnePlaneOfItsAreaOnItsMesh) {
  ASSERT_EQ(m_data.GetBaseRegionArray().size(), 6u);
  double total = 0;
  for (long id = 0; id < 6; ++id) {
    SCOPED_TRACE(id);
    const std::vector<Vec3> points = PointsOf(id);
    ASSERT_TRUE(Faces(id, MhwReverse::BASE_REGION));
    const MhwBaseRegion& region = m_data.GetBaseRegion(static_cast<int>(id));
    ASSERT_EQ(region.GetZarFaceArray().size(), 1u);
    _YX_FACE* face = region.GetZarFaceArray().front();
    EXPECT_EQ(KindOf(face).first, nurbs::kPlane);
    EXPECT_LT(FarthestFrom(face, points), 1e-6);
    total += FaceArea(face);
    // The region's own mesh goes once it has its faces.
    EXPECT_EQ(region.m_pWDMTNew.GetData(), nullptr);
  }
  const Vec3 s = kBoxSize;
  EXPECT_NEAR(total, 2 * (s.x * s.y + s.y * s.z + s.z * s.x), 1e-3);
  EXPECT_TRUE(m_failed.empty());
  EXPECT_TRUE(m_patches.empty());
  std::int32_t completed = 0, incompleted = 0, failed = 0, ok = 0, ng = 0;
  m_log.GetResult(RvResultLog::BaseRegion, &completed, &incompleted, &failed, &ok, &ng);
  EXPECT_EQ(completed, 6);
  EXPECT_EQ(failed + incompleted + ng, 0);
  EXPECT_EQ(ok, 6);
  EXPECT_NETWORK_SOUND(m_data);
}

TEST_F(SharpBox, TheFaceStageGivesSixPlanesOfTheBoxInOneShellThatClosesUp) {
  ASSERT_TRUE(Access::MakeBrepFace(m_reverse, m_tolerances.data(), m_body));
  const BodyFaces body = FacesOf(m_body);
  ASSERT_EQ(body.faces.size(), 6u);
  EXPECT_TRUE(body.closed);
  double area = 0;
  for (_YX_FACE* face : body.faces) {
    EXPECT_EQ(KindOf(face).first, nurbs::kPlane);
    area += FaceArea(face);
    // All faces are in one shell.
    EXPECT_EQ(List(yx_GetFaceRelatedShell, face).size(), 1u);
  }
  const Vec3 s = kBoxSize;
  EXPECT_NEAR(area, 2 * (s.x * s.y + s.y * s.z + s.z * s.x), 1e-3);
  KernelArray<_YX_VOLUME*> volumes;
  ASSERT_EQ(yx_GetAllElement(m_body, YX_ALL_VOLUME, volumes.countOut(), volumes.out()), 0);
  EXPECT_EQ(volumes.size(), 1u);
  for (const MhwBaseRegion& region : m_data.GetBaseRegionArray()) EXPECT_EQ(region.GetZarFaceArray().size(), 1u);
}

TEST_F(SharpBox, StoppingAfterTheBaseSurfacesLeavesTheFacesWithoutAVolume) {
  MhwReverseInternalSettings options = m_reverse.GetInternalSettings();
  options.SetBoolOption(MhwReverseInternalSettings::STOP_AFTER_BASE_SURF, true);
  m_reverse.SetInternalSettings(options);
  ASSERT_TRUE(Access::MakeBrepFace(m_reverse, m_tolerances.data(), m_body));
  EXPECT_EQ(FacesOf(m_body).faces.size(), 6u);
  KernelArray<_YX_VOLUME*> volumes;
  ASSERT_EQ(yx_GetAllElement(m_body, YX_ALL_VOLUME, volumes.countOut(), volumes.out()), 0);
  EXPECT_TRUE(volumes.empty());
}

TEST_F(SharpBox, APartialRunGivesTheBaseRegionsNoFaces) {
  m_data.SetPartialReverseMode(true);
  ASSERT_TRUE(Access::MakeBrepFace(m_reverse, m_tolerances.data(), m_body));
  EXPECT_TRUE(FacesOf(m_body).faces.empty());
  for (const MhwBaseRegion& region : m_data.GetBaseRegionArray()) {
    EXPECT_TRUE(region.GetZarFaceArray().empty());
    EXPECT_NE(region.m_pWDMTNew.GetData(), nullptr);
  }
}

TEST_F(SharpBox, ADebugFolderGetsTheTolerancesOfTheStageAndTheFaceCountOfEveryRegion) {
  const ScratchFolder folder;
  mhns::DebugFileOpen::SetDebugLogDir(folder.path());
  MhwReverseInternalSettings options = m_reverse.GetInternalSettings();
  options.SetBoolOption(MhwReverseInternalSettings::STOP_AFTER_BASE_SURF, true);
  m_reverse.SetInternalSettings(options);
  const bool made = Access::MakeBrepFace(m_reverse, m_tolerances.data(), m_body);
  mhns::DebugFileOpen::SetDebugLogDir("");
  ASSERT_TRUE(made);
  // Without noise the gap tolerance is a tenth of the mean edge, and the largest gap 0.
  const double gap = 0.1 * m_data.GetAverageEdgeLength();
  EXPECT_EQ(
      ReadFile(folder / "Basic_Info.txt"),
      mhns::Format("Noise = %lf, TolGap =%lf, TolGap(analytic) = %lf, MaxErrorRatio(analytic) = %lf MaxGap = %lf\n",
                   0.0, gap, gap, 0.05, 0.0) +
          "Noise / MeanEdgeLength = 0.000000\n");
  EXPECT_EQ(ReadFile(folder / "BaseRegion_Mosaic.csv"), "BaseRegionID, FaceNum\n0, 1\n1, 1\n2, 1\n3, 1\n4, 1\n5, 1\n");
}

TEST_F(SharpBox, ASideFilledLikeAVertexBlendOrMadeOfQuadFacesCoversItsArea) {
  const Vec3 s = kBoxSize;
  const struct {
    MhwReverse::BaseRegionMode mode;
    int axis;
    double value, area, distance;
  } cases[] = {{MhwReverse::ERROR_REGION_VERTEX_BLEND, 2, s.z, s.x * s.y, 0.05},
               // The cells of the quad layout are free-form patches, which bulge by a quarter of an edge.
               {MhwReverse::ERROR_REGION_QUAD_FACE, 0, 0.0, s.y * s.z, 0.3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const long id = RegionOn(c.axis, c.value);
    ASSERT_GE(id, 0);
    const std::vector<Vec3> points = PointsOf(id);
    ASSERT_TRUE(Faces(id, c.mode));
    const std::vector<_YX_FACE*>& faces = m_data.GetBaseRegion(static_cast<int>(id)).GetZarFaceArray();
    ASSERT_FALSE(faces.empty());
    double area = 0;
    for (_YX_FACE* face : faces) {
      area += FaceArea(face);
      EXPECT_LT(FarthestFrom(face, points), c.distance);
    }
    EXPECT_NEAR(area, c.area, 0.01 * c.area);
  }
  EXPECT_TRUE(m_failed.empty());
  EXPECT_TRUE(m_failedLater.empty());
  EXPECT_NETWORK_SOUND(m_data);
}

TEST_F(SharpBox, ASideWithoutItsMeshGetsNoBaseSurfaceAndIsListedAsFailed) {
  m_data.ModifyBaseRegion(0).m_pWDMTNew.Reset();
  EXPECT_TRUE(Faces(0, MhwReverse::BASE_REGION));
  EXPECT_TRUE(m_data.GetBaseRegion(0).GetZarFaceArray().empty());
  EXPECT_EQ(m_failed, std::vector<long>{0});
  EXPECT_TRUE(FacesOf(m_body).faces.empty());
  std::int32_t failed = 0;
  m_log.GetResult(RvResultLog::BaseRegion, nullptr, nullptr, &failed, nullptr, nullptr);
  EXPECT_EQ(failed, 1);
}

TEST_F(SharpBox, AnUnknownModeFailsAndCountsTheRegionAsFailed) {
  EXPECT_FALSE(Faces(0, static_cast<MhwReverse::BaseRegionMode>(7)));
  EXPECT_TRUE(m_data.GetBaseRegion(0).GetZarFaceArray().empty());
  std::int32_t failed = 0;
  m_log.GetResult(RvResultLog::BaseRegion, nullptr, nullptr, &failed, nullptr, nullptr);
  EXPECT_EQ(failed, 1);
}

/// The top of the sharp box halved across by a new kernel edge between the middles of two opposite sides, as the
/// base surface leaves it when it makes no face on either half: a recovery patch on each side of the cut.
class HalvedTop : public SharpBox {
 protected:
  HalvedTop() {
    m_top = RegionOn(2, kBoxSize.z);
    const MhwBaseRegion& top = m_data.GetBaseRegion(static_cast<int>(m_top));
    const std::vector<MhwBaseRegion::BoundaryEdgeIDDir>& loop = top.GetBoundaryEdgeIDDirArrayArray().at(0);
    EXPECT_EQ(loop.size(), 4u);
    for (const MhwBaseRegion::BoundaryEdgeIDDir& use : loop) m_sides.push_back(use.GetBoundaryEdgeID());
    // Sides 0 and 2 are cut at their middles; their boundary edges take both halves.
    for (int side : {0, 2}) {
      MhwReverseData::BoundaryEdge& edge = m_data.ModifyBoundaryEdge(static_cast<int>(m_sides[side]));
      EXPECT_EQ(edge.GetZarEdgeArray().size(), 1u);
      const ZarEdgeDir held = edge.GetZarEdgeArray().front();
      _nw_curv* curve = nullptr;
      EXPECT_EQ(yx_GetEdgeGeometryPtr(held.GetEdge(), &curve), 0);
      const Vec3 middle = 0.5 * (edge.GetPolyline().front().point() + edge.GetPolyline().back().point());
      _YX_EDGE* halves[2] = {};
      EXPECT_EQ(yx_Break1EdgeTo2_2(held.GetEdge(), nurbs::Project(*curve, middle).t, 1e-6, &halves[0], &halves[1]), 0);
      const long dir = held.m_dir;
      edge.SetZarEdgeArray(dir == YX_DIR_FORWARD ? std::vector<ZarEdgeDir>{{halves[0], dir}, {halves[1], dir}}
                                                 : std::vector<ZarEdgeDir>{{halves[1], dir}, {halves[0], dir}});
    }
    std::vector<std::vector<ZarEdgeSequence>> loops;
    MhwReverseUtil::TransformBoundaryEdgeLoop2EdgeSequenceArray(top, m_data.GetBoundaryEdgeArray(), loops);
    std::vector<ZarEdgeDir> around;
    for (const ZarEdgeSequence& run : loops.at(0))
      for (const ZarEdgeDir& edge : run) around.push_back(edge);
    EXPECT_EQ(around.size(), 6u);
    // Around the top: side 0 in two halves, side 1, side 2 in two halves, side 3.
    _YX_EDGE* cut = NewLine(around[3].GetEndVertex(), around[1].GetStartVertex());
    m_cutLength = Distance(Point(around[3].GetEndVertex()), Point(around[1].GetStartVertex()));
    m_patches.push_back(Patch(0, {around[1], around[2], around[3], {cut, YX_DIR_FORWARD}}));
    m_patches.push_back(Patch(1, {around[4], around[5], around[0], {cut, YX_DIR_AGAINST}}));
  }

  static Vec3 Point(_YX_VERTEX* vertex) {
    Vec3 point;
    EXPECT_EQ(yx_GetVertexGeometry(vertex, point), 0);
    return point;
  }

  tbx::TbuRefCountPtr<MhwRecoverPatch> Patch(long patchId, const std::vector<ZarEdgeDir>& loop) const {
    tbx::TbuRefCountPtr<MhwRecoverPatch> patch = MhwRecoverPatch::Create(m_top, patchId);
    EXPECT_EQ(patch->AddLoop(ZarEdgeSequence(loop)), 0);
    return patch;
  }

  long m_top = -1;
  std::vector<long> m_sides;
  double m_cutLength = 0;
};

TEST_F(HalvedTop, EachPatchGetsALoopOfTheCutSidesPiecesAndOneSpringEdgeThatBothShare) {
  std::vector<std::vector<MhwBaseRegion::BoundaryEdgeIDDir>> first, second;
  ASSERT_EQ(Access::PatchLoops(m_tolerances.data(), m_data, *m_patches[0], first), 0);
  ASSERT_EQ(Access::PatchLoops(m_tolerances.data(), m_data, *m_patches[1], second), 0);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  ASSERT_EQ(first[0].size(), 4u);
  ASSERT_EQ(second[0].size(), 4u);
  EXPECT_NETWORK_SOUND(m_data);

  // The cut sides are out of use, each replaced by two halves between its ends and a new vertex at its middle.
  for (int side : {0, 2}) EXPECT_TRUE(m_data.GetBoundaryEdge(static_cast<int>(m_sides[side])).IsInvalid());
  const long spring = first[0][3].GetBoundaryEdgeID();
  EXPECT_TRUE(first[0][3].IsForward());
  EXPECT_EQ(second[0][3].GetBoundaryEdgeID(), spring);
  EXPECT_FALSE(second[0][3].IsForward());
  EXPECT_EQ(first[0][1].GetBoundaryEdgeID(), m_sides[1]);
  EXPECT_EQ(second[0][1].GetBoundaryEdgeID(), m_sides[3]);
  const BoundaryEdge& cut = m_data.GetBoundaryEdge(static_cast<int>(spring));
  EXPECT_EQ(cut.GetType(), BoundaryEdge::Spring);
  double length = 0;
  ASSERT_EQ(cut.GetPolyline().CalcLength(length), 0);
  EXPECT_NEAR(length, m_cutLength, 1e-6);
  EXPECT_NEAR(length, kBoxSize.y, 1e-6);
  // Its polyline runs across the top, from one new vertex to the other.
  for (std::size_t k = 0; k < cut.GetPolyline().size(); ++k)
    EXPECT_NEAR(cut.GetPolyline()[k].point().z, kBoxSize.z, 1e-9);
  for (long end = 0; end < 2; ++end) {
    const long vertex = cut.GetConnectedBoundaryVertexID(end);
    ASSERT_GE(vertex, 0);
    EXPECT_NEAR(m_data.GetBoundaryVertex(static_cast<int>(vertex)).GetPolyPnt().point().x, kBoxSize.x / 2, 1e-6);
  }
  // The halves of a cut side sit in the two loops, each once, and each runs as its side did.
  for (std::size_t k : {0u, 2u}) {
    const long half = first[0][k].GetBoundaryEdgeID();
    EXPECT_FALSE(m_data.GetBoundaryEdge(static_cast<int>(half)).IsInvalid());
    double halfLength = 0;
    m_data.GetBoundaryEdge(static_cast<int>(half)).GetPolyline().CalcLength(halfLength);
    EXPECT_NEAR(halfLength, kBoxSize.x / 2, 1e-6);
  }
}

TEST_F(HalvedTop, BothPatchesBecomeBaseRegionsOnEitherSideOfTheirSpringEdge) {
  RvResultLog log;
  std::vector<long> ids = {99};
  Access::PatchRegions(m_tolerances.data(), m_data, log, m_patches, &ids);
  ASSERT_EQ(ids, (std::vector<long>{6, 7}));
  EXPECT_TRUE(log.IsEmpty(RvResultLog::BaseRecoveryUnknown));
  for (const auto& patch : m_patches) EXPECT_TRUE(patch->m_vpzLoop.empty());
  EXPECT_NETWORK_SOUND(m_data);
  const MhwBaseRegion& left = m_data.GetBaseRegion(6);
  ASSERT_EQ(left.GetBoundaryEdgeIDDirArrayArray().size(), 1u);
  const long spring = left.GetBoundaryEdgeIDDirArrayArray()[0].back().GetBoundaryEdgeID();
  const BoundaryEdge& cut = m_data.GetBoundaryEdge(static_cast<int>(spring));
  EXPECT_EQ(cut.GetRegionID(0), 6);
  EXPECT_EQ(cut.GetRegionID(1), 7);
  EXPECT_EQ(cut.GetRegionType(0), kBase);
}

TEST_F(HalvedTop, APatchWithoutLoopsCountsAsAFailedRecoveryAndTheOthersGoOn) {
  m_patches.insert(m_patches.begin(), MhwRecoverPatch::Create(m_top, 5));
  RvResultLog log;
  std::vector<long> ids;
  Access::PatchRegions(m_tolerances.data(), m_data, log, m_patches, &ids);
  EXPECT_EQ(ids, (std::vector<long>{6, 7}));
  std::int32_t failed = 0;
  log.GetResult(RvResultLog::BaseRecoveryUnknown, nullptr, nullptr, &failed, nullptr, nullptr);
  EXPECT_EQ(failed, 1);
}

constexpr double kRadius = 20, kHeight = 30;

class CappedCylinder : public MeshedPart {
 protected:
  // Edges of about one along the rims and the side.
  CappedCylinder() : MeshedPart(Cylinder(kRadius, kHeight, 126, 30, true)) {
    EXPECT_GE(Create(Rim(kRadius, 0)), 0);
    EXPECT_GE(Create(Rim(kRadius, kHeight)), 0);
    Extract();
  }
};

TEST_F(CappedCylinder, GivesTwoPlanesAndCylinderFacesOfItsRadius) {
  ASSERT_EQ(m_data.GetBaseRegionArray().size(), 3u);
  int planes = 0;
  double sideArea = 0, capArea = 0;
  for (long id = 0; id < 3; ++id) {
    SCOPED_TRACE(id);
    const std::vector<Vec3> points = PointsOf(id);
    ASSERT_TRUE(Faces(id, MhwReverse::BASE_REGION));
    const std::vector<_YX_FACE*>& faces = m_data.GetBaseRegion(static_cast<int>(id)).GetZarFaceArray();
    ASSERT_FALSE(faces.empty());
    for (_YX_FACE* face : faces) {
      const auto [kind, radius] = KindOf(face);
      EXPECT_LT(FarthestFrom(face, points), 0.05);
      if (kind == nurbs::kPlane) {
        ++planes;
        capArea += FaceArea(face);
      } else {
        EXPECT_EQ(kind, nurbs::kCylinder);
        EXPECT_NEAR(radius, kRadius, 0.01 * kRadius);
        sideArea += FaceArea(face);
      }
    }
  }
  EXPECT_EQ(planes, 2);
  // The mesh is a polygon of 126 sides inscribed in the circle.
  const double polygon = std::cos(std::numbers::pi / 126);
  EXPECT_NEAR(capArea, 2 * std::numbers::pi * kRadius * kRadius, 0.01 * capArea);
  EXPECT_NEAR(sideArea, 2 * std::numbers::pi * kRadius * kHeight * polygon, 0.01 * sideArea);
  EXPECT_TRUE(m_failed.empty());
}

TEST_F(CappedCylinder, TheFaceStageGivesTwoPlanesAndCylinderFacesOfItsRadiusThatCloseUp) {
  ASSERT_TRUE(Access::MakeBrepFace(m_reverse, m_tolerances.data(), m_body));
  const BodyFaces body = FacesOf(m_body);
  EXPECT_TRUE(body.closed);
  int planes = 0, cylinders = 0;
  for (_YX_FACE* face : body.faces) {
    const auto [kind, radius] = KindOf(face);
    if (kind == nurbs::kPlane) ++planes;
    if (kind == nurbs::kCylinder) {
      ++cylinders;
      EXPECT_NEAR(radius, kRadius, 0.01 * kRadius);
    }
  }
  EXPECT_EQ(planes, 2);
  EXPECT_GE(cylinders, 1);
  EXPECT_EQ(planes + cylinders, static_cast<int>(body.faces.size()));
}

TEST_F(CappedCylinder, ASideOfTwoLoopsGetsNoFillingAndIsListedAsFailed) {
  long side = -1;
  for (const MhwBaseRegion& region : m_data.GetBaseRegionArray())
    if (region.GetBoundaryEdgeIDDirArrayArray().size() == 2) side = region.GetID();
  ASSERT_GE(side, 0);
  EXPECT_TRUE(Faces(side, MhwReverse::ERROR_REGION_VERTEX_BLEND));
  EXPECT_TRUE(m_data.GetBaseRegion(static_cast<int>(side)).GetZarFaceArray().empty());
  EXPECT_EQ(m_failed, std::vector<long>{side});
  std::int32_t failed = 0;
  m_log.GetResult(RvResultLog::BaseRegion, nullptr, nullptr, &failed, nullptr, nullptr);
  EXPECT_EQ(failed, 1);
  // The region keeps its mesh for a later recovery.
  EXPECT_NE(m_data.GetBaseRegion(static_cast<int>(side)).m_pWDMTNew.GetData(), nullptr);
}

}  // namespace

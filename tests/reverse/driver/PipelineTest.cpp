// Whole reverse runs, from the mesh of a part to a body: the faces it gets, by kind, and how near they lie to the
// mesh; and the runs that stop early.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Memory.h"
#include "kernel/ProcessMeter.h"
#include "kernel/Queries.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwPartition.h"
#include "mh_polygon/MhwWorkData.h"
#include "mh_util/MhScopeExit.h"
#include "nurbs/Analytic.h"
#include "nurbs/Project.h"
#include "nurbs/Surface.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/MhwBaseRegion.h"
#include "reverse/MhwFillet.h"
#include "reverse/MhwReverse.h"
#include "reverse/MhwVertexBlend.h"
#include "reverse/ZarPdqChecker.h"
#include "reverse/features/MachinedParts.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

using namespace mhtest;

namespace {

/// One reverse run on a mesh of its own, as a host makes it.
struct ReverseRun {
  tbx::TbmTriangleSet container;
  MhwMultiTriangle mesh;
  MhwPartition partition;
  MhwReverse reverse;
  mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo> curvature;
  mhns::VertexWorkDataManager<int> areaType;
  _YX_BODY* body = nullptr;

  ReverseRun(const Shape& shape, const MhwReverseSettings& settings)
      : container(MeshOf(shape)), mesh(container), partition(mesh), reverse({}, {}, {}, settings, partition) {}

  double threshold = 0, shift = 0, step = 0;
  std::set<long> starts;

  bool Run(bool partial = false, bool connectInfo = false) {
    double minRadius = 0, maxRadius = 0;
    unsigned long valueSlot = mhns::kNoSlot;
    if (!reverse.CalcCurvature(curvature, areaType, threshold, valueSlot, starts, shift, step, minRadius, maxRadius,
                               false))
      return false;
    container.DetachWorkData(0, valueSlot);
    return Execute(partial, connectInfo);
  }

  /// Execute alone, on what the last CalcCurvature gave.
  bool Execute(bool partial, bool connectInfo) {
    return reverse.Execute(threshold, curvature, areaType, 0.0, 0, starts, shift, step, body, partial, connectInfo);
  }

  std::vector<_YX_FACE*> Faces() const {
    KernelArray<_YX_FACE*> faces;
    if (body) yx_GetAllElement(body, YX_ALL_FACE, faces.countOut(), faces.out());
    return {faces.begin(), faces.end()};
  }

  long EdgeCount() const {
    KernelArray<_YX_EDGE*> edges;
    if (body) yx_GetAllElement(body, YX_ALL_EDGE, edges.countOut(), edges.out());
    return static_cast<long>(edges.size());
  }

  /// The base-region faces whose surface is of that kind.
  std::vector<_YX_FACE*> BaseFaces(int kind) const {
    std::vector<_YX_FACE*> found;
    for (const MhwBaseRegion& region : reverse.GetReverseData().GetBaseRegionArray())
      for (_YX_FACE* face : region.GetZarFaceArray())
        if (KindOf(face) == kind) found.push_back(face);
    return found;
  }

  long FilletFaces() const {
    long count = 0;
    for (const MhwFillet& fillet : reverse.GetReverseData().GetFilletArray())
      if (!fillet.IsDeleted()) count += static_cast<long>(fillet.GetZarFaceArray().size());
    return count;
  }

  long BlendFaces() const {
    long count = 0;
    for (const auto& [id, blend] : reverse.GetReverseData().GetVertexBlendMap())
      if (!blend.IsDeleted()) count += static_cast<long>(blend.GetZarFaceArray().size());
    return count;
  }

  static int KindOf(_YX_FACE* face) {
    _nf_surf* surface = nullptr;
    int type = -1;
    if (yx_GetFaceSurfGeometryPtr(face, &surface) == 0 && surface) yc_GetNbfType(surface, &type);
    return type;
  }

  /// The share of the mesh's vertices that lie within `distance` of the surface of some face.
  double ShareNear(double distance) const {
    std::vector<const _nf_surf*> surfaces;
    for (_YX_FACE* face : Faces()) {
      _nf_surf* surface = nullptr;
      if (yx_GetFaceSurfGeometryPtr(face, &surface) == 0 && surface) surfaces.push_back(surface);
    }
    long near = 0, all = 0;
    for (const MhwVertexP vertex : mesh.vertices()) {
      ++all;
      const Vec3 point = vertex.point();
      for (const _nf_surf* surface : surfaces) {
        if (nurbs::Project(*surface, point).distance <= distance) {
          ++near;
          break;
        }
      }
    }
    return all ? static_cast<double>(near) / static_cast<double>(all) : 0.0;
  }
};

constexpr double kEdge = 2.0;

MhwReverseSettings SharpSettings() {
  MhwReverseSettings settings;
  settings.m_bExtractSharpEdge = true;
  return settings;
}

TEST(ReversePipeline, RoundedBoxGetsSixPlanesItsFilletsAndCorners) {
  const ProfilePart part = RoundedBoxPart({100, 60, 40}, 5);
  ReverseRun run(part.Mesh(kEdge), MhwReverseSettings{});
  long largest = 0, id = 0;
  ASSERT_EQ(yx_mxbdid(&largest), 0);
  ASSERT_TRUE(run.Run());
  ASSERT_NE(run.body, nullptr);
  ASSERT_EQ(yx_getidx(run.body, &id), 0);
  EXPECT_EQ(id, largest + 1);
  EXPECT_EQ(run.BaseFaces(nurbs::kPlane).size(), 6u);
  EXPECT_GE(run.FilletFaces(), 12);
  EXPECT_GE(run.BlendFaces(), 8);
  EXPECT_EQ(run.reverse.GetInternalLog().GetIntValue(mhns::MhwReverseInternalLog::LOST_REGION_NUM), 0);
  EXPECT_GE(run.ShareNear(kEdge), 0.99);
}

// Smooth all over, with no line of a feature: its ends part from its tube by their curvature alone. The rims between
// the ends and the tube wander about their circles and turn back at single vertices; at ten times the size their
// curves followed those tips closely enough to curl into loops that crossed themselves on both faces.
TEST(ReversePipeline, ACapsuleGetsOneTubeAndTwoSpheresAtAnySize) {
  for (const double scale : {1.0, 10.0}) {
    SCOPED_TRACE(scale);
    const double radius = 12 * scale, length = 84 * scale;
    const ProfilePart part(0, 0, {{0, 0, 0}, {radius, 0, radius}, {radius, length, radius}, {0, length, 0}});
    const double edge = part.diagonal() / 200;
    ReverseRun run(part.Mesh(edge), MhwReverseSettings{});
    ASSERT_TRUE(run.Run());
    // A region that was segmented lists the faces of its parts too.
    const auto facesOf = [&](int kind) {
      const std::vector<_YX_FACE*> listed = run.BaseFaces(kind);
      return std::set<_YX_FACE*>(listed.begin(), listed.end());
    };
    EXPECT_EQ(facesOf(nurbs::kCylinder).size(), 1u);
    const std::set<_YX_FACE*> spheres = facesOf(nurbs::kSphere);
    ASSERT_EQ(spheres.size(), 2u);
    EXPECT_EQ(facesOf(nurbs::kFreeForm).size(), 0u);
    EXPECT_EQ(run.FilletFaces(), 0);
    EXPECT_EQ(run.BlendFaces(), 0);
    EXPECT_GE(run.ShareNear(0.1 * edge), 0.99);
    EXPECT_EQ(mhns::ZarPdqChecker::CheckErrorInBody(run.body, YX_CHECK_CROSSED_LOOP), 0);
    // Each end on its own sphere about the centre of its end.
    for (_YX_FACE* face : spheres) {
      _nf_surf* surface = nullptr;
      ASSERT_EQ(yx_GetFaceSurfGeometryPtr(face, &surface), 0);
      const Vec3 middle = surface->PointAt({0.5, 0.5});
      const Vec3 centre{0, 0, middle.z < length / 2 ? radius : length - radius};
      for (const double u : {0.1, 0.5, 0.9}) {
        for (const double v : {0.1, 0.5, 0.9})
          EXPECT_NEAR(Distance(surface->PointAt({u, v}), centre), radius, 0.05 * scale);
      }
    }
  }
}

/// Parts without fillets: with sharp edges followed, only their planes and cylinders.
struct SharpPart {
  const char* name;
  Shape shape;
  std::size_t planes;
  double cylinderRadius;  ///< 0: no cylinder.
};

// Meshed with their sharp edges along mesh edges, as the sharp-edge search needs them: the box a grid on each side,
// the cylinder rings of 126 with fans for its caps.
TEST(ReversePipeline, SharpPartsGetTheirPlanesAndCylindersAndNoFillets) {
  const SharpPart parts[] = {
      {"box", Box({40, 24, 16}, 16), 6, 0},
      {"cylinder", Cylinder(20, 30, 126, 30, true), 2, 20},
  };
  for (const SharpPart& part : parts) {
    SCOPED_TRACE(part.name);
    ReverseRun run(part.shape, SharpSettings());
    ASSERT_TRUE(run.Run());
    EXPECT_EQ(run.BaseFaces(nurbs::kPlane).size(), part.planes);
    EXPECT_EQ(run.FilletFaces(), 0);
    EXPECT_EQ(run.BlendFaces(), 0);
    EXPECT_GE(run.ShareNear(0.01), 0.99);
    const std::vector<_YX_FACE*> cylinders = run.BaseFaces(nurbs::kCylinder);
    if (part.cylinderRadius == 0) {
      EXPECT_TRUE(cylinders.empty());
      continue;
    }
    ASSERT_FALSE(cylinders.empty());
    for (_YX_FACE* face : cylinders) {
      _nf_surf* surface = nullptr;
      ASSERT_EQ(yx_GetFaceSurfGeometryPtr(face, &surface), 0);
      for (const double u : {0.1, 0.5, 0.9}) {
        for (const double v : {0.1, 0.5, 0.9}) {
          const Vec3 p = surface->PointAt({u, v});
          EXPECT_NEAR(std::hypot(p.x, p.y), part.cylinderRadius, 0.01 * part.cylinderRadius);
        }
      }
    }
  }
}

TEST(ReversePipeline, WithoutFacesTheBodyHasEdgesOnly) {
  MhwReverseSettings settings;
  settings.m_bMakeBrepFace = false;
  ReverseRun run(RoundedBoxPart({100, 60, 40}, 5).Mesh(kEdge), settings);
  ASSERT_TRUE(run.Run());
  ASSERT_NE(run.body, nullptr);
  EXPECT_GT(run.EdgeCount(), 0);
  EXPECT_TRUE(run.Faces().empty());
}

TEST(ReversePipeline, WithoutTheNetworkNoBodyIsMade) {
  MhwReverseSettings settings;
  settings.m_bMakeBrep = false;
  ReverseRun run(RoundedBoxPart({100, 60, 40}, 5).Mesh(kEdge), settings);
  long largestBefore = 0, largestAfter = 0;
  ASSERT_EQ(yx_mxbdid(&largestBefore), 0);
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(run.body, nullptr);
  ASSERT_EQ(yx_mxbdid(&largestAfter), 0);
  EXPECT_EQ(largestAfter, largestBefore);
  EXPECT_FALSE(run.reverse.GetReverseData().GetFilletArray().empty());
  EXPECT_TRUE(run.reverse.GetReverseData().GetBoundaryEdgeArray().empty());
}

// A partial run works on the traces that a full run of the same mesh saved in its model, handed over by the host.
// With the connection information only to be gathered, it stops before the network and leaves any body as it was.
TEST(ReversePipeline, BothPartialModesLeaveTheBodyAlone) {
  const Shape shape = RoundedBoxPart({100, 60, 40}, 5).Mesh(kEdge);
  ReverseRun full(shape, MhwReverseSettings{});
  ASSERT_TRUE(full.Run());
  const std::size_t faces = full.Faces().size();
  const long edges = full.EdgeCount();
  ASSERT_GT(faces, 0u);
  const auto& saved = full.reverse.GetReverseData().GetSavedTrace();
  ASSERT_FALSE(saved.empty());

  ReverseRun onBody(shape, MhwReverseSettings{});
  onBody.reverse.ModifyReverseData().SetSavedTrace(saved);
  onBody.body = full.body;
  ASSERT_TRUE(onBody.Run(true, true));
  EXPECT_EQ(onBody.body, full.body);
  EXPECT_EQ(full.Faces().size(), faces);
  EXPECT_EQ(full.EdgeCount(), edges);

  long largestBefore = 0, largestAfter = 0;
  ASSERT_EQ(yx_mxbdid(&largestBefore), 0);
  ReverseRun withoutBody(shape, MhwReverseSettings{});
  withoutBody.reverse.ModifyReverseData().SetSavedTrace(saved);
  ASSERT_TRUE(withoutBody.Run(true, true));
  EXPECT_EQ(withoutBody.body, nullptr);
  ASSERT_EQ(yx_mxbdid(&largestAfter), 0);
  EXPECT_EQ(largestAfter, largestBefore);
}

// A driver runs its mesh once; another run on the same driver, full or partial, is refused and leaves the body of
// the first run as it was.
TEST(ReversePipeline, ASecondRunOnOneDriverIsRefused) {
  ReverseRun run(RoundedBoxPart({100, 60, 40}, 5).Mesh(kEdge), MhwReverseSettings{});
  ASSERT_TRUE(run.Run());
  const std::set<long> starts{0, 1, 2};
  _YX_BODY* const first = run.body;
  const std::size_t faces = run.Faces().size();
  const long edges = run.EdgeCount();
  const std::size_t fillets = run.reverse.GetReverseData().GetFilletArray().size();
  ASSERT_GT(faces, 0u);

  struct Again {
    const char* name;
    bool partial, connectInfo;
  };
  for (const Again again :
       {Again{"partial", true, false}, Again{"connect info", true, true}, Again{"full", false, false}}) {
    SCOPED_TRACE(again.name);
    long largestBefore = 0, largestAfter = 0;
    ASSERT_EQ(yx_mxbdid(&largestBefore), 0);
    run.starts = starts;
    EXPECT_FALSE(run.Execute(again.partial, again.connectInfo));
    EXPECT_EQ(run.starts, starts);
    EXPECT_EQ(run.body, first);
    EXPECT_EQ(run.Faces().size(), faces);
    EXPECT_EQ(run.EdgeCount(), edges);
    EXPECT_EQ(run.reverse.GetReverseData().GetFilletArray().size(), fillets);
    ASSERT_EQ(yx_mxbdid(&largestAfter), 0);
    EXPECT_EQ(largestAfter, largestBefore);
  }
}

/// Asks for a cancel once the run reports that the fillets are extracted.
struct CancelAfterFillets : ProcessObserver {
  void OnProgress(int, int sub) override {
    if (sub >= 10) yx_RequestCancel();
  }
};

TEST(ReversePipeline, ACancelStopsTheRunWithStatusTwo) {
  ReverseRun run(RoundedBoxPart({100, 60, 40}, 5).Mesh(kEdge), MhwReverseSettings{});
  CancelAfterFillets observer;
  yx_ResetProcessMeter();
  ProcessObserver* previous = yx_SetProcessObserver(&observer);
  const mhns::ScopeExit restore([&] {
    yx_SetProcessObserver(previous);
    yx_ResetProcessMeter();
  });
  EXPECT_FALSE(run.Run());
  EXPECT_EQ(yx_GetCancelStatus(), YX_CANCEL_ACKNOWLEDGED);
  EXPECT_TRUE(run.Faces().empty());
}

}  // namespace

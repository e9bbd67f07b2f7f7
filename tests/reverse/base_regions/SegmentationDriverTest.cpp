#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "NetworkFixture.h"
#include "mh_polygon/MhDirectedVertex.h"
#include "mh_polygon/MhRegionBoundary.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhScopeExit.h"
#include "reverse/MhwBaseRegion.h"
#include "reverse/MhwReverseSettings.h"
#include "reverse/RvPolygonUtil.h"
#include "reverse/RvResultLog.h"
#include "reverse/RvSegmentation.h"
#include "reverse/base_regions/Segmentation.h"
#include "support/Environment.h"
#include "support/Measures.h"
#include "support/Near.h"
#include "support/Network.h"
#include "vector/Angle.h"

using namespace mhtest;
using namespace mhns::segmentation;

namespace {

constexpr double kSurfaceTolerance = 0.05;

/// A sheet of 8 by 6 cells, bent down by 90 degrees along x = 4.
Shape BentSheet() {
  return Mapped(Grid(8, 6), [](const Vec3& p) { return p.x <= 4 ? p : Vec3{4, p.y, 4 - p.x}; });
}

/// The axis nearest the vector, as +1 or -1 times a unit vector.
Vec3 NearestAxis(const Vec3& v) {
  int k = 0;
  for (int c = 1; c < 3; ++c) k = std::abs(v[c]) > std::abs(v[k]) ? c : k;
  Vec3 axis{};
  axis[k] = v[k] > 0 ? 1 : -1;
  return axis;
}

Vec3 MeanNormal(const Shape& shape) {
  Vec3 sum{};
  for (const auto& t : shape.triangles) {
    const Vec3 a = shape.points[t[0]], b = shape.points[t[1]], c = shape.points[t[2]];
    sum = sum + Cross(b - a, c - a);
  }
  return Normalized(sum, 1e-12);
}

class Segmenting : public Extraction {
 protected:
  explicit Segmenting(const Shape& shape) : Extraction(shape) {}

  long Segment(const std::vector<long>& ids, RvResultLog* results = nullptr) {
    const MhwReverseSettings settings;
    return RvSegmentation::CreateBaseSurfaceBySegmentation(m_tolerances.data(), kSurfaceTolerance, settings, ids,
                                                           m_children, m_model, results);
  }

  /// Every child has one face, the parent lists the children's faces in their order, and the children's faces
  /// cover `area`, each facing one axis of its own.
  void ExpectChildrenCover(std::size_t count, double area, double areaTolerance) {
    ASSERT_EQ(m_children.size(), count);
    std::vector<_YX_FACE*> all;
    double covered = 0;
    std::set<std::array<double, 3>> axes;
    for (const long child : m_children) {
      const std::vector<_YX_FACE*>& faces = m_model.GetBaseRegion(static_cast<int>(child)).GetZarFaceArray();
      ASSERT_EQ(faces.size(), 1u) << "child " << child;
      all.insert(all.end(), faces.begin(), faces.end());
      const Shape tessellated = Tessellated(faces, 0.01, 15);
      ASSERT_FALSE(tessellated.triangles.empty());
      covered += Area(tessellated);
      const Vec3 normal = MeanNormal(tessellated);
      const Vec3 axis = NearestAxis(normal);
      EXPECT_GT(Dot(normal, axis), 0.95) << "child " << child;
      axes.insert({axis.x, axis.y, axis.z});
    }
    EXPECT_EQ(axes.size(), count) << "two children face one way";
    EXPECT_NEAR(covered, area, areaTolerance);
    EXPECT_EQ(m_model.GetBaseRegion(0).GetZarFaceArray(), all);
    EXPECT_EQ(m_model.GetBaseRegion(0).GetFailedFaceCount(), 0u);
  }

  std::vector<long> m_children;
};

class BentSheetSegmentation : public Segmenting {
 protected:
  BentSheetSegmentation() : Segmenting(BentSheet()) {
    // The outline as six straight edges, two of them ending on the crease, and one region inside it.
    const Vec3 c[6] = {{0, 0, 0}, {4, 0, 0}, {4, 0, -4}, {4, 6, -4}, {4, 6, 0}, {0, 6, 0}};
    for (int k = 0; k < 6; ++k) EXPECT_GE(Create(Along(c[k], c[(k + 1) % 6], false)), 0);
    long lost = -1;
    EXPECT_EQ(Extract(&lost), 0);
    EXPECT_EQ(lost, 0);
  }
};

TEST_F(BentSheetSegmentation, SplitsTheSheetAtItsCreaseIntoTwoFlatChildrenWhoseFacesTheParentLists) {
  ASSERT_EQ(m_model.GetBaseRegionArray().size(), 1u);
  RvResultLog results;
  ASSERT_EQ(Segment({0}, &results), 0);
  ExpectChildrenCover(2, 48.0, 1e-6);
  EXPECT_NETWORK_SOUND(m_model);
  // Each child is one of the flat halves: the top at z = 0 or the side at x = 4.
  std::set<std::string> halves;
  for (const long child : m_children) {
    const Shape face = Tessellated(m_model.GetBaseRegion(static_cast<int>(child)).GetZarFaceArray(), 0.01, 15);
    const bool top = std::ranges::all_of(face.points, [](const Vec3& p) { return std::abs(p.z) < 1e-6; });
    const bool side = std::ranges::all_of(face.points, [](const Vec3& p) { return std::abs(p.x - 4) < 1e-6; });
    halves.insert(top ? "top" : side ? "side" : "bent");
  }
  EXPECT_EQ(halves, (std::set<std::string>{"side", "top"}));
  // The children's loops run round them: the inner edge lies between the two, the rest of each loop is outline.
  std::map<long, int> uses;
  for (const long child : m_children) {
    const auto& loops = m_model.GetBaseRegion(static_cast<int>(child)).GetBoundaryEdgeIDDirArrayArray();
    ASSERT_EQ(loops.size(), 1u);
    for (const auto& use : loops[0]) ++uses[use.GetBoundaryEdgeID()];
  }
  EXPECT_EQ(std::ranges::count_if(uses, [](const auto& entry) { return entry.second == 2; }), 1);
  std::int32_t completed = 0, okFaces = 0;
  results.GetResult(RvResultLog::BaseRecoverySeg, &completed, nullptr, nullptr, &okFaces, nullptr);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(okFaces, 2);
}

TEST_F(BentSheetSegmentation, ADebugLevelDumpsTheLoopsOfEachRegionSplitOrStitchedAndTheFacesOfEachSplit) {
  const ScratchFolder folder;
  const std::string previous = mhns::DebugFileOpen::GetDebugLogDir();
  mhns::DebugFileOpen::SetDebugLogDir(folder.path());
  RvSegmentation::s_iDebugLevel = 1;
  const long result = Segment({0});
  RvSegmentation::s_iDebugLevel = 0;
  mhns::DebugFileOpen::SetDebugLogDir(previous);
  ASSERT_EQ(result, 0);
  ASSERT_EQ(m_children.size(), 2u);
  for (const char* name : {"BR_BELoop_Segment_Try_0_0.wnf", "BR_BELoop_Segment_Try_0_0.txt", "SegFaces_0_BR0.wnf",
                           "BR_BELoop_Stitch_Try_5_0.txt", "AfterLevel10.wnf", "AfterStitchSegment5.wnf"}) {
    EXPECT_FALSE(ReadFile(folder / name).empty()) << name;
  }
}

class BoxSegmentation : public Segmenting {
 protected:
  BoxSegmentation() : Segmenting(Box({4, 4, 4}, 4)) {
    // A closed region: a mesh of its own and no loops.
    m_model.CreateBaseRegion().m_pWDMTNew.SetData(new tbx::TbmTriangleSet(m_container));
  }
};

TEST_F(BoxSegmentation, SplitsAClosedBoxIntoSixChildrenThatFaceTheSixAxesAndCoverIt) {
  ASSERT_EQ(Segment({0}), 0);
  // A corner triangle that joins the side beside it can make a child bend there by one cell.
  ExpectChildrenCover(6, 96.0, 0.5);
  EXPECT_NETWORK_SOUND(m_model);
}

// The segmentation polls before each region and between the steps of its clustering, and the merging of small
// domains before each domain that it takes: on a region of 200,000 triangles the merging alone ran 40 s without a
// poll, and nothing stopped before every region had been split. A cancel at the first, a middle or the last poll
// ends it with -1 within a few polls, as the steps that it stops look once more on their way out, and what it had
// made until then stays in the model. On one thread, since how often the parallel loops of the surface fit poll
// depends on how the work falls to the threads.
TEST(SegmentationCancel, ACancelAtAnyPollEndsTheSegmentationThere) {
  struct Box : BoxSegmentation {
    void TestBody() override {}
    using BoxSegmentation::m_children;
    using BoxSegmentation::m_model;
    using BoxSegmentation::Segment;
  };
  const mhns::ScopeExit restore([threads = omp_get_max_threads()] { omp_set_num_threads(threads); });
  omp_set_num_threads(1);
  constexpr long kPollsOnTheWayOut = 5;
  long polls = 0;
  {
    Box box;
    const Host host;
    ASSERT_EQ(box.Segment({0}), 0);
    polls = host.polls();
    ASSERT_EQ(box.m_children.size(), 6u);
  }
  for (const long poll : {0L, polls / 2, polls - 1}) {
    SCOPED_TRACE(poll);
    Box box;
    const Host host(poll);
    EXPECT_EQ(box.Segment({0}), -1);
    EXPECT_LE(host.polls(), poll + kPollsOnTheWayOut);
    EXPECT_EQ(box.m_children.size() + 1, box.m_model.GetBaseRegionArray().size());
    if (poll == 0) {
      EXPECT_TRUE(box.m_children.empty());
    }
  }
}

TEST_F(BoxSegmentation, OneClusteringGivesSixDomainsOfTheBoxsAreaAndInnerSeparatorsOnly) {
  tbx::TbmTriangleSet* mesh = m_model.GetBaseRegion(0).m_pWDMTNew.GetData();
  DomainMap domains;
  std::vector<Separator> separators;
  std::vector<Branch> branches;
  BranchMap branchMap;
  long long freeLoops = -1;
  ASSERT_EQ(st_DoClustering(m_tolerances.data(), mesh, 10, domains, separators, branches, branchMap, freeLoops), 0);
  EXPECT_EQ(freeLoops, 0) << "a closed mesh has no free loop";
  std::set<std::array<double, 3>> axes;
  double area = 0;
  for (const auto& [label, domain] : domains) {
    if (!domain.m_bValid) continue;
    double normal[3];
    st_CalcMeanNormalOfTriangles(m_tolerances.data(), mesh, domain.m_setTriangle, normal);
    const Vec3 axis = NearestAxis(Vec3::From(normal));
    EXPECT_GT(Dot(Vec3::From(normal), axis), 0.95);
    axes.insert({axis.x, axis.y, axis.z});
    for (const int t : domain.m_setTriangle) area += MhwTriangleP(mesh, t).area();
  }
  EXPECT_EQ(axes.size(), 6u);
  EXPECT_NEAR(area, 96.0, 1e-9);
  EXPECT_EQ(separators.size(), 12u);
  EXPECT_EQ(branches.size(), 8u);
  for (const Separator& separator : separators) {
    EXPECT_FALSE(separator.m_bFreeEdge);
    EXPECT_NE(separator.m_iBranchId[0], separator.m_iBranchId[1]);
  }
}

void ExpectSamePoints(const MhwPolygonPoint& a, const MhwPolygonPoint& b) {
  EXPECT_TRUE(a.IsStrictlyEqualTo(kKernelTolerances[0], b));
}

void ExpectSameClustering(const ClusteringMemo::Clustering& a, const ClusteringMemo::Clustering& b) {
  ASSERT_EQ(a.domains.size(), b.domains.size());
  for (const auto& [label, domain] : a.domains) {
    ASSERT_TRUE(b.domains.contains(label)) << label;
    const Domain& other = b.domains.at(label);
    EXPECT_EQ(domain.m_bValid, other.m_bValid);
    EXPECT_EQ(domain.m_setTriangle, other.m_setTriangle);
    EXPECT_EQ(domain.m_viNeighbor, other.m_viNeighbor);
    EXPECT_EQ(domain.m_dNormal, other.m_dNormal);
  }
  ASSERT_EQ(a.separators.size(), b.separators.size());
  for (std::size_t k = 0; k < a.separators.size(); ++k) {
    const Separator &x = a.separators[k], &y = b.separators[k];
    EXPECT_EQ(x.m_iId, y.m_iId);
    EXPECT_EQ(x.m_iDomainId, y.m_iDomainId);
    EXPECT_EQ(x.m_iBranchId, y.m_iBranchId);
    EXPECT_EQ(x.m_bFreeEdge, y.m_bFreeEdge);
    ASSERT_EQ(x.m_zPolyline.size(), y.m_zPolyline.size());
    for (std::size_t i = 0; i < x.m_zPolyline.size(); ++i) ExpectSamePoints(x.m_zPolyline[i], y.m_zPolyline[i]);
  }
  ASSERT_EQ(a.branches.size(), b.branches.size());
  for (std::size_t k = 0; k < a.branches.size(); ++k) {
    EXPECT_EQ(a.branches[k].m_viSeparatorId, b.branches[k].m_viSeparatorId);
    EXPECT_EQ(a.branches[k].m_viSeparatorEnd, b.branches[k].m_viSeparatorEnd);
    ExpectSamePoints(a.branches[k].m_zPoint, b.branches[k].m_zPoint);
  }
  EXPECT_EQ(a.branchMap, b.branchMap);
  EXPECT_EQ(a.freeEdgeLoopCount, b.freeEdgeLoopCount);
}

TEST_F(BoxSegmentation, ALevelThatClustersAsAnEarlierOneTakesItsClusteringFromTheMemoUntilTheMeshIsEdited) {
  tbx::TbmTriangleSet* mesh = m_model.GetBaseRegion(0).m_pWDMTNew.GetData();
  ClusteringMemo memo;
  const auto cluster = [&](int level, ClusteringMemo* with) {
    ClusteringMemo::Clustering found;
    EXPECT_EQ(st_DoClustering(m_tolerances.data(), mesh, level, found.domains, found.separators, found.branches,
                              found.branchMap, found.freeEdgeLoopCount, with),
              0);
    return found;
  };
  const auto recalls = [](const CapturedLog& log) { return log.Contains("The clustering of an earlier level holds"); };
  {
    const CapturedLog log;
    cluster(10, &memo);
    EXPECT_FALSE(recalls(log));
    EXPECT_NE(memo.FindCurvature(mesh), nullptr);
  }
  {
    // Levels 10 and 8 join vertices and merge domains alike.
    const CapturedLog log;
    const ClusteringMemo::Clustering recalled = cluster(8, &memo);
    EXPECT_TRUE(recalls(log));
    ExpectSameClustering(recalled, cluster(8, nullptr));
  }
  {
    // Level 6 merges domains within a smaller angle: the curvature serves, the clustering is new.
    const CapturedLog log;
    const ClusteringMemo::Clustering found = cluster(6, &memo);
    EXPECT_FALSE(recalls(log));
    ExpectSameClustering(found, cluster(6, nullptr));
  }
  {
    // Moving a vertex onto its own place is an edit all the same.
    float point[3];
    ASSERT_TRUE(mesh->GetVertexPoint(0, point) && mesh->SetPoint(point, 0));
    EXPECT_EQ(memo.FindCurvature(mesh), nullptr);
    const CapturedLog log;
    cluster(6, &memo);
    EXPECT_FALSE(recalls(log));
  }
  ASSERT_TRUE(mesh->AttachVertexNormalData());
  EXPECT_FALSE(ClusteringMemo::Serves(mesh)) << "the revision does not follow the stored normals";
}

TEST_F(BoxSegmentation, ARegionWithoutAMeshGetsNoChildrenAndCountsAsFailedWithItsFaces) {
  m_model.ModifyBaseRegion(0).m_pWDMTNew.Reset();
  const CapturedLog log;
  RvResultLog results;
  ASSERT_EQ(Segment({0, 7}, &results), 0);
  EXPECT_TRUE(m_children.empty());
  EXPECT_TRUE(log.Contains("pWDMT is NULL"));
  EXPECT_TRUE(log.Contains("st_CreateBaseRegionByClustering"));
  std::int32_t completed = -1, failed = -1;
  results.GetResult(RvResultLog::BaseRecoverySeg, &completed, nullptr, &failed, nullptr, nullptr);
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(failed, 1) << "the id that names no region is not counted";
}

TEST_F(BentSheetSegmentation, RegionsWhoseSurfacesFailAreSplitAgainInEveryTryAndTheParentTakesTheirEmptyFaceList) {
  // No surface can be fitted within a negative tolerance, so each try splits the two regions that the last one made.
  m_model.ModifyBaseRegion(0).SetZarFaceArray({nullptr}, 3);
  const MhwReverseSettings settings;
  const CapturedLog log;
  ASSERT_EQ(RvSegmentation::CreateBaseSurfaceBySegmentation(m_tolerances.data(), -1.0, settings, {0}, m_children,
                                                            m_model, nullptr),
            0);
  EXPECT_EQ(m_children, (std::vector<long>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  // The regions segmented, from the log: the input, then in each later try the two made in the try before.
  std::vector<long> segmented;
  for (const std::string& line : log.lines()) {
    if (!line.ends_with("Segmentation Input Base Region Id")) continue;
    segmented.push_back(std::stol(line.substr(line.find(':') + 1)));
  }
  EXPECT_EQ(segmented, (std::vector<long>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_TRUE(m_model.GetBaseRegion(0).GetZarFaceArray().empty());
  EXPECT_EQ(m_model.GetBaseRegion(0).GetFailedFaceCount(), 0u);
  EXPECT_NETWORK_SOUND(m_model);
}

TEST_F(BentSheetSegmentation, AnEmptyListRunsEveryTryAndStitchAndWritesTheirModelsIntoTheDebugFolder) {
  const ScratchFolder folder;
  const std::string previous = mhns::DebugFileOpen::GetDebugLogDir();
  mhns::DebugFileOpen::SetDebugLogDir(folder.path());
  const CapturedLog log;
  const long result = Segment({});
  mhns::DebugFileOpen::SetDebugLogDir(previous);
  ASSERT_EQ(result, 0);
  EXPECT_TRUE(m_children.empty());
  EXPECT_TRUE(m_model.GetBaseRegion(0).GetZarFaceArray().empty());
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    names.insert(entry.path().filename().string());
  std::set<std::string> expected;
  for (int k = 0; k < 6; ++k) {
    expected.insert("AfterLevel" + std::to_string(2 * k) + ".wnf");
    expected.insert("AfterStitchSegment" + std::to_string(k) + ".wnf");
  }
  for (const std::string& name : expected) EXPECT_TRUE(names.contains(name)) << name;
  const std::vector<std::string> lines = log.lines();
  EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& l) { return l.ends_with("Segmentation end"); }), 6);
  EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& l) { return l.ends_with("Stitching end"); }), 6);
}

// ---- The steps of one clustering ----

class SheetClustering : public testing::Test {
 protected:
  SheetClustering() : m_mesh(MeshOf(BentSheet())) {}

  std::map<int, std::set<int>> VerticesByLabel(int level, int& bound) {
    VertexLabelMap labels;
    EXPECT_EQ(st_ClusteringByCurvatureDirection(kKernelTolerances.data(), &m_mesh, level, labels, bound), 0);
    std::map<int, std::set<int>> byLabel;
    for (const auto& [vertex, label] : labels) byLabel[label].insert(vertex);
    return byLabel;
  }

  tbx::TbmTriangleSet m_mesh;
};

TEST_F(SheetClustering, CoarseLevelsJoinEachFlatHalfAndFineLevelsJoinNothing) {
  int bound = -1;
  std::map<int, std::set<int>> byLabel = VerticesByLabel(10, bound);
  EXPECT_EQ(bound, static_cast<int>(byLabel.size()));
  // Away from the crease and its ball of curvature, each half is one cluster, and the two are different.
  std::set<int> halves[2];
  for (const MhwVertexP vertex : mhns::VerticesOf(&m_mesh)) {
    const Vec3 p = vertex.point();
    if (p.z > -1e-9 && p.x < 2.5) {
      halves[0].insert(vertex.index());
    } else if (p.z < -1.5) {
      halves[1].insert(vertex.index());
    }
  }
  std::set<int> labelsOf[2];
  for (const auto& [label, vertices] : byLabel) {
    for (int h = 0; h < 2; ++h) {
      if (std::ranges::any_of(vertices, [&](int v) { return halves[h].contains(v); })) labelsOf[h].insert(label);
    }
  }
  EXPECT_EQ(labelsOf[0].size(), 1u);
  EXPECT_EQ(labelsOf[1].size(), 1u);
  EXPECT_NE(*labelsOf[0].begin(), *labelsOf[1].begin());

  byLabel = VerticesByLabel(4, bound);
  EXPECT_EQ(bound, m_mesh.GetValidVertexCount());
  int position = 0;
  for (const auto& [label, vertices] : byLabel) {
    ASSERT_EQ(vertices.size(), 1u);
    EXPECT_EQ(label, position++);
  }
}

TEST(CurvatureClustering, RepairsTheRegionMeshFirst) {
  tbx::TbmTriangleSet mesh = MeshOf(WithDuplicate(Grid(4, 4), 5));
  bool sound = true;
  RvPolygonUtil::CheckCriticalErrors(&mesh, sound);
  ASSERT_FALSE(sound);
  VertexLabelMap labels;
  int bound = -1;
  ASSERT_EQ(st_ClusteringByCurvatureDirection(kKernelTolerances.data(), &mesh, 10, labels, bound), 0);
  RvPolygonUtil::CheckCriticalErrors(&mesh, sound);
  EXPECT_TRUE(sound);
  EXPECT_EQ(labels.size(), static_cast<std::size_t>(mesh.GetValidVertexCount()));
}

TEST(CurvatureClustering, JoinsNeighboursWhoseNormalsAreWithinThirtyDegreesOnlyAtCoarseLevels) {
  struct Case {
    double degrees;
    int level;
    bool joined;
  };
  for (const Case& c : {Case{29.5, 6, true}, Case{30.5, 6, false}, Case{29.5, 4, false}}) {
    // One cell whose vertices share the line of largest curvature, along x, which lies in every tangent plane; the
    // lower two normals differ by the case's angle, the upper two face far away from both.
    tbx::TbmTriangleSet mesh = MeshOf(Grid(1, 1));
    ASSERT_TRUE(mesh.AttachVertexNormalData());
    std::vector<MhDirectedVertex> directed;
    std::map<MhwVertexP, unsigned long long> positionOf;
    for (const MhwVertexP vertex : mhns::VerticesOf(&mesh)) {
      const Vec3 p = vertex.point();
      const double tilt = ToRadians(p.y > 0.5 ? 80.0 : p.x > 0.5 ? c.degrees : 0.0);
      const double normal[3] = {0, -std::sin(tilt), std::cos(tilt)};
      ASSERT_TRUE(vertex.SetNormal(normal));
      positionOf[vertex] = directed.size();
      MhDirectedVertex& cross = directed.emplace_back(vertex);
      cross.m_directions = {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{-1, 0, 0}, Vec3{0, -1, 0}};
    }
    std::vector<std::vector<unsigned long long>> groups;
    ASSERT_EQ(st_GroupingDirectedVertices(kKernelTolerances.data(), c.level, directed, positionOf, 1.0, groups), 0);
    const auto groupOf = [&](double x, double y) {
      for (std::size_t g = 0; g < groups.size(); ++g) {
        for (const unsigned long long k : groups[g]) {
          if (IsNear(directed[k].point(), {x, y, 0}, 1e-9)) return g;
        }
      }
      return groups.size();
    };
    EXPECT_EQ(groupOf(0, 0) == groupOf(1, 0), c.joined) << c.degrees << " degrees at level " << c.level;
    EXPECT_NE(groupOf(0, 0), groupOf(0, 1));
    EXPECT_EQ(groupOf(0, 1) == groupOf(1, 1), c.level > 5);
  }
}

/// The outline of a sheet of 3 by 2 cells as its free loop, with a branch at two of its vertices.
class FreeLoopDivision : public testing::Test {
 protected:
  FreeLoopDivision() : m_mesh(MeshOf(Grid(3, 2))) {
    std::set<long long> all;
    for (const MhwTriangleP t : mhns::TrianglesOf(&m_mesh)) all.insert(t.index());
    std::vector<mhns::_MH_EDGE_LOOP> loops;
    EXPECT_TRUE(mhns::g_CollectSurroundingEdgeLoops(&m_mesh, all, loops));
    EXPECT_EQ(loops.size(), 1u);
    m_loop = loops.at(0).edges;
  }

  /// The vertex where edge i of the loop starts.
  int StartOf(std::size_t i) const {
    const MhwEdgeP& next = m_loop[(i + 1) % m_loop.size()];
    const auto [a, b] = m_loop[i].GetVertices();
    return next.Contains(b) ? a.index() : b.index();
  }

  void AddBranchAt(std::size_t i) {
    const int id = static_cast<int>(m_branches.size());
    m_branches.push_back(Branch{id, MhwPolygonPoint(MhwVertexP(&m_mesh, StartOf(i))), {}, {}, -1});
    m_branchMap[StartOf(i)] = id;
  }

  tbx::TbmTriangleSet m_mesh;
  std::vector<MhwEdgeP> m_loop;
  std::vector<Branch> m_branches;
  BranchMap m_branchMap;
};

TEST_F(FreeLoopDivision, ABranchAtTheFirstVertexIsRepeatedAtTheEndOfTheClosedPolyline) {
  ASSERT_EQ(m_loop.size(), 10u);
  AddBranchAt(0);
  AddBranchAt(4);
  MhwPolyline polyline;
  std::vector<std::size_t> positions;
  std::vector<int> ids;
  ASSERT_EQ(st_CalcDividePositionOfFreeSeparator(m_loop, m_branches, m_branchMap, polyline, positions, ids), 0);
  ASSERT_EQ(polyline.size(), 11u);
  EXPECT_EQ(polyline.front().simplex().index(), polyline.back().simplex().index());
  for (std::size_t i = 0; i < m_loop.size(); ++i) EXPECT_EQ(polyline[i].simplex().index(), StartOf(i));
  EXPECT_EQ(positions, (std::vector<std::size_t>{0, 4, 10}));
  EXPECT_EQ(ids, (std::vector<int>{0, 1, 0}));

  // The pieces between the branches keep the sheet on side 0.
  TriangleLabelMap labels;
  for (const MhwTriangleP t : mhns::TrianglesOf(&m_mesh)) labels[t.index()] = 3;
  std::vector<Separator> separators;
  ASSERT_EQ(st_CreateFreeSeparator(&m_mesh, polyline, positions, ids, labels, separators, m_branches, m_branchMap), 0);
  ASSERT_EQ(separators.size(), 2u);
  for (const Separator& separator : separators) EXPECT_EQ(separator.m_iDomainId, (std::array<int, 2>{3, -1}));
}

TEST_F(FreeLoopDivision, RefusesEdgesThatDoNotFollowEachOther) {
  std::swap(m_loop[2], m_loop[6]);
  MhwPolyline polyline;
  std::vector<std::size_t> positions;
  std::vector<int> ids;
  const CapturedLog log;
  EXPECT_EQ(st_CalcDividePositionOfFreeSeparator(m_loop, m_branches, m_branchMap, polyline, positions, ids), 1);
  EXPECT_TRUE(log.Contains("invalid free edge loop"));
}

TEST_F(FreeLoopDivision, SeparatorsEndingOnOneVertexShareItsBranch) {
  std::vector<Separator> separators(2);
  const MhwVertexP a(&m_mesh, StartOf(0)), b(&m_mesh, StartOf(1)), c(&m_mesh, StartOf(2));
  for (const MhwVertexP& v : {a, b, a}) separators[0].m_zPolyline.PushBack(MhwPolygonPoint(v));
  for (const MhwVertexP& v : {b, c}) separators[1].m_zPolyline.PushBack(MhwPolygonPoint(v));
  ASSERT_EQ(st_CreateBranchFromSeparator(&m_mesh, separators, m_branches, m_branchMap), 0);
  EXPECT_EQ(separators[0].m_iBranchId, (std::array<int, 2>{0, 0}));
  EXPECT_EQ(separators[1].m_iBranchId, (std::array<int, 2>{1, 2}));
  ASSERT_EQ(m_branches.size(), 3u);
  EXPECT_EQ(m_branchMap.at(b.index()), 1);
  EXPECT_TRUE(IsNear(m_branches[2].m_zPoint.point(), c.point(), 0.0));
}

}  // namespace

namespace {

TEST(CurvatureClustering, JoinsACapOfASphereIntoOneGroupAtCoarseLevels) {
  // The lines of curvature of a sphere point anywhere: joined by them, a cap falls apart into specks.
  for (const int level : {10, 4}) {
    tbx::TbmTriangleSet mesh = MeshOf(Without(Sphere(10, 4), [](const Vec3& centroid) { return centroid.z > -3; }));
    VertexLabelMap labels;
    int bound = -1;
    ASSERT_EQ(st_ClusteringByCurvatureDirection(kKernelTolerances.data(), &mesh, level, labels, bound), 0);
    std::map<int, std::size_t> sizes;
    for (const auto& [vertex, label] : labels) ++sizes[label];
    std::size_t largest = 0;
    for (const auto& [label, size] : sizes) largest = std::max(largest, size);
    if (level > 5) {
      EXPECT_GE(largest, labels.size() * 9 / 10) << sizes.size() << " groups";
    } else {
      EXPECT_EQ(largest, 1u);
    }
  }
}

}  // namespace

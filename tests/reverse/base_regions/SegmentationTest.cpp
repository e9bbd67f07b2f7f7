#include "reverse/base_regions/Segmentation.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <numeric>
#include <tuple>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwTriangleP.h"
#include "mh_polygon/MhwVertexP.h"
#include "mh_util/MhScopeExit.h"
#include "support/Environment.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

namespace {

using namespace mhns::segmentation;
using mhtest::Shape;

constexpr double kTol[3] = {1e-5, 1e-12, 0.005};

/// A sheet of 8 by 6 cells, bent down by 90 degrees along x = 4.
Shape BentSheet() {
  return mhtest::Mapped(mhtest::Grid(8, 6), [](const Vec3& p) { return p.x <= 4 ? p : Vec3{4, p.y, 4 - p.x}; });
}

class Segmented : public ::testing::Test {
 protected:
  void Build(const Shape& shape) {
    m_container = mhtest::MeshOf(shape);
    m_mesh = &m_container;
    // Vertices on a flat face cluster by the axis of their normal; those on a crease or a corner form one cluster of
    // their own, whose triangles lie in many pieces that must be split apart and merged into the faces.
    for (const MhwVertexP vertex : mhns::VerticesOf(m_mesh)) {
      double normal[3];
      vertex.GetNormal(normal, false);
      int label = 6;
      for (int k = 0; k < 6; ++k) {
        if ((k % 2 ? -1 : 1) * normal[k / 2] > 1 - 1e-9) label = k;
      }
      m_labels[vertex.index()] = label;
    }
    m_bound = 7;
  }

  std::vector<int> ValidLabels() const {
    std::vector<int> labels;
    for (const auto& [label, domain] : m_domains) {
      if (domain.m_bValid) labels.push_back(label);
    }
    return labels;
  }

  double Area(const std::set<int>& triangles) const {
    double area = 0;
    for (const int t : triangles) area += MhwTriangleP(m_mesh, t).area();
    return area;
  }

  /// The triangles of a domain that do not face along the axis nearest its mean normal.
  int Astray(const Domain& domain) const {
    Vec3 axis{};
    int k = 0;
    for (int c = 1; c < 3; ++c) k = std::abs(domain.m_dNormal[c]) > std::abs(domain.m_dNormal[k]) ? c : k;
    axis[k] = domain.m_dNormal[k] > 0 ? 1 : -1;
    int astray = 0;
    for (const int t : domain.m_setTriangle) astray += Dot(axis, MhwTriangleP(m_mesh, t).normal()) < 1 - 1e-6;
    return astray;
  }

  /// The domains at a level whose merging bears 45 degrees, each a face of the shape but for at most `astray`
  /// triangles of a corner.
  void ExpectDomains(std::size_t count, int astray) {
    ASSERT_EQ(st_ClusteringByNormalVector(kTol, m_mesh, 8, m_labels, m_bound, m_domains), 0);
    const std::vector<int> labels = ValidLabels();
    ASSERT_EQ(labels.size(), count);
    double total = 0;
    for (const MhwTriangleP t : mhns::TrianglesOf(m_mesh)) total += t.area();
    double sum = 0;
    std::vector<Vec3> means;
    for (const int label : labels) {
      Domain& domain = m_domains[label];
      sum += Area(domain.m_setTriangle);
      double normal[3];
      st_CalcMeanNormalOfTriangles(kTol, m_mesh, domain.m_setTriangle, normal);
      const Vec3 mean{normal[0], normal[1], normal[2]};
      EXPECT_NEAR(std::max({std::abs(mean.x), std::abs(mean.y), std::abs(mean.z)}), 1.0, 0.05);
      for (const Vec3& seen : means) EXPECT_LT(Dot(mean, seen), 0.5) << "two domains face one way";
      means.push_back(mean);
      std::copy(normal, normal + 3, domain.m_dNormal.begin());
      EXPECT_LE(Astray(domain), astray) << "domain " << label;
    }
    EXPECT_NEAR(sum, total, 1e-9);
    bool valid = true;
    EXPECT_EQ(st_ValidateDomain(m_mesh, m_domains, valid), 0);
    EXPECT_TRUE(valid);
  }

  /// Every separator runs between two different domains along points for which `onCrease` holds, and its side 0 is
  /// the triangle that winds along its first segment.
  void ExpectSeparators(std::size_t count, const std::function<bool(const Vec3&)>& onCrease) {
    TriangleLabelMap triangleLabels;
    std::vector<Separator> separators;
    ASSERT_EQ(st_ConstructSeparator(m_mesh, m_domains, triangleLabels, separators), 0);
    ASSERT_EQ(separators.size(), count);
    for (const Separator& separator : separators) {
      EXPECT_NE(separator.m_iDomainId[0], separator.m_iDomainId[1]);
      ASSERT_GE(separator.m_zPolyline.size(), 2u);
      for (const MhwPolygonPoint& point : separator.m_zPolyline) EXPECT_TRUE(onCrease(point.point()));
      const MhwVertexP from(m_mesh, separator.m_zPolyline[0].simplex().index());
      const MhwVertexP to(m_mesh, separator.m_zPolyline[1].simplex().index());
      for (const MhwTriangleP t : from.triangles()) {
        const int corner = t.CornerOf(from);
        if (t.vertices()[(corner + 1) % 3].index() == to.index()) {
          EXPECT_EQ(triangleLabels.at(t.index()), separator.m_iDomainId[0]);
        } else if (t.vertices()[(corner + 2) % 3].index() == to.index()) {
          EXPECT_EQ(triangleLabels.at(t.index()), separator.m_iDomainId[1]);
        }
      }
    }
  }

  tbx::TbmTriangleSet m_container;
  tbx::TbmTriangleSet* m_mesh = nullptr;
  VertexLabelMap m_labels;
  int m_bound = 0;
  DomainMap m_domains;
};

TEST_F(Segmented, CutsABentSheetIntoItsTwoFlatHalvesWithOneSeparatorAlongTheCrease) {
  Build(BentSheet());
  ExpectDomains(2, 0);
  ExpectSeparators(1, [](const Vec3& p) { return std::abs(p.x - 4) < 1e-9 && std::abs(p.z) < 1e-9; });
}

TEST_F(Segmented, CutsAClosedBoxIntoItsSixSidesWithTwelveSeparatorsAlongItsEdges) {
  Build(mhtest::Box({4, 4, 4}, 4));
  // A corner triangle of three crease vertices lies in a piece at 45 degrees to two faces and joins one of them.
  ExpectDomains(6, 2);
  const auto onEdge = [](const Vec3& p) {
    // On an edge of the box, or one cell from it where a corner triangle went to the other side.
    int extremes = 0;
    for (int k = 0; k < 3; ++k) extremes += std::abs(p[k]) < 1 + 1e-9 || std::abs(p[k] - 4) < 1 + 1e-9;
    return extremes >= 2;
  };
  ExpectSeparators(12, onEdge);
}

TEST_F(Segmented, DomainsOfSingleVerticesMergeAlikeWhereverTheirLabelsStart) {
  // As at the fine levels, every vertex starts a domain of its own, so domains are merged many times over. Only the
  // order of the labels may matter, so labels that start far from zero give the same domains.
  Build(mhtest::Box({4, 4, 4}, 6));
  const auto domainsFrom = [&](int first) {
    VertexLabelMap labels;
    int next = first;
    for (const auto& [vertex, unused] : m_labels) labels[vertex] = next++;
    DomainMap domains;
    EXPECT_EQ(st_ClusteringByNormalVector(kTol, m_mesh, 4, labels, next, domains), 0);
    std::vector<std::set<int>> sides;
    for (const auto& [label, domain] : domains) {
      if (domain.m_bValid) sides.push_back(domain.m_setTriangle);
    }
    std::ranges::sort(sides);
    return sides;
  };
  const std::vector<std::set<int>> fromZero = domainsFrom(0);
  EXPECT_GE(fromZero.size(), 6u);
  EXPECT_LT(fromZero.size(), m_labels.size() / 4);
  EXPECT_EQ(domainsFrom(5000), fromZero);
}

TEST_F(Segmented, OneThreadAndManyCutANoisyBoxExactlyAlike) {
  // Every vertex of a noisy box starts a domain of its own, as at the fine levels, so that the pieces, neighbours and
  // normals of thousands of domains and the straightening of the separators between the merged ones all run on the
  // threads. Whatever their number, the domains and the separators are the same to the last bit.
  Build(mhtest::Noisy(mhtest::Box({4, 4, 4}, 16), 0.01));
  VertexLabelMap labels;
  int next = 0;
  for (const auto& [vertex, unused] : m_labels) labels[vertex] = next++;
  using DomainResult = std::tuple<int, bool, std::set<int>, std::vector<int>, std::array<double, 3>>;
  using SeparatorResult = std::tuple<std::vector<int>, std::array<int, 2>>;
  const mhns::ScopeExit restore([threads = omp_get_max_threads()] { omp_set_num_threads(threads); });
  std::vector<std::pair<std::vector<DomainResult>, std::vector<SeparatorResult>>> runs;
  for (const int threads : {1, 4, 8}) {
    omp_set_num_threads(threads);
    DomainMap domains;
    ASSERT_EQ(st_ClusteringByNormalVector(kTol, m_mesh, 4, labels, next, domains), 0);
    std::vector<DomainResult> merged;
    for (const auto& [label, domain] : domains)
      merged.emplace_back(label, domain.m_bValid, domain.m_setTriangle, domain.m_viNeighbor, domain.m_dNormal);
    std::vector<Separator> separators;
    TriangleLabelMap triangleLabels;
    ASSERT_EQ(st_ClusteringBySmoothingSeparator(kTol, m_mesh, 4, domains, separators, triangleLabels), 0);
    std::vector<SeparatorResult> lines;
    for (const Separator& separator : separators) {
      std::vector<int> vertices;
      for (const MhwPolygonPoint& point : separator.m_zPolyline) vertices.push_back(point.simplex().index());
      lines.emplace_back(vertices, separator.m_iDomainId);
    }
    runs.emplace_back(std::move(merged), std::move(lines));
  }
  ASSERT_GT(runs.front().first.size(), 1000u) << "domains, merged ones among them";
  EXPECT_GE(runs.front().second.size(), 12u);
  for (std::size_t k = 1; k < runs.size(); ++k) {
    EXPECT_TRUE(runs[k].first == runs.front().first) << "domains of run " << k;
    EXPECT_TRUE(runs[k].second == runs.front().second) << "separators of run " << k;
  }
}

double LengthOf(const MhwPolyline& line) {
  double length = 0;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) length += Length(line[i + 1].point() - line[i].point());
  return length;
}

TEST_F(Segmented, SmoothingStraightensAStaircaseBorderAndLeavesAStraightOneAlone) {
  Build(mhtest::Grid(8, 6));
  // Two domains of a flat sheet, whose border steps between x = 4 and x = 5 from row to row.
  for (const MhwTriangleP t : mhns::TrianglesOf(m_mesh)) {
    const Vec3 c = t.centre();
    m_domains[c.x < 4 + static_cast<int>(c.y) % 2 ? 0 : 1].m_setTriangle.insert(t.index());
  }
  TriangleLabelMap triangleLabels;
  std::vector<Separator> separators;
  ASSERT_EQ(st_ConstructSeparator(m_mesh, m_domains, triangleLabels, separators), 0);
  ASSERT_EQ(separators.size(), 1u);
  const double jagged = LengthOf(separators[0].m_zPolyline);
  separators.clear();
  triangleLabels.clear();
  ASSERT_EQ(st_ClusteringBySmoothingSeparator(kTol, m_mesh, 8, m_domains, separators, triangleLabels), 0);
  ASSERT_EQ(ValidLabels().size(), 2u);
  ASSERT_EQ(separators.size(), 1u);
  const double smooth = LengthOf(separators[0].m_zPolyline);
  EXPECT_LT(smooth, jagged - 1.0);
  EXPECT_NEAR(Area(m_domains[0].m_setTriangle) + Area(m_domains[1].m_setTriangle), 48.0, 1e-9);
  for (const MhwPolygonPoint& point : separators[0].m_zPolyline) EXPECT_NEAR(point.point().x, 4.5, 1.0);
  bool valid = true;
  st_ValidateDomain(m_mesh, m_domains, valid);
  EXPECT_TRUE(valid);

  // A second pass finds the border a shortest path already and keeps every point.
  const MhwPolyline before = separators[0].m_zPolyline;
  bool drop = false;
  ASSERT_EQ(st_SmoothOneSeparator(kTol, m_mesh, triangleLabels, separators[0], drop), 0);
  EXPECT_FALSE(drop);
  ASSERT_EQ(separators[0].m_zPolyline.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(separators[0].m_zPolyline[i].simplex().index(), before[i].simplex().index());
}

TEST(SegmentationModel, MergingKeepsTheSmallerLabelAndLeavesTheOtherInvalidWithItsTriangles) {
  DomainMap domains;
  domains[3].m_setTriangle = {0, 1};
  domains[3].m_viNeighbor = {5, 7};
  domains[5].m_setTriangle = {4};
  domains[5].m_viNeighbor = {3, 7};
  domains[7].m_setTriangle = {2, 3};
  domains[7].m_viNeighbor = {3, 5};
  ASSERT_EQ(st_MergeDomain({{7, 3}}, domains), 0);
  EXPECT_TRUE(domains[3].m_bValid);
  EXPECT_FALSE(domains[7].m_bValid);
  EXPECT_EQ(domains[3].m_setTriangle, (std::set<int>{0, 1, 2, 3}));
  EXPECT_EQ(domains[7].m_setTriangle, (std::set<int>{2, 3}));
  EXPECT_EQ(domains[3].m_viNeighbor, (std::vector<int>{5}));
  EXPECT_EQ(domains[5].m_viNeighbor, (std::vector<int>{3}));
}

TEST(SegmentationModel, VertexNormalsAnswerAsTheVerticesDoWhetherOrNotTheMeshKeepsNormals) {
  for (const bool keeps : {false, true}) {
    // A mesh that keeps normals answers first with the normal it works out, then with the one it stored in floats.
    tbx::TbmTriangleSet mesh = mhtest::MeshOf(mhtest::Noisy(mhtest::Sphere(1, 2), 0.02));
    if (keeps) {
      ASSERT_TRUE(mesh.AttachVertexNormalData());
    }
    tbx::TbmTriangleSet twin(mesh);
    VertexNormals normals(&mesh);
    for (int round = 0; round < 2; ++round) {
      for (const MhwVertexP vertex : mhns::VerticesOf(&mesh)) {
        double got[3], expected[3];
        ASSERT_TRUE(normals.Get(vertex, got));
        ASSERT_TRUE(MhwVertexP(&twin, vertex.index()).GetNormal(expected, false));
        for (int k = 0; k < 3; ++k) ASSERT_EQ(got[k], expected[k]) << "round " << round << (keeps ? ", kept" : "");
      }
    }
  }
}

TEST(SegmentationModel, TheRepairIsLeftOutOnlyWhereTheLastOneLeftTheSameMeshAsItWas) {
  tbx::TbmTriangleSet mesh = mhtest::MeshOf(mhtest::WithDuplicate(mhtest::Grid(4, 4), 5));
  ClusteringMemo memo;
  // The first repair drops the duplicated triangle, so the mesh is not as it was.
  const tbx::TbmRevision given = mesh.Revision();
  st_RepairForClustering(&mesh, &memo);
  EXPECT_FALSE(mesh.Revision() == given);
  EXPECT_FALSE(memo.RepairedIdly(&mesh));
  // The second finds nothing, and a third is left out while the mesh stays so.
  const tbx::TbmRevision repaired = mesh.Revision();
  const double meanEdgeLength = st_RepairForClustering(&mesh, &memo);
  EXPECT_TRUE(mesh.Revision() == repaired);
  EXPECT_TRUE(ClusteringMemo::Serves(&mesh));
  EXPECT_TRUE(memo.RepairedIdly(&mesh));
  EXPECT_EQ(st_RepairForClustering(&mesh, &memo), meanEdgeLength);
  float point[3];
  ASSERT_TRUE(mesh.GetVertexPoint(0, point) && mesh.SetPoint(point, 0));
  EXPECT_FALSE(memo.RepairedIdly(&mesh)) << "an edit renews the revision";
  // Nor is it left out where the mesh keeps normals, which the revision does not follow.
  st_RepairForClustering(&mesh, &memo);
  ASSERT_TRUE(memo.RepairedIdly(&mesh));
  ASSERT_TRUE(mesh.AttachTriangleNormalData());
  EXPECT_FALSE(ClusteringMemo::Serves(&mesh));
}

/// Domain 0 of the triangles of a sheet left of x = 20, domain 1 of the rest, as neighbours.
int SplitAtColumn20(tbx::TbmTriangleSet* mesh, TriangleLabelMap& triangleLabels, DomainMap& domains) {
  for (const MhwTriangleP t : mhns::TrianglesOf(mesh)) {
    const int label = t.centre().x < 20 ? 0 : 1;
    triangleLabels[t.index()] = label;
    domains[label].m_setTriangle.insert(t.index());
  }
  return st_ConstructDomainNetwork(mesh, triangleLabels, domains);
}

TEST(SegmentationModel, ASmallDomainMergesByTheStripsAlongItsBorderWhateverItsSize) {
  // A sheet 28 cells long: the first 20 columns are one domain and the last 8 another, whose end is folded down by 90
  // degrees. The strips reach five columns into each side of their border, so a fold at column 26 lies beyond them
  // and the domains merge, though the mean normal of the whole folded domain lies 18 degrees from the other's; one at
  // column 22 lies within them. With two rows the folded domain is small enough to find its strips from each of its
  // triangles; with three it finds them from its neighbour's strip.
  struct Case {
    int rows;
    double fold;
    bool merges;
  };
  for (const Case& c : {Case{2, 26, true}, Case{3, 26, true}, Case{2, 22, false}, Case{3, 22, false}}) {
    tbx::TbmTriangleSet container = mhtest::MeshOf(mhtest::Mapped(mhtest::Grid(28, c.rows), [&](const Vec3& p) {
      return p.x <= c.fold ? p : Vec3{c.fold, p.y, c.fold - p.x};
    }));
    tbx::TbmTriangleSet* mesh = &container;
    TriangleLabelMap triangleLabels;
    DomainMap domains;
    ASSERT_EQ(SplitAtColumn20(mesh, triangleLabels, domains), 0);
    ASSERT_EQ(domains[1].m_viNeighbor, (std::vector<int>{0}));
    ASSERT_EQ(st_MergeSmallDomain(kTol, mesh, 0, triangleLabels, domains), 0);
    EXPECT_EQ(!domains[1].m_bValid, c.merges) << c.rows << " rows, fold at " << c.fold;
    EXPECT_EQ(domains[0].m_setTriangle.size(), static_cast<std::size_t>((c.merges ? 28 : 20) * c.rows * 2));
    const auto wrongLabels = std::ranges::count_if(triangleLabels, [&](const auto& entry) {
      return entry.second != (c.merges || MhwTriangleP(mesh, entry.first).centre().x < 20 ? 0 : 1);
    });
    EXPECT_EQ(wrongLabels, 0);
  }
}

TEST(SegmentationModel, OfTwoEqualNeighboursThatWouldTakeASmallDomainTheLowerLabelTakesIt) {
  // A flat band two columns wide between two sheets ten columns wide that rise from it at 8 degrees, one each way:
  // the band lies within the 10 degrees of the finest level of both, which lie 16 degrees apart, so that only the
  // band merges, into the neighbour with the lower label. With two rows the band searches from each of its
  // triangles, with ten from each strip.
  const double rise = std::tan(8.0 * std::numbers::pi / 180);
  for (const int rows : {2, 10}) {
    SCOPED_TRACE(rows);
    tbx::TbmTriangleSet container = mhtest::MeshOf(mhtest::Mapped(mhtest::Grid(22, rows), [&](const Vec3& p) {
      return Vec3{p.x, p.y, p.x < 10 ? (10 - p.x) * rise : p.x > 12 ? (p.x - 12) * rise : 0.0};
    }));
    tbx::TbmTriangleSet* mesh = &container;
    for (const auto [band, left, right] : {std::array{2, 0, 1}, std::array{0, 2, 1}}) {
      TriangleLabelMap triangleLabels;
      DomainMap domains;
      for (const MhwTriangleP t : mhns::TrianglesOf(mesh)) {
        const double x = t.centre().x;
        const int label = x < 10 ? left : x > 12 ? right : band;
        triangleLabels[t.index()] = label;
        domains[label].m_setTriangle.insert(t.index());
      }
      ASSERT_EQ(st_ConstructDomainNetwork(mesh, triangleLabels, domains), 0);
      ASSERT_EQ(st_MergeSmallDomain(kTol, mesh, 0, triangleLabels, domains), 0);
      const int taker = std::min(left, right);
      const int target = std::min(band, taker);
      const int other = taker == left ? right : left;
      EXPECT_EQ(std::ranges::count_if(domains, [](const auto& d) { return d.second.m_bValid; }), 2);
      EXPECT_EQ(domains[target].m_setTriangle.size(), static_cast<std::size_t>(12 * rows * 2));
      EXPECT_EQ(domains[other].m_setTriangle.size(), static_cast<std::size_t>(10 * rows * 2));
      const auto wrongLabels = std::ranges::count_if(triangleLabels, [&](const auto& entry) {
        const double x = MhwTriangleP(mesh, entry.first).centre().x;
        const int side = x < 10 ? left : x > 12 ? right : taker;
        return entry.second != (side == taker ? target : side);
      });
      EXPECT_EQ(wrongLabels, 0);
    }
  }
}

// Merging polls before each domain that it takes from its queue: the small one, then the one that took it in, taken
// up again. A cancel at either poll ends it there.
TEST(SegmentationModel, MergingStopsAtThePollThatSeesACancel) {
  tbx::TbmTriangleSet container = mhtest::MeshOf(mhtest::Grid(28, 2));
  tbx::TbmTriangleSet* mesh = &container;
  TriangleLabelMap triangleLabels;
  DomainMap domains;
  ASSERT_EQ(SplitAtColumn20(mesh, triangleLabels, domains), 0);
  for (const long poll : {0L, 1L, mhtest::Host::kNever}) {
    SCOPED_TRACE(poll);
    TriangleLabelMap labels = triangleLabels;
    DomainMap merged = domains;
    const mhtest::Host host(poll);
    EXPECT_EQ(st_MergeSmallDomain(kTol, mesh, 0, labels, merged), poll == mhtest::Host::kNever ? 0 : kCancelled);
    EXPECT_EQ(host.polls(), poll == mhtest::Host::kNever ? 2 : poll + 1);
    EXPECT_EQ(merged[1].m_bValid, poll == 0);
  }
}

TEST(SegmentationModel, TheSwitchToStripsIsOnForASmallDomainBesideAMuchLargerOne) {
  struct Case {
    int a, b;
    bool on;
  };
  for (const Case& c :
       {Case{5, 10, true}, Case{6, 10, false}, Case{100, 200, true}, Case{101, 300, false}, Case{3, 9, false}}) {
    bool on = !c.on;
    ASSERT_EQ(st_DecideSwitch({c.a, c.b}, 4, on), 0);
    EXPECT_EQ(on, c.on) << c.a << " " << c.b;
  }
  bool on = false;
  EXPECT_EQ(st_DecideSwitch({0, 10}, 4, on), 1);
}

/// A flat sheet as one domain, with its outline as a loop that keeps the sheet on its left.
class FreeLoop : public ::testing::Test {
 protected:
  FreeLoop() : m_container(mhtest::MeshOf(mhtest::Grid(3, 2))), m_mesh(&m_container) {
    for (const MhwTriangleP t : mhns::TrianglesOf(m_mesh)) m_triangleLabels[t.index()] = 0;
    std::map<std::pair<int, int>, MhwVertexP> at;
    for (const MhwVertexP v : mhns::VerticesOf(m_mesh))
      at[{static_cast<int>(std::lround(v.point().x)), static_cast<int>(std::lround(v.point().y))}] = v;
    std::vector<std::pair<int, int>> outline;
    for (int x = 0; x < 3; ++x) outline.emplace_back(x, 0);
    for (int y = 0; y < 2; ++y) outline.emplace_back(3, y);
    for (int x = 3; x > 0; --x) outline.emplace_back(x, 2);
    for (int y = 2; y > 0; --y) outline.emplace_back(0, y);
    outline.emplace_back(0, 0);
    for (const auto& key : outline) m_loop.PushBack(MhwPolygonPoint(at.at(key)));
  }

  tbx::TbmTriangleSet m_container;
  tbx::TbmTriangleSet* m_mesh;
  TriangleLabelMap m_triangleLabels;
  MhwPolyline m_loop;
  std::vector<Separator> m_separators;
  std::vector<Branch> m_branches;
  BranchMap m_branchMap;
};

TEST_F(FreeLoop, ALoopWithoutBranchesBecomesOneSeparatorThatBreakingSplitsAtItsMiddle) {
  ASSERT_EQ(m_loop.size(), 11u);
  ASSERT_EQ(st_CreateFreeSeparator(m_mesh, m_loop, {}, {}, m_triangleLabels, m_separators, m_branches, m_branchMap), 0);
  ASSERT_EQ(m_separators.size(), 1u);
  EXPECT_TRUE(m_separators[0].m_bFreeEdge);
  EXPECT_EQ(m_separators[0].m_iDomainId, (std::array<int, 2>{0, -1}));
  ASSERT_EQ(m_branches.size(), 1u);
  EXPECT_EQ(m_separators[0].m_iBranchId, (std::array<int, 2>{0, 0}));
  EXPECT_EQ(m_branchMap.at(m_loop[0].simplex().index()), 0);

  ASSERT_EQ(st_BreakClosedSeparator(m_separators, m_branches, m_branchMap), 0);
  ASSERT_EQ(m_separators.size(), 2u);
  ASSERT_EQ(m_branches.size(), 2u);
  EXPECT_EQ(m_separators[0].m_zPolyline.size(), 6u);
  EXPECT_EQ(m_separators[1].m_zPolyline.size(), 6u);
  EXPECT_EQ(m_separators[0].m_zPolyline.back().simplex().index(), m_loop[5].simplex().index());
  EXPECT_EQ(m_separators[0].m_iBranchId, (std::array<int, 2>{0, 1}));
  EXPECT_EQ(m_separators[1].m_iBranchId, (std::array<int, 2>{1, 0}));
  EXPECT_EQ(m_separators[1].m_iId, 1);
}

TEST_F(FreeLoop, BranchesOnTheLoopCutItIntoPiecesFromTheFirstBranchRound) {
  ASSERT_EQ(
      st_CreateFreeSeparator(m_mesh, m_loop, {3, 7}, {4, 9}, m_triangleLabels, m_separators, m_branches, m_branchMap),
      0);
  ASSERT_EQ(m_separators.size(), 2u);
  EXPECT_TRUE(m_branches.empty());
  EXPECT_EQ(m_separators[0].m_iBranchId, (std::array<int, 2>{4, 9}));
  EXPECT_EQ(m_separators[1].m_iBranchId, (std::array<int, 2>{9, 4}));
  EXPECT_EQ(m_separators[0].m_zPolyline.size(), 5u);
  EXPECT_EQ(m_separators[1].m_zPolyline.size(), 7u);
  EXPECT_EQ(m_separators[0].m_zPolyline.front().simplex().index(), m_loop[3].simplex().index());
  EXPECT_EQ(m_separators[1].m_zPolyline.back().simplex().index(), m_loop[3].simplex().index());
  for (const Separator& separator : m_separators) EXPECT_EQ(separator.m_iDomainId[0], 0);
}

TEST_F(FreeLoop, RefusesBadPositionsAShortClosedSeparatorAndAnUnlabelledTriangle) {
  EXPECT_EQ(st_CreateFreeSeparator(m_mesh, m_loop, {10}, {1}, m_triangleLabels, m_separators, m_branches, m_branchMap),
            1);
  EXPECT_EQ(
      st_CreateFreeSeparator(m_mesh, m_loop, {4, 2}, {1, 2}, m_triangleLabels, m_separators, m_branches, m_branchMap),
      1);
  EXPECT_TRUE(m_separators.empty());
  TriangleLabelMap none;
  EXPECT_EQ(st_CreateFreeSeparator(m_mesh, m_loop, {}, {}, none, m_separators, m_branches, m_branchMap), 1);
  Separator closed;
  closed.m_iBranchId = {0, 0};
  closed.m_zPolyline.PushBack(m_loop[0]);
  closed.m_zPolyline.PushBack(m_loop[1]);
  std::vector<Separator> separators{closed};
  EXPECT_EQ(st_BreakClosedSeparator(separators, m_branches, m_branchMap), 1);
  EXPECT_EQ(separators.size(), 1u);
}

}  // namespace

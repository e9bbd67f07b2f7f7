#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <set>
#include <tuple>
#include <vector>

#include "mh_util/MhScopeExit.h"
#include "reverse/analytic/DirectedVertices.h"
#include "support/Mesh.h"
#include "support/Shapes.h"
#include "vector/hx.h"

using namespace mhtest;

namespace {

struct Field {
  mhns::section::Crosses crosses;
  mhns::section::CrossMap map;
};

/// Random crosses on a wavy grid, of which about one in `share` is reliable.
Field RandomField(Mesh& mesh, int share) {
  Field field;
  Random random(3);
  for (const MhwVertexP vertex : mesh.vertices()) {
    MhDirectedVertex& cross = field.crosses.emplace_back(vertex);
    const Vec3 direction = random.Direction();
    cross.SetExtendDir(direction.data());
    cross.m_bFixed = random.Index(static_cast<std::size_t>(share)) == 0;
    field.map[vertex.index()] = static_cast<long>(field.crosses.size() - 1);
  }
  return field;
}

/// The search ring by ring from each vertex, as plainly as it can be written.
void FillRingByRing(Field& field) {
  for (MhDirectedVertex& cross : field.crosses) {
    if (cross.m_bFixed) continue;
    std::set<MhwVertexP> front = {cross.m_vertex}, visited;
    for (int ring = 0; ring < 100; ++ring) {
      std::set<MhwVertexP> next;
      for (const MhwVertexP& vertex : front) {
        for (const MhwVertexP neighbour : vertex.neighbours()) {
          if (!visited.contains(neighbour) && !front.contains(neighbour)) next.insert(neighbour);
        }
      }
      Vec3 sum{};
      int fixed = 0;
      for (const MhwVertexP& vertex : next) {
        const MhDirectedVertex& other = field.crosses[static_cast<std::size_t>(field.map.at(vertex.index()))];
        if (!other.m_bFixed) continue;
        sum += other.m_directions[0];
        ++fixed;
      }
      if (fixed > 0) {
        Vec3 normal{};
        hxVecNrm(1e-4, cross.normal(), normal);
        const Vec3 mean = sum / fixed;
        Vec3 laid = mean - Dot(mean, normal) * normal;
        hxVecNrm(1e-12, laid, laid);
        cross.SetExtendDir(laid.data());
        break;
      }
      visited.insert(front.begin(), front.end());
      front = std::move(next);
    }
  }
}

TEST(DirectedVertices, OneSearchFromAllReliableCrossesFillsAsTheRingsFromEachVertex) {
  const auto wavy = [](const Vec3& p) { return Vec3{p.x, p.y, std::sin(p.x / 3) * std::cos(p.y / 4)}; };
  // Reliable crosses dense, sparse, and one only, which leaves vertices beyond the hundredth ring as they were.
  for (const auto& [columns, rows, share] : {std::tuple{30, 20, 4}, std::tuple{30, 20, 60}, std::tuple{160, 1, 400}}) {
    Mesh mesh(Mapped(Grid(columns, rows, 1.0), wavy));
    Field fast = RandomField(mesh, share), plain = fast;
    if (columns == 160) {
      for (std::size_t i = 0; i < fast.crosses.size(); ++i)
        fast.crosses[i].m_bFixed = plain.crosses[i].m_bFixed = i == 0;
    }
    const Field before = fast;
    mhns::section::FillDirectionsFromNeighbors(fast.map, fast.crosses);
    FillRingByRing(plain);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < fast.crosses.size(); ++i) {
      for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(fast.crosses[i].m_directions[k], plain.crosses[i].m_directions[k]);
      }
      changed += fast.crosses[i].m_directions[0] != before.crosses[i].m_directions[0];
    }
    EXPECT_GT(changed, fast.crosses.size() / 3);
    if (columns == 160) {
      EXPECT_EQ(fast.crosses.back().m_directions[0], before.crosses.back().m_directions[0]);
    }
  }
}

TEST(DirectedVertices, AdjacentCrossesComeInVertexOrderAndOnlyWhereListed) {
  Mesh mesh(Grid(2, 2));
  mhns::section::Crosses crosses;
  mhns::section::CrossMap map;
  // Crosses listed backwards, and the vertex right of the centre left out.
  for (int index = mesh.GetPointNum() - 1; index >= 0; --index) {
    crosses.emplace_back(mesh.vertex(index));
    if (index != 5) map[index] = static_cast<long>(crosses.size() - 1);
  }
  const int centre = static_cast<int>(map.at(4));
  std::vector<int> expected = {-1};
  std::set<int> adjacent;
  for (const MhwVertexP neighbour : mesh.vertex(4).neighbours()) adjacent.insert(neighbour.index());
  ASSERT_GE(adjacent.size(), 4u);
  for (const int index : adjacent) {
    if (index != 5) expected.push_back(static_cast<int>(map.at(index)));
  }
  std::vector<int> found = {-1};
  mhns::g_CollectLocalIndicesOfAdjacentVertices(map, crosses, centre, found);
  EXPECT_EQ(found, expected);
}

TEST(DirectedVertices, CrossesOfAFlatWallThatRunsIntoACornerFollowTheSweep) {
  // A wall facing along y whose end bends round a cylinder about z, a band swept along z. On the flat part the
  // curvature gives no direction but a fixed frame whose first direction is the wall's normal; it must not count as
  // reliable there, or it spreads as directions that vanish in the tangent planes round it.
  constexpr double kWall = 20.0, kRadius = 5.0;
  const auto band = [&](const Vec3& p) {
    if (p.x <= kWall) return Vec3{p.x - kWall, 0.0, p.y};
    const double turn = (p.x - kWall) / kRadius;
    return Vec3{kRadius * std::sin(turn), kRadius - kRadius * std::cos(turn), p.y};
  };
  Mesh mesh(Mapped(Grid(56, 16, 0.5), band));
  mhns::section::Crosses crosses;
  mhns::section::CrossMap map;
  double meanEdgeLength = 0.0;
  const char* failedStep = nullptr;
  long failedCode = 0;
  ASSERT_EQ(mhns::section::PrepareSweptCrosses(&mesh.set, crosses, map, meanEdgeLength, "", failedStep, failedCode), 0);
  ASSERT_EQ(crosses.size(), static_cast<std::size_t>(mesh.GetPointNum()));
  std::size_t vanished = 0, offTangentPlane = 0, offSweep = 0;
  for (const MhDirectedVertex& cross : crosses) {
    const Vec3& first = cross.m_directions[0];
    Vec3 normal{};
    hxVecNrm(1e-12, cross.normal(), normal);
    vanished += std::abs(Length(first) - 1.0) > 1e-6;
    offTangentPlane += std::abs(Dot(first, normal)) > 1e-3;
    offSweep += std::abs(first.z) < 0.99;
  }
  EXPECT_EQ(vanished, 0u);
  EXPECT_EQ(offTangentPlane, 0u);
  EXPECT_EQ(offSweep, 0u);
}

TEST(DirectedVertices, OneThreadAndManyPrepareTheSameCrossesExactly) {
  // A noisy band, whose crosses the fills from the reliable ones have to mend.
  const Shape band = Noisy(Mapped(Grid(40, 16, 0.5),
                                  [](const Vec3& p) {
                                    return Vec3{5 * std::sin(p.x / 5), 5 - 5 * std::cos(p.x / 5), p.y};
                                  }),
                           0.1);
  using CrossResult = std::tuple<int, std::array<Vec3, 4>, bool>;
  const mhns::ScopeExit restore([threads = omp_get_max_threads()] { omp_set_num_threads(threads); });
  std::vector<std::vector<CrossResult>> runs;
  for (const int threads : {1, 4, 8}) {
    omp_set_num_threads(threads);
    Mesh mesh(band);
    mhns::section::Crosses crosses;
    mhns::section::CrossMap map;
    double meanEdgeLength = 0.0;
    const char* failedStep = nullptr;
    long failedCode = 0;
    ASSERT_EQ(mhns::section::PrepareSweptCrosses(&mesh.set, crosses, map, meanEdgeLength, "", failedStep, failedCode),
              0);
    std::vector<CrossResult>& results = runs.emplace_back();
    for (const MhDirectedVertex& cross : crosses)
      results.emplace_back(cross.m_vertex.index(), cross.m_directions, cross.m_bFixed);
  }
  ASSERT_EQ(runs.front().size(), 41u * 17u);
  for (std::size_t k = 1; k < runs.size(); ++k) EXPECT_TRUE(runs[k] == runs.front()) << "run " << k;
}

}  // namespace

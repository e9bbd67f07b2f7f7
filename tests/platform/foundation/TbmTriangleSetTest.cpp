#include "foundation/TbmTriangleSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "foundation/TbmArchive.h"
#include "foundation/TbmWpDetectOverlapTriangle.h"
#include "foundation/TbmWpMultiTriangleCreator.h"
#include "foundation/TbuException.h"
#include "support/Environment.h"
#include "support/Measures.h"
#include "support/Meshes.h"

namespace tbx {
namespace {

using Float3 = std::array<float, 3>;
using Indices = std::vector<TbmIndex>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

template <class Range>
Indices ListOf(const Range& range) {
  return Indices(range.begin(), range.end());
}

template <class Map, class Predicate>
Indices KeysWhere(const Map& map, const Predicate& predicate) {
  Indices keys;
  for (const auto& [key, value] : map) {
    if (predicate(value)) keys.push_back(key);
  }
  return keys;
}

template <class Map>
Indices KeysOf(const Map& map) {
  return KeysWhere(map, [](const auto&) { return true; });
}

template <class Array>
bool Has(const Array& array, TbmIndex item) {
  return std::ranges::count(array, item) != 0;
}

/// The container's contract in its plainest form: three maps, and a search through them for every question.
struct Model {
  std::map<int, Float3> vertices;
  std::map<int, std::array<int, 2>> edges;
  std::map<int, std::array<int, 3>> triangles;
  std::map<int, Float3> normals;
  std::array<std::map<int, int>, 3> values;
  std::array<int, 3> limits{};

  Indices TrianglesAt(int a, int b) const {
    return KeysWhere(triangles, [&](const auto& corners) { return Has(corners, a) && Has(corners, b); });
  }
  Indices EdgesAt(int a, int b) const {
    return KeysWhere(edges, [&](const auto& ends) { return Has(ends, a) && Has(ends, b); });
  }

  bool AddTriangle(const std::array<int, 3>& corners) {
    for (const int vertex : corners) {
      if (!vertices.contains(vertex) || std::ranges::count(corners, vertex) > 1) return false;
    }
    for (int k = 0; k < 3; ++k) {
      const std::array ends{corners[k], corners[(k + 1) % 3]};
      if (EdgesAt(ends[0], ends[1]).empty()) edges[limits[kEdgeKind]++] = ends;
    }
    triangles[limits[kTriangleKind]++] = corners;
    return true;
  }

  bool RemoveTriangle(int triangle) {
    if (!triangles.contains(triangle)) return false;
    const std::array<int, 3> corners = triangles.extract(triangle).mapped();
    for (int k = 0; k < 3; ++k) {
      const int a = corners[k];
      const int b = corners[(k + 1) % 3];
      if (TrianglesAt(a, b).empty()) edges.erase(EdgesAt(a, b).at(0));
      if (TrianglesAt(a, a).empty()) vertices.erase(a);
    }
    return true;
  }

  /// The triangles within `rings` steps of `start`, where a step needs `common` shared corners and `through`.
  std::set<TbmIndex> Grown(int start, int rings, int common, int through = -1) const {
    std::set<TbmIndex> reached{start};
    for (int ring = 0; ring < rings; ++ring) {
      for (const int inner : std::set(reached)) {
        for (const auto& [outer, corners] : triangles) {
          const auto shared = std::ranges::count_if(corners, [&](int v) { return Has(triangles.at(inner), v); });
          if (shared >= common && (through < 0 || Has(corners, through))) reached.insert(outer);
        }
      }
    }
    return reached;
  }

  bool IsNonManifold(int vertex) const {
    for (const int edge : EdgesAt(vertex, vertex)) {
      if (TrianglesAt(edges.at(edge)[0], edges.at(edge)[1]).size() > 2) return true;
    }
    const Indices around = TrianglesAt(vertex, vertex);
    return !around.empty() && Grown(around[0], around.size(), 2, vertex).size() != around.size();
  }

  double DistanceToTriangle(int triangle, const Vec3& point) const {
    mhtest::Shape shape{{}, {{0, 1, 2}}};
    for (const int vertex : triangles.at(triangle)) shape.points.push_back(Vec3::From(vertices.at(vertex).data()));
    return mhtest::DistanceTo(shape, point);
  }
};

/// Edits a mesh and the model alike. Elements are mostly picked among the live ones of similar age, which breeds
/// duplicates, complex edges and pinched vertices; now and then an index is dead or absurd.
class RandomEdits {
 public:
  explicit RandomEdits(int seed) : m_random(seed) {
    for (int kind = 0; kind < 3; ++kind) mesh.AttachWorkData(kind, "value", sizeof(int), &m_slots[kind]);
    mesh.AttachTriangleNormalData();
  }

  void Step(bool growing) {
    const std::size_t choice = m_random.Index(100);
    const int vertex = Pick(model.vertices);
    const int triangle = Pick(model.triangles);
    const Float3 point = RandomPoint();
    TbmIndex added = -1;
    if (choice < (growing ? 18 : 4)) {
      ASSERT_TRUE(mesh.AddVertex(point.data(), &added));
      ASSERT_EQ(added, model.limits[kVertexKind]);
      model.vertices[model.limits[kVertexKind]++] = point;
    } else if (choice < (growing ? 58 : 20)) {
      const std::array corners{vertex, PickAfter(vertex), PickAfter(vertex)};
      ASSERT_EQ(mesh.AddTriangle(ListOf(corners).data(), &added), model.AddTriangle(corners));
    } else if (choice < 70) {
      ASSERT_EQ(mesh.RemoveTriangle(triangle), model.RemoveTriangle(triangle));
    } else if (choice < 72) {
      ASSERT_EQ(mesh.RemoveVertex(vertex), model.vertices.contains(vertex));
      for (const int around : model.TrianglesAt(vertex, vertex)) model.RemoveTriangle(around);
      model.vertices.erase(vertex);
    } else if (choice < 79) {
      ASSERT_EQ(mesh.ReverseTriangle(triangle), model.triangles.contains(triangle));
      if (model.triangles.contains(triangle)) std::swap(model.triangles[triangle][1], model.triangles[triangle][2]);
      model.normals.erase(triangle);
    } else if (choice < 86) {
      ASSERT_EQ(mesh.SetPoint(point.data(), vertex), model.vertices.contains(vertex));
      if (model.vertices.contains(vertex)) model.vertices[vertex] = point;
    } else if (choice < 90) {
      if (mesh.SetTriangleNormal(triangle, point.data())) model.normals[triangle] = point;
    } else {
      const int kind = choice % 3;
      const int index = std::array{vertex, Pick(model.edges), triangle}[kind];
      const int value = m_random.Index(3);
      if (mesh.SetWorkData(kind, index, m_slots[kind], &value)) model.values[kind][index] = value;
    }
  }

  void ExpectSameElements() const {
    ASSERT_EQ(ListOf(mesh.Vertices()), KeysOf(model.vertices));
    ASSERT_EQ(ListOf(mesh.Edges()), KeysOf(model.edges));
    ASSERT_EQ(ListOf(mesh.Triangles()), KeysOf(model.triangles));
    ASSERT_EQ(mesh.GetValidEdgeCount(), std::ssize(model.edges));
    int rank = 0;
    for (const auto& [vertex, point] : model.vertices) {
      ASSERT_EQ(mesh.Point(vertex), point);
      ASSERT_EQ(mesh.GetVertexSequentialIndex(vertex), rank++);
      Indices edges, triangles;
      ASSERT_TRUE(mesh.GetAllEdgeAndTriangleFromVertex(vertex, edges, &triangles));
      ASSERT_EQ(edges, model.EdgesAt(vertex, vertex));
      ASSERT_EQ(triangles, model.TrianglesAt(vertex, vertex));
      ASSERT_EQ(mesh.IsVertexNonManifold(vertex), model.IsNonManifold(vertex));
      for (const auto [triangle, k] : mesh.CornersOfVertex(vertex)) ASSERT_EQ(mesh.Corners(triangle)[k], vertex);
      ExpectSameValue(kVertexKind, vertex);
    }
    for (const auto& [edge, ends] : model.edges) {
      ASSERT_EQ(mesh.Ends(edge), ends);
      ASSERT_EQ(ListOf(mesh.TrianglesOfEdge(edge)), model.TrianglesAt(ends[0], ends[1]));
      for (const auto [triangle, k] : mesh.SidesOfEdge(edge)) ASSERT_EQ(mesh.SideEdges(triangle)[k], edge);
      ExpectSameValue(kEdgeKind, edge);
    }
    for (const auto& [triangle, corners] : model.triangles) {
      ASSERT_EQ(mesh.Corners(triangle), corners);
      for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(mesh.SideEdges(triangle)[k], model.EdgesAt(corners[k], corners[(k + 1) % 3]).at(0));
      }
      Float3 normal;
      ASSERT_EQ(mesh.GetTriangleNormal(triangle, normal.data()), model.normals.contains(triangle));
      ASSERT_TRUE(!model.normals.contains(triangle) || normal == model.normals.at(triangle));
      ExpectSameValue(kTriangleKind, triangle);
    }
  }

  void ExpectSameNeighbors() {
    const int triangle = Pick(model.triangles);
    if (!model.triangles.contains(triangle)) return;
    const auto withStart = [&](Indices found) {
      found.push_back(triangle);
      std::ranges::sort(found);
      return found;
    };
    Indices found;
    ASSERT_TRUE(mesh.GetNeighborTriangle(triangle, found));
    ASSERT_EQ(withStart(found), ListOf(model.Grown(triangle, 1, 2)));
    ASSERT_TRUE(mesh.GetNeighborTriangleN(triangle, found, 1));
    ASSERT_TRUE(std::ranges::is_sorted(found));
    ASSERT_EQ(withStart(found), ListOf(model.Grown(triangle, 1, 1)));
    ASSERT_TRUE(mesh.GetNeighborTriangleN(triangle, found, 2));
    ASSERT_EQ(withStart(found), ListOf(model.Grown(triangle, 2, 1)));
  }

  void ExpectSameInSpace() {
    const Float3 point = RandomPoint();
    const Vec3 centre = Vec3::From(point.data());
    Box3 expectedBox;
    std::map<int, double> vertexDistances, triangleDistances;
    for (const auto& [vertex, at] : model.vertices) {
      expectedBox.Add(Vec3::From(at.data()));
      vertexDistances[vertex] = Distance(Vec3::From(at.data()), centre);
    }
    for (const int triangle : KeysOf(model.triangles)) {
      triangleDistances[triangle] = model.DistanceToTriangle(triangle, centre);
    }

    float box[2][3];
    ASSERT_EQ(mesh.GetMinMaxBox(box), !expectedBox.empty());
    ASSERT_TRUE(expectedBox.empty() ||
                (Vec3::From(box[0]) == expectedBox.min && Vec3::From(box[1]) == expectedBox.max));
    ExpectSearch(vertexDistances,
                 [&](auto limit, auto& found) { return mesh.GetNeighboringVertex(point.data(), limit, found); });
    ExpectSearch(triangleDistances,
                 [&](auto limit, auto& found) { return mesh.GetNeighboringTriangle(point.data(), limit, found); });
  }

  TbmTriangleSet mesh;
  Model model;

 private:
  template <class Search>
  void ExpectSearch(const std::map<int, double>& distances, const Search& search) {
    std::vector<std::size_t> found;
    const float radius = m_random.Uniform(0, 6);
    ASSERT_TRUE(search(radius, found));
    ASSERT_EQ(ListOf(found), KeysWhere(distances, [&](double distance) { return distance <= radius; }));

    std::multiset<double> ascending;
    for (const auto& [index, distance] : distances) ascending.insert(distance);
    const unsigned long counts[2] = {1, 1 + m_random.Index(9)};
    ASSERT_TRUE(search(counts, found));
    ASSERT_EQ(std::set(found.begin(), found.end()).size(), std::min(counts[1], distances.size()));
    auto expected = ascending.begin();
    for (const int index : found) ASSERT_NEAR(distances.at(index), *expected++, 1e-9);
  }

  void ExpectSameValue(int kind, int index) const {
    int value = -1;
    EXPECT_EQ(mesh.GetWorkData(kind, index, m_slots[kind], &value), model.values[kind].contains(index));
    EXPECT_EQ(value, model.values[kind].contains(index) ? model.values[kind].at(index) : -1);
  }

  /// On a coarse lattice, so that points coincide and triangles lose their area.
  Float3 RandomPoint() {
    const auto coordinate = [&] { return std::round(static_cast<float>(m_random.Normal(2))); };
    return {coordinate(), coordinate(), coordinate()};
  }

  template <class Map>
  int Pick(const Map& map) {
    if (map.empty() || m_random.Index(20) == 0) return static_cast<int>(m_random.Index(3000)) - 100;
    return std::next(map.begin(), m_random.Index(map.size()))->first;
  }

  int PickAfter(int vertex) {
    auto next = model.vertices.upper_bound(vertex);
    for (std::size_t steps = m_random.Index(5); steps > 0 && next != model.vertices.end(); --steps) ++next;
    return next == model.vertices.end() ? Pick(model.vertices) : next->first;
  }

  mhtest::Random m_random;
  std::array<unsigned long, 3> m_slots;
};

void Save(const TbmTriangleSet& mesh, const std::string& path) {
  TbuStdioFile file(path.c_str(), "wb");
  (TbmArchive(file, TbmArchive::kStore) << mesh).Close();
}

void Load(TbmTriangleSet& mesh, const std::string& path) {
  TbuStdioFile file(path.c_str(), "rb");
  TbmArchive(file, TbmArchive::kLoad) >> mesh;
}

TEST(TbmTriangleSet, FollowsItsModelThroughRandomEditsCopiesAndArchives) {
  const mhtest::ScratchFolder folder;
  for (const int seed : {1, 2, 3}) {
    RandomEdits edits(seed);
    for (int step = 1; step <= 8000 && !HasFailure(); ++step) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", edit " << step);
      edits.Step(step % 2000 < 1300);
      // Long and short pauses between queries make the caches start again or catch up.
      if (step % 700 < 500 && step % (seed * seed) == 0) edits.ExpectSameInSpace();
      if (step % 20 == 0) edits.ExpectSameNeighbors();
      if (step % 1100 == 0) edits.mesh = TbmTriangleSet(edits.mesh);
      if (step % 1500 == 0) {
        Save(edits.mesh, folder / "mesh");
        edits.mesh = TbmTriangleSet();
        Load(edits.mesh, folder / "mesh");
      }
      if (step % 100 == 0) edits.ExpectSameElements();
    }
  }
}

TEST(TbmTriangleSet, RefusesBadInputAndChangesNothing) {
  TbmTriangleSet mesh = mhtest::MeshOf(mhtest::Box());
  mesh.AttachVertexNormalData();
  unsigned long slot;
  ASSERT_TRUE(mesh.AttachWorkData(kVertexKind, "slot", 4, &slot));
  const TbmRevision revision = mesh.Revision();
  const mhtest::ScratchFolder folder;
  Save(mesh, folder / "before");

  float floats[9] = {};
  TbmIndex indices[3];
  Indices list;
  for (const TbmIndex bad : {-1LL, -30001LL, 99LL, 1LL << 32, std::numeric_limits<TbmIndex>::min()}) {
    EXPECT_FALSE(mesh.GetVertexPoint(bad, floats) || mesh.GetTrianglePoint(bad, floats) || mesh.SetPoint(floats, bad));
    EXPECT_FALSE(mesh.GetVertexFromEdge(bad, indices) || mesh.GetEdgeFromTriangle(bad, indices));
    EXPECT_FALSE(mesh.GetAllTriangleFromEdge(bad, list) || mesh.GetNeighborTriangleN(bad, list, 1));
    EXPECT_FALSE(mesh.IsEdgeFree(bad) || mesh.IsVertexNotUsed(bad) || mesh.IsVertexNonManifold(bad));
    EXPECT_FALSE(mesh.RemoveVertex(bad) || mesh.RemoveTriangle(bad) || mesh.AddTriangle(Indices{0, 1, bad}.data()));
    EXPECT_FALSE(mesh.SetVertexNormal(bad, floats) || mesh.SetWorkVertexData(bad, slot, floats));
    EXPECT_EQ(mesh.GetEdgeItFromIndex(bad).GetIndex(), bad);
  }
  const float notANumber[3] = {0, kNaN, 0};
  std::vector<std::size_t> found;
  EXPECT_FALSE(mesh.AddVertex(notANumber) || mesh.SetPoint(notANumber, 0));
  EXPECT_FALSE(mesh.GetNeighboringVertex(notANumber, 1.0f, found) || mesh.GetNeighboringTriangle(floats, kNaN, found));
  EXPECT_FALSE(mesh.AddVertex(nullptr) || mesh.AddTriangle(nullptr) || mesh.GetVertexPoint(0, nullptr));
  EXPECT_FALSE(mesh.SetWorkVertexData(0, kNoSlot, floats) || mesh.SetWorkEdgeData(0, slot, floats));
  EXPECT_FALSE(mesh.SetWorkData(7, 0, slot, floats) || mesh.WriteWorkData(kVertexKind, 0, slot, 1.0));

  Save(mesh, folder / "after");
  EXPECT_EQ(mhtest::ReadFile(folder / "before"), mhtest::ReadFile(folder / "after"));
  EXPECT_EQ(mesh.Revision(), revision);
}

TEST(TbmTriangleSet, EveryEditGivesANewRevisionAndACopyOrAClearANewLineage) {
  TbmTriangleSet mesh = mhtest::MeshOf(mhtest::Box());
  unsigned long slot;
  ASSERT_TRUE(mesh.AttachWorkData(kVertexKind, "slot", 4, &slot));
  const float point[3] = {0.5f, 0.5f, 0.5f};
  TbmIndex added = -1;
  struct Edit {
    const char* name;
    std::function<bool()> run;
  };
  const std::vector<Edit> edits = {
      {"AddVertex", [&] { return mesh.AddVertex(point, &added); }},
      {"AddTriangle",
       [&] {
         return mesh.AddTriangle(Indices{0, 1, added}.data());
       }},
      {"ReverseTriangle", [&] { return mesh.ReverseTriangle(0); }},
      {"SetPoint to the same point", [&] { return mesh.SetPoint(point, added); }},
      {"RemoveTriangle", [&] { return mesh.RemoveTriangle(1); }},
      {"RemoveVertex", [&] { return mesh.RemoveVertex(added); }},
  };
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  const auto fresh = [&] { return seen.insert({mesh.Revision().lineage, mesh.Revision().edits}).second; };
  EXPECT_TRUE(fresh());
  for (const Edit& edit : edits) {
    ASSERT_TRUE(edit.run()) << edit.name;
    EXPECT_TRUE(fresh()) << edit.name;
  }
  // Reading, the work data and the normals leave the revision.
  const TbmRevision before = mesh.Revision();
  Indices list;
  std::vector<std::size_t> found;
  const float normal[3] = {0, 0, 1};
  EXPECT_TRUE(mesh.GetAllTriangleFromVertex(0, list) && mesh.GetNeighboringVertex(point, 2.0f, found));
  EXPECT_TRUE(mesh.SetWorkVertexData(0, slot, point) && mesh.AttachVertexNormalData());
  EXPECT_TRUE(mesh.SetVertexNormal(0, normal) && mesh.DetachVertexNormalData());
  EXPECT_EQ(mesh.Revision(), before);

  TbmTriangleSet copy(mesh);
  EXPECT_NE(copy.Revision().lineage, mesh.Revision().lineage);
  EXPECT_EQ(mesh.Revision(), before);
  const TbmRevision ofCopy = copy.Revision();
  TbmTriangleSet moved(std::move(copy));
  EXPECT_EQ(moved.Revision(), ofCopy) << "the revision goes with the contents";
  moved.Clear();
  EXPECT_NE(moved.Revision().lineage, before.lineage);
  EXPECT_NE(moved.Revision().lineage, ofCopy.lineage);
}

TEST(TbmTriangleSet, AWalkSurvivesEditsAndReachesNewElements) {
  TbmTriangleSet mesh = mhtest::MeshOf(mhtest::Box());
  Indices visited;
  for (const int triangle : mesh.Triangles()) {
    visited.push_back(triangle);
    if (triangle == 0) mesh.AddTriangle(ListOf(mesh.Corners(0)).data());
    mesh.RemoveTriangle(triangle);
    mesh.RemoveTriangle(triangle + 1);
  }
  EXPECT_EQ(visited, (Indices{0, 2, 4, 6, 8, 10, 12}));
  EXPECT_EQ(mesh.GetBeginVertex(), mesh.GetEndVertex());
}

TEST(TbmTriangleSet, SlotsOutliveAPopAndAStaleIdHarmsNoOther) {
  TbmTriangleSet mesh = mhtest::MeshOf(mhtest::Box());
  unsigned long first, second, refused;
  mesh.PushAdditionalDataTypeSet();
  ASSERT_TRUE(mesh.AttachWorkData(kEdgeKind, "a", sizeof(int), &first));
  EXPECT_FALSE(mesh.AttachWorkData(kEdgeKind, "a", sizeof(int), &refused));
  EXPECT_EQ(refused, kNoSlot);
  mesh.PopAdditionalDataTypeSet();
  EXPECT_TRUE(mesh.WriteWorkData(kEdgeKind, 3, first, 7));

  EXPECT_TRUE(mesh.DetachWorkData(kEdgeKind, first));
  ASSERT_TRUE(mesh.AttachWorkData(kEdgeKind, "a", sizeof(int), &second));
  EXPECT_FALSE(mesh.HasWorkData(kEdgeKind, 3, second));
  EXPECT_FALSE(mesh.DetachWorkData(kEdgeKind, first));
  EXPECT_EQ(mesh.GetWorkDataCount(), 1u);
}

TEST(TbmTriangleSet, ThreadsMayQueryAndFillSlotsAtOnce) {
  TbmTriangleSet mesh = mhtest::MeshOf(mhtest::Sphere(1, 5));
  unsigned long slot;
  ASSERT_TRUE(mesh.AttachWorkData(kVertexKind, "nearest", sizeof(std::size_t), &slot));
#pragma omp parallel for num_threads(4) schedule(static, 1)
  for (int vertex = 0; vertex < mesh.VertexIndexLimit(); ++vertex) {
    std::vector<std::size_t> found;
    mesh.GetNeighboringVertex(mesh.Point(vertex).data(), 0.0f, found);
    if (found.size() == 1) mesh.WriteWorkData(kVertexKind, vertex, slot, found[0]);
  }
  for (const std::size_t vertex : mesh.Vertices()) {
    std::size_t nearest = 0;
    ASSERT_TRUE(mesh.ReadWorkData(kVertexKind, vertex, slot, nearest));
    ASSERT_EQ(nearest, vertex);
  }
}

TEST(TbmTriangleSet, ReadsAsASetOfPolygons) {
  TbmTriangleSet mesh = mhtest::MeshOf(mhtest::Box());
  mesh.RemoveTriangle(0);
  const TbmPolygonSet& polygons = mesh;
  TbmIndex polygon, loop, corners[3];
  EXPECT_EQ(polygons.GetAllVertexIndex(0, nullptr), 8u);
  ASSERT_EQ(polygons.GetAllPolygonIndex(1, &polygon), 11u);
  ASSERT_EQ(polygons.GetAllLoopIndexInPolygon(polygon, 1, &loop), 1u);
  ASSERT_EQ(polygons.GetAllTVertexIndexInLoop(loop, 3, corners), 3u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(polygons.GetTVertexVertexIndex(corners[k]), mesh.Corners(1)[k]);
}

TEST(TbmWpMultiTriangleCreator, KeepsTheNumberingWeldsNothingAndLeavesOutWhatIsBad) {
  TbmWpMultiTriangleCreator creator(false, -1, -1);
  ASSERT_TRUE(creator.SetSize(4, 5));
  EXPECT_TRUE(creator.SetTriangle(3, 2, 0, 1));
  EXPECT_FALSE(creator.SetTriangle(0, 1, 1, 2));
  creator.SetTriangle(1, 0, 1, 99);
  creator.SetTriangle(2, 0, 1, 3);
  for (const int point : {4, 2, 1, 0}) EXPECT_TRUE(creator.SetPoint(point, 1, 2, 3));
  EXPECT_FALSE(creator.SetPoint(3, kNaN, 0, 0) || creator.SetPoint(5, 0, 0, 0));
  EXPECT_TRUE(creator.AddTriangle(1, 0, 2));

  TbmTriangleSet mesh = mhtest::MeshOf(mhtest::Box());
  unsigned long slot;
  mesh.AttachWorkData(kVertexKind, "kept", sizeof(int), &slot);
  mesh.WriteWorkData(kVertexKind, 0, slot, 1);
  Indices points, triangles;
  ASSERT_TRUE(creator.Create(&mesh, &points, &triangles));
  EXPECT_EQ(points, (Indices{0, 1, 2, -1, 4}));
  EXPECT_EQ(triangles, (Indices{-1, -1, -1, 3, 4}));
  EXPECT_EQ(mesh.Corners(3), (std::array{2, 0, 1}));
  EXPECT_TRUE(mesh.IsVertexNotUsed(4));
  EXPECT_FALSE(mesh.HasWorkData(kVertexKind, 0, slot));
  EXPECT_TRUE(mesh.WriteWorkData(kVertexKind, 4, slot, 1));
}

TEST(TbmArchive, RejectsEveryCutAndEveryDamagedByte) {
  RandomEdits edits(4);
  for (int step = 0; step < 60; ++step) edits.Step(true);
  const mhtest::ScratchFolder folder;
  Save(edits.mesh, folder / "whole");
  const std::string whole = mhtest::ReadFile(folder / "whole");

  for (std::size_t at = 0; at < whole.size(); ++at) {
    std::string damaged = whole;
    damaged[at] ^= 0x41;
    EXPECT_THROW(Load(edits.mesh, folder.Write("bad", damaged)), TbuRuntimeError) << at;
    EXPECT_THROW(Load(edits.mesh, folder.Write("bad", whole.substr(0, at))), TbuRuntimeError) << at;
  }
  edits.ExpectSameElements();
}

TEST(TbmWpDetectOverlapTriangle, PairsTrianglesWhoseCornersLieOnOthers) {
  using Pairs = std::deque<std::pair<std::size_t, std::size_t>>;
  const mhtest::Shape small{{{0.1, 0.1, 0.25}, {0.2, 0.1, 5}, {0.1, 0.2, 5}}, {{0, 1, 2}}};
  const mhtest::Shape floor{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{3, 2, 1}, {0, 1, 2}}};
  const TbmTriangleSet a = mhtest::MeshOf(small);
  const TbmTriangleSet b = mhtest::MeshOf(floor);
  const TbmTriangleSet both = mhtest::MeshOf(mhtest::Joined(small, floor));
  const auto detect = [](float tolerance, const TbmTriangleSet& first, const TbmTriangleSet& second) {
    Pairs pairs{{9, 9}};
    EXPECT_TRUE(TbmWpDetectOverlapTriangle(tolerance).DetectOverlapTriangle(&first, &second, pairs));
    return pairs;
  };
  EXPECT_EQ(detect(0.26f, a, b), (Pairs{{0, 1}}));
  EXPECT_EQ(detect(0.25f, a, b), Pairs{});
  EXPECT_EQ(detect(0.26f, b, a), Pairs{});
  EXPECT_EQ(detect(0.26f, both, both), (Pairs{{0, 2}}));

  Pairs pairs;
  EXPECT_FALSE(TbmWpDetectOverlapTriangle(1, [](long) { return 1L; }).DetectOverlapTriangle(&a, &b, pairs));
}

}  // namespace
}  // namespace tbx

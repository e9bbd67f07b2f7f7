#include "mh_polygon/MhDecomposition.h"

#include <algorithm>
#include <array>
#include <memory>

#include "foundation/TbuParallelFor.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwUtil.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhDecomposition");

struct Flood {
  std::deque<int> triangles;
  MhConnectedComponent::MH_MANIFOLD_TYPE type = MhConnectedComponent::MH_CLOSED_MANIFOLD;
  double area = 0;
  double volume = 0;  ///< Whether or not the shell is closed.
};

/// What the flood needs of each triangle, worked out on all cores beforehand so that the flood itself only reads it.
/// Nothing is set for a dead index, which the flood never reaches; so the pages are first touched on all cores too.
class TriangleFacts {
 public:
  static constexpr int kFree = -1;
  static constexpr int kBranching = -2;  ///< An edge of more than two triangles.

  struct Measures {
    double area;
    double volume;  ///< Of the tetrahedron over the origin.
  };

  explicit TriangleFacts(tbx::TbmTriangleSet& mesh)
      : m_across(std::make_unique_for_overwrite<std::array<int, 3>[]>(st_Size(mesh))),
        m_measures(std::make_unique_for_overwrite<Measures[]>(st_Size(mesh))) {
    constexpr double kOrigin[3] = {};
    tbx::ParallelFor(st_Size(mesh), [&](std::size_t index) {
      const auto triangle = static_cast<tbx::TbmIndex>(index);
      if (!mesh.IsValidTriangle(triangle)) return;
      const std::array<int, 3> edges = mesh.SideEdges(triangle);
      for (int k = 0; k < 3; ++k) {
        const int other = mesh.OppositeSide(triangle, k).triangle;
        m_across[index][k] = other >= 0 ? other : mesh.IsEdgeFree(edges[k]) ? kFree : kBranching;
      }
      const MhwTriangleP handle(&mesh, triangle);
      m_measures[index] = {handle.area(), mhns::g_CalcSignedTetrahedronVolume(handle, kOrigin)};
    });
  }

  /// The one other triangle across each side, or what kind of edge the side lies on.
  const std::array<int, 3>& Across(int triangle) const { return m_across[static_cast<std::size_t>(triangle)]; }
  const Measures& MeasuresOf(int triangle) const { return m_measures[static_cast<std::size_t>(triangle)]; }

 private:
  static std::size_t st_Size(const tbx::TbmTriangleSet& mesh) {
    return static_cast<std::size_t>(mesh.TriangleIndexLimit());
  }

  std::unique_ptr<std::array<int, 3>[]> m_across;
  std::unique_ptr<Measures[]> m_measures;
};

/// Depth first, each side in turn and the triangles of an edge by ascending index; the measures are added up in the
/// order in which the triangles are reached. `crossed` marks the edges of more than two triangles whose triangles have
/// all been reached, so that such an edge is walked once, not once for each of them.
Flood st_FloodShell(const tbx::TbmTriangleSet& mesh, const TriangleFacts& facts, int seed, std::vector<char>& reached,
                    std::vector<char>& crossed) {
  Flood flood;
  std::vector<int> pending{seed};
  reached[seed] = true;
  const auto reach = [&](int neighbour) {
    if (reached[neighbour]) return;
    reached[neighbour] = true;
    __builtin_prefetch(&facts.Across(neighbour));
    pending.push_back(neighbour);
  };
  while (!pending.empty()) {
    const int triangle = flood.triangles.emplace_back(pending.back());
    pending.pop_back();
    const std::array<int, 3>& across = facts.Across(triangle);
    for (int k = 0; k < 3; ++k) {
      // Of the two triangles at an ordinary edge, this one has been reached.
      if (across[k] >= 0) {
        reach(across[k]);
      } else if (across[k] == TriangleFacts::kFree) {
        flood.type = std::max(flood.type, MhConnectedComponent::MH_MANIFOLD_WITH_BOUNDARY);
      } else if (const int edge = mesh.SideEdges(triangle)[k]; !crossed[edge]) {
        crossed[edge] = true;
        flood.type = MhConnectedComponent::MH_NON_MANIFOLD;
        for (const int neighbour : mesh.TrianglesOfEdge(edge)) reach(neighbour);
      }
    }
  }
  // Added up after the walk, each step of which waits for the one before: here the reads need not wait on each other.
  for (const int triangle : flood.triangles) {
    flood.area += facts.MeasuresOf(triangle).area;
    flood.volume += facts.MeasuresOf(triangle).volume;
  }
  return flood;
}

bool st_MarkAllTriangles(tbx::TbmTriangleSet& mesh, unsigned long slot) {
  std::vector<char> mark(mesh.GetWorkDataSize(tbx::kTriangleKind, slot));
  if (mark.empty()) return false;
  mark.front() = true;
  for (const int triangle : mesh.Triangles()) mesh.SetWorkTriangleData(triangle, slot, mark.data());
  return true;
}

/// Removes degenerate triangles one at a time, and lists the triangles it adds.
class DegenerateRemover {
 public:
  DegenerateRemover(MhwMultiTriangle& mesh, double tolerance) : m_mesh(mesh), m_tolerance(tolerance) {}

  /// By ascending index; some may have gone again.
  const std::vector<MhwTriangleP>& added() const { return m_added; }

  bool RemoveIfDegenerate(const MhwTriangleP& triangle) {
    if (!triangle) return true;
    const std::array<Vec3, 3> points = triangle.points();
    for (int k = 0; k < 3; ++k) {
      if (Distance(points[k], points[(k + 1) % 3]) <= m_tolerance) return CollapseSide(triangle, k);
    }
    for (int k = 0; k < 3; ++k) {
      const Vec3 base = points[(k + 2) % 3] - points[(k + 1) % 3];
      const Vec3 toApex = points[k] - points[(k + 1) % 3];
      // The apex must stand over the base: splitting at a point beyond its end would fold the neighbours.
      const bool overBase = Dot(base, toApex) >= 0 && Dot(base, toApex) <= SquaredLength(base);
      if (overBase && Length(Cross(base, toApex)) / Length(base) <= m_tolerance) return SplitBaseAtApex(triangle, k);
    }
    return true;
  }

 private:
  bool CollapseSide(const MhwTriangleP& triangle, int side) {
    const MhwVertexP from = triangle.vertices()[side];
    const MhwVertexP onto = triangle.vertices()[(side + 1) % 3];
    const std::vector<MhwTriangleP> fan = from.triangles().ToVector();
    for (const MhwTriangleP& member : fan) {
      if (!member.Contains(onto) && !Add(member.VerticesWith(from, onto))) return false;
    }
    return m_mesh.DeleteTriangles(fan);
  }

  bool SplitBaseAtApex(const MhwTriangleP& thin, int corner) {
    const std::array<MhwVertexP, 3> corners = thin.vertices();
    const MhwVertexP apex = corners[corner];
    const std::vector<MhwTriangleP> onBase = thin.edges()[(corner + 1) % 3].triangles().ToVector();
    for (const MhwTriangleP& neighbour : onBase) {
      if (neighbour == thin) continue;
      if (!Add(neighbour.VerticesWith(corners[(corner + 1) % 3], apex))) return false;
      if (!Add(neighbour.VerticesWith(corners[(corner + 2) % 3], apex))) return false;
    }
    return m_mesh.DeleteTriangles(onBase);
  }

  bool Add(const std::array<MhwVertexP, 3>& corners) {
    return m_added.emplace_back(m_mesh.AddTriangle(corners)).IsValid();
  }

  MhwMultiTriangle& m_mesh;
  double m_tolerance;
  std::vector<MhwTriangleP> m_added;
};

}  // namespace

MhDecomposition::~MhDecomposition() { Clear(); }

void MhDecomposition::Clear() {
  for (const MhConnectedComponent* shell : m_shells) delete shell;
  m_shells.clear();
}

bool MhDecomposition::Decompose(unsigned long* markSlot) {
  Clear();
  tbx::TbmTriangleSet* container = m_mesh->container();
  if (!kLog.Assert(container && (!markSlot || st_MarkAllTriangles(*container, *markSlot)))) return false;

  const TriangleFacts facts(*container);
  std::vector<char> reached(container->TriangleIndexLimit()), crossed(container->EdgeIndexLimit());
  for (const int seed : container->Triangles()) {
    if (reached[seed]) continue;
    Flood flood = st_FloodShell(*container, facts, seed, reached, crossed);
    const double volume = flood.type == MhConnectedComponent::MH_CLOSED_MANIFOLD ? flood.volume : 0;
    std::unique_ptr<MhConnectedComponent> shell(
        new MhConnectedComponent(container, std::move(flood.triangles), flood.type, flood.area, volume));
    m_shells.push_back(shell.get());
    static_cast<void>(shell.release());
  }
  return true;
}

bool MhDecomposition::RemoveDegeneratedTriangles(MhConnectedComponent* shell, double tolerance) {
  if (!kLog.Assert(shell && tolerance > 0)) return false;

  DegenerateRemover remover(*m_mesh, tolerance);
  for (const int index : *shell) {
    if (!kLog.Assert(remover.RemoveIfDegenerate(m_mesh->triangle(index)))) return false;
  }
  // Splitting thin triangles can make thin triangles without end.
  constexpr std::size_t kMaxAddedPerTriangle = 100;
  for (std::size_t i = 0; i < remover.added().size(); ++i) {
    if (!kLog.Assert(i < kMaxAddedPerTriangle * shell->m_triangles.size())) return false;
    if (!kLog.Assert(remover.RemoveIfDegenerate(MhwTriangleP(remover.added()[i])))) return false;
  }

  for (const MhwTriangleP& triangle : remover.added()) shell->PushTriangle(triangle.index());
  std::erase_if(shell->m_triangles, [&](int index) { return m_mesh->triangle(index).IsNull(); });
  return true;
}

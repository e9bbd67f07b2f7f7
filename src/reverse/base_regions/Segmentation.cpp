#include "reverse/base_regions/Segmentation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "foundation/TbuParallelFor.h"
#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhPointQueries.h"
#include "mh_polygon/MhPolylineTools.h"
#include "mh_polygon/MhShortestPath.h"
#include "mh_polygon/MhwEdgeP.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwTriangleP.h"
#include "mh_polygon/MhwVertexP.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhUnionFind.h"
#include "vector/Angle.h"
#include "vector/hx.h"

namespace mhns::segmentation {
namespace {

constexpr LogSource kLog("reverse/RvSegmentation");
constexpr int kNeighborRings = 5;
/// A domain of at most this many triangles finds its neighbours' strips by a search from each of its triangles.
constexpr std::size_t kFewTriangles = 32;

int VertexOf(const MhwPolygonPoint& point) { return point.simplex().IsVertex() ? point.simplex().index() : -1; }

/// The triangles within a few steps across shared vertices of any of a set of triangles. A step across vertices
/// reaches as far from several triangles at once as from each alone, so one search from all of them gives the union
/// of their neighbourhoods, at the cost of the part of the mesh that it covers.
class NearTriangles {
 public:
  explicit NearTriangles(tbx::TbmTriangleSet* mesh) : m_mesh(mesh) {}

  /// The triangles within `rings` steps of a seed, the seeds left out, in no particular order.
  template <class Seeds>
  const std::vector<int>& Around(const Seeds& seeds, int rings) {
    ++m_stamp;
    m_found.clear();
    // The fronts keep their room from one search to the next: a merging searches a million times.
    std::vector<int>& front = m_front;
    std::vector<int>& vertices = m_vertices;
    front.clear();
    for (const int seed : seeds) {
      if (m_mesh->IsValidTriangle(seed) && Mark(m_triangleStamps, seed)) front.push_back(seed);
    }
    for (int step = 0; step < rings && !front.empty(); ++step) {
      vertices.clear();
      for (const int triangle : front) {
        for (const int vertex : m_mesh->Corners(triangle)) {
          if (Mark(m_vertexStamps, vertex)) vertices.push_back(vertex);
        }
      }
      front.clear();
      for (const int vertex : vertices) {
        for (const auto triangle : m_mesh->TrianglesOfVertex(vertex)) {
          if (Mark(m_triangleStamps, static_cast<int>(triangle))) front.push_back(static_cast<int>(triangle));
        }
      }
      m_found.insert(m_found.end(), front.begin(), front.end());
    }
    return m_found;
  }

 private:
  /// @return whether the element is new to this search.
  bool Mark(std::vector<unsigned>& stamps, int index) {
    const auto at = static_cast<std::size_t>(index);
    if (at >= stamps.size()) stamps.resize(at + 1, 0);
    if (stamps[at] == m_stamp) return false;
    stamps[at] = m_stamp;
    return true;
  }

  tbx::TbmTriangleSet* m_mesh;
  unsigned m_stamp = 0;
  std::vector<unsigned> m_triangleStamps;
  std::vector<unsigned> m_vertexStamps;
  std::vector<int> m_front;
  std::vector<int> m_vertices;
  std::vector<int> m_found;
};

/// The triangles of one set at a time, as marks by the set's turn, so that asking whether a triangle is in the set
/// costs no lookup.
class TriangleMarks {
 public:
  explicit TriangleMarks(tbx::TbmTriangleSet* mesh)
      : m_turnOf(static_cast<std::size_t>(std::max(mesh->TriangleIndexLimit(), 0)), 0) {}

  /// Makes `triangles` the marked set, in place of the one before.
  template <class Triangles>
  void MarkOnly(const Triangles& triangles) {
    ++m_turn;
    for (const int triangle : triangles) {
      if (triangle >= 0 && static_cast<std::size_t>(triangle) < m_turnOf.size())
        m_turnOf[static_cast<std::size_t>(triangle)] = m_turn;
    }
  }

  bool Marked(int triangle) const {
    const auto at = static_cast<std::size_t>(triangle);
    return at < m_turnOf.size() && m_turnOf[at] == m_turn;
  }

 private:
  unsigned m_turn = 0;
  std::vector<unsigned> m_turnOf;
};

constexpr int kNoLabel = std::numeric_limits<int>::min();

/// The labels of a triangle map by triangle index, and a table by label over every label of the map and the domains.
class LabelTables {
 public:
  LabelTables(const TriangleLabelMap& triangleLabels, const DomainMap& domains) {
    const auto [lowest, highest] = Range(triangleLabels, domains);
    m_lowest = lowest;
    m_labelCount = highest - lowest + 1;
    const int triangleLimit = triangleLabels.empty() ? 0 : std::max(triangleLabels.rbegin()->first + 1, 0);
    m_labelOfTriangle.assign(static_cast<std::size_t>(triangleLimit), kNoLabel);
    for (const auto& [triangle, label] : triangleLabels) {
      if (triangle >= 0) m_labelOfTriangle[static_cast<std::size_t>(triangle)] = label;
    }
  }

  /// kNoLabel for a triangle that the map does not hold.
  int LabelOf(int triangle) const {
    return triangle >= 0 && triangle < std::ssize(m_labelOfTriangle) ? m_labelOfTriangle[triangle] : kNoLabel;
  }

  /// The labels from the lowest to the highest; each has its slot in this range.
  std::size_t LabelCount() const { return m_labelCount; }
  int Slot(int label) const { return static_cast<int>(static_cast<long long>(label) - m_lowest); }
  std::vector<int> LabelsInRange() const {
    std::vector<int> labels(m_labelCount);
    for (std::size_t slot = 0; slot < labels.size(); ++slot) labels[slot] = static_cast<int>(m_lowest + slot);
    return labels;
  }

 private:
  static std::pair<long long, long long> Range(const TriangleLabelMap& triangleLabels, const DomainMap& domains) {
    if (domains.empty() && triangleLabels.empty()) return {0, -1};
    long long lowest = std::numeric_limits<long long>::max();
    long long highest = std::numeric_limits<long long>::min();
    const auto take = [&](int label) {
      lowest = std::min<long long>(lowest, label);
      highest = std::max<long long>(highest, label);
    };
    if (!domains.empty()) {
      take(domains.begin()->first);
      take(domains.rbegin()->first);
    }
    for (const auto& entry : triangleLabels) take(entry.second);
    return {lowest, highest};
  }

  long long m_lowest = 0;
  std::size_t m_labelCount = 0;
  std::vector<int> m_labelOfTriangle;
};

std::vector<int> NeighboursOf(tbx::TbmTriangleSet* mesh, int triangle) {
  std::vector<tbx::TbmIndex> found;
  mesh->GetNeighborTriangle(triangle, found);
  return {found.begin(), found.end()};
}

constexpr int kColour[20][3] = {{256, 256, 0}, {256, 0, 256},   {0, 256, 256}, {256, 0, 0},   {0, 256, 0},
                                {0, 0, 256},   {128, 128, 128}, {128, 128, 0}, {128, 0, 128}, {0, 128, 128},
                                {128, 0, 0},   {0, 128, 0},     {0, 0, 128},   {0, 0, 0},     {256, 128, 0},
                                {128, 0, 256}, {0, 256, 128},   {128, 256, 0}, {256, 0, 128}, {0, 128, 256}};

/// The mean of the unit normals of the triangles, summed in the order given.
template <class Triangles>
void st_MeanNormalOf(const double* tol, tbx::TbmTriangleSet* mesh, const Triangles& triangles, double* normal) {
  double sum[3] = {0.0, 0.0, 0.0};
  for (const int index : triangles) {
    double unit[3];
    MhwTriangleP(mesh, index).GetNormal(unit, false);
    for (int k = 0; k < 3; ++k) sum[k] += unit[k];
  }
  hxVecNrm(tol[1], sum, normal);
}

/// The unit normals of a mesh's triangles by index, each as the triangle gives it, worked out on all cores once for
/// the many means that a merging takes of the same triangles. The mesh must not change while they are read.
class TriangleNormals {
 public:
  explicit TriangleNormals(tbx::TbmTriangleSet* mesh)
      : m_normals(static_cast<std::size_t>(std::max(mesh->TriangleIndexLimit(), 0))) {
    tbx::ParallelFor(m_normals.size(), [&](std::size_t t) {
      if (mesh->IsValidTriangle(static_cast<int>(t)))
        MhwTriangleP(mesh, static_cast<int>(t)).GetNormal(m_normals[t].data(), false);
    });
  }

  /// The mean of the unit normals of the triangles, summed in the order given, as st_MeanNormalOf gives it.
  template <class Triangles>
  void MeanOf(const double* tol, const Triangles& triangles, double* normal) const {
    double sum[3] = {0.0, 0.0, 0.0};
    for (const int index : triangles) {
      const std::array<double, 3>& unit = m_normals[static_cast<std::size_t>(index)];
      for (int k = 0; k < 3; ++k) sum[k] += unit[k];
    }
    hxVecNrm(tol[1], sum, normal);
  }

 private:
  std::vector<std::array<double, 3>> m_normals;
};

/// Checks the domains between the steps and logs what is wrong with them. The check reads the mesh and the domains
/// and changes neither, and nothing but the log takes its answer, so it is left out while the log takes no lines; it
/// groups the triangles of every domain afresh.
void LogInvalidDomains(tbx::TbmTriangleSet* mesh, const DomainMap& domains) {
  if (!g_IsLogOn()) return;
  bool valid = true;
  const int code = st_ValidateDomain(mesh, domains, valid);
  if (code != 0 || !valid) kLog.FailedWith(code, "Invalid!!");
}

}  // namespace

// ---- Domains by normal vector ----

int st_ClusteringByNormalVector(const double* tol, tbx::TbmTriangleSet* mesh, int level,
                                const VertexLabelMap& vertexLabels, int labelBound, DomainMap& domains) {
  TriangleLabelMap triangleLabels;
  if (st_ConvertLabelVtx2Tri(tol, mesh, vertexLabels, triangleLabels) != 0) return kLog.Error("st_ConvertLabelVtx2Tri");
  for (const auto& [triangle, label] : triangleLabels) domains[label].m_setTriangle.insert(triangle);
  if (const int code = st_SeparateDisjointDomain(mesh, labelBound, triangleLabels, domains)) {
    kLog.FailedWith(code, "st_SeparateDisjointDomain");
    return 1;
  }
  if (const int code = st_ConstructDomainNetwork(mesh, triangleLabels, domains)) {
    kLog.FailedWith(code, "st_ConstructDomainNetwork");
    return 1;
  }
  st_WriteClusterdTriangle(mesh, 0, domains);
  if (const int code = st_CalcMeanNormalInDomain(tol, mesh, domains)) {
    kLog.FailedWith(code, "st_CalcMeanNormalInDomain");
    return 1;
  }
  if (const int code = st_MergeSmallDomain(tol, mesh, level, triangleLabels, domains)) {
    if (code == kCancelled) return kCancelled;
    kLog.FailedWith(code, "st_MergeSmallDomain");
    return 1;
  }
  if (const int code = st_SeparateDisjointDomain(mesh, labelBound, triangleLabels, domains)) {
    kLog.FailedWith(code, "st_SeparateDisjointDomain");
    return 1;
  }
  st_WriteClusterdTriangle(mesh, 1, domains);
  LogInvalidDomains(mesh, domains);
  return 0;
}

VertexNormals::VertexNormals(tbx::TbmTriangleSet* mesh)
    : m_mesh(mesh && !mesh->HasVertexNormalData() ? mesh : nullptr),
      m_entries(m_mesh ? static_cast<std::size_t>(std::max(m_mesh->VertexIndexLimit(), 0)) : 0) {}

bool VertexNormals::Keeps(const MhwVertexP& vertex) const {
  return m_mesh && vertex.container() == m_mesh && vertex.index() >= 0 && vertex.index() < std::ssize(m_entries);
}

bool VertexNormals::Get(const MhwVertexP& vertex, double* normal) {
  if (!Keeps(vertex)) return vertex.GetNormal(normal, false);
  Entry& entry = m_entries[static_cast<std::size_t>(vertex.index())];
  if (!entry.known) {
    entry.found = vertex.GetNormal(entry.normal.data(), false);
    entry.known = true;
  }
  std::copy(entry.normal.begin(), entry.normal.end(), normal);
  return entry.found;
}

void VertexNormals::Prepare(const std::vector<int>& vertices) {
  if (!m_mesh) return;
  std::vector<char> listed(m_entries.size(), 0);
  std::vector<int> unknown;
  for (const int index : vertices) {
    if (!Keeps(MhwVertexP(m_mesh, index))) continue;
    const auto at = static_cast<std::size_t>(index);
    if (m_entries[at].known || std::exchange(listed[at], 1)) continue;
    unknown.push_back(index);
  }
  tbx::ParallelFor(unknown.size(), [&](std::size_t k) {
    Entry& entry = m_entries[static_cast<std::size_t>(unknown[k])];
    entry.found = MhwVertexP(m_mesh, unknown[k]).GetNormal(entry.normal.data(), false);
    entry.known = true;
  });
}

int st_ConvertLabelVtx2Tri(const double* tol, tbx::TbmTriangleSet* mesh, const VertexLabelMap& vertexLabels,
                           TriangleLabelMap& triangleLabels) {
  // Each triangle takes the label of the corner whose normal lies nearest its own. The normals and the choices only
  // read the mesh and are worked out on all cores; the labels are looked up in the order of the triangles.
  std::vector<MhwTriangleP> triangles;
  std::vector<int> corners;
  for (const MhwTriangleP triangle : TrianglesOf(mesh)) {
    triangles.push_back(triangle);
    for (const MhwVertexP vertex : triangle.vertices()) corners.push_back(vertex.index());
  }
  VertexNormals vertexNormals(mesh);
  vertexNormals.Prepare(corners);
  std::vector<int> chosenOf(triangles.size(), -1);
  tbx::ParallelFor(triangles.size(), [&](std::size_t t) {
    const MhwTriangleP& triangle = triangles[t];
    double normal[3];
    triangle.GetNormal(normal, false);
    double smallest = std::numeric_limits<double>::infinity();
    for (const MhwVertexP vertex : triangle.vertices()) {
      double vertexNormal[3];
      vertexNormals.Get(vertex, vertexNormal);
      const double angle = hxVecAng(tol[1], vertexNormal, normal) * kDegreesPerRadian;
      if (angle < smallest) {
        smallest = angle;
        chosenOf[t] = vertex.index();
      }
    }
  });
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    const auto found = vertexLabels.find(chosenOf[t]);
    if (found == vertexLabels.end()) return 1;
    triangleLabels.emplace(triangles[t].index(), found->second);
  }
  return 0;
}

int st_SeparateDisjointDomain(tbx::TbmTriangleSet* mesh, int labelBound, TriangleLabelMap& triangleLabels,
                              DomainMap& domains) {
  int next = std::max(labelBound, domains.empty() ? 0 : domains.rbegin()->first) + 1;
  // The pieces of each domain only read the mesh, so they are found on all cores; the new labels go out in the order
  // of the domains.
  std::vector<Domain*> inOrder;
  for (auto& entry : domains) inOrder.push_back(&entry.second);
  std::vector<std::vector<std::vector<int>>> piecesOf(inOrder.size());
  tbx::ParallelFor(inOrder.size(), [&](std::size_t k) {
    const std::set<int>& own = inOrder[k]->m_setTriangle;
    std::vector<std::vector<int>> groups;
    g_GroupingTriangles(mesh, std::vector<int>(own.begin(), own.end()), groups);
    if (groups.size() >= 2) piecesOf[k] = std::move(groups);
  });
  DomainMap created;
  for (std::size_t k = 0; k < inOrder.size(); ++k) {
    Domain& domain = *inOrder[k];
    const std::vector<std::vector<int>>& groups = piecesOf[k];
    if (groups.size() < 2) continue;
    domain.m_setTriangle = std::set<int>(groups[0].begin(), groups[0].end());
    for (std::size_t i = 1; i < groups.size(); ++i) {
      Domain& piece = created[next];
      piece.m_setTriangle.insert(groups[i].begin(), groups[i].end());
      for (const int triangle : groups[i]) triangleLabels[triangle] = next;
      ++next;
    }
  }
  for (auto& [label, domain] : created) domains[label] = std::move(domain);
  return 0;
}

int st_CalcMeanNormalInDomain(const double* tol, tbx::TbmTriangleSet* mesh, DomainMap& domains) {
  // Each domain's normal is its own, from the mesh alone.
  std::vector<Domain*> valid;
  for (auto& entry : domains) {
    if (entry.second.m_bValid) valid.push_back(&entry.second);
  }
  tbx::ParallelFor(valid.size(), [&](std::size_t k) {
    st_CalcMeanNormalOfTriangles(tol, mesh, valid[k]->m_setTriangle, valid[k]->m_dNormal.data());
  });
  return 0;
}

int st_CalcMeanNormalOfTriangles(const double* tol, tbx::TbmTriangleSet* mesh, const std::set<int>& triangles,
                                 double* normal) {
  st_MeanNormalOf(tol, mesh, triangles, normal);
  return 0;
}

int st_DecideSwitch(const std::pair<int, int>& counts, int /*level*/, bool& on) {
  if (counts.first < 1 || counts.second < 1) return kLog.Error("st_DecideSwitch");
  const int small = std::min(counts.first, counts.second);
  const int large = std::max(counts.first, counts.second);
  on = small <= 100 && large >= 10 && 2 * small <= large;
  return 0;
}

double st_MergeAngleOfLevel(int level) {
  return level == 0 ? 10.0 : (level == 2 || level == 4 || level == 6) ? 30.0 : 45.0;
}

int st_MergeSmallDomain(const double* tol, tbx::TbmTriangleSet* mesh, int level, TriangleLabelMap& triangleLabels,
                        DomainMap& domains) {
  const double threshold = st_MergeAngleOfLevel(level);
  // The queue of (count, label), smallest first; equal counts keep their insertion order.
  std::multiset<std::pair<int, long long>> queue;
  long long order = 0;
  std::map<int, std::pair<int, long long>> queued;
  const auto enqueue = [&](int count, int label) {
    const std::pair<int, long long> key{count, order++};
    queue.insert(key);
    queued[label] = key;
  };
  std::map<long long, int> labelOfOrder;
  for (const auto& [label, domain] : domains) {
    if (!domain.m_bValid) continue;
    labelOfOrder[order] = label;
    enqueue(static_cast<int>(domain.m_setTriangle.size()), label);
  }
  // Merged domains keep their labels in the triangle map; a triangle's domain is found through the sets of merged
  // labels, each of which stands for the domain that took the others. The merges look up the label of every triangle
  // round each domain, so the labels and the sets are flat tables.
  const LabelTables tables(triangleLabels, domains);
  MhArrayUnionFind merged(tables.LabelCount());
  std::vector<int> domainOfSet = tables.LabelsInRange();
  const auto resolve = [&](int label) { return domainOfSet[merged.Find(tables.Slot(label))]; };
  const auto labelOf = [&](int triangle, int& label) {
    const int own = tables.LabelOf(triangle);
    if (own == kNoLabel) return false;
    label = resolve(own);
    return true;
  };
  NearTriangles nearTriangles(mesh);
  const TriangleNormals normals(mesh);
  // The search from each triangle of a small domain meets most triangles round it several times.
  const auto triangleLimit = static_cast<std::size_t>(std::max(mesh->TriangleIndexLimit(), 0));
  std::vector<unsigned> lastSearchOf(triangleLimit, 0);
  unsigned search = 0;
  // Each search asks of every triangle that it meets whether the domain holds it, and each triangle of the domain
  // whether it has already met a neighbour: both are marks, not lookups.
  TriangleMarks owned(mesh);
  std::vector<unsigned> labelMetAt(tables.LabelCount(), 0);
  unsigned meeting = 0;
  // A triangle met again in the same search keeps the label that it was met with: no merge comes between.
  std::vector<int> labelOfMet(triangleLimit, kNoLabel);
  // The strips of the neighbours, found through the slots of their labels, each triangle met once; a flat list
  // instead of ordered sets, sorted once the search is done.
  struct Strip {
    int label = kNoLabel;
    std::vector<int> triangles;
    std::vector<int> own;
  };
  // The first `stripCount` strips are the search's; the others keep their room for the searches to come.
  std::vector<Strip> strips;
  std::size_t stripCount = 0;
  std::vector<unsigned> stripFoundAt(tables.LabelCount(), 0);
  std::vector<std::size_t> stripOfSlot(tables.LabelCount(), 0);
  const auto stripOf = [&](int neighbour) -> Strip& {
    const auto slot = static_cast<std::size_t>(tables.Slot(neighbour));
    if (std::exchange(stripFoundAt[slot], search) != search) {
      stripOfSlot[slot] = stripCount;
      if (stripCount == strips.size()) strips.emplace_back();
      Strip& fresh = strips[stripCount++];
      fresh.label = neighbour;
      fresh.triangles.clear();
      fresh.own.clear();
    }
    return strips[stripOfSlot[slot]];
  };
  while (!queue.empty()) {
    // A domain merged in takes its neighbour's strips afresh, so on a large region this runs for tens of seconds.
    if (Cancelled()) return kCancelled;
    const std::pair<int, long long> first = *queue.begin();
    queue.erase(queue.begin());
    const int label = labelOfOrder.at(first.second);
    queued.erase(label);
    const auto found = domains.find(label);
    if (found == domains.end()) return kLog.Error("no element");
    const Domain& small = found->second;
    // The strip of each neighbour: its triangles near the domain; and the domain's own triangles near that strip.
    stripCount = 0;
    const bool searchEachTriangle = small.m_setTriangle.size() <= kFewTriangles;
    ++search;
    owned.MarkOnly(small.m_setTriangle);
    if (searchEachTriangle) {
      // A triangle of the domain lies near a neighbour's strip exactly when the neighbour has a triangle near it,
      // since nearness is symmetric and every such triangle is in the strip; so one search from each triangle of a
      // small domain finds both, which is cheaper than a search from each strip.
      for (const int own : small.m_setTriangle) {
        ++meeting;
        for (const int near : nearTriangles.Around(std::array{own}, kNeighborRings)) {
          if (owned.Marked(near)) continue;
          int nearLabel = -1;
          if (std::exchange(lastSearchOf[near], search) != search) {
            if (!labelOf(near, nearLabel)) return kLog.Error("no element");
            labelOfMet[near] = nearLabel;
            stripOf(nearLabel).triangles.push_back(near);
          } else {
            nearLabel = labelOfMet[near];
          }
          if (std::exchange(labelMetAt[static_cast<std::size_t>(tables.Slot(nearLabel))], meeting) == meeting) continue;
          // The domain's triangles come in ascending order, each once for each neighbour.
          stripOf(nearLabel).own.push_back(own);
        }
      }
    } else {
      for (const int near : nearTriangles.Around(small.m_setTriangle, kNeighborRings)) {
        if (owned.Marked(near)) continue;
        int nearLabel = -1;
        if (!labelOf(near, nearLabel)) return kLog.Error("no element");
        stripOf(nearLabel).triangles.push_back(near);
      }
    }
    // The searches meet each triangle once, in no order; the strips are taken up by label and read in ascending order.
    const std::span met(strips.data(), stripCount);
    std::ranges::sort(met, {}, &Strip::label);
    for (Strip& strip : met) std::ranges::sort(strip.triangles);
    std::optional<Vec3> smallNormal;
    const auto wholeNormalOfSmall = [&] {
      if (!smallNormal) normals.MeanOf(tol, small.m_setTriangle, smallNormal.emplace().data());
      return *smallNormal;
    };
    int winner = -1;
    std::size_t winnerCount = 0;
    for (Strip& strip : met) {
      const int neighbour = strip.label;
      // A merge appends the target to its neighbours' lists, so these are not kept in order.
      if (std::find(small.m_viNeighbor.begin(), small.m_viNeighbor.end(), neighbour) == small.m_viNeighbor.end())
        continue;
      const auto other = domains.find(neighbour);
      if (other == domains.end()) return kLog.Error("no element");
      std::vector<int> ownStrip;
      if (searchEachTriangle) {
        ownStrip = std::move(strip.own);
      } else {
        for (const int near : nearTriangles.Around(strip.triangles, kNeighborRings)) {
          if (owned.Marked(near)) ownStrip.push_back(near);
        }
        std::ranges::sort(ownStrip);
      }
      bool on = false;
      if (st_DecideSwitch({static_cast<int>(ownStrip.size()), static_cast<int>(other->second.m_setTriangle.size())},
                          level, on) != 0)
        return 1;
      Vec3 a, b;
      if (on) {
        normals.MeanOf(tol, ownStrip, a.data());
        normals.MeanOf(tol, strip.triangles, b.data());
      } else {
        a = wholeNormalOfSmall();
        normals.MeanOf(tol, other->second.m_setTriangle, b.data());
      }
      if (hxVecAng(tol[1], a.data(), b.data()) * kDegreesPerRadian > threshold) continue;
      const std::size_t count = other->second.m_setTriangle.size();
      if (count > winnerCount) {
        winnerCount = count;
        winner = neighbour;
      }
    }
    if (winner < 0) continue;
    if (!domains.contains(winner)) return kLog.Error("no element");
    const auto waiting = queued.find(winner);
    if (waiting == queued.end()) continue;
    queue.erase(queue.find(waiting->second));
    queued.erase(waiting);
    st_MergeDomain({{label, winner}}, domains);
    const int target = std::min(label, winner);
    merged.Unite(tables.Slot(label), tables.Slot(winner));
    domainOfSet[merged.Find(tables.Slot(target))] = target;
    labelOfOrder[order] = target;
    enqueue(static_cast<int>(domains[target].m_setTriangle.size()), target);
  }
  // Write the labels that the indirection stands for.
  for (auto& [triangle, label] : triangleLabels) label = resolve(label);
  return 0;
}

int st_MergeDomain(const std::vector<std::vector<int>>& groups, DomainMap& domains) {
  std::set<int> merged;
  for (std::vector<int> group : groups) {
    std::sort(group.begin(), group.end());
    if (group.size() < 2) continue;
    Domain& target = domains[group[0]];
    if (!target.m_bValid) continue;
    std::set<int> around(target.m_viNeighbor.begin(), target.m_viNeighbor.end());
    for (std::size_t i = 1; i < group.size(); ++i) {
      merged.insert(group[i]);
      const Domain& source = domains[group[i]];
      if (!source.m_bValid) continue;
      target.m_setTriangle.insert(source.m_setTriangle.begin(), source.m_setTriangle.end());
      around.insert(source.m_viNeighbor.begin(), source.m_viNeighbor.end());
    }
    for (const int label : group) around.erase(label);
    for (const int neighbour : around) {
      std::vector<int>& list = domains[neighbour].m_viNeighbor;
      std::erase_if(list, [&](int l) { return std::binary_search(group.begin(), group.end(), l); });
      if (std::find(list.begin(), list.end(), group[0]) == list.end()) list.push_back(group[0]);
    }
    domains[group[0]].m_viNeighbor.assign(around.begin(), around.end());
  }
  for (const int label : merged) domains[label].m_bValid = false;
  return 0;
}

// ---- Separators between domains ----

int st_ConstructSeparator(tbx::TbmTriangleSet* mesh, const DomainMap& domains, TriangleLabelMap& triangleLabels,
                          std::vector<Separator>& separators) {
  for (const auto& [label, domain] : domains) {
    if (!domain.m_bValid) continue;
    for (const int triangle : domain.m_setTriangle) triangleLabels[triangle] = label;
  }
  std::set<int> separateEdges;
  std::vector<MhwTriangleP> sides;
  // Whether a triangle beside an edge lies in the domain is a mark, not a lookup in its set.
  TriangleMarks inThisDomain(mesh);
  for (const auto& [label, domain] : domains) {
    if (!domain.m_bValid) continue;
    inThisDomain.MarkOnly(domain.m_setTriangle);
    for (const int triangle : domain.m_setTriangle) {
      for (int k = 0; k < 3; ++k) {
        const MhwEdgeP edge = MhwTriangleP(mesh, triangle).GetEdgeP(k);
        sides.clear();
        edge.GetAllTriangle(sides);
        if (std::ranges::any_of(sides, [&](const MhwTriangleP& t) { return !inThisDomain.Marked(t.index()); }))
          separateEdges.insert(edge.index());
      }
    }
  }
  std::map<int, std::set<int>> vertexEdges;
  for (const int edge : separateEdges) {
    const auto [a, b] = MhwEdgeP(mesh, edge).GetVertices();
    vertexEdges[a.index()].insert(edge);
    vertexEdges[b.index()].insert(edge);
  }
  std::vector<std::vector<int>> groups;
  if (st_GroupingSeparateEdge(mesh, separateEdges, vertexEdges, groups) != 0)
    return kLog.Error("st_GroupingSeparateEdge");
  for (const std::vector<int>& group : groups) {
    Separator separator;
    if (st_AlignSeparateEdge(mesh, vertexEdges, group, separator.m_zPolyline) != 0)
      return kLog.Error("st_AlignSeparateEdge");
    separator.m_iId = static_cast<int>(separators.size());
    std::array<int, 2> ids{-1, -1};
    if (st_CalcDomainIdFromSeparator(mesh, separator, triangleLabels, ids) != 0)
      return kLog.Error("st_CalcDomainIdFromSeparator");
    separator.m_iDomainId = ids;
    separators.push_back(std::move(separator));
  }
  return 0;
}

int st_GroupingSeparateEdge(tbx::TbmTriangleSet* mesh, const std::set<int>& separateEdges,
                            const std::map<int, std::set<int>>& vertexEdges, std::vector<std::vector<int>>& groups) {
  MhIntUnionFind chains;
  for (const int edge : separateEdges) chains.MakeSet(edge);
  for (const int edge : separateEdges) {
    const auto ends = MhwEdgeP(mesh, edge).GetVertices();
    for (const MhwVertexP vertex : {ends.first, ends.second}) {
      const auto found = vertexEdges.find(vertex.index());
      if (found == vertexEdges.end() || found->second.size() != 2 || vertex.OnBoundary()) continue;
      for (const int other : found->second) {
        if (other != edge) chains.Unite(edge, other);
      }
    }
  }
  chains.GetGroups(groups);
  return 0;
}

int st_AlignSeparateEdge(tbx::TbmTriangleSet* mesh, const std::map<int, std::set<int>>& vertexEdges,
                         const std::vector<int>& group, MhwPolyline& polyline) {
  if (group.empty()) return kLog.Error("no edge");
  const std::set<int> members(group.begin(), group.end());
  const auto isEnd = [&](const MhwVertexP& vertex) {
    const auto found = vertexEdges.find(vertex.index());
    return (found != vertexEdges.end() && found->second.size() != 2) || vertex.OnBoundary();
  };
  MhwVertexP start;
  int current = -1;
  MhwVertexP vertex;
  for (const int edge : group) {
    const auto [a, b] = MhwEdgeP(mesh, edge).GetVertices();
    if (isEnd(a)) {
      start = a, current = edge, vertex = b;
    } else if (isEnd(b)) {
      start = b, current = edge, vertex = a;
    }
    if (current >= 0) break;
  }
  if (current < 0) {
    current = group.front();
    const auto [a, b] = MhwEdgeP(mesh, current).GetVertices();
    start = a, vertex = b;
  }
  polyline.PushBack(MhwPolygonPoint(start));
  for (;;) {
    const auto found = vertexEdges.find(vertex.index());
    if (found == vertexEdges.end()) return kLog.Error("invalid map");
    polyline.PushBack(MhwPolygonPoint(vertex));
    if (isEnd(vertex)) return polyline.size() >= group.size() + 1 ? 0 : kLog.Error("invalid size");
    if (vertex.index() == start.index()) return 0;
    int next = -1;
    for (const int edge : found->second) {
      if (edge != current && members.contains(edge)) next = edge;
    }
    if (next < 0) return kLog.Error("invalid");
    const MhwVertexP far = MhwEdgeP(mesh, next).GetAnotherVertex(vertex);
    if (!far.IsValid()) return kLog.Error("invalid");
    current = next;
    vertex = far;
  }
}

int st_CalcDomainIdFromSeparator(tbx::TbmTriangleSet* mesh, const Separator& separator,
                                 const TriangleLabelMap& triangleLabels, std::array<int, 2>& domainIds) {
  const MhwPolyline& line = separator.m_zPolyline;
  std::vector<int> edges;
  const long code = line.size() < 2 ? 1 : g_CollectCommonEdge({line[0], line[1]}, edges);
  if (code != 0 || edges.size() != 1) {
    kLog.FailedWith(code, "common edge num != 1");
    return 1;
  }
  const MhwEdgeP edge(mesh, edges[0]);
  std::vector<MhwTriangleP> sides;
  edge.GetAllTriangle(sides);
  if (sides.size() != 2) return kLog.Error("size != 2");
  const int from = VertexOf(line[0]);
  const int to = VertexOf(line[1]);
  for (const MhwTriangleP& triangle : sides) {
    const auto label = triangleLabels.find(triangle.index());
    if (label == triangleLabels.end()) return kLog.Error("invalid map");
    // The triangle whose winding runs from the first point to the second lies along the separator: side 0.
    const int corner = triangle.CornerOf(MhwVertexP(mesh, from));
    const bool along = corner >= 0 && triangle.vertices()[(corner + 1) % 3].index() == to;
    domainIds[along ? 0 : 1] = label->second;
  }
  if (domainIds[0] < 0 || domainIds[1] < 0) return kLog.Error("invalid domain id");
  return 0;
}

int st_ConstructDomainNetwork(tbx::TbmTriangleSet* mesh, const TriangleLabelMap& triangleLabels, DomainMap& domains) {
  const LabelTables labels(triangleLabels, domains);
  // Each domain's neighbours come from the mesh and the labels alone, so they are found on all cores, each list as
  // far as the first triangle without a label; the lists are then handed over in the order of the domains, up to the
  // first that met one.
  std::vector<Domain*> inOrder;
  for (auto& entry : domains) inOrder.push_back(&entry.second);
  std::vector<std::vector<int>> listOf(inOrder.size());
  std::vector<char> unlabelled(inOrder.size(), 0);
  tbx::ParallelFor(inOrder.size(), [&](std::size_t k) {
    const Domain& domain = *inOrder[k];
    std::vector<int>& list = listOf[k];
    list = domain.m_viNeighbor;
    std::vector<tbx::TbmIndex> neighbours;
    for (const int triangle : domain.m_setTriangle) {
      if (!mesh->GetNeighborTriangle(triangle, neighbours)) continue;
      for (const tbx::TbmIndex neighbour : neighbours) {
        if (domain.m_setTriangle.contains(static_cast<int>(neighbour))) continue;
        const int neighbourLabel = labels.LabelOf(static_cast<int>(neighbour));
        if (neighbourLabel == kNoLabel) {
          unlabelled[k] = 1;
          return;
        }
        list.push_back(neighbourLabel);
      }
    }
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  });
  for (std::size_t k = 0; k < inOrder.size(); ++k) {
    inOrder[k]->m_viNeighbor = std::move(listOf[k]);
    if (unlabelled[k]) return 1;
  }
  return 0;
}

int st_ValidateDomain(tbx::TbmTriangleSet* mesh, const DomainMap& domains, bool& valid) {
  // Whether each domain is in one piece reads the mesh alone, and is asked on all cores.
  std::vector<const Domain*> inOrder;
  for (const auto& entry : domains) {
    if (entry.second.m_bValid) inOrder.push_back(&entry.second);
  }
  std::vector<char> whole(inOrder.size(), 1);
  tbx::ParallelFor(inOrder.size(), [&](std::size_t k) {
    const std::set<int>& own = inOrder[k]->m_setTriangle;
    std::vector<std::vector<int>> groups;
    g_GroupingTriangles(mesh, std::vector<int>(own.begin(), own.end()), groups);
    whole[k] = groups.size() == 1;
  });
  // How many domains hold each triangle of the mesh, by its index.
  std::vector<int> holders(static_cast<std::size_t>(std::max(mesh->TriangleIndexLimit(), 0)), 0);
  for (std::size_t k = 0; k < inOrder.size(); ++k) {
    if (!whole[k]) {
      kLog.Failed("Disconnected Domain!!");
      valid = false;
    }
    for (const int triangle : inOrder[k]->m_setTriangle) {
      if (triangle >= 0 && static_cast<std::size_t>(triangle) < holders.size())
        ++holders[static_cast<std::size_t>(triangle)];
    }
  }
  for (const MhwTriangleP triangle : TrianglesOf(mesh)) {
    const int count = holders[static_cast<std::size_t>(triangle.index())];
    if (count == 0) {
      kLog.Failed("No Domain Id!!");
      valid = false;
    } else if (count > 1) {
      kLog.Failed("Duplicate!!");
      valid = false;
    }
  }
  return 0;
}

void st_WriteClusterdTriangle(tbx::TbmTriangleSet* mesh, int number, const DomainMap& domains) {
  if (DebugFileOpen::GetDebugLogDir().empty()) return;
  const DebugFileOpen file(("ClusterdTriangle" + std::to_string(number) + ".txt").c_str());
  if (file.GetFileP() == nullptr) return;
  for (const auto& [label, domain] : domains) {
    if (!domain.m_bValid) continue;
    const int* colour = kColour[label % 20];
    for (const int triangle : domain.m_setTriangle) {
      double centre[3];
      MhwTriangleP(mesh, triangle).GetCenter(centre);
      file.Print("%lf, %lf, %lf, %d, %d, %d\n", centre[0], centre[1], centre[2], colour[0], colour[1], colour[2]);
    }
  }
}

namespace {
int g_iDumpCounter = 0;

double AngleOf(const double* tol, const double* a, const double* b) {
  return hxVecAng(tol[1], a, b) * kDegreesPerRadian;
}

void AddStripNormal(const double* tol, std::map<int, std::array<double, 3>>& stripNormals, int triangle,
                    const double* normal) {
  const auto [entry, fresh] =
      stripNormals.try_emplace(triangle, std::array<double, 3>{normal[0], normal[1], normal[2]});
  if (fresh) return;
  double sum[3];
  for (int k = 0; k < 3; ++k) sum[k] = entry->second[k] + normal[k];
  hxVecNrm(tol[1], sum, entry->second.data());
}
}  // namespace

int st_ClusteringBySmoothingSeparator(const double* tol, tbx::TbmTriangleSet* mesh, int level, DomainMap& domains,
                                      std::vector<Separator>& separators, TriangleLabelMap& triangleLabels) {
  if (const int code = st_ConstructSeparator(mesh, domains, triangleLabels, separators)) {
    kLog.FailedWith(code, "st_ConstructSeparator");
    return 1;
  }
  if (const int code = st_SmoothSeparator(tol, mesh, triangleLabels, domains, separators)) {
    kLog.FailedWith(code, "st_SmoothSeparator");
    return 1;
  }
  if (Cancelled()) return kCancelled;
  st_WriteClusterdTriangle(mesh, level * 100 + g_iDumpCounter, domains);
  ++g_iDumpCounter;
  LogInvalidDomains(mesh, domains);
  separators.clear();
  triangleLabels.clear();
  if (const int result = st_ConstructSeparator(mesh, domains, triangleLabels, separators)) {
    kLog.FailedWith(result, "st_ConstructSeparator");
    return 1;
  }
  if (const int result = st_ConstructDomainNetwork(mesh, triangleLabels, domains)) {
    kLog.FailedWith(result, "st_ConstructDomainNetwork");
    return 1;
  }
  return 0;
}

// ---- Smoothing of separators by shortest paths ----

int st_SmoothSeparator(const double* tol, tbx::TbmTriangleSet* mesh, const TriangleLabelMap& triangleLabels,
                       DomainMap& domains, std::vector<Separator>& separators) {
  // Each separator is straightened over the mesh and the labels as they are, and changes only its own line, so they
  // are straightened on all cores; their edges are taken up in order.
  std::vector<int> codes(separators.size(), 0);
  std::vector<char> drops(separators.size(), 0);
  tbx::ParallelFor(
      separators.size(),
      [&](std::size_t k) {
        bool drop = false;
        codes[k] = st_SmoothOneSeparator(tol, mesh, triangleLabels, separators[k], drop);
        drops[k] = drop;
      },
      1);
  std::set<int> cutEdges;
  for (std::size_t k = 0; k < separators.size(); ++k) {
    const Separator& separator = separators[k];
    const int code = codes[k];
    if (code != 0 || drops[k]) {
      kLog.FailedWith(code, "st_SmoothOneSeparator");
      continue;
    }
    const MhwPolyline& line = separator.m_zPolyline;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
      const MhwVertexP ends[2] = {MhwVertexP(mesh, VertexOf(line[i])), MhwVertexP(mesh, VertexOf(line[i + 1]))};
      std::vector<int> edges;
      const long result = g_GetCommonEdge(ends, edges);
      if (result != 0 || edges.size() != 1) {
        kLog.FailedWith(result, "g_GetCommonEdge");
        return 1;
      }
      cutEdges.insert(edges[0]);
    }
  }
  std::vector<std::vector<int>> groups;
  if (const long code = g_GroupingTriangles2(mesh, cutEdges, groups)) {
    kLog.FailedWith(code, "g_GroupingTriangles2");
    return 1;
  }
  DomainMap rebuilt;
  for (std::size_t k = 0; k < groups.size(); ++k)
    rebuilt[static_cast<int>(k)].m_setTriangle.insert(groups[k].begin(), groups[k].end());
  domains = std::move(rebuilt);
  return 0;
}

int st_SmoothOneSeparator(const double* tol, tbx::TbmTriangleSet* mesh, const TriangleLabelMap& triangleLabels,
                          Separator& separator, bool& drop) {
  const MhwPolyline& line = separator.m_zPolyline;
  if (line.size() < 2) return kLog.Error("too short polyline");
  std::set<int> strip;
  std::map<int, std::array<double, 3>> stripNormals;
  if (const int code =
          st_CollectNeighborTriangleFromSeparator(tol, mesh, separator, triangleLabels, stripNormals, strip)) {
    kLog.FailedWith(code, "st_CollectNeighborTriangleFromSeparator");
    return 1;
  }
  std::set<MhwVertexP> barrier;
  if (const int code = st_ExpandTriangle4SmoothingSeparator(tol, mesh, strip, stripNormals, barrier)) {
    kLog.FailedWith(code, "st_ExpandTriangle4SmoothingSeparator");
    return 1;
  }
  MhwPolyline path;
  if (g_GetShortestPathThroughVertex(mesh, line.front(), line.back(), barrier, path) != 0)
    return kLog.Error("g_GetShortestPathThroughVertex");
  if (path.size() < 2) {
    bool closed = false;
    line.IsClosed(tol[0], closed);
    if (!closed) return kLog.Error("invalid input");
    std::set<int> stripVertices;
    for (const int t : strip) {
      for (const MhwVertexP v : MhwTriangleP(mesh, t).vertices()) stripVertices.insert(v.index());
    }
    bool contractible = true;
    if (st_IsContractiblePolyline(strip.size(), mesh, stripVertices, line, contractible) != 0)
      return kLog.Error("st_IsContractiblePolyline");
    if (contractible) drop = true;
    return 0;
  }
  bool valid = true;
  if (st_ValidateShortestPath(tol, mesh, strip, line, path, valid) != 0) return kLog.Error("st_ValidateShortestPath");
  if (!valid) {
    kLog.InfoWith(separator.m_iId, "not valid shortest path");
    return 0;
  }
  bool same = path.size() == line.size();
  for (std::size_t i = 0; same && i < path.size(); ++i) same = path[i].IsStrictlyEqualTo(tol[0], line[i]);
  if (!same) separator.m_zPolyline = path;
  return 0;
}

int st_CollectNeighborTriangleFromSeparator(const double* tol, tbx::TbmTriangleSet* mesh, const Separator& separator,
                                            const TriangleLabelMap& triangleLabels,
                                            std::map<int, std::array<double, 3>>& stripNormals, std::set<int>& strip) {
  for (const MhwPolygonPoint& point : separator.m_zPolyline) {
    std::set<int> around;
    point.CollectRelatedTriangle(around);
    double pointNormal[3];
    point.simplex().GetNormal(pointNormal);
    for (const int t : around) {
      double normal[3];
      MhwTriangleP(mesh, t).GetNormal(normal, false);
      if (AngleOf(tol, pointNormal, normal) > 60.0) continue;
      const auto label = triangleLabels.find(t);
      if (label == triangleLabels.end()) return kLog.Error("invalid input");
      if (label->second != separator.m_iDomainId[0] && label->second != separator.m_iDomainId[1]) continue;
      strip.insert(t);
      AddStripNormal(tol, stripNormals, t, normal);
    }
  }
  return 0;
}

int st_ExpandTriangle4SmoothingSeparator(const double* tol, tbx::TbmTriangleSet* mesh, std::set<int>& strip,
                                         std::map<int, std::array<double, 3>>& stripNormals,
                                         std::set<MhwVertexP>& barrier) {
  std::set<int> front = strip;
  for (int step = 0; step < 30; ++step) {
    std::set<int> next;
    for (const int t : front) {
      for (const int u : NeighboursOf(mesh, t)) {
        if (strip.contains(u)) continue;
        double normal[3];
        MhwTriangleP(mesh, u).GetNormal(normal, false);
        if (AngleOf(tol, stripNormals[t].data(), normal) > 30.0) continue;
        strip.insert(u);
        next.insert(u);
        AddStripNormal(tol, stripNormals, u, normal);
      }
    }
    front = std::move(next);
  }
  for (const int t : front) {
    for (const MhwEdgeP edge : MhwTriangleP(mesh, t).edges()) {
      std::vector<MhwTriangleP> sides;
      edge.GetAllTriangle(sides);
      if (std::ranges::none_of(sides, [&](const MhwTriangleP& s) { return !strip.contains(s.index()); })) continue;
      const auto [a, b] = edge.GetVertices();
      barrier.insert(a);
      barrier.insert(b);
    }
  }
  return 0;
}

int st_ValidateShortestPath(const double* tol, tbx::TbmTriangleSet* mesh, const std::set<int>& strip,
                            const MhwPolyline& oldLine, const MhwPolyline& path, bool& valid) {
  valid = true;
  if (oldLine.empty() || path.empty() || VertexOf(oldLine.front()) != VertexOf(path.front()) ||
      VertexOf(oldLine.back()) != VertexOf(path.back())) {
    kLog.Failed("invalid terminal");
    valid = false;
    return 0;
  }
  if (VertexOf(oldLine.front()) == VertexOf(oldLine.back())) return kLog.Error("same terminal");
  for (const MhwPolyline* line : {&oldLine, &path}) {
    std::set<int> seen;
    for (const MhwPolygonPoint& point : *line) {
      if (!seen.insert(VertexOf(point)).second) return kLog.Error("self interfere");
    }
  }
  std::vector<MhwPolygonPoint> meetings;
  std::vector<unsigned long long> indices[2];
  std::vector<bool> onSegment[2];
  if (const long code = g_CheckPolylinesInterference(tol, mesh, oldLine, path, meetings, indices, onSegment)) {
    kLog.FailedWith(code, "g_CheckPolylinesInterference");
    return 1;
  }
  std::vector<std::pair<std::size_t, std::size_t>> steps;
  for (std::size_t i = 0; i < meetings.size() && i < indices[0].size() && i < indices[1].size(); ++i)
    steps.emplace_back(indices[0][i], indices[1][i]);
  steps.emplace_back(oldLine.size() - 1, path.size() - 1);
  std::pair<std::size_t, std::size_t> previous{0, 0};
  std::vector<MhwPolyline> loops;
  for (const auto& current : steps) {
    if (current.first == previous.first + 1 && current.second == previous.second + 1) {
      previous = current;
      continue;
    }
    MhwPolyline loop;
    if (current.first >= previous.first) {
      for (std::size_t i = previous.first; i <= current.first; ++i) loop.PushBack(oldLine[i]);
    } else {
      for (std::size_t i = previous.first + 1; i-- > current.first;) loop.PushBack(oldLine[i]);
    }
    if (current.second >= previous.second) {
      for (std::size_t i = current.second; i-- > previous.second;) loop.PushBack(path[i]);
    } else {
      for (std::size_t i = current.second + 1; i <= previous.second; ++i) loop.PushBack(path[i]);
    }
    bool closed = false;
    loop.IsClosed(tol[0], closed);
    if (!closed) {
      kLog.Failed("not closed");
      valid = false;
      return 0;
    }
    loops.push_back(std::move(loop));
    previous = current;
  }
  std::set<int> stripVertices;
  for (const int t : strip) {
    for (const MhwVertexP v : MhwTriangleP(mesh, t).vertices()) stripVertices.insert(v.index());
  }
  for (const MhwPolyline& loop : loops) {
    bool contractible = true;
    if (st_IsContractiblePolyline(strip.size(), mesh, stripVertices, loop, contractible) != 0)
      return kLog.Error("st_IsContractiblePolyline");
    if (!contractible) {
      valid = false;
      return 0;
    }
  }
  return 0;
}

int st_IsContractiblePolyline(std::size_t limit, tbx::TbmTriangleSet* mesh, const std::set<int>& stripVertices,
                              const MhwPolyline& polyline, bool& contractible) {
  return kLog.Guarded("st_IsContractiblePolyline", 99, [&]() -> int {
    contractible = true;
    MhwPolyline copy = polyline;
    std::set<int> lineVertices;
    for (const MhwPolygonPoint& point : polyline) lineVertices.insert(VertexOf(point));
    for (int side = 0; side < 2; ++side) {
      if (side == 1) copy.Reverse();
      std::vector<int> inner;
      if (const long code = copy.CollectInnerVtx(mesh, {}, inner))
        kLog.Clear(MH_LOG_WARNING, "st_IsContractiblePolyline", code, "CollectInnerVtx");
      if (inner.empty()) return 0;
      std::vector<int> reached;
      const long code = g_ExpandVertexSetFromSeed(mesh, std::set<int>(inner.begin(), inner.end()), {}, lineVertices,
                                                  reached, static_cast<long>(limit));
      if (code == 0 && std::ranges::all_of(reached, [&](int v) { return stripVertices.contains(v); })) return 0;
    }
    contractible = false;
    return 0;
  });
}

// ---- Free separators and closed separators ----

int st_CalcDomainIdFromFreeSeparator(tbx::TbmTriangleSet* mesh, const Separator& separator,
                                     const TriangleLabelMap& triangleLabels, int& domainId) {
  const MhwPolyline& line = separator.m_zPolyline;
  if (line.size() < 2) return kLog.Error("invalid input");
  std::vector<int> edges;
  const long code = g_CollectCommonEdge({line[0], line[1]}, edges);
  if (code != 0 || edges.size() != 1) {
    kLog.FailedWith(code, "common edge num != 1");
    return 1;
  }
  std::vector<MhwTriangleP> sides;
  MhwEdgeP(mesh, edges[0]).GetAllTriangle(sides);
  if (sides.size() != 1) return kLog.Error("not free edge");
  const auto found = triangleLabels.find(sides[0].index());
  if (found == triangleLabels.end()) return kLog.Error("invalid map");
  domainId = found->second;
  return 0;
}

namespace {

int AddBranch(const MhwPolygonPoint& point, std::vector<Branch>& branches, BranchMap& branchMap) {
  Branch branch;
  branch.m_iId = static_cast<int>(branches.size());
  branch.m_zPoint = point;
  branches.push_back(branch);
  branchMap.try_emplace(VertexOf(point), branch.m_iId);
  return branch.m_iId;
}

}  // namespace

int st_CreateFreeSeparator(tbx::TbmTriangleSet* mesh, const MhwPolyline& loop,
                           const std::vector<std::size_t>& positions, const std::vector<int>& branchIds,
                           const TriangleLabelMap& triangleLabels, std::vector<Separator>& separators,
                           std::vector<Branch>& branches, BranchMap& branchMap) {
  if (positions.size() != branchIds.size() || loop.empty()) return kLog.Error("invalid input");
  const std::size_t last = loop.size() - 1;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (positions[i] > last || (i > 0 && positions[i] <= positions[i - 1])) return kLog.Error("invalid input");
  }
  MhwPolyline line = loop;
  std::vector<std::size_t> at = positions;
  std::vector<int> ids = branchIds;
  if (!at.empty() && at[0] != 0) {
    const std::size_t p0 = at[0];
    if (p0 == last) return kLog.Error("invalid structure");
    MhwPolyline head;
    MhwPolyline tail;
    loop.Extract(0, p0, head);
    loop.Extract(p0, last, tail);
    tail.Concatenate(head);
    line = tail;
    for (std::size_t i = 1; i < at.size(); ++i) at[i] -= p0;
    at[0] = 0;
  }
  const auto domainOf = [&](Separator& separator) {
    int domain = -1;
    const int code = st_CalcDomainIdFromFreeSeparator(mesh, separator, triangleLabels, domain);
    if (code != 0 || domain < 0) {
      kLog.FailedWith(code, "invalid domain");
      return false;
    }
    separator.m_iDomainId = {domain, -1};
    return true;
  };
  if (at.size() < 2) {
    Separator separator;
    separator.m_iId = static_cast<int>(separators.size());
    separator.m_zPolyline = line;
    separator.m_bFreeEdge = true;
    if (!domainOf(separator)) return 1;
    const int branch = at.empty() ? AddBranch(line[0], branches, branchMap) : ids[0];
    separator.m_iBranchId = {branch, branch};
    separators.push_back(std::move(separator));
    return 0;
  }
  if (at.back() != last) {
    at.push_back(last);
    ids.push_back(ids[0]);
  }
  for (std::size_t i = 0; i + 1 < at.size(); ++i) {
    Separator separator;
    line.Extract(at[i], at[i + 1], separator.m_zPolyline);
    if (separator.m_zPolyline.size() < 2) return kLog.Error("size < 2");
    separator.m_iId = static_cast<int>(separators.size());
    separator.m_bFreeEdge = true;
    separator.m_iBranchId = {ids[i], ids[i + 1]};
    if (!domainOf(separator)) return 1;
    separators.push_back(std::move(separator));
  }
  return 0;
}

int st_BreakClosedSeparator(std::vector<Separator>& separators, std::vector<Branch>& branches, BranchMap& branchMap) {
  std::vector<Separator> result;
  for (const Separator& separator : separators) {
    if (separator.m_iBranchId[0] != separator.m_iBranchId[1]) {
      result.push_back(separator);
      result.back().m_iId = static_cast<int>(result.size()) - 1;
      continue;
    }
    const MhwPolyline& line = separator.m_zPolyline;
    if (line.size() < 3) return kLog.Error("too short polyline");
    const std::size_t mid = line.size() / 2;
    const int branch = AddBranch(line[mid], branches, branchMap);
    for (int half = 0; half < 2; ++half) {
      Separator piece = separator;
      piece.m_zPolyline.Clear();
      if (half == 0) {
        line.Extract(0, mid, piece.m_zPolyline);
        piece.m_iBranchId = {separator.m_iBranchId[0], branch};
      } else {
        line.Extract(mid, line.size() - 1, piece.m_zPolyline);
        piece.m_iBranchId = {branch, separator.m_iBranchId[1]};
      }
      piece.m_iId = static_cast<int>(result.size());
      result.push_back(std::move(piece));
    }
  }
  separators = std::move(result);
  return 0;
}

}  // namespace mhns::segmentation

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/surface/SubdivisionSupport.h"
#include "mh_util/MhEigenvalue.h"

namespace {

using mhns::kSubdivisionLog;
using mhns::SubdivisionFan;
using SdVertex = MhwSubdivision::SdVertex;
using SdPoint = MhwSubdivision::SdPoint;

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr std::size_t kRegular = 6;

/// A weighted sum of refined vertices. A term that names a neighbour the fan does not have spoils the sum, which then
/// fails as an impossible case.
class Stencil {
 public:
  void Add(double weight, const SdVertex& vertex) { m_terms.emplace_back(vertex, weight); }
  void Add(double weight, const std::vector<SdVertex>& neighbours, std::size_t index) {
    if (index < neighbours.size()) {
      Add(weight, neighbours[index]);
    } else {
      m_isSound = false;
    }
  }
  /// The fans do not fit the rule.
  void Refuse() { m_isSound = false; }
  void AddLast(double weight, const std::vector<SdVertex>& neighbours) {
    Add(weight, neighbours, neighbours.empty() ? 0 : neighbours.size() - 1);
  }

  bool Evaluate(MhwSubdivision& surface, SdPoint& point) const {
    if (!kSubdivisionLog.Assert(m_isSound)) return false;
    double sum[3] = {0, 0, 0};
    for (const auto& [vertex, weight] : m_terms) {
      if (!kSubdivisionLog.Assert(surface.CalcAndAddVertexPointWeight(vertex, weight, sum))) return false;
    }
    point = SdPoint(static_cast<float>(sum[0]), static_cast<float>(sum[1]), static_cast<float>(sum[2]));
    return true;
  }

 private:
  std::vector<std::pair<SdVertex, double>> m_terms;
  bool m_isSound = true;
};

/// The parents on the level below: one for an even vertex, the two ends of its segment for an odd one.
struct Parents {
  SdVertex first, second;
  bool isEven;
};

Parents st_ParentsOf(const SdVertex& vertex) {
  const long long triangle = vertex.GetOrgTriangle();
  const int level = vertex.GetLevel() - 1, k = vertex.GetK(), m = vertex.GetM();
  const bool oddK = k % 2 != 0, oddM = m % 2 != 0;
  if (!oddK && !oddM) return {{triangle, level, k / 2, m / 2}, {}, true};
  if (oddK && !oddM) return {{triangle, level, (k - 1) / 2, m / 2}, {triangle, level, (k + 1) / 2, m / 2}, false};
  if (!oddK) return {{triangle, level, k / 2, (m - 1) / 2}, {triangle, level, k / 2, (m + 1) / 2}, false};
  return {{triangle, level, (k - 1) / 2, (m - 1) / 2}, {triangle, level, (k + 1) / 2, (m + 1) / 2}, false};
}

/// The weights of the neighbours of an extraordinary end of a segment, from the other end on.
std::vector<double> st_ButterflyWeights(std::size_t valence) {
  if (valence == 3) return {5.0 / 12, -1.0 / 12, -1.0 / 12};
  if (valence == 4) return {3.0 / 8, 0, -1.0 / 8, 0};
  std::vector<double> weights(valence);
  for (std::size_t j = 0; j < valence; ++j) {
    const double angle = kTwoPi * static_cast<double>(j) / static_cast<double>(valence);
    weights[j] = (0.25 + std::cos(angle) + 0.5 * std::cos(2 * angle)) / static_cast<double>(valence);
  }
  return weights;
}

/// The stencil of a segment centred at its end `centre`, whose neighbours run from the other end on.
void st_AddButterflyStar(double share, const SdVertex& centre, const SubdivisionFan& fan, Stencil& stencil) {
  stencil.Add(share * 0.75, centre);
  const std::vector<double> weights = st_ButterflyWeights(fan.forward.size());
  for (std::size_t j = 0; j < weights.size(); ++j) {
    if (weights[j] != 0) stencil.Add(share * weights[j], fan.forward, j);
  }
}

/// A segment from a closed fan `p` to an open fan `q` of four neighbours (an inner segment that ends on a border).
void st_AddButterflyTowardsBorder(const SdVertex& p, const SubdivisionFan& fanP, const SdVertex& q,
                                  const SubdivisionFan& fanQ, Stencil& stencil) {
  const std::size_t valenceP = fanP.forward.size();
  stencil.Add(5.0 / 8, p);
  stencil.Add(3.0 / 8, q);
  if (fanQ.forward.size() == 2) {
    stencil.Add(1.0 / 16, fanQ.forward, 1);
    stencil.Add(3.0 / 16, fanQ.backward, 0);
    stencil.Add(-1.0 / 16, fanQ.backward, 1);
    stencil.Add(-1.0 / 8, fanP.forward, 2);
    stencil.Add(-1.0 / 16, fanP.forward, valenceP - 2);
  } else if (fanQ.forward.size() == 3) {
    stencil.Add(3.0 / 16, fanQ.forward, 1);
    stencil.Add(-1.0 / 16, fanQ.forward, 2);
    stencil.Add(1.0 / 16, fanQ.backward, 0);
    stencil.Add(-1.0 / 16, fanP.forward, 2);
    stencil.Add(-1.0 / 8, fanP.forward, valenceP - 2);
  } else {
    // The segment would lie on the border, which the closed fan of p denies.
    stencil.Refuse();
  }
}

}  // namespace

bool MhwSubdivision::CalcAndGetVertexPoint(const SdVertex& vertex, SdPoint& point) {
  return CalcAndGetVertexPointRecur(vertex, point, m_cacheLimit);
}

bool MhwSubdivision::CalcAndAddVertexPointWeight(const SdVertex& vertex, double weight, double sum[3]) {
  SdPoint point;
  if (!CalcAndGetVertexPointRecur(vertex, point, -1)) return false;
  for (int i = 0; i < 3; ++i) sum[i] += weight * point[i];
  return true;
}

bool MhwSubdivision::CalcAndGetVertexPointRecur(const SdVertex& vertex, SdPoint& point, int limit) {
  if (!mhns::IsAddressableLevel(vertex.GetLevel())) return kSubdivisionLog.Failed("");

  // A point on a control edge or corner has an address in each triangle around it; the smallest is its key.
  SdVertex key = vertex;
  if (IsOnTriangleBorder(vertex)) {
    SubdivisionFan fan;
    if (!fan.Walk(*this, false, vertex, StartNeighbour(vertex))) return kSubdivisionLog.Failed("");
    key = fan.canonicalCenter;
  }

  if (const auto cached = m_cache.find(key); cached != m_cache.end()) {
    point = cached->second;
  } else {
    const auto entry = m_cache.emplace(key, SdPoint()).first;
    m_cacheOrder.push_back(key);
    SdPoint computed;
    bool isComputed = false;
    if (m_scheme == kModifiedButterfly) {
      isComputed = CalcVertexPoint_ModifiedButterfly(key, computed);
    } else if (m_scheme == kLoop) {
      isComputed = CalcVertexPoint_Loop(key, computed);
    } else {
      kSubdivisionLog.Failed("");
    }
    if (!isComputed) {
      m_cache.erase(entry);
      if (const auto queued = std::find(m_cacheOrder.rbegin(), m_cacheOrder.rend(), key);
          queued != m_cacheOrder.rend()) {
        m_cacheOrder.erase(std::next(queued).base());
      }
      return false;
    }
    entry->second = computed;
    point = computed;
  }

  if (limit >= 1) {
    while (m_cache.size() > static_cast<std::size_t>(limit) && !m_cacheOrder.empty()) {
      m_cache.erase(m_cacheOrder.front());
      m_cacheOrder.pop_front();
    }
  }
  return true;
}

bool MhwSubdivision::CalcControlPoint(const SdVertex& vertex, SdPoint& point) const {
  const int corner = mhns::CornerOfGridPoint(vertex, 1);
  tbx::TbmIndex corners[3];
  float position[3];
  if (!kSubdivisionLog.Assert(corner >= 0 && m_set && m_set->GetVertexFromTriangle(vertex.GetOrgTriangle(), corners) &&
                              m_set->GetVertexPoint(corners[corner], position))) {
    return false;
  }
  point = SdPoint(position[0], position[1], position[2]);
  return true;
}

bool MhwSubdivision::CalcVertexPoint_Loop(const SdVertex& vertex, SdPoint& point) {
  if (vertex.GetLevel() == 0) return CalcControlPoint(vertex, point);
  const auto walk = [&](const SdVertex& center, const SdVertex& start, SubdivisionFan& fan) {
    return kSubdivisionLog.Assert(fan.Walk(*this, false, center, start));
  };
  const Parents parents = st_ParentsOf(vertex);
  Stencil stencil;

  if (parents.isEven) {
    const SdVertex& parent = parents.first;
    SubdivisionFan fan;
    if (!walk(parent, StartNeighbour(parent), fan)) return false;
    if (!fan.open) {
      // Loop's vertex rule.
      const double valence = static_cast<double>(fan.forward.size());
      const double a = 3.0 / 8 + 0.25 * std::cos(kTwoPi / valence);
      const double beta = (5.0 / 8 - a * a) / valence;
      stencil.Add(1 - valence * beta, parent);
      for (const SdVertex& neighbour : fan.forward) stencil.Add(beta, neighbour);
      return stencil.Evaluate(*this, point);
    }
    const int corner = mhns::CornerOfGridPoint(vertex, GridSize(vertex.GetLevel()));
    tbx::TbmIndex corners[3];
    if (corner >= 0 && m_judge->IsEnabled()) {
      if (!kSubdivisionLog.Assert(m_set->GetVertexFromTriangle(vertex.GetOrgTriangle(), corners))) return false;
      // The ends of a chain of crease edges stay where they are.
      if (m_judge->IsVertexOnBorderEdgeTerminal(corners[corner])) {
        stencil.Add(1, parent);
        return stencil.Evaluate(*this, point);
      }
    }
    // Along a border or crease only the two neighbours on it count.
    stencil.Add(0.75, parent);
    stencil.AddLast(0.125, fan.forward);
    if (fan.backward.empty()) {
      stencil.Add(0.125, fan.forward, 0);
    } else {
      stencil.AddLast(0.125, fan.backward);
    }
    return stencil.Evaluate(*this, point);
  }

  const SdVertex &p = parents.first, &q = parents.second;
  SubdivisionFan fanP, fanQ;
  if (!walk(p, q, fanP) || !walk(q, p, fanQ)) return false;
  stencil.Add(fanP.open || fanQ.open ? 0.5 : 3.0 / 8, p);
  stencil.Add(fanP.open || fanQ.open ? 0.5 : 3.0 / 8, q);
  if (!fanP.open && !fanQ.open) {
    // The corners opposite the segment in its two triangles.
    stencil.Add(1.0 / 8, fanP.forward, 1);
    stencil.Add(1.0 / 8, fanQ.forward, 1);
  }
  return stencil.Evaluate(*this, point);
}

bool MhwSubdivision::CalcVertexPoint_ModifiedButterfly(const SdVertex& vertex, SdPoint& point) {
  if (vertex.GetLevel() == 0) return CalcControlPoint(vertex, point);
  const Parents parents = st_ParentsOf(vertex);
  // The scheme interpolates: a vertex keeps the point of its parent.
  if (parents.isEven) return kSubdivisionLog.Assert(CalcAndGetVertexPointRecur(parents.first, point, -1));

  const SdVertex &p = parents.first, &q = parents.second;
  SubdivisionFan fanP, fanQ;
  if (!kSubdivisionLog.Assert(fanP.Walk(*this, false, p, q) && fanQ.Walk(*this, false, q, p))) return false;
  const std::size_t countP = fanP.size(), countQ = fanQ.size();
  Stencil stencil;
  const auto midpoint = [&] {
    stencil.Add(0.5, p);
    stencil.Add(0.5, q);
  };

  if (!fanP.open && !fanQ.open) {
    if (countP == kRegular && countQ == kRegular) {
      midpoint();
      stencil.Add(1.0 / 8, fanP.forward, 1);
      stencil.Add(1.0 / 8, fanP.forward, 5);
      for (const SubdivisionFan* fan : {&fanP, &fanQ}) {
        stencil.Add(-1.0 / 16, fan->forward, 2);
        stencil.Add(-1.0 / 16, fan->forward, 4);
      }
    } else if (countQ == kRegular) {
      st_AddButterflyStar(1, p, fanP, stencil);
    } else if (countP == kRegular) {
      st_AddButterflyStar(1, q, fanQ, stencil);
    } else {
      st_AddButterflyStar(0.5, p, fanP, stencil);
      st_AddButterflyStar(0.5, q, fanQ, stencil);
    }
  } else if (!fanP.open || !fanQ.open) {
    const bool isOpenAtQ = fanQ.open;
    const SdVertex& inner = isOpenAtQ ? p : q;
    const SdVertex& outer = isOpenAtQ ? q : p;
    const SubdivisionFan& innerFan = isOpenAtQ ? fanP : fanQ;
    const SubdivisionFan& outerFan = isOpenAtQ ? fanQ : fanP;
    if (outerFan.size() == 4) {
      st_AddButterflyTowardsBorder(inner, innerFan, outer, outerFan, stencil);
    } else {
      midpoint();
    }
  } else if (fanP.forward.size() == 1) {
    // The segment lies on the border: the four-point rule along it.
    stencil.AddLast(-1.0 / 16, fanP.backward);
    stencil.Add(9.0 / 16, p);
    stencil.Add(9.0 / 16, q);
    stencil.AddLast(-1.0 / 16, fanQ.forward);
  } else if (fanQ.forward.size() == 1) {
    stencil.AddLast(-1.0 / 16, fanP.forward);
    stencil.Add(9.0 / 16, p);
    stencil.Add(9.0 / 16, q);
    stencil.AddLast(-1.0 / 16, fanQ.backward);
  } else if (countP == 4 && countQ == 4) {
    // An inner segment between two border vertices.
    const std::size_t forwardP = fanP.forward.size(), forwardQ = fanQ.forward.size();
    midpoint();
    if (forwardP == 2 && forwardQ == 3) {
      stencil.Add(1.0 / 4, fanP.backward, 0);
      stencil.Add(-1.0 / 8, fanP.backward, 1);
      stencil.Add(-1.0 / 8, fanQ.forward, 2);
    } else if (forwardP == 3 && forwardQ == 2) {
      stencil.Add(1.0 / 4, fanP.forward, 1);
      stencil.Add(-1.0 / 8, fanP.forward, 2);
      stencil.Add(-1.0 / 8, fanQ.backward, 1);
    } else if (forwardP != forwardQ || (forwardP != 2 && forwardP != 3)) {
      stencil.Refuse();  // Not a layout of four neighbours on a border.
    }
  } else {
    midpoint();
  }
  return stencil.Evaluate(*this, point);
}

bool MhwSubdivision::CalcNormalVector(const std::vector<SdVector>& vectors, double normal[3]) {
  double matrix[3][3] = {};
  for (const SdVector& vector : vectors) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) matrix[i][j] += static_cast<double>(vector[i]) * vector[j];
    }
  }
  return mhns::g_MhGetMinEigenvector(matrix, normal);
}

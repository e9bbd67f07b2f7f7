// Sharp edges and chains of them.

#include <algorithm>
#include <cmath>

#include "mh_triangles/old/Support.h"

void MhMultiTriangle::DetectFeatures(EdgeSet& out, double angleDeg) const {
  const double sharpCosine = std::cos(angleDeg * std::numbers::pi / 180.0);
  EdgeSet sharp;
  for (MhEdge* edge : m_edges) {
    double cosine = 0.0;
    if (!edge->IsTwoSided()) {
      out.insert(edge);
    } else if (CalcInnerProduct(edge, &cosine) && cosine < sharpCosine) {
      sharp.insert(edge);
    }
  }

  const auto continuesAt = [&](const MhEdge* edge, const MhVertex* end) {
    return std::ranges::any_of(end->edges(), [&](MhEdge* other) { return other != edge && sharp.contains(other); });
  };
  for (MhEdge* edge : sharp) {
    if (continuesAt(edge, edge->GetStartVertex()) && continuesAt(edge, edge->GetEndVertex())) out.insert(edge);
  }
}

std::pair<double, MhHalfEdge*> MhMultiTriangle::FindSharpestString(MhHalfEdge* h, unsigned int depth,
                                                                   const std::map<MhEdge*, double>& sharpness,
                                                                   EdgeSet& visited) const {
  if (depth == 0) return {0.0, nullptr};

  const MhVertex* tip = h->GetEndVertex();
  double best = 0.0;
  MhHalfEdge* bestStep = nullptr;
  for (MhEdge* edge : tip->edges()) {
    if (visited.contains(edge)) continue;
    kLog.Assert(edge->IsTwoSided());
    MhHalfEdge* step = edge->GetHalfEdge(0);
    if (step && step->GetEndVertex() == tip) step = edge->GetHalfEdge(1);
    if (!step) continue;

    visited.insert(edge);
    const double score = FindSharpestString(step, depth - 1, sharpness, visited).first;
    visited.erase(edge);
    if (score > best) {
      best = score;
      bestStep = step;
    }
  }

  const auto own = sharpness.find(h->GetEdge());
  return {own != sharpness.end() ? best + own->second : best, bestStep};
}

// Isotropic remeshing: the passes. Their local edits are in RemeshEdits.cpp.

#include <algorithm>
#include <set>

#include "mh_triangles/old/Support.h"

using namespace mhns::legacy;

namespace {

constexpr double kMinParameter = 1e-9f;

/// False where single precision has no point between the ends, so that halving would never end.
bool st_CanBeHalved(const MhEdge* edge) {
  const Vec3 start = edge->GetStartVertex()->point();
  const Vec3 end = edge->GetEndVertex()->point();
  const Vec3 middle = RoundedToFloat(Midpoint(start, end));
  return IsFinite(middle) && middle != start && middle != end;
}

}  // namespace

void MhMultiTriangle::Remesh(double length, int iterations) {
  if (!(length >= kMinParameter)) kLog.Throw("negative length");
  for (int i = 0; i < iterations; ++i) RemeshOnce(length * 4.0 / 3.0, length * 4.0 / 5.0, 0.0, nullptr);
}

void MhMultiTriangle::Remesh(double maxLength, double minLength, double maxDeviation, int iterations) {
  if (!(maxLength >= kMinParameter && minLength >= kMinParameter && maxDeviation >= kMinParameter)) {
    kLog.Throw("negative length in remesh");
  }
  if (minLength * 2.0 > maxLength) kLog.Throw("unconverging inputs in remesh");

  DeviationMap deviation;
  for (int i = 0; i < iterations; ++i) RemeshOnce(maxLength, minLength, maxDeviation, &deviation);
}

void MhMultiTriangle::AutoRemesh(int iterations) {
  constexpr std::size_t kMaxSamples = 16;
  const std::size_t samples = std::min(kMaxSamples, m_edges.size());
  if (samples == 0) return;

  std::set<double> lengths;
  for (std::size_t k = 0; k < samples; ++k) lengths.insert(m_edges[k * m_edges.size() / samples]->CalcLength());
  Remesh(*std::next(lengths.begin(), 2 * lengths.size() / 3), iterations);
}

void MhMultiTriangle::RemeshOnce(double maxLength, double minLength, double maxDeviation, DeviationMap* deviation) {
  SplitLongEdges(maxLength, deviation);
  CollapseShortEdges(minLength, maxLength, maxDeviation, deviation);
  EqualizeValences(maxDeviation, deviation);
  SmoothTangentially();
}

void MhMultiTriangle::SplitLongEdges(double maxLength, DeviationMap* deviation) {
  if (!(maxLength > 0.0)) return;
  // By index, here and below: the list grows, and the new edges have their turn in the same pass.
  for (std::size_t i = 0; i < m_edges.size(); ++i) {
    MhEdge* edge = m_edges[i];
    if (!edge->IsIsolated() && edge->CalcLength() > maxLength && st_CanBeHalved(edge)) SplitEdge(edge, deviation);
  }
  RemoveIsolatedElements();
}

void MhMultiTriangle::CollapseShortEdges(double minLength, double maxLength, double maxDeviation,
                                         DeviationMap* deviation) {
  for (std::size_t i = 0; i < m_edges.size(); ++i) {
    MhEdge* edge = m_edges[i];
    if (!edge->IsIsolated() && edge->CalcLength() < minLength) {
      CollapseEdge(edge, maxLength, maxDeviation, deviation, nullptr);
    }
  }
  RemoveIsolatedElements();
}

void MhMultiTriangle::EqualizeValences(double maxDeviation, DeviationMap* deviation) {
  EdgeSet pending(m_edges.begin(), m_edges.end());
  while (!pending.empty()) {
    for (MhEdge* edge : std::exchange(pending, {})) SwapForValence(edge, maxDeviation, deviation, pending);
  }
  RemoveIsolatedElements();
}

void MhMultiTriangle::SmoothTangentially() {
  std::vector<Vec3> targets;
  targets.reserve(m_vertices.size());
  for (const MhVertex* vertex : m_vertices) {
    const std::vector<MhVertex*> ring = vertex->neighbours();
    Vec3 centroid{};
    for (const MhVertex* neighbour : ring) centroid += neighbour->point();
    centroid /= ring.size();

    // The normal is taken as it stands. A vertex that never had one goes all the way to the centroid.
    const Vec3 normal = vertex->m_normal.value.Get();
    targets.push_back(centroid + normal * Dot(vertex->point() - centroid, normal));
  }
  for (std::size_t i = 0; i < m_vertices.size(); ++i) m_vertices[i]->SetPoint(targets[i]);
  InvalidateNormals();
}

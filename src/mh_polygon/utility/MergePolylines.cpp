#include <array>
#include <cmath>
#include <map>
#include <optional>

#include "mh_polygon/MhSections.h"

namespace mhns {
namespace {

/// Of two polylines, which end of each: 0 for the first point, 1 for the last.
using Ends = std::array<int, 2>;

const MhwPolygonPoint& st_EndOf(const MhwPolyline& polyline, int end) {
  return end == 0 ? polyline.front() : polyline.back();
}

bool st_Touch(double tolerance, const MhwPolygonPoint& a, const MhwPolygonPoint& b) {
  const MhSimplex& simplex = a.simplex();
  if (simplex.index() != b.simplex().index() || simplex.dimension() != b.simplex().dimension()) return false;
  const auto agree = [&](int k) { return std::abs(a.parameters()[k] - b.parameters()[k]) < tolerance; };
  return simplex.IsVertex() || (simplex.IsEdge() && agree(0)) || (simplex.IsTriangle() && agree(0) && agree(1));
}

std::optional<Ends> st_FindTouchingEnds(double tolerance, const MhwPolyline& first, const MhwPolyline& second) {
  if (first.empty() || second.empty()) return std::nullopt;
  for (const int a : {0, 1}) {
    for (const int b : {0, 1}) {
      if (st_Touch(tolerance, st_EndOf(first, a), st_EndOf(second, b))) return Ends{a, b};
    }
  }
  return std::nullopt;
}

MhwPolyline st_ConcatenateTwoPolylines(MhwPolyline first, MhwPolyline second, const Ends& ends) {
  if (ends[0] == ends[1]) second.Reverse();
  if (ends[0] == 0) first.Swap(second);
  first.Concatenate(second);
  return first;
}

/// Joins each polyline to the first later one that touches it and is still free.
std::vector<MhwPolyline> st_MergePolylinesOnce(double tolerance, std::vector<MhwPolyline> polylines) {
  std::map<MhSimplex, std::set<size_t>> endingOn;
  for (size_t i = 0; i < polylines.size(); ++i) {
    if (polylines[i].empty()) continue;
    for (const int end : {0, 1}) endingOn[st_EndOf(polylines[i], end).simplex()].insert(i);
  }

  std::vector<MhwPolyline> merged;
  std::vector<bool> isTaken(polylines.size());
  for (size_t i = 0; i < polylines.size(); ++i) {
    if (isTaken[i]) continue;
    MhwPolyline& polyline = polylines[i];
    std::set<size_t> candidates;
    if (!polyline.empty()) {
      for (const int end : {0, 1}) {
        const std::set<size_t>& near = endingOn.at(st_EndOf(polyline, end).simplex());
        candidates.insert(near.upper_bound(i), near.end());
      }
    }
    for (const size_t j : candidates) {
      const std::optional<Ends> ends =
          isTaken[j] ? std::nullopt : st_FindTouchingEnds(tolerance, polyline, polylines[j]);
      if (!ends) continue;
      polyline = st_ConcatenateTwoPolylines(std::move(polyline), std::move(polylines[j]), *ends);
      isTaken[j] = true;
      break;
    }
    merged.push_back(std::move(polyline));
  }
  return merged;
}

}  // namespace

long g_MergePolylines(double tolerance, const std::vector<MhwPolyline>& polylines, std::vector<MhwPolyline>& merged) {
  merged = polylines;
  for (size_t countBefore = 0; countBefore != merged.size();) {
    countBefore = merged.size();
    merged = st_MergePolylinesOnce(tolerance, std::move(merged));
  }
  return 0;
}

}  // namespace mhns

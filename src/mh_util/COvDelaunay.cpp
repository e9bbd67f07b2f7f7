#include "mh_util/COvDelaunay.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "kernel/Delaunay.h"

namespace {

using Record = COvDelaunay::triangulateio;

delaunay::Triangulation st_Triangulate(const Record& in) {
  const std::vector points = delaunay::PairsOf(in.points, in.pointCount);
  const std::vector segments = delaunay::PairsOf(in.segments, in.segmentCount);
  const std::vector holes = delaunay::PairsOf(in.holes, in.holeCount);
  if (points.size() < 3) throw COvDelaunay::TOO_FEW_POINTS;

  delaunay::Triangulation result = delaunay::Triangulate({points, segments, holes, delaunay::Region::Enclosed});
  if (result.status == delaunay::Status::InvalidSegment) throw COvDelaunay::INVALID_SEGMENT;
  if (result.status != delaunay::Status::Ok) throw COvDelaunay::INTERNAL_ERROR;
  for (int i = 0; i < in.pointCount; ++i) {
    if (result.representative[i] != i) throw COvDelaunay::DUPLICATE_POINT;
  }
  if (std::ranges::any_of(segments, [](delaunay::Segment s) { return s[0] == s[1]; })) {
    throw COvDelaunay::INVALID_SEGMENT;
  }
  return result;
}

void st_WritePoints(const Record& in, const std::vector<delaunay::Crossing>& crossings, Record& out) {
  const size_t inputCount = in.pointCount;
  const size_t count = inputCount + crossings.size();
  out.pointCount = static_cast<int>(count);
  out.points = new double[2 * count];
  double* coordinate = std::copy_n(in.points, 2 * inputCount, out.points);
  for (const delaunay::Crossing& crossing : crossings) coordinate = std::ranges::copy(crossing.point, coordinate).out;

  out.pointAttributeCount = in.pointAttributes ? std::max(in.pointAttributeCount, 0) : 0;
  const size_t width = out.pointAttributeCount;
  if (width == 0) return;
  out.pointAttributes = new double[width * count];
  double* attribute = std::copy_n(in.pointAttributes, width * inputCount, out.pointAttributes);
  for (const delaunay::Crossing& crossing : crossings) {
    const double* from = out.pointAttributes + width * crossing.between[0];
    const double* to = out.pointAttributes + width * crossing.between[1];
    for (size_t k = 0; k < width; ++k) *attribute++ = std::lerp(from[k], to[k], crossing.ratio);
  }
}

void st_WriteMarkers(const Record& in, const std::vector<delaunay::Segment>& segmentEdges, Record& out) {
  out.pointMarkers = new int[out.pointCount]();
  if (in.pointMarkers) std::copy_n(in.pointMarkers, in.pointCount, out.pointMarkers);
  for (const delaunay::Segment& edge : segmentEdges) {
    for (const int end : edge) {
      if (out.pointMarkers[end] == 0) out.pointMarkers[end] = 1;
    }
  }
}

void st_WriteTriangles(const std::vector<delaunay::Triangle>& triangles, Record& out) {
  out.triangles = new int[3 * triangles.size()];
  delaunay::Flatten(triangles, out.triangles);
  out.triangleCount = static_cast<int>(triangles.size());
  out.cornerCount = 3;
}

}  // namespace

COvDelaunay::~COvDelaunay() = default;

void COvDelaunay::triangulate(const char*, const triangulateio* in, triangulateio* out, triangulateio*) const {
  if (m_outputEdges || m_outputVoronoi) throw INVALID_SWITCHES;
  if (!in || !out) throw INTERNAL_ERROR;
  try {
    const delaunay::Triangulation result = st_Triangulate(*in);
    st_WritePoints(*in, result.crossings, *out);
    if (!m_suppressBoundaryMarkers) st_WriteMarkers(*in, result.segmentEdges, *out);
    st_WriteTriangles(result.triangles, *out);
  } catch (const std::bad_alloc&) {
    throw OUT_OF_MEMORY;
  }
}

void mhns::g_InitDelaunay(COvDelaunay::triangulateio* record) {
  if (!record) return;
  *record = {};
  record->pointAttributeCount = 1;
}

void mhns::g_FreeDelaunay(COvDelaunay::triangulateio* record) {
  if (!record) return;
  record->ForEachArray([](auto* array) { delete[] array; });
  g_InitDelaunay(record);
}

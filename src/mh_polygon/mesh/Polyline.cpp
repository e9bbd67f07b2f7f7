#include <algorithm>
#include <fstream>
#include <string>

#include "mh_polygon/MhwPolyline.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwPolyline");

/// Reads the next word as a number. Anything else gives 0 and ends the reading.
template <class Number>
Number st_ReadNumber(std::istream& in) {
  Number value = 0;
  if (std::string word; in >> word && !mhns::ParseNumber(word, value)) in.setstate(std::ios::failbit);
  return value;
}

}  // namespace

long MhwPolyline::GetDataAt(size_t index, MhwPolygonPoint& point) const {
  if (index >= size()) return 1;
  point = m_points[index];
  return 0;
}

long MhwPolyline::GetDataAt(size_t index, MhSimplex& simplex, double* parameters) const {
  if (index >= size()) return 1;
  simplex = m_points[index].simplex();
  m_points[index].GetParam(parameters);
  return 0;
}

long MhwPolyline::GetPointAt(size_t index, double* point) const {
  if (index >= size()) return 1;
  m_points[index].GetPoint(point);
  return 0;
}

long MhwPolyline::GetTerminals(MhwPolygonPoint* terminals) const {
  if (empty() || !kLog.Assert(terminals)) return 1;
  terminals[0] = front();
  terminals[1] = back();
  return 0;
}

void MhwPolyline::CollectPoints(std::vector<_fw_vec>& points) const {
  for (const MhwPolygonPoint& point : m_points) points.push_back(point.point());
}

long MhwPolyline::Extract(size_t first, size_t last, MhwPolyline& part) const {
  if (first > last || last >= size()) return 1;
  part.m_points = std::vector(begin() + first, begin() + last + 1);
  return 0;
}

void MhwPolyline::Reverse() { std::ranges::reverse(m_points); }

void MhwPolyline::PushBackRange(const MhwPolyline& source, size_t begin, size_t end) {
  if (end > source.size()) {
    kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !iEnd <= zSrc.GetSize()");
  }
  // By index, since the source may be this polyline.
  for (size_t i = begin; i < end; ++i) PushBack(source[i]);
}

long MhwPolyline::InsertAt(size_t index, const MhwPolygonPoint& point) {
  if (index > size()) return 1;
  m_points.insert(begin() + index, point);
  return 0;
}

long MhwPolyline::ReplaceAt(size_t index, MhwPolygonPoint point) {
  if (index >= size()) return 1;
  m_points[index] = point;
  return 0;
}

long MhwPolyline::RemoveAt(size_t index) {
  if (index >= size()) return 1;
  m_points.erase(begin() + index);
  return 0;
}

long MhwPolyline::RemovePolyPntOnTriangle(std::map<size_t, size_t>& newIndices, bool keepTerminals) {
  size_t kept = 0;
  for (size_t i = 0; i < size(); ++i) {
    const bool isTerminal = i == 0 || i + 1 == size();
    if (m_points[i].simplex().IsTriangle() && !(keepTerminals && isTerminal)) continue;
    newIndices.emplace(i, kept);
    m_points[kept++] = m_points[i];
  }
  m_points.resize(kept);
  return 0;
}

long MhwPolyline::ConvertIndex(const double* tolerances, tbx::TbmTriangleSet* source, tbx::TbmTriangleSet* target,
                               const std::map<int, int>& triangleMap, const std::map<int, int>& vertexMap,
                               MhwPolyline& converted) const {
  for (size_t i = 0, count = size(); i < count; ++i) {
    MhwPolygonPoint point;
    if (m_points[i].ConvertIndex(tolerances, source, target, triangleMap, vertexMap, point) != 0) {
      return kLog.Error("MhwPolygonPoint::ConvertIndex");
    }
    converted.PushBack(point);
  }
  return 0;
}

void MhwPolyline::Write(const char* path) const {
  if (!path) return;
  std::ofstream out(path);
  for (const MhwPolygonPoint& point : m_points) {
    const auto [s, t] = point.parameters();
    const auto [x, y, z] = point.point();
    out << mhns::Format("%d\n%d\n%.20f\n%.20f\n%.20f\n%.20f\n%.20f\n", point.simplex().index(),
                        point.simplex().dimension(), s, t, x, y, z);
  }
}

void MhwPolyline::Read(tbx::TbmTriangleSet* mesh, const char* path) {
  if (!path) return;
  std::ifstream in(path);
  for (int index = st_ReadNumber<int>(in); in; index = st_ReadNumber<int>(in)) {
    const int dimension = st_ReadNumber<int>(in);
    double values[5];
    for (double& value : values) value = st_ReadNumber<double>(in);
    PushBack(MhSimplex(mesh, index, dimension), values[0], values[1], values + 2);
  }
}

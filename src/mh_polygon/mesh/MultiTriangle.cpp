// The wrapper's lifetime, stored data, accessors and measures.

#include <algorithm>
#include <limits>

#include "foundation/TbuParallelFor.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/mesh/MeshNumerics.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwMultiTriangle");

template <class Real>
bool st_GetMinMaxBox(const tbx::TbmTriangleSet* container, Real (*box)[3]) {
  if (!kLog.Assert(box != nullptr)) return false;
  std::fill_n(box[0], 3, std::numeric_limits<Real>::max());
  std::fill_n(box[1], 3, std::numeric_limits<Real>::lowest());
  float stored[2][3];
  if (!kLog.Assert(container != nullptr) || !container->GetMinMaxBox(stored)) return false;
  std::copy_n(stored[0], 3, box[0]);
  std::copy_n(stored[1], 3, box[1]);
  return true;
}

}  // namespace

MhwMultiTriangle::MhwMultiTriangle(tbx::TbmTriangleSet* container) : m_container(container) {
  if (m_container) m_container->PushAdditionalDataTypeSet();
}

MhwMultiTriangle::~MhwMultiTriangle() { ReleaseTbmTriangleSet(); }

void MhwMultiTriangle::SwapTbmTriangleSet(tbx::TbmTriangleSet* container) {
  ReleaseTbmTriangleSet();
  m_container = container;
  if (m_container) m_container->PushAdditionalDataTypeSet();
}

void MhwMultiTriangle::ReleaseTbmTriangleSet() {
  if (!m_container) return;
  DetachTriangleNormalData();
  m_container->PopAdditionalDataTypeSet();
}

bool MhwMultiTriangle::CheckElement(bool isValid) { return kLog.Assert(isValid); }

MhwEdgeP MhwMultiTriangle::GetEdgeP(const MhwVertexP& from, const MhwVertexP& to) const {
  kLog.Assert(m_container && to.IsValid());
  return st_GetEdgeP(from, to);
}

MhwTriangleP MhwMultiTriangle::GetTriangleP(const MhwVertexP* corners) const {
  return kLog.Assert(corners != nullptr) ? GetTriangleP(corners[0], corners[1], corners[2]) : MhwTriangleP();
}

MhwTriangleP MhwMultiTriangle::GetTriangleP(const MhwVertexP& a, const MhwVertexP& b, const MhwVertexP& c) const {
  if (!kLog.Assert(m_container && a.IsValid()) || c == a || c == b) return {};
  for (const MhwTriangleP candidate : a.EdgeTo(b).triangles()) {
    if (candidate.Contains(c)) return candidate;
  }
  return {};
}

bool MhwMultiTriangle::AttachTriangleNormalData() {
  return HasTriangleNormalData() ||
         (kLog.Assert(m_container != nullptr) && m_container->AttachTriangleNormalData(true));
}

bool MhwMultiTriangle::AttachVertexNormalData() {
  if (!kLog.Assert(AttachTriangleNormalData())) return false;
  return HasVertexNormalData() || m_container->AttachVertexNormalData(true);
}

bool MhwMultiTriangle::DetachVertexNormalData() { return m_container && m_container->DetachVertexNormalData(); }

bool MhwMultiTriangle::DetachTriangleNormalData() {
  DetachVertexNormalData();
  return m_container && m_container->DetachTriangleNormalData();
}

bool MhwMultiTriangle::HasVertexNormalData() const { return m_container && m_container->HasVertexNormalData(); }

bool MhwMultiTriangle::HasTriangleNormalData() const { return m_container && m_container->HasTriangleNormalData(); }

unsigned long MhwMultiTriangle::AttachVertexWorkData(unsigned long bytesPerElement) {
  return mhns::AttachWorkData(m_container, tbx::kVertexKind, bytesPerElement);
}

unsigned long MhwMultiTriangle::AttachEdgeWorkData(unsigned long bytesPerElement) {
  return mhns::AttachWorkData(m_container, tbx::kEdgeKind, bytesPerElement);
}

unsigned long MhwMultiTriangle::AttachTriangleWorkData(unsigned long bytesPerElement) {
  return mhns::AttachWorkData(m_container, tbx::kTriangleKind, bytesPerElement);
}

bool MhwMultiTriangle::DetachVertexWorkData(unsigned long slot) {
  return m_container && m_container->DetachWorkData(tbx::kVertexKind, slot);
}

bool MhwMultiTriangle::DetachEdgeWorkData(unsigned long slot) {
  return m_container && m_container->DetachWorkData(tbx::kEdgeKind, slot);
}

bool MhwMultiTriangle::DetachTriangleWorkData(unsigned long slot) {
  return m_container && m_container->DetachWorkData(tbx::kTriangleKind, slot);
}

bool MhwMultiTriangle::GetPoint(const MhwVertexP& vertex, float* point) const { return vertex.GetPoint(point); }

bool MhwMultiTriangle::GetPoint(const MhwVertexP& vertex, double* point) const { return vertex.GetPoint(point); }

bool MhwMultiTriangle::SetPoint(const MhwVertexP& vertex, const float* point, bool keepVertexNormals,
                                bool keepAllNormals) {
  return vertex.SetPoint(point, keepVertexNormals, keepAllNormals);
}

bool MhwMultiTriangle::SetPoint(const MhwVertexP& vertex, const double* point, bool keepVertexNormals,
                                bool keepAllNormals) {
  return vertex.SetPoint(point, keepVertexNormals, keepAllNormals);
}

bool MhwMultiTriangle::GetTriangleVertex(const MhwTriangleP& triangle, MhwVertexP* corners) const {
  return triangle.GetVertices(corners);
}

bool MhwMultiTriangle::GetTriangleCoord(const MhwTriangleP& triangle, float (*corners)[3]) const {
  return triangle.GetCoord(corners);
}

bool MhwMultiTriangle::GetTriangleCoord(const MhwTriangleP& triangle, double (*corners)[3]) const {
  return triangle.GetCoord(corners);
}

double MhwMultiTriangle::GetTriangleArea(const MhwTriangleP& triangle) const { return triangle.GetArea(); }

bool MhwMultiTriangle::GetTriangleCenter(const MhwTriangleP& triangle, float* center) const {
  return triangle.GetCenter(center);
}

bool MhwMultiTriangle::GetTriangleCenter(const MhwTriangleP& triangle, double* center) const {
  return triangle.GetCenter(center);
}

bool MhwMultiTriangle::GetTriangleNormal(const MhwTriangleP& triangle, float* normal, bool) const {
  return HasTriangleNormalData() ? triangle.GetNormal(normal, false) : triangle.CalcNormal(normal);
}

bool MhwMultiTriangle::GetTriangleNormal(const MhwTriangleP& triangle, double* normal, bool) const {
  return HasTriangleNormalData() ? triangle.GetNormal(normal, false) : triangle.CalcNormal(normal);
}

bool MhwMultiTriangle::GetMinMaxBox(float (*box)[3]) const { return st_GetMinMaxBox(m_container, box); }

bool MhwMultiTriangle::GetMinMaxBox(double (*box)[3]) const { return st_GetMinMaxBox(m_container, box); }

Box3 MhwMultiTriangle::bounds() const {
  float box[2][3];
  if (!m_container || !m_container->GetMinMaxBox(box)) return {};
  return {Vec3::From(box[0]), Vec3::From(box[1])};
}

double MhwMultiTriangle::CalcAverageEdgeLength() const {
  if (GetEdgeNum() == 0) return 0.0;
  // Measured on all cores a block at a time, and added up in the order of the edges. A dead index adds a length of 0,
  // which leaves a sum of lengths as it is.
  constexpr std::size_t kBlock = 1 << 18;
  const auto limit = static_cast<std::size_t>(EdgeIndexLimit());
  std::vector<double> lengths(std::min(limit, kBlock));
  double total = 0.0;
  for (std::size_t start = 0; start < limit; start += kBlock) {
    const std::size_t count = std::min(kBlock, limit - start);
    tbx::ParallelFor(count, [&](std::size_t i) {
      const MhwEdgeP each = edge(static_cast<long long>(start + i));
      lengths[i] = each ? each.length() : 0.0;
    });
    for (std::size_t i = 0; i < count; ++i) total += lengths[i];
  }
  return total / GetEdgeNum();
}

double MhwMultiTriangle::CalcPseudoVolume(const double* reference) const {
  const Vec3 apex = reference ? Vec3::From(reference) : Vec3{};
  double volume = 0.0;
  for (const MhwTriangleP each : triangles()) volume += mhns::g_CalcSignedTetrahedronVolume(each, apex.data());
  return volume;
}

bool MhwMultiTriangle::IsSameData(const MhwMultiTriangle& other) const {
  return GetTriangleNum() == other.GetTriangleNum() &&
         std::ranges::equal(triangles(), other.triangles(), {}, &MhwTriangleP::points, &MhwTriangleP::points);
}

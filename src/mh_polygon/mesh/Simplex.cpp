#include "mh_polygon/MhSimplex.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhSimplex");

/// The element of the target that an index map gives; empty when the map lacks the index.
template <class Handle>
Handle st_Mapped(int index, const std::map<int, int>& map, tbx::TbmTriangleSet* target) {
  const auto found = map.find(index);
  return found == map.end() ? Handle() : Handle(target, found->second);
}

}  // namespace

long MhSimplex::GetNormal(double* normal) const {
  if (IsVertex()) {
    if (GetVertex().IsNull()) return kLog.Error("pVtx.IsNull()");
    if (!GetVertex().GetNormal(normal, false)) kLog.Failed("GetNormal");
  } else if (IsEdge()) {
    if (GetEdge().IsNull()) return kLog.Error("pEdge.IsNull()");
    if (const long code = GetEdge().GetMeanNormal(normal)) kLog.FailedWith(code, "GetMeanNormal");
  } else if (IsTriangle()) {
    if (GetTriangle().IsNull()) return kLog.Error("pTri.IsNull()");
    if (!GetTriangle().GetNormal(normal, false)) kLog.Failed("GetNormal");
  } else {
    kLog.FailedWith(m_dimension, "invalid dimension");
    return 1;
  }
  return 0;
}

bool MhSimplex::OnBoundary() const { return IsVertex() ? GetVertex().OnBoundary() : IsEdge() && GetEdge().IsFree(); }

long MhSimplex::CalcPointParam(const double* tolerances, const double* point, double* parameters) const {
  if (!kLog.Assert(parameters != nullptr)) return 1;
  if (IsTriangle()) {
    if (!kLog.Assert(tolerances != nullptr)) return 1;
    return GetTriangle().CalcParam(tolerances[0], point, parameters[0], parameters[1]) == 0 ? 0 : 1;
  }
  if (IsVertex()) {
    parameters[0] = 0.0;
  } else if (!IsEdge() || GetEdge().CalcParam(point, parameters[0]) != 0) {
    return 1;
  }
  parameters[1] = 0.0;
  return 0;
}

long MhSimplex::CalcParamPoint(double s, double t, double* point) const {
  if (!kLog.Assert(point != nullptr)) return 1;
  if (IsVertex() && GetVertex()) {
    GetVertex().point().CopyTo(point);
  } else if (IsEdge() && GetEdge()) {
    GetEdge().PointAt(s).CopyTo(point);
  } else if (IsTriangle() && GetTriangle()) {
    GetTriangle().PointAt(s, t).CopyTo(point);
  } else {
    return 1;
  }
  return 0;
}

long MhSimplex::CollectRelatedVertices(std::vector<int>& vertices) const {
  if (IsVertex()) {
    vertices.push_back(m_index);
  } else if (IsEdge()) {
    for (const MhwVertexP& end : GetEdge().vertices()) vertices.push_back(end.index());
  } else if (IsTriangle() && GetTriangle()) {
    for (const MhwVertexP& corner : GetTriangle().vertices()) vertices.push_back(corner.index());
  }
  return 0;
}

long MhSimplex::ConvertIndex(tbx::TbmTriangleSet* /*source*/, tbx::TbmTriangleSet* target,
                             const std::map<int, int>& triangleMap, const std::map<int, int>& vertexMap,
                             MhSimplex& converted) const {
  if (IsVertex()) {
    if (!vertexMap.contains(m_index)) return kLog.Error("invalid input vertex");
    converted = st_Mapped<MhwVertexP>(m_index, vertexMap, target);
  } else if (IsEdge()) {
    const auto [first, second] = GetEdge().vertices();
    const MhwEdgeP edge = st_Mapped<MhwVertexP>(first.index(), vertexMap, target)
                              .EdgeTo(st_Mapped<MhwVertexP>(second.index(), vertexMap, target));
    if (!edge) return kLog.Error("invalid input edge");
    converted = edge;
  } else if (IsTriangle()) {
    if (!triangleMap.contains(m_index)) return kLog.Error("invalid input triangle");
    converted = st_Mapped<MhwTriangleP>(m_index, triangleMap, target);
  } else {
    return kLog.Error("invalid input!");
  }
  return 0;
}

#include "mh_polygon/MhwHalfEdgeP.h"
#include "mh_util/MhReport.h"

namespace {
constexpr mhns::LogSource kLog("mh_polygon/MhwHalfEdgeP");
}

MhwHalfEdgeP::MhwHalfEdgeP(tbx::TbmTriangleSet* container, int triangleIndex, int side)
    : m_container(container), m_triangleIndex(triangleIndex), m_side(side) {
  kLog.Assert(HasSide());
}

MhwTriangleP MhwHalfEdgeP::GetTriangle() const {
  if (!kLog.Assert(IsValid())) return {};
  return {m_container, m_triangleIndex};
}

MhwEdgeP MhwHalfEdgeP::GetEdge() const {
  if (!kLog.Assert(IsValid() && HasSide())) return {};
  return GetTriangle().edges()[m_side];
}

bool MhwHalfEdgeP::GetOrientation() const {
  if (!kLog.Assert(IsValid() && HasSide())) return true;
  return GetEdge().vertices()[0] == GetVertices().first;
}

std::pair<MhwVertexP, MhwVertexP> MhwHalfEdgeP::GetVertices() const {
  if (!kLog.Assert(IsValid() && HasSide())) return {};
  const std::array<MhwVertexP, 3> corners = GetTriangle().vertices();
  return {corners[m_side], corners[(m_side + 1) % 3]};
}

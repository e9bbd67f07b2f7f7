#pragma once

#include <cfloat>
#include <cstdint>

#include "mh_export.h"
#include "reverse/MhwReverseDataDef.h"

/// Where one side of a trace, cylinder or fillet ends, and what it meets there: another trace, the free boundary of
/// the mesh, a sharp edge or a boundary vertex. A plain value; -30001 marks a mesh element that is not set, -1 an
/// id, and the largest double a point.
class MH_API RvConnectPoint {
 public:
  RvConnectPoint() = default;

  void SetPoint(const double* point) { Copy(point, m_adPoint); }
  void GetPoint(double* point) const { Copy(m_adPoint, point); }
  /// One coordinate; the index is not checked.
  double GetPointValue(int index) const { return m_adPoint[index]; }
  bool IsSetPoint() const { return m_adPoint[0] != DBL_MAX; }

  void SetConnectTraceID(long id) { m_iConnectTraceID = id; }
  long GetConnectTraceID() const { return m_iConnectTraceID; }
  void SetConnectSectionID(long id) { m_iConnectSectionID = id; }
  long GetConnectSectionID() const { return m_iConnectSectionID; }
  void SetConnectAscend(bool ascend) { m_bConnectAscend = ascend; }
  bool IsConnectAscend() const { return m_bConnectAscend; }

  void SetOnBoundary(bool onBoundary) { m_bOnBoundary = onBoundary; }
  bool IsOnBoundary() const { return m_bOnBoundary; }
  void SetFreeEdgeID(long edge) { m_iFreeEdgeID = edge; }
  long GetFreeEdgeID() const { return m_iFreeEdgeID; }
  void SetOnSharpEdge(bool onSharpEdge) { m_bOnSharpEdge = onSharpEdge; }
  bool IsOnSharpEdge() const { return m_bOnSharpEdge; }
  void SetSharpEdgeID(long edge) { m_iSharpEdgeID = edge; }
  long GetSharpEdgeID() const { return m_iSharpEdgeID; }

  void SetTriID(long triangle) { m_iTriID = triangle; }
  long GetTriID() const { return m_iTriID; }
  void SetBorderID(long border) { m_iBorderID = static_cast<std::int32_t>(border); }
  long GetBorderID() const { return m_iBorderID; }
  void SetSideType(MhwReverseDataDef::SideType side) { m_eSideType = side; }
  MhwReverseDataDef::SideType GetSideType() const { return m_eSideType; }

  void SetPrevPoint(const double* point) { Copy(point, m_adPrevPoint); }
  void GetPrevPoint(double* point) const { Copy(m_adPrevPoint, point); }

  void SetUseForRTerminal(bool use) { m_bUseForRTerminal = use; }
  bool IsUseForRTerminal() const { return m_bUseForRTerminal; }
  void SetBoundaryVertexID(long id) { m_iBoundaryVertexID = id; }
  long GetBoundaryVertexID() const { return m_iBoundaryVertexID; }

 private:
  static void Copy(const double* from, double* to) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
  }

  double m_adPoint[3] = {DBL_MAX, DBL_MAX, DBL_MAX};
  long m_iConnectTraceID = -1;
  long m_iConnectSectionID = -1;
  bool m_bConnectAscend = true;
  bool m_bOnBoundary = false;
  long m_iFreeEdgeID = -30001;
  bool m_bOnSharpEdge = false;
  long m_iSharpEdgeID = -30001;
  long m_iTriID = -30001;
  std::int32_t m_iBorderID = -1;
  MhwReverseDataDef::SideType m_eSideType = MhwReverseDataDef::SideType_Unknown;
  double m_adPrevPoint[3] = {0.0, 0.0, 0.0};
  bool m_bUseForRTerminal = false;
  long m_iBoundaryVertexID = -1;
};

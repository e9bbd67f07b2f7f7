// The value records of traces and sections, and the small records that the model shares with the stages.

#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/TbmTriangleSet.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/BEDir.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwUserBoundary.h"
#include "reverse/RvRegion.h"
#include "reverse/RvSharedPtrMember.h"
#include "reverse/RvTraceSectionRangeInfo.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseData");

/// Apart by at most this many sections, two runs of one trace still overlap.
constexpr long kRangeOverlapSlack = 2;

/// The row-by-row index of an (end, side) pair; -1, with an error logged, when either is not 0 or 1.
int st_PairIndex(int end, int side) {
  if (end < 0 || end > 1 || side < 0 || side > 1) {
    kLog.Failed("");
    return -1;
  }
  return end * 2 + side;
}

}  // namespace

// ==== Passed points ====

void MhwReverseData::PassedPointsOnSection::AddPoint(int edge, const double* point, bool beforeTerminal) {
  m_viPassedEdge.push_back(edge);
  m_vdPassedPoint.insert(m_vdPassedPoint.end(), point, point + 3);
  if (beforeTerminal) m_iTerminalIndex = static_cast<long>(m_viPassedEdge.size()) - 1;
  kLog.Assert(m_vdPassedPoint.size() == 3 * m_viPassedEdge.size());
}

void MhwReverseData::PassedPointsOnSection::Reserve(long count) {
  m_viPassedEdge.reserve(count);
  m_vdPassedPoint.reserve(3 * static_cast<std::size_t>(count));
  m_vllPassedTriangle.reserve(2 * static_cast<std::size_t>(count));
}

void MhwReverseData::PassedPointsOnSection::SetAllInfo(long pointCount, const long* edges, const _fw_vec* points,
                                                       long triangleCount, const long* triangles, long terminalIndex,
                                                       long terminalTriangle, _fw_vec terminalPoint, bool onBoundary,
                                                       bool onSharpEdge, bool lack) {
  for (long i = 0; i < pointCount; ++i) AddPoint(static_cast<int>(edges[i]), points[i].data(), i <= terminalIndex);
  for (long i = 0; i < triangleCount; ++i) AddTriangle(triangles[i]);
  m_llTerminalTriangle = terminalTriangle;
  m_iTerminalIndex = terminalIndex;
  SetTerminalPoint(terminalPoint.data());
  m_bOnBoundary = onBoundary;
  m_bOnSharpEdge = onSharpEdge;
  m_bLack = lack;
}

void MhwReverseData::PassedPointsOnSection::GetAllInfo(std::vector<long>& edges, std::vector<_fw_vec>& points,
                                                       std::vector<long>& triangles, long& terminalIndex,
                                                       long& terminalTriangle, _fw_vec& terminalPoint, bool& onBoundary,
                                                       bool& onSharpEdge, bool& lack) const {
  edges.insert(edges.end(), m_viPassedEdge.begin(), m_viPassedEdge.end());
  for (std::size_t i = 0; i < m_viPassedEdge.size(); ++i) points.push_back(_fw_vec::From(&m_vdPassedPoint[3 * i]));
  for (const long long triangle : m_vllPassedTriangle) triangles.push_back(static_cast<long>(triangle));
  terminalIndex = m_iTerminalIndex;
  terminalTriangle = static_cast<long>(m_llTerminalTriangle);
  terminalPoint = _fw_vec::From(m_adTerminalPoint);
  onBoundary = m_bOnBoundary;
  onSharpEdge = m_bOnSharpEdge;
  lack = m_bLack;
}

bool MhwReverseData::PassedPointsOnSection::CheckPointIndex(long index) const {
  return kLog.Assert(index >= 0 && static_cast<std::size_t>(index) < m_viPassedEdge.size());
}

void MhwReverseData::PassedPointsOnSection::GetPassedEdge(long index, int& edge) const {
  if (CheckPointIndex(index)) edge = static_cast<int>(m_viPassedEdge[index]);
}

void MhwReverseData::PassedPointsOnSection::GetPassedTriangle(long index, long long& triangle) const {
  if (kLog.Assert(index >= 0 && static_cast<std::size_t>(index) < m_vllPassedTriangle.size())) {
    triangle = m_vllPassedTriangle[index];
  }
}

void MhwReverseData::PassedPointsOnSection::GetPassedPoint(long index, double* point) const {
  if (CheckPointIndex(index)) Copy3(&m_vdPassedPoint[3 * static_cast<std::size_t>(index)], point);
}

void MhwReverseData::PassedPointsOnSection::SetPassedPoint(long index, const double* point) {
  if (CheckPointIndex(index)) Copy3(point, &m_vdPassedPoint[3 * static_cast<std::size_t>(index)]);
}

void MhwReverseData::PassedPointsOnSection::Clear() {
  m_viPassedEdge.clear();
  m_vllPassedTriangle.clear();
  m_vdPassedPoint.clear();
  m_iTerminalIndex = -1;
  m_bOnBoundary = false;
  m_llTerminalTriangle = -30001;
}

double MhwReverseData::PassedPointsOnSection::CalcTotalLength(const double* start) const {
  Vec3 previous = Vec3::From(start);
  double length = 0.0;
  const long lastPoint = std::min<long>(m_iTerminalIndex, GetPassedPointNum() - 1);
  for (long i = 0; i <= lastPoint; ++i) {
    const Vec3 point = Vec3::From(&m_vdPassedPoint[3 * static_cast<std::size_t>(i)]);
    length += Distance(point, previous);
    previous = point;
  }
  if (IsSetTerminalPoint()) length += Distance(Vec3::From(m_adTerminalPoint), previous);
  return length;
}

// ==== Small records ====

void MhwReverseData::SharedRCurveFilletPair::GetSharedRCurveData(long& firstFillet, long* firstRange, bool& firstAscend,
                                                                 long& secondFillet, long* secondRange,
                                                                 bool& secondAscend, long& boundaryEdge) const {
  firstFillet = m_iFillet[0];
  firstRange[0] = m_aiRange[0][0];
  firstRange[1] = m_aiRange[0][1];
  firstAscend = m_bAscend[0];
  secondFillet = m_iFillet[1];
  secondRange[0] = m_aiRange[1][0];
  secondRange[1] = m_aiRange[1][1];
  secondAscend = m_bAscend[1];
  boundaryEdge = m_iBoundaryEdgeID;
}

bool RvTraceSectionRangeInfo::IsOverlap(const RvTraceSectionRangeInfo& other) const {
  return m_traceId == other.m_traceId && m_begin <= other.m_end + kRangeOverlapSlack &&
         other.m_begin <= m_end + kRangeOverlapSlack;
}

bool RvTraceSectionRangeInfo::Merge(const RvTraceSectionRangeInfo& other) {
  if (!IsOverlap(other)) return false;
  m_begin = std::min(m_begin, other.m_begin);
  m_end = std::max(m_end, other.m_end);
  return true;
}

// ==== Sections ====

MhwReverseData::Section::Section() : m_vzPassedPoints(2) {}

const MhwReverseData::PassedPointsOnSection& MhwReverseData::Section::GetPassedPoints(long side) const {
  if (side < 0 || side > 1) {
    kLog.Failed("");
    return m_vzPassedPoints[0];
  }
  return m_vzPassedPoints[side];
}

MhwReverseData::PassedPointsOnSection& MhwReverseData::Section::ModifyPassedPoints(long side) {
  if (side < 0 || side > 1) {
    kLog.Failed("");
    return m_vzPassedPoints[0];
  }
  return m_vzPassedPoints[side];
}

void MhwReverseData::Section::SetPassedPoints(long side, const PassedPointsOnSection& points) {
  if (side < 0 || side > 1) {
    kLog.Failed("");
    return;
  }
  m_vzPassedPoints[side] = points;
}

void MhwReverseData::Section::SetPassedPoints(long side, PassedPointsOnSection&& points) {
  if (side < 0 || side > 1) {
    kLog.Failed("");
    return;
  }
  m_vzPassedPoints[side] = std::move(points);
}

// ==== Traces and cylinders ====

void MhwReverseData::Trace::SetOldId() {
  for (std::size_t i = 0; i < m_dqSection.size(); ++i) m_dqSection[i].SetOldId(static_cast<long>(i));
}

void MhwReverseData::Trace::SortVBRangeInTrace() {
  std::stable_sort(m_vzVBRangeInTrace.begin(), m_vzVBRangeInTrace.end());
}

void MhwReverseData::Trace::SetConnectPoint(int end, int side, const RvConnectPoint& point) {
  if (const int index = st_PairIndex(end, side); index >= 0) m_azConnectPoint[index] = point;
}

const RvConnectPoint& MhwReverseData::Trace::GetConnectPoint(int end, int side) const {
  return m_azConnectPoint[std::max(st_PairIndex(end, side), 0)];
}

RvConnectPoint& MhwReverseData::Trace::ModifyConnectPoint(int end, int side) {
  return m_azConnectPoint[std::max(st_PairIndex(end, side), 0)];
}

void MhwReverseData::Trace::SetSectionIDJustBeforeConnectPoint(int end, int side, long id) {
  if (const int index = st_PairIndex(end, side); index >= 0) m_aiSectionIDJustBeforeConnectPoint[index] = id;
}

long MhwReverseData::Trace::GetSectionIDJustBeforeConnectPoint(int end, int side) const {
  return m_aiSectionIDJustBeforeConnectPoint[std::max(st_PairIndex(end, side), 0)];
}

const std::vector<double>& MhwReverseData::Trace::GetExtraPoints(int end, int side) const {
  return m_avdExtraPoints[std::max(st_PairIndex(end, side), 0)];
}

void MhwReverseData::Trace::SetExtraPoints(int end, int side, const std::vector<double>& points) {
  if (const int index = st_PairIndex(end, side); index >= 0) m_avdExtraPoints[index] = points;
}

const std::vector<long>& MhwReverseData::Trace::GetExtraTriangle(int end, int side) const {
  return m_aviExtraTriangle[std::max(st_PairIndex(end, side), 0)];
}

void MhwReverseData::Trace::SetExtraTriangle(int end, int side, const std::vector<long>& triangles) {
  if (const int index = st_PairIndex(end, side); index >= 0) m_aviExtraTriangle[index] = triangles;
}

const std::set<long>& MhwReverseData::Trace::GetExtraTriangleAll(int end, int side) const {
  return m_asetExtraTriangleAll[std::max(st_PairIndex(end, side), 0)];
}

void MhwReverseData::Trace::SetExtraTriangleAll(int end, int side, const std::set<long>& triangles) {
  if (const int index = st_PairIndex(end, side); index >= 0) m_asetExtraTriangleAll[index] = triangles;
}

void MhwReverseData::Cylinder::SetConnectPoint(int end, int side, const RvConnectPoint& point) {
  if (const int index = st_PairIndex(end, side); index >= 0) m_azConnectPoint[index] = point;
}

const RvConnectPoint& MhwReverseData::Cylinder::GetConnectPoint(int end, int side) const {
  return m_azConnectPoint[std::max(st_PairIndex(end, side), 0)];
}

// ==== Shared members ====

namespace mhns::RvSharedPtrMemberUtil {

RvSharedTriangleSetImpl::~RvSharedTriangleSetImpl() { delete m_data; }

RvSharedNfSurfImpl::~RvSharedNfSurfImpl() {
  if (m_data == nullptr) return;
  if (const long code = nfFreNbf(&m_data)) {
    kLog.Clear(mhns::MH_LOG_WARNING, "RvSharedNfSurfImpl::~RvSharedNfSurfImpl", code, "nfFreNbf");
  }
}

}  // namespace mhns::RvSharedPtrMemberUtil

// ==== User boundaries, regions and directed uses ====

MhwUserBoundary::MhwUserBoundary(const MhwUserBoundary& other)
    : m_zPolyline(other.m_zPolyline), m_aiValue{other.m_aiValue[0], other.m_aiValue[1]} {
  if (other.m_pzCurve != nullptr && nwCpyNbs(other.m_pzCurve, &m_pzCurve) != 0) {
    m_pzCurve = nullptr;
    kLog.Failed("nwCpyNbs");
  }
}

MhwUserBoundary& MhwUserBoundary::operator=(const MhwUserBoundary& other) {
  if (this == &other) return *this;
  MhwUserBoundary copy(other);
  std::swap(m_pzCurve, copy.m_pzCurve);
  m_zPolyline = other.m_zPolyline;
  m_aiValue[0] = other.m_aiValue[0];
  m_aiValue[1] = other.m_aiValue[1];
  return *this;
}

MhwUserBoundary::~MhwUserBoundary() {
  if (m_pzCurve != nullptr) nwFreNbs(&m_pzCurve);
}

void MhwUserBoundary::SetCurve(_nw_curv* curve) {
  if (curve == m_pzCurve) return;
  if (m_pzCurve != nullptr) nwFreNbs(&m_pzCurve);
  m_pzCurve = curve;
}

long RvRegion::s_nRvRegion = 0;

long BEDir::GetStartBVID(const MhwReverseData& data) const {
  return data.GetBoundaryEdge(static_cast<int>(m_iBEID)).GetConnectedBoundaryVertexID(m_iDir == 1 ? 0 : 1);
}

long BEDir::GetEndBVID(const MhwReverseData& data) const {
  return data.GetBoundaryEdge(static_cast<int>(m_iBEID)).GetConnectedBoundaryVertexID(m_iDir == 1 ? 1 : 0);
}

#pragma once

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "mh_export.h"
#include "reverse/RvConnectPoint.h"
#include "reverse/RvSharedPtrMember.h"
#include "vector/Vec3.h"

class MhwReverseData;
struct _YX_FACE;

/// One fillet of the reverse model: a run of sections of one trace, the vertex blends at its ends, where its two long
/// sides end, the boundary edges along its sides (rim edges) and across its ends (front edges), and the kernel faces
/// made for it, which it does not own. The model keeps fillets by value, indexed by id.
class MH_API MhwFillet {
 public:
  /// The ends of a fillet: at its first and at its last section.
  enum TERMINAL : std::int32_t { TERMINAL_BACKWARD = 0, TERMINAL_FORWARD = 1 };
  /// The two long sides; side s follows the passed points of side s of each section.
  enum SIDE : std::int32_t { SIDE_0 = 0, SIDE_1 = 1 };

  /// A boundary edge with the flag that it runs along the fillet's order of terminals or corners.
  using EdgeIDPair = std::pair<long, bool>;

  /// When set, the face entry writes each fillet's input for replay.
  static bool s_bWriteDebugInput;
  /// When 0 or more, only the fillet of this id gets a face.
  static long s_iFilteringID;

  MhwFillet();

  // ---- Identity and sections ----

  void SetID(long id) { m_iId = id; }
  long GetID() const { return m_iId; }
  void SetTraceID(long id) { m_iTraceID = id; }
  long GetTraceID() const { return m_iTraceID; }
  /// From an array of two ids, one per terminal.
  void SetConnectedVertexBlendID(const long* ids) {
    m_aiConnectedVertexBlendID[0] = ids[0];
    m_aiConnectedVertexBlendID[1] = ids[1];
  }
  /// Negative when the terminal does not end in a vertex blend.
  long GetConnectedVertexBlendID(long terminal) const { return m_aiConnectedVertexBlendID[terminal]; }
  void AddSectionIDInTrace(long id) { m_dqSectionIDInTrace.push_back(id); }
  const std::deque<long>& GetSectionIDInTrace() const { return m_dqSectionIDInTrace; }

  // ---- Corners ----

  void SetConnectPointPair(int terminal, int side, const RvConnectPoint& point, bool fromTrace) {
    m_azConnectPoint[terminal][side] = point;
    m_abConnectPointFromTrace[terminal][side] = fromTrace;
  }
  const RvConnectPoint& GetConnectPoint(int terminal, int side) const { return m_azConnectPoint[terminal][side]; }
  RvConnectPoint& ModifyConnectPoint(int terminal, int side) { return m_azConnectPoint[terminal][side]; }
  /// Whether the corner was taken over from the trace's connect point.
  bool IsConnectPointFromTrace(int terminal, int side) const { return m_abConnectPointFromTrace[terminal][side]; }
  void SetConnectPointFromTrace(int terminal, int side, bool fromTrace) {
    m_abConnectPointFromTrace[terminal][side] = fromTrace;
  }
  void SetAdhereToBoundary(int terminal, int side, bool adhere) { m_abAdhereToBoundary[terminal][side] = adhere; }
  bool GetAdhereToBoundary(int terminal, int side) const { return m_abAdhereToBoundary[terminal][side]; }

  // ---- Flags ----

  void SetBackwardTerminal(bool isTerminal) { m_bBackwardTerminal = isTerminal; }
  bool IsBackwardTerminal() const { return m_bBackwardTerminal; }
  void SetForwardTerminal(bool isTerminal) { m_bForwardTerminal = isTerminal; }
  bool IsForwardTerminal() const { return m_bForwardTerminal; }
  void SetShort(bool isShort) { m_bShort = isShort; }
  bool IsShort() const { return m_bShort; }
  void SetTerminalExtend(TERMINAL terminal, bool extended) { m_abTerminalExtend[terminal] = extended; }
  bool IsTerminalExtend(TERMINAL terminal) const { return m_abTerminalExtend[terminal]; }
  /// Marks the fillet as part of what a partial run rebuilds; nothing clears it.
  void SetRelatedFlag() { m_bRelated = true; }
  bool IsRelated() const { return m_bRelated; }
  bool IsDeleted() const { return m_bDeleted; }

  /// The points of a side cut off at a corner, each with its mesh triangle.
  void SetExtraPoints(TERMINAL terminal, SIDE side, const std::vector<std::pair<_fw_vec, long>>& points) {
    m_avExtraPoints[terminal][side] = points;
  }
  const std::vector<std::pair<_fw_vec, long>>& GetExtraPoints(TERMINAL terminal, SIDE side) const {
    return m_avExtraPoints[terminal][side];
  }
  bool HasExtraPoints(TERMINAL terminal, SIDE side) const { return !m_avExtraPoints[terminal][side].empty(); }

  // ---- Boundary edges ----

  /// The setters log an error and change nothing for an index other than 0 or 1.
  void SetRTerminalEdgeIDPairArray(long side, const std::vector<EdgeIDPair>& edges);
  const std::vector<EdgeIDPair>& GetRTerminalEdgeIDPairArray(long side) const { return m_avRTerminalEdge[side]; }
  void SetFTerminalEdgeIDPairArray(long terminal, const std::vector<EdgeIDPair>& edges);
  void SetOneFTerminalEdgeIDPair(long terminal, const EdgeIDPair& edge);
  const std::vector<EdgeIDPair>& GetFTerminalEdgeIDPairArray(long terminal) const {
    return m_avFTerminalEdge[terminal];
  }
  /// Looks for an edge among the front edges of terminal 0, then 1. @return 0; `found` false and `terminal`
  /// untouched when it is not there.
  long IsFTerminalBoundaryEdge(long boundaryEdgeId, bool& found, int& terminal) const;

  /// Marks the fillet deleted and empties its four lists of edges; corners, flags, sections and faces stay.
  void DeleteFillet();

  // ---- Geometry on the model ----

  /// For side s: whether each end lies on a border or sharp edge, and the positions of the sections in
  /// `GetSectionIDInTrace` between which that side reaches across. @return true.
  bool ExtractFilletInfo(const MhwReverseData& data, int side, bool& isStartOnBoundary, bool& isEndOnBoundary,
                         int& startIndex, int& endIndex) const;
  /// The smallest arc length of the sections that were not added by extension; infinity when there is none.
  /// @return 0; 1 without sections.
  long CalcMinArcLength(const double* tolerances, MhwReverseData& data);
  double GetMinArcLength() const { return m_dMinArcLength; }

  // ---- Kernel faces ----

  void SetZarFaceArray(const std::vector<_YX_FACE*>& faces, std::uint64_t failedCount) {
    m_vpzZarFace = faces;
    m_nFailedFaceCount = failedCount;
  }
  const std::vector<_YX_FACE*>& GetZarFaceArray() const { return m_vpzZarFace; }
  std::uint64_t GetFailedFaceCount() const { return m_nFailedFaceCount; }
  /// Deletes the kernel faces, logging those that the kernel refuses, and forgets them all. @return true.
  bool RemoveZarFaceArray();

  /// A mesh shared by every copy of the record; none unless a caller sets one.
  tbx::TbmTriangleSet* GetSharedMesh() const { return m_pSharedMesh.GetData(); }
  void SetSharedMesh(const mhns::RvSharedTriangleSet& mesh) { m_pSharedMesh = mesh; }

  // ---- Rim and front boundary edges ----

  // ---- Faces ----

  /// Whether the fillet is a sharp edge that the mesh has rounded; the driver decides it from the sections' radii.
  void SetSharpEdge(bool isSharp) { m_bSharpEdge = isSharp; }
  bool IsSharpEdge() const { return m_bSharpEdge; }

 private:
  long m_iId = -1;
  long m_iTraceID = -1;
  long m_aiConnectedVertexBlendID[2] = {-1, -1};
  std::deque<long> m_dqSectionIDInTrace;
  RvConnectPoint m_azConnectPoint[2][2];
  bool m_abConnectPointFromTrace[2][2] = {{false, false}, {false, false}};
  bool m_abAdhereToBoundary[2][2] = {{false, false}, {false, false}};
  std::vector<EdgeIDPair> m_avRTerminalEdge[2];
  std::vector<EdgeIDPair> m_avFTerminalEdge[2];
  bool m_bBackwardTerminal = false;
  bool m_bForwardTerminal = false;
  bool m_bSharpEdge = false;
  bool m_bShort = false;
  bool m_abTerminalExtend[2] = {false, false};
  std::vector<std::pair<_fw_vec, long>> m_avExtraPoints[2][2];
  std::vector<_YX_FACE*> m_vpzZarFace;
  std::uint64_t m_nFailedFaceCount = 0;
  double m_dMinArcLength = 0.0;
  bool m_bRelated = false;
  bool m_bDeleted = false;
  mhns::RvSharedTriangleSet m_pSharedMesh;
};

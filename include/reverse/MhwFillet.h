#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <utility>
#include <vector>

#include "kernel/Handles.h"
#include "mh_export.h"
#include "reverse/MhwReverseDataDef.h"
#include "reverse/RvBoundaryEdgeList.h"
#include "reverse/RvConnectPoint.h"
#include "reverse/RvSharedPtrMember.h"
#include "vector/Vec3.h"

class MhwPolygonPoint;
class MhwReverseData;
class MhwReverseInternalSettings;
class RvBoundaryVertex;
struct _fw_obb;
struct _YX_BODY;
struct _YX_EDGE;
struct _YX_FACE;
struct _YX_VERTEX;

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
  /// Kernel edges in their order of creation.
  using ZarEdgeSet = std::set<_YX_EDGE*, HandleLess>;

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
  void SetRTerminalEdgeIDPairArray(long side, std::vector<EdgeIDPair> edges);
  const std::vector<EdgeIDPair>& GetRTerminalEdgeIDPairArray(long side) const { return m_avRTerminalEdge[side].Get(); }
  void SetFTerminalEdgeIDPairArray(long terminal, std::vector<EdgeIDPair> edges);
  void SetOneFTerminalEdgeIDPair(long terminal, const EdgeIDPair& edge);
  const std::vector<EdgeIDPair>& GetFTerminalEdgeIDPairArray(long terminal) const {
    return m_avFTerminalEdge[terminal].Get();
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

  /// Makes the rim edges of both long sides, from the first usable section of a side to its last, carried on to
  /// the trace's connect points or the neighbour's junction where the side runs on; stretches shared with another
  /// fillet become one edge of both. Sets the corners' connect points, then shortens a side that reaches much
  /// farther than the other at one end. @return false only when a side ends without a connect point on the mesh;
  /// other failures are logged and passed over.
  /// @throws MhException (code 2) when a side's usable range does not hold a cut of its walk.
  bool CreateBoundaryEdgeInfoR(const double* tolerances, MhwReverseData& data);
  /// Closes both ends with front edges, after the rim edges of every fillet exist: along a border that crosses the
  /// centre line, along the border chain between two corners that lie on it, or by a new edge across the end.
  /// Border edges marked for the fillet and left unused lose the mark. @return false when a side has no rim edge,
  /// a corner is no boundary vertex or has no kernel vertex, or holds another kernel vertex already.
  bool CreateBoundaryEdgeInfoF(const double* tolerances, MhwReverseData& data);
  /// Sews the kernel edges of side 0 to those of side 1 of a fillet of one section, which gets no face.
  /// @return false for a fillet of several sections, or when the kernel refuses.
  bool StitchFakeFillet(const MhwReverseData& data) const;

  /// The fillet, terminal and side that continue a side of this one around the vertex blend at a terminal; the
  /// outputs stay as preset (-1, 0, 0, false) when there is none. Withdraws from rim use the trace connect point of
  /// a corner that both fillets claim.
  void GetNextFillet(MhwReverseData& data, TERMINAL terminal, SIDE side, long& nextId, TERMINAL& nextTerminal,
                     SIDE& nextSide, bool* useTrace);
  /// Whether the side ends at its own trace connect point, settling a corner that both neighbours claim by which
  /// point lies nearer the end section. @return false only for a null `useTrace`.
  bool JudgeToUseTraceConnectPoint(MhwReverseData& data, TERMINAL terminal, SIDE side, long nextId,
                                   TERMINAL nextTerminal, SIDE nextSide, bool* useTrace) const;
  /// Whether this fillet's trace connect point at a corner points at the other fillet. @return false only for a
  /// null `valid`.
  bool ValidateTraceConnectPoint(const MhwReverseData& data, TERMINAL terminal, SIDE side, TERMINAL otherTerminal,
                                 SIDE otherSide, long otherId, bool* valid) const;
  /// Whether the neighbours of the two sides at a terminal belong to different traces, or one trace with a third
  /// fillet between them.
  bool IsConnectToMultiTraces(MhwReverseData& data, TERMINAL terminal);

  // ---- Faces ----

  /// Makes the kernel face of the fillet on its boundary edges, with the surface method the options choose; does
  /// nothing for a fillet other than `s_iFilteringID` when that is set. Corners that the surface moves are moved.
  /// @param borderEdges kernel edges of border boundary edges, for the surface creator.
  /// @return false when the fillet has faces already, or the face is not made; the fillet is then unchanged.
  bool CreateZarFilletFace(const double* tolerances, const MhwReverseInternalSettings& settings, MhwReverseData& data,
                           _YX_BODY* body, const ZarEdgeSet& borderEdges);

  /// Whether the fillet is a sharp edge that the mesh has rounded; the driver decides it from the sections' radii.
  void SetSharpEdge(bool isSharp) { m_bSharpEdge = isSharp; }
  bool IsSharpEdge() const { return m_bSharpEdge; }

 private:
  // ---- Front edges ----

  /// Takes the border chain between the two corners of a terminal that both lie on a border, inside the safe box.
  /// @return 0, `done` telling whether the front list was set; 1 bad corners; 2 no box or the first walk failed; 3
  ///   the second walk or the joining failed.
  long ConnectBorderBoundaryEdgeBetweenConnectPoints(const double* tolerances, MhwReverseData& data, long terminal,
                                                     bool* done);
  /// Walks border edges marked for the fillet from one boundary vertex towards another, inside the box.
  /// @return false for an inconsistent network or after 1,000 steps.
  bool ConnectBoundaryVertexAlongBorder(const double* tolerances, const MhwReverseData& data, long terminal,
                                        const _fw_obb& box, const RvBoundaryVertex& from, const RvBoundaryVertex& to,
                                        bool& reached, std::vector<EdgeIDPair>& path) const;
  /// Unmarks the border edges at the front edges' ends that are marked for the fillet and in none of its lists.
  void CancelFTerminalRegionTypeForUnusedBorderEdge(MhwReverseData& data);
  /// Where the centre line runs out onto a border: the border edges through the hit, walked towards both corners
  /// and joined to those not reached. @return 0 (`done` whether the list was set); 1, 2, 3, 10, 11 as the steps fail.
  long ConnectBorderBoundaryEdgeAtCenter(const double* tolerances, MhwReverseData& data, long terminal,
                                         const long* corners, bool* done);
  /// Traces the centre line past a terminal for three trace steps and finds the Border edge it meets.
  /// @return 0; 10 when no Border edge holds the hit; 11 when the trace fails; 21 when a point test fails.
  long CheckCenterLineConnectingToBorder(const double* tolerances, const MhwReverseData& data, long terminal,
                                         bool* found, long* boundaryEdgeId, MhwPolygonPoint* hit,
                                         MhwReverseDataDef::SideType* side) const;
  /// The border chain through an edge, walked both ways inside the box up to the targets. @return 0; 1 after 1,000
  ///   steps.
  long CollectBoundaryEdgeFromCenter(const double* tolerances, const MhwReverseData& data, long terminal,
                                     long boundaryEdgeId, MhwReverseDataDef::SideType side, const _fw_obb& box,
                                     const long* targets, bool* reached, std::vector<EdgeIDPair>& chain) const;
  /// One new front edge across a terminal, from the corner of side 0 to that of side 1.
  /// @return 0; 11 section curve; 20 curve through points; 21 kernel edge; 31 no rim edge or not one kernel edge;
  ///   32-35 a corner's list of edges refused it.
  long CreateFTerminalBoundaryEdge(const double* tolerances, MhwReverseData& data, long terminal,
                                   _YX_VERTEX* kernelVertices[2][2], long cornerVertices[2][2],
                                   long cornerTriangles[2][2]);
  /// An oriented box around the end section that reaches a few radii past it, and that holds the end's corners on a
  /// border where one of them was carried onto the prolonged loose end of a sharp line. @return 0; 1 no section;
  ///   2 bad terminal; 5 or 6 when the box cannot be made.
  long GetTerminalSafeBoundingBox(const double* tolerances, const MhwReverseData& data, long terminal,
                                  _fw_obb* box) const;

  // ---- Rim edges ----

  /// The stretches of a side that another fillet shares, sorted, stretched to the ends of the usable range when
  /// they nearly reach them; `extendStart` and `extendEnd` tell whether each end may still be carried along the trace.
  void GetRelatedSharedRCurveFilletPairInfo(MhwReverseData& data, bool isSide0, long startSection, long endSection,
                                            long nextFilletAtStart, SIDE nextSideAtStart, long nextFilletAtEnd,
                                            SIDE nextSideAtEnd,
                                            std::vector<std::pair<std::pair<long, long>, int>>& ranges,
                                            bool& extendStart, bool& extendEnd);
  /// Cuts back the outermost rim edge of the longer side at an end where the two sides reach out very unequally.
  /// @param extensions lengths by [terminal][side]. @return false after a logged failure.
  bool RestrainInclinedExtension(const double* tolerances, MhwReverseData& data, const double (*extensions)[2]);

  long m_iId = -1;
  long m_iTraceID = -1;
  long m_aiConnectedVertexBlendID[2] = {-1, -1};
  std::deque<long> m_dqSectionIDInTrace;
  RvConnectPoint m_azConnectPoint[2][2];
  bool m_abConnectPointFromTrace[2][2] = {{false, false}, {false, false}};
  bool m_abAdhereToBoundary[2][2] = {{false, false}, {false, false}};
  mhns::RvBoundaryEdgeList<std::vector<EdgeIDPair>> m_avRTerminalEdge[2];
  mhns::RvBoundaryEdgeList<std::vector<EdgeIDPair>> m_avFTerminalEdge[2];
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

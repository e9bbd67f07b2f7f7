#pragma once

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "foundation/TbuRefCountPtr.h"
#include "mh_export.h"
#include "mh_polygon/JudgeEdgeBorder.h"
#include "mh_polygon/MhwNearestPointFinder.h"
#include "mh_polygon/MhwPolygonPoint.h"
#include "mh_polygon/MhwPolyline.h"
#include "reverse/MhwBaseRegion.h"
#include "reverse/MhwFillet.h"
#include "reverse/MhwReverseDataDef.h"
#include "reverse/MhwUserBoundary.h"
#include "reverse/MhwVertexBlend.h"
#include "reverse/RvBoundaryEdgeList.h"
#include "reverse/RvBoundaryVertex.h"
#include "reverse/RvConnectPoint.h"
#include "reverse/RvTraceSectionRangeInfo.h"
#include "reverse/ZarEdgeDir.h"
#include "vector/Vec3.h"

class MhwMultiTriangle;
class MhwReverseInternalSettings;
class RvResultLog;
template <class Element>
class ZarTempElementGroup;
namespace mhns {
class WalkMesh;
template <class T>
class TriangleWorkDataManager;
template <class T>
class VertexWorkDataManager;
}  // namespace mhns
struct _nw_curv;
struct _YX_ATTR;
struct _YX_BODY;
struct _YX_EDGE;
struct _YX_VERTEX;

/// The model that every stage of reverse engineering fills and reads: the tolerances of the run, the fillet traces
/// with their sections, the cylinders, the network of boundary edges and vertices, the border edges, the fillets,
/// vertex blends and base regions, and what later stages read back.
///
/// Elements refer to each other by id, which is the element's index in the model's array of its kind. Arrays only
/// grow, so an id stays valid; an element out of use is marked (a boundary edge Invalid, a boundary vertex
/// Invalid) and skipped by every loop. -30001 marks a mesh element that is not set, -1 an id, and the largest double
/// in x a point. Kernel elements belong to the kernel's model: the model deletes none when it is destroyed.
///
/// The border judge refers to a member of the model, so the model is neither copied nor moved.
class MH_API MhwReverseData {
 public:
  using RegionType = MhwReverseDataDef::RegionType;
  using SideType = MhwReverseDataDef::SideType;
  static constexpr RegionType RegionType_NotDefined = MhwReverseDataDef::RegionType_NotDefined;
  static constexpr RegionType RegionType_Fillet = MhwReverseDataDef::RegionType_Fillet;
  static constexpr RegionType RegionType_VertexBlend = MhwReverseDataDef::RegionType_VertexBlend;
  static constexpr RegionType RegionType_BaseRegion = MhwReverseDataDef::RegionType_BaseRegion;
  /// Kernel edges in their order of creation, so that a walk over them does not depend on addresses.
  using ZarEdgeSet = std::set<_YX_EDGE*, HandleLess>;

  // ==== Records of traces and sections ====

  class TriangleAreaInfo;
  /// Per triangle, the index of its list of area pieces.
  using TriangleAreaIndex = mhns::TriangleWorkDataManager<long int>;
  using TriangleAreaLists = std::vector<std::vector<TriangleAreaInfo>>;

  /// Which section of which trace, and whether it is met walking the trace in ascending order.
  class MH_API TraceSectionInfo {
   public:
    TraceSectionInfo() = default;
    TraceSectionInfo(long traceId, long sectionId, bool ascend)
        : m_iTraceID(traceId), m_iSectionID(sectionId), m_bAscend(ascend) {}

    long GetTraceID() const { return m_iTraceID; }
    void SetTraceID(long id) { m_iTraceID = id; }
    long GetSectionID() const { return m_iSectionID; }
    void SetSectionID(long id) { m_iSectionID = id; }
    bool IsAscend() const { return m_bAscend; }
    void SetIsAscend(bool ascend) { m_bAscend = ascend; }

   private:
    long m_iTraceID = -1;
    long m_iSectionID = -1;
    bool m_bAscend = true;
  };

  /// The path of one half of a section over the mesh, from the section's centre towards the rim of the strip: a
  /// point on a mesh edge for each passed edge, the triangles crossed, and where the half ends.
  class MH_API PassedPointsOnSection {
   public:
    PassedPointsOnSection() = default;

    /// Appends a point on a mesh edge; with `beforeTerminal` it becomes the last point before the terminal.
    void AddPoint(int edge, const double* point, bool beforeTerminal);
    void AddTriangle(long long triangle) { m_vllPassedTriangle.push_back(triangle); }
    /// Room for `count` points and the two triangles beside each.
    void Reserve(long count);
    /// Appends the points, those up to `terminalIndex` before the terminal, and the triangles, then sets the end.
    void SetAllInfo(long pointCount, const long* edges, const _fw_vec* points, long triangleCount,
                    const long* triangles, long terminalIndex, long terminalTriangle, _fw_vec terminalPoint,
                    bool onBoundary, bool onSharpEdge, bool lack);
    /// Appends what `SetAllInfo` takes, in its order.
    void GetAllInfo(std::vector<long>& edges, std::vector<_fw_vec>& points, std::vector<long>& triangles,
                    long& terminalIndex, long& terminalTriangle, _fw_vec& terminalPoint, bool& onBoundary,
                    bool& onSharpEdge, bool& lack) const;

    long GetPassedPointNum() const { return static_cast<long>(m_viPassedEdge.size()); }
    long GetPassedTriangleNum() const { return static_cast<long>(m_vllPassedTriangle.size()); }
    /// An index out of range logs a soft assertion and leaves the output alone.
    void GetPassedEdge(long index, int& edge) const;
    void GetPassedTriangle(long index, long long& triangle) const;
    void GetPassedPoint(long index, double* point) const;
    void SetPassedPoint(long index, const double* point);
    const std::vector<long long>& GetPassedTriangleArray() const { return m_vllPassedTriangle; }
    /// Copies every passed triangle.
    void GetPassedTriangleBeforeTerminal(std::vector<long long>& triangles) const { triangles = m_vllPassedTriangle; }

    void SetTerminalPoint(const double* point) { Copy3(point, m_adTerminalPoint); }
    void GetTerminalPoint(double* point) const { Copy3(m_adTerminalPoint, point); }
    Vec3 terminalPoint() const { return Vec3::From(m_adTerminalPoint); }
    bool IsSetTerminalPoint() const { return m_adTerminalPoint[0] != DBL_MAX; }
    void SetTerminalTriangle(long long triangle) { m_llTerminalTriangle = triangle; }
    long long GetTerminalTriangle() const { return m_llTerminalTriangle; }
    void SetTerminalIndex(long index) { m_iTerminalIndex = index; }
    long GetTerminalIndex() const { return m_iTerminalIndex; }

    void SetOnBoundary(bool value) { m_bOnBoundary = value; }
    bool IsOnBoundary() const { return m_bOnBoundary; }
    void SetOnSharpEdge(bool value) { m_bOnSharpEdge = value; }
    bool IsOnSharpEdge() const { return m_bOnSharpEdge; }
    void SetLack(bool value) { m_bLack = value; }
    bool IsLack() const { return m_bLack; }
    /// Set by the smoothing of a trace on a side whose terminal it moved out onto a border edge that the side was not
    /// known to end on, so far short of its length that a side ending on that edge lacks part of its fillet. Only the
    /// connection stage reads it, to judge the sides at a trace's ends; model files do not keep it.
    void SetCutOnBorder(bool value) { m_bCutOnBorder = value; }
    bool IsCutOnBorder() const { return m_bCutOnBorder; }
    void SetTouchParallelTrace(bool value) { m_bTouchParallelTrace = value; }
    bool IsTouchParallelTrace() const { return m_bTouchParallelTrace; }
    void SetOverlap(bool value) { m_bOverlap = value; }
    bool IsOverlap() const { return m_bOverlap; }

    void InsertRTerminalTriangle(long long triangle) { m_setRTerminalTriangle.insert(triangle); }
    std::set<long long>& GetRTerminalTriangle() { return m_setRTerminalTriangle; }
    const std::set<long long>& GetRTerminalTriangle() const { return m_setRTerminalTriangle; }
    void SetRTerminalTriangle(const std::set<long long>& triangles) { m_setRTerminalTriangle = triangles; }

    const std::vector<TraceSectionInfo>& GetTouchTraceSectionInfo() const { return m_vzTouchTraceSection; }
    std::vector<TraceSectionInfo>& ModifyTouchTraceSectionInfo() { return m_vzTouchTraceSection; }
    void SetTouchTraceSectionInfo(const std::vector<TraceSectionInfo>& sections) { m_vzTouchTraceSection = sections; }

    /// Forgets the passed points and triangles, the terminal index, the boundary flag and the terminal triangle;
    /// the terminal point and the other flags stay.
    void Clear();
    /// The length from `start` through the points up to the terminal index, and on to the terminal point when set.
    double CalcTotalLength(const double* start) const;

    // ---- Walking along the passed points ----

    /// Walks from `startPoint` in `startTriangle` along the passed points, and on to the terminal point, for an arc
    /// length of `distance`. The walk stops early at a passed edge that the model's judge calls a border edge and,
    /// with `stopAtAreaBoundary`, at the first area piece that a step crosses.
    /// @param index the last passed point walked past, -1 for none.
    /// @param triangles the triangles entered, `startTriangle` first, none twice in a row.
    /// @param triangle the triangle that holds the point.
    /// @param reached false when the points and the terminal ran out before the distance.
    /// @param collectTouchInfo keep this side's touch flag and touched sections up to date with the area crossed.
    /// @param walkMesh a flat copy of the model's mesh, when the caller has one, made with the border edges of the
    ///   model's judge, to read the passed edges' triangles and border marks from in place of the container's lists
    ///   and the judge's slots.
    /// @return false for a negative distance, a passed edge without triangles, an area index out of range or a
    ///   triangle that cannot be read; the touch information may have changed by then.
    bool GetPointByDistance(const MhwReverseData& data, const double* startPoint, long long startTriangle,
                            double distance, double* point, long& index, std::vector<long long>& triangles,
                            long long& triangle, bool& reached, const TriangleAreaIndex& areaIndex,
                            const TriangleAreaLists& areas, bool stopAtAreaBoundary, bool collectTouchInfo,
                            const mhns::WalkMesh* walkMesh = nullptr);
    /// Walks as GetPointByDistance, collecting touches, and makes the point reached this side's terminal, with the
    /// triangles walked as its passed triangles. Its boundary and sharp-edge flags, when set, are judged anew at the
    /// terminal triangle. @return false when the walk fails, or the terminal triangle's edges cannot be read.
    bool MoveTerminalPointByDistance(const MhwReverseData& data, const double* startPoint, long long startTriangle,
                                     double distance, double* point, bool& reached, const TriangleAreaIndex& areaIndex,
                                     const TriangleAreaLists& areas, bool stopAtAreaBoundary,
                                     const mhns::WalkMesh* walkMesh = nullptr);

   private:
    static void Copy3(const double* from, double* to) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
    }
    bool CheckPointIndex(long index) const;

    std::vector<long> m_viPassedEdge;
    std::vector<long long> m_vllPassedTriangle;
    std::vector<double> m_vdPassedPoint;
    long m_iTerminalIndex = -1;
    double m_adTerminalPoint[3] = {DBL_MAX, DBL_MAX, DBL_MAX};
    long long m_llTerminalTriangle = -30001;
    bool m_bOnBoundary = false;
    bool m_bOnSharpEdge = false;
    bool m_bLack = false;
    bool m_bCutOnBorder = false;
    std::set<long long> m_setRTerminalTriangle;
    bool m_bTouchParallelTrace = false;
    std::vector<TraceSectionInfo> m_vzTouchTraceSection;
    bool m_bOverlap = false;
  };

  /// One piece of a fillet strip on a mesh triangle: a segment in the triangle's affine parameters (s0, t0, s1,
  /// t1), a flag kept with it, the section that made it, and whether it belongs to a cylinder.
  class MH_API TriangleAreaInfo {
   public:
    TriangleAreaInfo() = default;
    TriangleAreaInfo(const double* segment, bool segmentFlag, const TraceSectionInfo& section, bool cylinder)
        : m_bSegmentFlag(segmentFlag), m_zTraceSectionInfo(section), m_bCylinder(cylinder) {
      SetAllData(segment, segmentFlag);
    }

    void GetAllData(double* segment, bool& segmentFlag) const {
      for (int i = 0; i < 4; ++i) segment[i] = m_adSegment[i];
      segmentFlag = m_bSegmentFlag;
    }
    void SetAllData(const double* segment, bool segmentFlag) {
      for (int i = 0; i < 4; ++i) m_adSegment[i] = segment[i];
      m_bSegmentFlag = segmentFlag;
    }
    const TraceSectionInfo& GetTraceSectionInfo() const { return m_zTraceSectionInfo; }
    TraceSectionInfo& ModifyTraceSectionInfo() { return m_zTraceSectionInfo; }
    void SetTraceSectionInfo(const TraceSectionInfo& section) { m_zTraceSectionInfo = section; }
    void SetCylinder(bool cylinder) { m_bCylinder = cylinder; }
    bool IsCylinder() const { return m_bCylinder; }

   private:
    double m_adSegment[4] = {0.0, 0.0, 0.0, 0.0};
    bool m_bSegmentFlag = true;
    TraceSectionInfo m_zTraceSectionInfo;
    bool m_bCylinder = false;
  };

  /// The two ends of a path along the maximum-curvature direction, in single precision. Ends are 0 and 1, unchecked.
  class MH_API MaxCurvaturePath {
   public:
    MaxCurvaturePath() = default;

    void SetTerminalPoint(long end, const double* point) {
      for (int i = 0; i < 3; ++i) m_afTerminalPoint[end][i] = static_cast<float>(point[i]);
    }
    void SetTerminalPoint(long end, const float* point) {
      for (int i = 0; i < 3; ++i) m_afTerminalPoint[end][i] = point[i];
    }
    void GetTerminalPoint(long end, float* point) const {
      for (int i = 0; i < 3; ++i) point[i] = m_afTerminalPoint[end][i];
    }
    void SetLengthToTerminal(long end, float length) { m_afLengthToTerminal[end] = length; }
    float GetLengthToTerminal(long end) const { return m_afLengthToTerminal[end]; }

   private:
    float m_afTerminalPoint[2][3] = {{0.0F, 0.0F, 0.0F}, {0.0F, 0.0F, 0.0F}};
    float m_afLengthToTerminal[2] = {0.0F, 0.0F};
  };

  /// Two fillets that share one rim, with their section ranges and sides, and the boundary edge made for it.
  class MH_API SharedRCurveFilletPair {
   public:
    SharedRCurveFilletPair(long firstFillet, const long* firstRange, bool firstAscend, long secondFillet,
                           const long* secondRange, bool secondAscend, long boundaryEdge)
        : m_iFillet{firstFillet, secondFillet},
          m_aiRange{{firstRange[0], firstRange[1]}, {secondRange[0], secondRange[1]}},
          m_bAscend{firstAscend, secondAscend},
          m_iBoundaryEdgeID(boundaryEdge) {}

    void GetSharedRCurveData(long& firstFillet, long* firstRange, bool& firstAscend, long& secondFillet,
                             long* secondRange, bool& secondAscend, long& boundaryEdge) const;
    void SetBoundaryEdgeID(long id) { m_iBoundaryEdgeID = id; }
    long GetBoundaryEdgeID() const { return m_iBoundaryEdgeID; }

   private:
    long m_iFillet[2];
    long m_aiRange[2][2];
    bool m_bAscend[2];
    long m_iBoundaryEdgeID;
  };

  /// A range of sections of a trace that lies in a vertex blend: an id, the first and the last section.
  class MH_API VBRangeInTrace {
   public:
    VBRangeInTrace() = default;
    explicit VBRangeInTrace(const long* data) { SetAllData(data); }

    void GetAllData(long* data) const {
      for (int i = 0; i < 3; ++i) data[i] = m_aiData[i];
    }
    void SetAllData(const long* data) {
      for (int i = 0; i < 3; ++i) m_aiData[i] = data[i];
    }
    /// By first section, then last section; the id takes no part.
    bool operator<(const VBRangeInTrace& other) const {
      return m_aiData[1] != other.m_aiData[1] ? m_aiData[1] < other.m_aiData[1] : m_aiData[2] < other.m_aiData[2];
    }

   private:
    long m_aiData[3] = {-1, -1, -1};
  };

  /// One cross-section of a fillet trace: its centre, plane and two halves, and what the fillet stages derive.
  class MH_API Section {
   public:
    Section();

    void SetCenter(const double* point) { Copy3(point, m_adCenter); }
    void GetCenter(double* point) const { Copy3(m_adCenter, point); }
    Vec3 centre() const { return Vec3::From(m_adCenter); }
    void SetRefPoint(const double* point) { Copy3(point, m_adRefPoint); }
    void GetRefPoint(double* point) const { Copy3(m_adRefPoint, point); }
    void SetPlaneNormal(const double* normal) { Copy3(normal, m_adPlaneNormal); }
    void GetPlaneNormal(double* normal) const { Copy3(m_adPlaneNormal, normal); }
    void SetMinCurvatureDir(const double* direction) { Copy3(direction, m_adMinCurvatureDir); }
    void GetMinCurvatureDir(double* direction) const { Copy3(m_adMinCurvatureDir, direction); }

    /// Side 0 or 1; another logs an error and gives side 0.
    const PassedPointsOnSection& GetPassedPoints(long side) const;
    Vec3 terminalPoint(long side) const { return GetPassedPoints(side).terminalPoint(); }
    PassedPointsOnSection& ModifyPassedPoints(long side);
    void SetPassedPoints(long side, const PassedPointsOnSection& points);
    void SetPassedPoints(long side, PassedPointsOnSection&& points);

    /// The triangles that the section passes, ascending, each once.
    const std::vector<long long>& GetPassedTriangle() const { return m_setPassedTriangle; }
    void SetPassedTriangle(const std::set<long long>& triangles) {
      m_setPassedTriangle.assign(triangles.begin(), triangles.end());
    }
    /// The given triangles, in any order and with repeats, become the passed ones.
    void ResetPassedTriangle(std::vector<long long> triangles);
    void AddPassedTriangle(long long triangle);

    /// The opening angle in degrees.
    void SetAngle(double angle) { m_dAngle = angle; }
    double GetAngle() const { return m_dAngle; }
    void SetCurvature(double curvature) { m_dCurvature = curvature; }
    double GetCurvature() const { return m_dCurvature; }
    void SetRadius(double radius) { m_dRadius = radius; }
    double GetRadius() const { return m_dRadius; }
    void SetLengthRound(double length) { m_dLengthRound = length; }
    double GetLengthRound() const { return m_dLengthRound; }

    void SetCenterTri(long long triangle) { m_llCenterTri = triangle; }
    void GetCenterTri(long long& triangle) const { triangle = m_llCenterTri; }
    long long GetCenterTri() const { return m_llCenterTri; }
    void SetFake(bool fake) { m_bFake = fake; }
    bool IsFake() const { return m_bFake; }
    /// The index in the trace before it was extended; -1 for a section added by extension.
    void SetOldId(long id) { m_iOldId = id; }
    long GetOldId() const { return m_iOldId; }
    bool IsExtended() const { return m_iOldId == -1; }
    void SetOrgId(long id) { m_iOrgId = id; }
    long GetOrgId() const { return m_iOrgId; }
    /// (kind, id): kind 0 for a fillet, 1 for a vertex blend, another value for neither.
    void SetFilletVertexBlendID(const std::pair<long, long>& owner) { m_pairFilletVertexBlendID = owner; }
    const std::pair<long, long>& GetFilletVertexBlendID() const { return m_pairFilletVertexBlendID; }

    void SetControlPoint(const std::vector<_fw_vec>& points) { m_vzControlPoint = points; }
    void AddControlPoint(const _fw_vec& point) { m_vzControlPoint.push_back(point); }
    void ClearControlPoint() { m_vzControlPoint.clear(); }
    const std::vector<_fw_vec>& GetControlPoint() const { return m_vzControlPoint; }

    // ---- Section geometry and section curves ----

    /// The point at `parameter` across the section: 0 is the far end of side 0, 1 that of side 1, and the centre
    /// lies at the share of side 0 in the whole length. @return false for a parameter outside [0, 1], a section
    /// without extent or points, or a walk that fails.
    bool GetPointByParameter(const MhwReverseData& data, double parameter, double* point,
                             const TriangleAreaIndex& areaIndex, const TriangleAreaLists& areas);
    /// The control points moved by the similarity of the section plane that takes the chord from the first to the
    /// last onto the chord from `newStart` to `newEnd`. A copy of them, with an error logged, when they are not
    /// `count` (at least 3) or a chord or the plane normal has no direction.
    std::vector<_fw_vec> GetModifiedControlPoint(int count, const double* newStart, const double* newEnd) const;
    /// The passed triangles of both sides become the set, unset ones left out.
    void SetPassedTriangle();
    void AddPassedTriangle(const std::set<long long>& triangles);
    void GetPassedTriangleAndAdd2(std::set<long long>& triangles) const {
      triangles.insert(m_setPassedTriangle.begin(), m_setPassedTriangle.end());
    }
    /// Widens each passed triangle's range of sections in `ranges` to take in `sectionIndex`. `Ranges` is a
    /// std::map<long long, std::pair<long, long>> or a map with the same `try_emplace`.
    template <class Ranges>
    void GetPassedTriangleAndAdd(Ranges& ranges, long sectionIndex) const {
      for (const long long triangle : m_setPassedTriangle) {
        const auto [entry, added] = ranges.try_emplace(triangle, sectionIndex, sectionIndex);
        if (added) continue;
        entry->second.first = std::min(entry->second.first, sectionIndex);
        entry->second.second = std::max(entry->second.second, sectionIndex);
      }
    }

    /// A cubic through the control points, re-fitted between `start` and `end`, which may first move onto the
    /// kernel edges next to them where the section plane crosses those, and then onto the one face of that edge.
    /// @param tolerances [0] distances, [1] unit vectors and the kernel's calls.
    /// @param startDirection, endDirection when given, that end needs no direction of its own.
    /// @param maxMove the farthest an end may move; negative for no limit.
    /// @param startEdges, endEdges with each edge whether parameters count along it.
    /// @param keepOnEdges leaves moved ends on the edges and checks no end direction.
    /// @param noProjectEdges edges whose face must not receive an end.
    /// @param startHit, endHit (index in the chain, parameter along it) of the edge met; (-1, -1.0) for none.
    /// @param curve the caller's, written only on success.
    /// @return false, with an error logged, for a missing end, a plane without normal, too few control points, an
    ///   end without direction or a failed interpolation.
    bool CreateSectionCurve(const double* tolerances, int count, const double* start, const double* end,
                            const double* startDirection, const double* endDirection, bool snapStart, bool snapEnd,
                            double maxMove, const std::vector<std::pair<ZarEdgeDir, bool>>& startEdges,
                            const std::vector<std::pair<ZarEdgeDir, bool>>& endEdges, bool keepOnEdges,
                            const ZarEdgeSet& noProjectEdges, std::pair<int, double>& startHit,
                            std::pair<int, double>& endHit, _nw_curv** curve) const;
    /// The same with the model's count of section control points, no snapping and no edges.
    bool CreateSectionCurve(const double* tolerances, MhwReverseData& data, const double* start, const double* end,
                            const double* startDirection, const double* endDirection, bool keepOnEdges,
                            _nw_curv** curve) const;

   private:
    static void Copy3(const double* from, double* to) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
    }

    double m_adCenter[3] = {DBL_MAX, DBL_MAX, DBL_MAX};
    double m_adRefPoint[3] = {DBL_MAX, DBL_MAX, DBL_MAX};
    double m_adPlaneNormal[3] = {0.0, 0.0, 0.0};
    double m_adMinCurvatureDir[3] = {0.0, 0.0, 0.0};
    std::vector<PassedPointsOnSection> m_vzPassedPoints;
    // An ordered set kept as a sorted run: a section passes a few hundred triangles, is read in order and is mostly
    // thrown away with its trace, and a tree cost an allocation for each of them.
    std::vector<long long> m_setPassedTriangle;
    double m_dAngle = 0.0;
    double m_dCurvature = 0.0;
    double m_dRadius = 0.0;
    long long m_llCenterTri = -30001;
    bool m_bFake = false;
    double m_dLengthRound = 0.0;
    std::vector<_fw_vec> m_vzControlPoint;
    std::pair<long, long> m_pairFilletVertexBlendID{-1, -1};
    long m_iOldId = -1;
    long m_iOrgId = -1;
  };

  /// One fillet trace: its sections in order, the vertex-blend ranges on it and, at each end and side, what it
  /// meets. Indices (end, side) other than 0 and 1 log an error; a setter then stores nothing and a getter answers
  /// the entry (0, 0).
  class MH_API Trace {
   public:
    Trace() = default;

    long GetID() const { return m_iId; }
    void SetID(long id) { m_iId = id; }
    void SetConvex(bool convex) { m_bConvex = convex; }
    bool IsConvex() const { return m_bConvex; }

    int GetSectionNum() const { return static_cast<int>(m_dqSection.size()); }
    /// Not checked.
    const Section& GetSection(int index) const { return m_dqSection[index]; }
    Section& ModifySection(int index) { return m_dqSection[index]; }
    const std::deque<Section>& GetSectionArray() const { return m_dqSection; }
    void SetSection(const std::deque<Section>& sections) { m_dqSection = sections; }
    void AddSectionForward(Section section) { m_dqSection.push_back(std::move(section)); }
    void AddSectionBackward(Section section) { m_dqSection.push_front(std::move(section)); }
    /// Gives each section its present index as its old id.
    void SetOldId();

    const std::vector<VBRangeInTrace>& GetVBRangeInTrace() const { return m_vzVBRangeInTrace; }
    std::vector<VBRangeInTrace>& ModifyVBRangeInTrace() { return m_vzVBRangeInTrace; }
    void SetVBRangeInTrace(const std::vector<VBRangeInTrace>& ranges) { m_vzVBRangeInTrace = ranges; }
    void AddVBRangeInTrace(const VBRangeInTrace& range) { m_vzVBRangeInTrace.push_back(range); }
    /// A stable sort by first and last section.
    void SortVBRangeInTrace();

    void SetConnectPoint(int end, int side, const RvConnectPoint& point);
    const RvConnectPoint& GetConnectPoint(int end, int side) const;
    RvConnectPoint& ModifyConnectPoint(int end, int side);
    void SetSectionIDJustBeforeConnectPoint(int end, int side, long id);
    long GetSectionIDJustBeforeConnectPoint(int end, int side) const;

    /// x, y, z of each point by which a side runs on from its last section.
    const std::vector<double>& GetExtraPoints(int end, int side) const;
    void SetExtraPoints(int end, int side, const std::vector<double>& points);
    void ClearExtraPoints(int end, int side) { m_avdExtraPoints[end * 2 + side].clear(); }
    const std::vector<long>& GetExtraTriangle(int end, int side) const;
    void SetExtraTriangle(int end, int side, const std::vector<long>& triangles);
    void ClearExtraTriangle(int end, int side) { m_aviExtraTriangle[end * 2 + side].clear(); }
    const std::set<long>& GetExtraTriangleAll(int end, int side) const;
    void SetExtraTriangleAll(int end, int side, const std::set<long>& triangles);
    void ClearExtraTriangleAll(int end, int side) { m_asetExtraTriangleAll[end * 2 + side].clear(); }

    /// Sets the flag; nothing clears it.
    void SetTarget() { m_bTarget = true; }
    bool IsTarget() const { return m_bTarget; }
    void SetEnterPlaneRegionCenter(long end, bool enters) { m_abEnterPlaneRegionCenter[end] = enters; }
    bool EnterPlaneRegionCenter(long end) const { return m_abEnterPlaneRegionCenter[end]; }
    void SetEnterPlaneRegionTerminal(long end, long side, bool enters) {
      m_abEnterPlaneRegionTerminal[end * 2 + side] = enters;
    }
    bool EnterPlaneRegionTerminal(long end, long side) const { return m_abEnterPlaneRegionTerminal[end * 2 + side]; }
    void SetOrgId(long id) { m_iOrgId = id; }
    long GetOrgId() const { return m_iOrgId; }

    // ---- Trace geometry ----

    /// Adds the passed triangles of every section, front to back.
    void CollectPassedTriangle(std::set<int>& triangles) const;

   private:
    long m_iId = -1;
    bool m_bConvex = true;
    std::deque<Section> m_dqSection;
    std::vector<VBRangeInTrace> m_vzVBRangeInTrace;
    RvConnectPoint m_azConnectPoint[4];
    long m_aiSectionIDJustBeforeConnectPoint[4] = {-1, -1, -1, -1};
    std::vector<double> m_avdExtraPoints[4];
    std::vector<long> m_aviExtraTriangle[4];
    std::set<long> m_asetExtraTriangleAll[4];
    bool m_bTarget = false;
    bool m_abEnterPlaneRegionCenter[2] = {false, false};
    bool m_abEnterPlaneRegionTerminal[4] = {false, false, false, false};
    long m_iOrgId = -1;
  };

  /// A cylindrical stretch between fillets. Ends per (end, side) are checked as for a trace; the per-end flags are not.
  class MH_API Cylinder {
   public:
    Cylinder() = default;

    long GetID() const { return m_iId; }
    void SetID(long id) { m_iId = id; }
    int GetSectionNum() const { return static_cast<int>(m_dqSection.size()); }
    const Section& GetSection(int index) const { return m_dqSection[index]; }
    Section& ModifySection(int index) { return m_dqSection[index]; }
    const std::deque<Section>& GetSectionArray() const { return m_dqSection; }
    void SetSection(const std::deque<Section>& sections) { m_dqSection = sections; }

    void SetConnectPoint(int end, int side, const RvConnectPoint& point);
    const RvConnectPoint& GetConnectPoint(int end, int side) const;

    void SetConnectToRoundFillet(int end, bool connects) { m_abConnectToRoundFillet[end] = connects; }
    bool IsConnectToRoundFillet(int end) const { return m_abConnectToRoundFillet[end]; }
    void SetConnectFilletID(int end, long id) { m_aiConnectFilletID[end] = id; }
    long GetConnectFilletID(int end) const { return m_aiConnectFilletID[end]; }
    void SetConnectToAscendSide(int end, bool ascend) { m_abConnectToAscendSide[end] = ascend; }
    bool IsConnectToAscendSide(int end) const { return m_abConnectToAscendSide[end]; }

   private:
    long m_iId = -1;
    std::deque<Section> m_dqSection;
    RvConnectPoint m_azConnectPoint[4];
    bool m_abConnectToRoundFillet[2] = {false, false};
    long m_aiConnectFilletID[2] = {-1, -1};
    bool m_abConnectToAscendSide[2] = {true, true};
  };

  // ==== Records of the boundary-edge network ====

  /// The kernel edge of a boundary edge nearest to a point.
  struct ClosestPointForEdge {
    _YX_EDGE* edge = nullptr;
    double parameter = 0.0;
    double distance = DBL_MAX;
  };

  /// One edge of the network between regions: a polyline on the mesh between two boundary vertices, realised by a
  /// chain of directed kernel edges, which it holds by counted reference and does not delete.
  class MH_API BoundaryEdge {
   public:
    enum Type : std::int32_t {
      /// The rim of a fillet, where it meets a neighbour lengthwise.
      Rterminal = 0,
      /// The front end of a fillet, across the strip.
      Fterminal = 1,
      Spring = 2,
      /// Laid on a border edge.
      Border = 3,
      /// Out of use.
      Invalid = 4,
    };

    BoundaryEdge(Type type, long id) : m_iId(id), m_eType(type) {}

    long GetID() const { return m_iId; }
    void SetID(long id) { m_iId = id; }
    Type GetType() const { return m_eType; }
    void SetType(Type type) { m_eType = type; }
    bool IsInvalid() const { return m_eType == Invalid; }
    long GetBorderEdgeID() const { return m_iBorderEdgeID; }
    void SetBorderEdgeID(long id) { m_iBorderEdgeID = id; }
    long GetAreaID() const { return m_iAreaID; }
    void SetAreaID(long id) { m_iAreaID = id; }
    bool GetUseTracePoint() const { return m_bUseTracePoint; }
    void SetUseTracePoint(bool use) { m_bUseTracePoint = use; }

    /// Meant for Border edges: on another type these log an error and go on.
    const std::vector<long long>& GetPassedEdgeIDArray() const;
    const std::vector<long long>& GetPassedVertexIDArray() const;
    void SetPassedEdgeIDArray(const std::vector<long long>& edges);
    void SetPassedVertexIDArray(const std::vector<long long>& vertices);

    // ---- Ends and sides ----

    /// The boundary vertex at end 0 or 1; not checked.
    long GetConnectedBoundaryVertexID(long end) const { return m_aiConnectedBoundaryVertexID[end]; }
    /// Stores the vertex of an end; a vertex without a valid point on the mesh gets that end of the polyline.
    void SetConnectedBoundaryVertexID(long end, long vertexId, MhwReverseData& model);
    /// Which end lies at the vertex, the start first. @return 0; 1 with an error and `end` untouched when neither.
    long GetBoundaryVertexConnectedSide(long vertexId, long& end) const;
    void SetRegion(long side, RegionType type, long regionId) {
      m_aeRegionType[side] = type;
      m_aiRegionID[side] = regionId;
    }
    RegionType GetRegionType(long side) const { return m_aeRegionType[side]; }
    long GetRegionID(long side) const { return m_aiRegionID[side]; }

    /// From the edge that ends at a vertex, the next edge around a region's loop there, and its far vertex.
    /// @return false, with an error logged, when there is none or its far vertex cannot be found.
    bool GetNextBoundaryEdgeAroundRegion(const MhwReverseData& data, long vertexId, bool reverse, long& nextEdge,
                                         long& nextVertex) const;

    // ---- Kernel edges ----

    const std::vector<ZarEdgeDir>& GetZarEdgeArray() const { return m_vzZarEdgeDir; }
    void SetZarEdgeArray(const std::vector<ZarEdgeDir>& edges) { m_vzZarEdgeDir = edges; }
    void SetZarOneEdge(const ZarEdgeDir& edge) { m_vzZarEdgeDir.assign(1, edge); }
    /// Replaces the entry at `index` by the given edges; an index past the end changes nothing.
    void ReplaceZarEdgeArray(const std::vector<ZarEdgeDir>& edges, std::size_t index);
    void ClearZarEdgeArray() { m_vzZarEdgeDir.clear(); }
    /// Where the chain starts and ends, seen through the directions; null without kernel edges.
    _YX_VERTEX* GetZarStartVertex() const;
    _YX_VERTEX* GetZarEndVertex() const;
    /// Gives the single kernel edge a copy of the curve, reversed for an edge used backwards.
    /// @return 0; 1 with several kernel edges, 2 with none; 99 after an exception.
    long UpdateOneZarEdgeGeomery(_nw_curv* curve);
    /// The kernel edge nearest to the point. @return false without kernel edges or when one cannot be projected on.
    bool CalcClosestPoint(const double* tolerances, const double* point, ClosestPointForEdge& closest) const;

    // ---- Polyline and interference ----

    const MhwPolyline& GetPolyline() const { return m_zPolyline; }
    /// Stores the polyline and nothing else.
    void SetPolyline(const MhwPolyline& polyline) { m_zPolyline = polyline; }
    /// Stores the polyline and its triangles in the model's index.
    void SetPolyline(MhwReverseData& model, const MhwPolyline& polyline);
    /// Stores the polyline and rebuilds this edge's interference on both sides. @return 0; 1 when the test fails,
    /// with the polyline stored and the relation as it was.
    long SetPolylineWithMaintenance(const double* tolerances, MhwReverseData& model, const MhwPolyline& polyline);
    /// Lays the polyline onto the mesh, snaps its ends onto nearby mesh edges, stores it and adds the interference
    /// found. @return 0; the steps log their failures.
    long CreatePolyline(const double* tolerances, MhwReverseData& model, MhwPolyline polyline, bool& interfere);
    /// The other valid edges whose polylines meet `polyline`; only sets `interfere` and appends to `ids`.
    /// @return 0; 1 for an empty polyline.
    long CheckBoundaryEdgesInterfere(const double* tolerances, double averageEdgeLength, const MhwReverseData& model,
                                     const MhwPolyline& polyline, bool& interfere, std::vector<long>& ids) const;
    /// The mesh triangle at end 0 or 1 of the polyline. @return 0; 1 when empty; 2 for another end; 3 when that
    /// point does not lie inside a triangle.
    long GetTerminalTriId(int end, long& triangle) const;

    void SetInterference(bool interfere) { m_bInterfere = interfere; }
    bool IsInterfere() const { return m_bInterfere; }
    const std::set<long>& GetInterferenceBoundaryEdge() const { return m_setInterferenceBoundaryEdge; }
    void SetInterferenceBoundaryEdge(const std::set<long>& ids) { m_setInterferenceBoundaryEdge = ids; }
    /// Leaves the flag alone.
    void AddInterferenceBoundaryEdge(long id) { m_setInterferenceBoundaryEdge.insert(id); }
    /// Erases the id; an empty set then clears the flag.
    void RemoveInterferenceBoundaryEdge(long id) {
      m_setInterferenceBoundaryEdge.erase(id);
      if (m_setInterferenceBoundaryEdge.empty()) m_bInterfere = false;
    }

    // ---- Geometry and trimming ----

   private:
    long m_iId;
    Type m_eType;
    long m_iBorderEdgeID = -1;
    std::vector<long long> m_viPassedEdgeID;
    std::vector<long long> m_viPassedVertexID;
    long m_iAreaID = -1;
    long m_aiConnectedBoundaryVertexID[2] = {-1, -1};
    RegionType m_aeRegionType[2] = {RegionType_NotDefined, RegionType_NotDefined};
    long m_aiRegionID[2] = {-1, -1};
    std::vector<ZarEdgeDir> m_vzZarEdgeDir;
    MhwPolyline m_zPolyline;
    bool m_bInterfere = false;
    std::set<long> m_setInterferenceBoundaryEdge;
    bool m_bUseTracePoint = false;
  };

  /// A sharp edge of the mesh or a boundary given by the user, as a chain of mesh edges and vertices from which
  /// boundary edges are made. Ends other than 0 and 1 log an error and act on end 0.
  class MH_API BorderEdge {
   public:
    /// How an end is connected: 0 it stops inside the surface, 1 on a free edge of the mesh, 2 it meets other
    /// border edges (the default).
    enum ConnectType : std::int32_t {
      ConnectType_Inside = 0,
      ConnectType_FreeEdge = 1,
      ConnectType_BorderEdge = 2,
    };

    /// A fillet corner that meets the border edge, read back from the fillet's connect point.
    struct MH_API ConnectingFilletInfo {
      /// The arc length along the border edge from its first point to the corner.
      double m_dPosition = -1.0;
      /// The mesh edge on which the corner lies.
      long m_iEdgeID = -1;
      long m_iFilletID = -1;
      /// The terminal and the side of the fillet's corner.
      long m_iForwardBackwardIndex = -1;
      long m_iAscendDescendIndex = -1;
      MhwPolygonPoint m_zPolyPnt;
      SideType m_eSide = MhwReverseDataDef::SideType_Unknown;
    };
    using ConnectingFilletInfoPair = std::pair<ConnectingFilletInfo, SideType>;

    BorderEdge() = default;

    long GetID() const { return m_iId; }
    void SetID(long id) { m_iId = id; }
    bool IsSharpEdge() const { return m_bSharpEdge; }
    void SetSharpEdge(bool sharp) { m_bSharpEdge = sharp; }
    long GetAreaID(long side) const { return m_aiAreaID[side]; }
    void SetAreaID(long side, long id) { m_aiAreaID[side] = id; }
    double GetLength() const { return m_dLength; }
    void SetLength(double length) { m_dLength = length; }
    void SetRetrimmed(bool retrimmed) { m_bRetrimmed = retrimmed; }
    bool IsRetrimmed() const { return m_bRetrimmed; }
    /// Marks the border edge removed; nothing clears it.
    void Remove() { m_bRemoved = true; }
    bool IsRemoved() const { return m_bRemoved; }
    const MhwPolyline& GetPolyline() const { return m_zPolyline; }
    void SetPolyline(const MhwPolyline& polyline) { m_zPolyline = polyline; }

    void SetConnectedVertexID(int end, long long vertex);
    long long GetConnectedVertexID(int end) const;
    void SetConnectType(int end, ConnectType type);
    ConnectType GetConnectType(int end) const;
    bool IsOnFreeEdge(int end) const { return GetConnectType(end) == ConnectType_FreeEdge; }

    void AddEdgeFront(long edge) { m_dqPassedEdgeID.push_front(edge); }
    void AddEdgeBack(long edge) { m_dqPassedEdgeID.push_back(edge); }
    void AddVertexFront(long vertex) { m_dqPassedVertexID.push_front(vertex); }
    void AddVertexBack(long vertex) { m_dqPassedVertexID.push_back(vertex); }
    const std::deque<long>& GetPassedEdgeID() const { return m_dqPassedEdgeID; }
    const std::deque<long>& GetPassedVertexID() const { return m_dqPassedVertexID; }
    void SetPassedEdgeID(const std::deque<long>& edges) { m_dqPassedEdgeID = edges; }
    void SetPassedVertexID(const std::deque<long>& vertices) { m_dqPassedVertexID = vertices; }
    long GetEdgeNum() const { return static_cast<long>(m_dqPassedEdgeID.size()); }

    const std::vector<long>& GetBoundaryEdgeIDArray() const { return m_viBoundaryEdgeID.Get(); }
    void SetBoundaryEdgeIDArray(const std::vector<long>& ids) { m_viBoundaryEdgeID.Set(ids); }
    void AddBoundaryEdgeIDArray(long id) {
      m_viBoundaryEdgeID.Modify([id](std::vector<long>& ids) { ids.push_back(id); });
    }
    void SetOneBoundraryEdgeID(long id) { m_viBoundaryEdgeID.Set({id}); }
    const std::vector<long>& GetBoundaryVertexIDArray() const { return m_viBoundaryVertexID; }
    void SetBoundaryVertexIDArray(const std::vector<long>& ids) { m_viBoundaryVertexID = ids; }
    const std::vector<ConnectingFilletInfoPair>& GetConnectingFilletInfoPairArray() const {
      return m_vConnectingFilletInfoPair;
    }
    void SetConnectingFilletInfoPairArray(const std::vector<ConnectingFilletInfoPair>& infos) {
      m_vConnectingFilletInfoPair = infos;
    }

    /// Appends a point on each passed mesh vertex in order; once retrimmed, `polyline` becomes the stored one.
    void CalcPolyline(tbx::TbmTriangleSet* mesh, MhwPolyline& polyline) const;

    // ---- Geometry and trimming ----

    /// A chain of border edges: each with whether it runs in the chain's direction.
    using Sequence = std::deque<std::pair<long, bool>>;
    /// A fillet corner on a chain: the corner, the border edge that holds it and its arc length along the chain.
    struct SequenceFilletInfo {
      ConnectingFilletInfo info;
      long borderEdge = -1;
      double position = 0.0;
    };

    /// Appends the valid boundary edges laid on the border edge, by id.
    static void CollectBorderBoundaryEdges(MhwReverseData& data, long borderEdgeId, std::vector<long>& ids);
    /// Maps every passed mesh edge of the border edges that are not removed to its border edge; the later wins.
    static void PrepareEdgeToBorderEdgeMap(MhwReverseData& data, std::map<long, long>& edgeToBorderEdge);
    /// The border edge and its boundary edge on which a fillet's connect point lies, and the point on its mesh edge.
    /// @return 0; 1 for a point on neither a free nor a sharp edge; 2 for an edge of no border edge; 3 when the test
    ///   of a polyline fails; 4 when no boundary edge holds the point.
    static long FindConnectPointBorderBE(MhwReverseData& data, const RvConnectPoint& point,
                                         std::map<long, long>& edgeToBorderEdge, long* borderEdgeId,
                                         long* boundaryEdgeId, MhwPolygonPoint* onEdge);
    /// The nearest point to `point` on the boundary edges laid on border edges that can be walked to from the
    /// vertex, no farther than five times its distance from it. @return 0; 10 when there is none.
    static long FindNearestPointBorderBE(MhwReverseData& data, const double* point, long boundaryVertexId,
                                         long* boundaryEdgeId, MhwPolygonPoint* nearest);
    /// The border edge at one end of a chain, which of its ends that is and how it is connected; for a loose end
    /// also its polyline, its tip and the direction out of it. @return 0; -1 for a connected end; 20 for a polyline
    ///   of fewer than two points.
    static int GetTerminalBorderEdgeInfo(int end, MhwReverseData& data, const Sequence& sequence, long* borderEdgeId,
                                         int* side, int* connectType, MhwPolyline* polyline, MhwPolygonPoint* tip,
                                         double* direction);
    /// Cuts the border edge at the point of its polyline nearest to the connect point, keeping the tail or the head.
    /// @return 0; 1 when no nearest point is found; 2 when the cut fails.
    static long TrimBorderEdge(tbx::TbmTriangleSet* mesh, BorderEdge& edge, const RvConnectPoint& point, bool keepTail);
    /// Cuts the loose ends of a chain back to the outermost corners, given in order along it, or removes the chain.
    /// @return 0; 1 when an end cannot be read; 11 or 12 when a cut at end 0 or 1 fails.
    static long TrimTerminalBorderEdge(MhwReverseData& data, const Sequence& sequence,
                                       const std::vector<SequenceFilletInfo>& corners, std::vector<long>& removed,
                                       std::vector<long>& trimmed);

    // ---- Boundary information and fillets at disconnected border edges ----

    /// Cuts every border edge that is not removed where fillet corners meet it, and makes Border boundary edges of
    /// the pieces, with boundary vertices and kernel vertices shared where border edges meet. Failures of single
    /// border edges are logged. @return false when the ids are not the indices, or a work-data slot fails.
    static bool CreateBoundaryEdgeInfoAll(const double* tolerances, std::vector<BorderEdge>& borderEdges,
                                          MhwReverseData& data);
    /// One list for each border edge of the fillet corners that lie on it. @return true.
    static bool CollectConnectingFilletInfo(MhwReverseData& data,
                                            std::vector<std::vector<ConnectingFilletInfo>>& infos);
    /// The boundary edges, boundary vertices and kernel elements of this border edge, cut at its corners.
    /// @param boundaryVertexAt, kernelVertexAt what earlier border edges made at a mesh vertex.
    /// @return 0, or the code of the step that failed; what was made before stays.
    long CreateBorderEdgeInfo(const double* tolerances, MhwReverseData& data, std::vector<ConnectingFilletInfo>& infos,
                              mhns::VertexWorkDataManager<long>& boundaryVertexAt,
                              mhns::VertexWorkDataManager<_YX_VERTEX*>& kernelVertexAt);
    /// Marks the fillet corners that lie on chains of sharp border edges with a loose end. @return true.
    static bool AdhereFilletToDisconnectedBorderEdge(MhwReverseData& data);
    /// Continues each loose end of a chain of sharp border edges to the prolonged rim of its outermost fillet, or
    /// cuts it back to its last fillet corner, or drops a chain that holds too few. @return true; failures are logged.
    static bool TrimDisconnectedBorderEdge(MhwReverseData& data);
    /// The chains of sharp border edges with a loose end, in the order of their first edges.
    static std::vector<Sequence> CollectDisconnectedSequences(MhwReverseData& data);

   private:
    static bool CheckEnd(int end);
    static long TrimDisconnectedBorderEdgeSequence(MhwReverseData& data, Sequence& sequence);
    static long CollectConnectingFilletInfoInBorderEdges(MhwReverseData& data, const std::vector<long>& ids,
                                                         std::map<long, std::vector<ConnectingFilletInfo>>& infos);

    long m_iId = -1;
    bool m_bSharpEdge = true;
    long m_aiAreaID[2] = {-1, -1};
    long long m_aiConnectedVertexID[2] = {-30001, -30001};
    ConnectType m_aeConnectType[2] = {ConnectType_BorderEdge, ConnectType_BorderEdge};
    std::deque<long> m_dqPassedEdgeID;
    std::deque<long> m_dqPassedVertexID;
    double m_dLength = 0.0;
    mhns::RvBoundaryEdgeList<std::vector<long>> m_viBoundaryEdgeID;
    std::vector<long> m_viBoundaryVertexID;
    std::vector<ConnectingFilletInfoPair> m_vConnectingFilletInfoPair;
    bool m_bRetrimmed = false;
    MhwPolyline m_zPolyline;
    bool m_bRemoved = false;
  };

  /// The model's border judge: a 4-byte border type per mesh edge and a byte of flags per mesh vertex, in work-data
  /// slots that `AttachWorkData` attaches. Unattached, every query answers false and every setter fails. It reads
  /// the model's sharp-edge switch live. Copies share the slots; only the judge that attached them detaches them.
  class MH_API JudgeEdgeBorder : public mhns::JudgeEdgeBorder {
   public:
    JudgeEdgeBorder(MhwMultiTriangle& mesh, bool& enabled);
    JudgeEdgeBorder(const JudgeEdgeBorder& other);
    JudgeEdgeBorder& operator=(const JudgeEdgeBorder&) = delete;
    ~JudgeEdgeBorder() override;

    bool IsEnabled() const override { return *m_pbEnabled; }
    bool IsEdgeBorder(long long edge) const override;
    bool IsVertexOnBorderEdge(long long vertex) const override;
    bool IsVertexOnBorderEdgeTerminal(long long vertex) const override;
    bool CollectVertexOnBorderEdge(std::set<long long>& vertices) const override;
    bool CollectBorderEdge(std::set<long long>& edges) const override;

    /// Whether a border walk has stored any type for the edge.
    virtual bool IsEdgeAlreadyTraced(long long edge) const;
    virtual bool GetBorderEdgeType(long long edge, MhwReverseDataDef::BorderEdgeType& type) const;
    virtual bool SetBorderEdgeType(long long edge, MhwReverseDataDef::BorderEdgeType type);
    virtual bool SetVertexOnBorderEdge(long long vertex, bool onBorder);
    virtual bool SetVertexOnBorderEdgeTerminal(long long vertex, bool isTerminal);

    /// Attaches both slots when not yet attached and sets every vertex byte to 0; edge types stay.
    bool AttachWorkData();
    bool IsAttached() const;

   private:
    bool ReadVertexFlags(long long vertex, std::uint8_t& flags) const;
    bool SetVertexFlag(long long vertex, std::uint8_t bit, bool value);

    const bool* m_pbEnabled;
    MhwMultiTriangle* m_pzEdgeMesh;
    std::uint32_t m_nEdgeSlot = 0xFFFFFFFF;
    MhwMultiTriangle* m_pzVertexMesh;
    std::uint32_t m_nVertexSlot = 0xFFFFFFFF;
    /// Whether this judge attached the slots and so detaches them.
    bool m_bOwnsSlots = false;
  };

  /// Called by the stitching before the kernel merges two vertices, so that no boundary vertex keeps the one that goes.
  class MH_API ZarBrepChangeNotifier {
   public:
    explicit ZarBrepChangeNotifier(MhwReverseData* model = nullptr) : m_pzModel(model) {}
    void OnVertexMerged(_YX_VERTEX* removed, _YX_VERTEX* kept);

   private:
    MhwReverseData* m_pzModel;
  };

  // ==== The model ====

  MhwReverseData(MhwMultiTriangle& mesh, bool extractSharpEdge);
  MhwReverseData(const MhwReverseData&) = delete;
  MhwReverseData& operator=(const MhwReverseData&) = delete;
  ~MhwReverseData();

  // ---- Mesh and tolerances ----

  const MhwMultiTriangle* GetMultiTriangle() const { return m_pzMultiTriangle; }
  MhwMultiTriangle* ModifyMultiTriangle() { return m_pzMultiTriangle; }
  const MhwNearestPointFinder& GetNearestPointFinder() const { return m_zNearestPointFinder; }
  MhwNearestPointFinder& ModifyNearestPointFinder() { return m_zNearestPointFinder; }

  double GetTraceStep() const { return m_dTraceStep; }
  void SetTraceStep(double step) { m_dTraceStep = step; }
  double GetShiftDist() const { return m_dShiftDist; }
  void SetShiftDist(double distance) { m_dShiftDist = distance; }
  double GetZeroTol() const { return m_dZeroTol; }
  void SetZeroTol(double tolerance) { m_dZeroTol = tolerance; }
  double GetRadiusToCalcCurvature() const { return m_dRadiusToCalcCurvature; }
  void SetRadiusToCalcCurvature(double radius) { m_dRadiusToCalcCurvature = radius; }
  double& ModifyRadiusToCalcCurvature() { return m_dRadiusToCalcCurvature; }
  int GetSectionControlPoint() const { return m_iSectionControlPoint; }
  void SetSectionControlPoint(int count) { m_iSectionControlPoint = count; }
  double GetAverageEdgeLength() const { return m_dAverageEdgeLength; }
  /// Stores the mesh's average edge length.
  void CalcAverageEdgeLength();
  /// How far the scan's points stray from a smooth surface through their neighbours, as a share of the mean edge: the
  /// median of the vertices' quadric fitting errors. 0 until measured.
  double GetScanNoise() const { return m_dScanNoise; }
  /// A scan whose median vertex strays from the quadric through its neighbours by more than this share of the mean
  /// edge is noisy: the clean scans of machined parts stray by 0.001 to 0.007 of it, those with noise of a tenth of the
  /// edge along the normals by 0.1.
  static constexpr double kNoisyScanShare = 0.03;
  bool IsNoisyScan() const { return m_dScanNoise > kNoisyScanShare; }
  /// Whether those strays scatter about the surface as noise does: at half the vertices or more, the neighbours stray
  /// to the other side on the mean. A cast or organic mesh strays as far where its surface bends within the rings of
  /// the fit, but there neighbours stray alike. false until measured.
  bool GetScanStraysScatter() const { return m_bScanStraysScatter; }
  /// Measures and stores the scan's noise, and whether its strays scatter, on a sample of its vertices.
  void CalcScanNoise();
  /// -1 until a gap tolerance is set.
  double GetTolGap() const { return m_dTolGap; }
  void SetTolGap(double gap) { m_dTolGap = gap; }
  double GetTolOffset() const { return m_dTolOffset; }
  void SetTolOffset(double offset) { m_dTolOffset = offset; }

  // ---- Traces and cylinders ----

  const std::vector<Trace>& GetTraceArray() const { return m_vzTrace; }
  std::vector<Trace>& ModifyTraceArray() { return m_vzTrace; }
  /// Ids are not checked.
  const Trace& GetTrace(int id) const { return m_vzTrace[id]; }
  Trace& ModifyTrace(int id) { return m_vzTrace[id]; }
  void ReserveTraceArray(int count) { m_vzTrace.reserve(count); }
  std::vector<Cylinder>& ModifyCylinderArray() { return m_vzCylinder; }
  const std::vector<Trace>& GetSavedTrace() const { return m_vzSavedTrace; }
  void SetSavedTrace(const std::vector<Trace>& traces) { m_vzSavedTrace = traces; }

  // ---- Boundary edges ----

  const std::vector<BoundaryEdge>& GetBoundaryEdgeArray() const { return m_vzBoundaryEdge; }
  std::vector<BoundaryEdge>& ModifyBoundaryEdgeArray() { return m_vzBoundaryEdge; }
  const BoundaryEdge& GetBoundaryEdge(int id) const { return m_vzBoundaryEdge[id]; }
  BoundaryEdge& ModifyBoundaryEdge(int id) { return m_vzBoundaryEdge[id]; }
  void ReserveBoundaryEdgeArray(int count) { m_vzBoundaryEdge.reserve(count); }

  /// Appends a bare boundary edge. @return its id.
  long CreateBoundaryEdge(BoundaryEdge::Type type);
  /// Makes a boundary edge along a polyline, with its kernel edge and kernel vertices, between two boundary
  /// vertices; an id below 0 asks for a new vertex of the type at the same index. Index 0 is the polyline's start.
  /// @return 0 with the new ids; 1 when the curve, the kernel edge or a kernel vertex is not made; 99 after an
  ///   exception, also for a Border edge without a border edge.
  long CreateBoundaryEdgeFromPolyline(const double* tolerances, MhwPolyline polyline, long colour,
                                      BoundaryEdge::Type type, long borderEdgeId, const long* boundaryVertexIds,
                                      const RvBoundaryVertex::Type* boundaryVertexTypes, const RegionType* regionTypes,
                                      const long* regionIds, long& newEdgeId, long* newBoundaryVertexIds,
                                      bool withMaintenance, bool curveFlag1, bool curveFlag2, bool medianSpacing);
  /// Takes the edge out of the network: off its vertices (a vertex left with none goes too), its kernel edges
  /// deleted unless kept, off every interference set, Invalid, with an empty polyline and no triangles.
  void RemoveBoundaryEdge(int id, bool keepZarEdges);

  // ---- Boundary vertices ----

  const std::vector<RvBoundaryVertex>& GetBoundaryVertexArray() const { return m_vzBoundaryVertex; }
  std::vector<RvBoundaryVertex>& ModifyBoundaryVertexArray() { return m_vzBoundaryVertex; }
  const RvBoundaryVertex& GetBoundaryVertex(int id) const { return m_vzBoundaryVertex[id]; }
  RvBoundaryVertex& ModifyBoundaryVertex(int id) { return m_vzBoundaryVertex[id]; }
  void ReserveBoundaryVertexArray(int count) { m_vzBoundaryVertex.reserve(count); }
  /// Appends a vertex. @return its id.
  long CreateBoundaryVertex(RvBoundaryVertex::Type type);
  /// Makes a vertex without edges Invalid and deletes its kernel vertex unless a kernel edge still uses it.
  /// @return 0; 1 while edges remain around it, or when the kernel vertex cannot be deleted.
  long RemoveBoundaryVertex(int id);

  // ---- Border edges and user boundaries ----

  const std::vector<BorderEdge>& GetBorderEdgeArray() const { return m_vzBorderEdge; }
  std::vector<BorderEdge>& ModifyBorderEdgeArray() { return m_vzBorderEdge; }
  std::vector<MhwUserBoundary>& ModifyUserBoundaryArray() { return m_vzUserBoundary; }

  const JudgeEdgeBorder& GetJudgeEdgeBorder() const { return m_zJudgeEdgeBorder; }
  JudgeEdgeBorder& ModifyJudgeEdgeBorder() { return m_zJudgeEdgeBorder; }
  bool IsExtractSharpEdge() const { return m_bExtractSharpEdge; }
  void SetExtractSharpEdge(bool extract) { m_bExtractSharpEdge = extract; }

  // ---- Fillets, vertex blends and base regions ----

  const std::vector<MhwFillet>& GetFilletArray() const { return m_vzFillet; }
  std::vector<MhwFillet>& ModifyFilletArray() { return m_vzFillet; }
  const MhwFillet& GetFillet(int id) const { return m_vzFillet[id]; }
  void ReserveFilletArray(int count) { m_vzFillet.reserve(count); }

  const std::map<long, MhwVertexBlend>& GetVertexBlendMap() const { return m_mapVertexBlend; }
  std::map<long, MhwVertexBlend>& ModifyVertexBlendMap() { return m_mapVertexBlend; }
  /// An entry already under the id stays as it was.
  void InsertVertexBlend(long id, const MhwVertexBlend& blend) { m_mapVertexBlend.emplace(id, blend); }

  const std::vector<MhwBaseRegion>& GetBaseRegionArray() const { return m_vzBaseRegion; }
  std::vector<MhwBaseRegion>& ModifyBaseRegionArray() { return m_vzBaseRegion; }
  const MhwBaseRegion& GetBaseRegion(int id) const { return m_vzBaseRegion[id]; }
  MhwBaseRegion& ModifyBaseRegion(int id) { return m_vzBaseRegion[id]; }
  void ReserveBaseRegionArray(int count) { m_vzBaseRegion.reserve(count); }
  /// Appends a region whose id is its index. The reference lasts only until the array grows again.
  MhwBaseRegion& CreateBaseRegion();

  const std::vector<SharedRCurveFilletPair>& GetSharedRCurveFilletPairArray() const {
    return m_vzSharedRCurveFilletPair;
  }
  std::vector<SharedRCurveFilletPair>& ModifySharedRCurveFilletPairArray() { return m_vzSharedRCurveFilletPair; }

  // ---- Where the records name boundary edges ----

  /// Which border edges, fillets, vertex blends and base regions name each boundary edge, for the id maintenance.
  class BoundaryEdgeReferenceIndex;
  /// Made on first use. The id maintenance keeps it in step with its own changes; any other change of those records
  /// has it rebuilt at its next use.
  BoundaryEdgeReferenceIndex& ModifyBoundaryEdgeReferenceIndex();

  // ---- The triangles of boundary edges ----

  const std::map<long, std::set<int>>& GetBEIDTriMap() const { return m_mapBEIDTri; }
  const std::map<long, std::set<int>>& GetBEIDTri() const { return m_mapBEIDTri; }
  void SetBEIDTri(long id, const std::set<int>& triangles);
  /// @return 1 when an entry was erased, 0 when there was none.
  unsigned long ClearBEIDTri(long id);
  /// The boundary edges whose triangle sets hold any of the triangles, by ascending id.
  std::vector<long> CollectBoundaryEdgesOnTriangles(const std::set<int>& triangles) const;

  // ---- Run modes, connection information and error regions ----

  bool IsPartialReverseMode() const { return m_bPartialReverseMode; }
  void SetPartialReverseMode(bool partial) { m_bPartialReverseMode = partial; }
  bool IsCalcConnectInfoMode() const { return m_bCalcConnectInfoMode; }
  void SetCalcConnectInfoMode(bool calculate) { m_bCalcConnectInfoMode = calculate; }

  void SetConnectInfo(const std::vector<RvTraceSectionRangeInfo>& ranges,
                      const std::vector<std::pair<bool, bool>>& flags, const std::vector<long>& first,
                      const std::vector<long>& second);
  void GetConnectInfo(std::vector<RvTraceSectionRangeInfo>& ranges, std::vector<std::pair<bool, bool>>& flags,
                      std::vector<long>& first, std::vector<long>& second) const;
  void SetConnectPointInfo(const std::vector<std::pair<RvConnectPoint, RvConnectPoint>>& first,
                           const std::vector<std::pair<RvConnectPoint, RvConnectPoint>>& second);
  void GetConnectPointInfo(std::vector<std::pair<RvConnectPoint, RvConnectPoint>>& first,
                           std::vector<std::pair<RvConnectPoint, RvConnectPoint>>& second) const;
  /// Pairs of a fillet index and a terminal.
  void SetTerminalFilletArray(const std::vector<std::pair<long, int>>& fillets) { m_vTerminalFillet = fillets; }
  const std::vector<std::pair<long, int>>& GetTerminalFilletArray() const { return m_vTerminalFillet; }
  /// Replaces the caller's set by the kernel edges of the fillets' front ends.
  void GetTerminalSectionEdgeArray(ZarEdgeSet& edges) const { edges = m_setTerminalSectionEdge; }
  /// Gathers anew the kernel edges of the front edges of the terminal fillets.
  void SetTerminalSectionEdgeArray();

  void AddErrorRegionBESide(long boundaryEdgeId, long side) { m_setErrorRegionBESide.emplace(boundaryEdgeId, side); }
  bool IsErrorRegionBESide(long boundaryEdgeId, long side) const {
    return m_setErrorRegionBESide.count({boundaryEdgeId, side}) != 0;
  }
  const std::vector<long>& GetErrorRegionId() const { return m_viErrorRegionId; }
  void SetErrorRegionId(const std::vector<long>& ids) { m_viErrorRegionId = ids; }
  const std::vector<long>& GetSegmentBaseRegionId() const { return m_viSegmentBaseRegionId; }
  void SetSegmentBaseRegionId(const std::vector<long>& ids) { m_viSegmentBaseRegionId = ids; }

  // ---- Kernel bookkeeping ----

  /// Adds the edge to the stitch-edge group, which the first mark creates in the current body.
  void MarkStitchEdge(_YX_EDGE* edge);
  void UnmarkStitchEdge(_YX_EDGE* edge);
  /// Deletes the group; the edges stay.
  void ClearStitchEdges();
  /// Replaces `edges` by the group's members in its order; without a group it stays as it is.
  void CollectStitchEdges(std::vector<_YX_EDGE*>* edges) const;
  _YX_ATTR* GetStitchEdgeGroup() const { return m_pzStitchEdgeGroup; }

  static long GetBaseRegionFaceColor();
  /// -1 when the colour cannot be made.
  static long GetFilletFaceColor();
  static long GetVertexBlendFaceColor();
  /// Deletes the kernel faces of every fillet. @return false at the first that fails.
  bool RemoveZarFilletFaceAll();
  /// Deletes the kernel faces of every vertex blend, logging failures. @return true.
  bool RemoveZarVertexBlendFaceAll();
  /// Gives the fillet faces and the vertex-blend faces the kernel's fillet attributes, polling for a cancel before each
  /// fillet face, whose recognition meshes it. @return true; false when cancelled, with the faces before it marked.
  bool AttachSpFilletAll(double maxRadius, double minAngleDegrees);
  /// The kernel's short-curve length, at least 100 times the first tolerance.
  static void GetShortCurveLen(const double* tolerances, double& length);

  // ---- Debug dumps; nothing is written without a debug directory ----

  void WriteDumpBoundaryEdge(const char* fileName) const;
  void WriteDumpBoundaryVertex(const char* fileName) const;
  void WriteDumpBorderEdge(const char* fileName) const;
  static void WriteDumpZarEdgeInBody(const char* fileName, _YX_BODY* body);
  void ShowConnectInfo() const;

  // ---- Walking, tracing and section geometry ----

  /// Follows the mesh from `start` in `startTriangle` to `end` in `endTriangle` along the plane through the chord
  /// and `direction`, first towards the side of `selector`, and if that leads away from the end or onto a border
  /// farther from it, towards the other. The triangles visited are added to `triangles`; `simplices` and
  /// `parameters` get the start triangle, then on success every edge crossed (its fraction from its first vertex,
  /// 0) and the end triangle.
  /// @param hitBoundary whether the walk ended on a free or border edge.
  /// @return false when no crossing is found, the walk leads away both ways, or after 1,001 steps.
  static bool TraceTriangleBetweenTwoPoint(const MhwMultiTriangle& mesh, const MhwReverseData& data,
                                           const double* start, const double* end, const double* selector,
                                           long startTriangle, long endTriangle, const double* direction,
                                           std::set<long long>& triangles, std::vector<MhSimplex>& simplices,
                                           std::vector<std::pair<double, double>>& parameters, bool& hitBoundary);
  /// The same walk, which appends the triangles that it visited to `triangles`, with repeats and in no order, and
  /// reads the mesh from `walkMesh` where that is a flat copy of it: the same steps, from records that lie together.
  static bool TraceTriangleBetweenTwoPoint(const MhwMultiTriangle& mesh, const MhwReverseData& data,
                                           const double* start, const double* end, const double* selector,
                                           long startTriangle, long endTriangle, const double* direction,
                                           std::vector<long long>& triangles, std::vector<MhSimplex>& simplices,
                                           std::vector<std::pair<double, double>>& parameters, bool& hitBoundary,
                                           const mhns::WalkMesh* walkMesh);

  // ---- Border-edge geometry and trimming ----

  // ---- Fillet faces and vertex-blend faces ----

  /// Makes the kernel faces of every fillet of several sections that is not deleted (and, in a partial run, is
  /// related), recording each in `log` (which may be null), then sews the kernel edges of every fillet of one
  /// section. The process meter moves from `progressStart` to `progressEnd`.
  /// @return false when the user cancelled (before a fillet; those made stay), otherwise true.
  bool CreateZarFilletFaceAll(const double* tolerances, _YX_BODY* body, const MhwReverseInternalSettings& settings,
                              long progressStart, long progressEnd, RvResultLog* log);
  /// Fills every vertex blend that is not deleted (and, in a partial run, is related) through its boundary loop.
  /// @return false when the user cancelled, otherwise true; failures of single blends are logged.
  bool ModifyZarVertexBlendFaceAll(const double* tolerances, const MhwReverseInternalSettings& settings,
                                   long progressStart, long progressEnd, RvResultLog* log);

 private:
  /// @return 0 when filled; -1 composite, -2 an emptied first loop, -3 no loop, -4 cancelled (passed over, the last
  ///   without an error); 1 no boundary loop;
  ///   3 the filling failed; 99 after an exception.
  long ModifyZarVertexBlendFace(const double* tolerances,
                                const tbx::TbuRefCountPtr<ZarTempElementGroup<_YX_EDGE*>>& sharpEdges,
                                const MhwReverseInternalSettings& settings, MhwVertexBlend& vertexBlend,
                                RvResultLog* log);

  MhwMultiTriangle* m_pzMultiTriangle;
  MhwNearestPointFinder m_zNearestPointFinder;
  double m_dTraceStep = 0.1;
  double m_dShiftDist = 0.01;
  double m_dZeroTol = 1e-12;
  double m_dRadiusToCalcCurvature = 0.1;
  /// The number that the driver sets, so that a section curve never reads an unset count.
  int m_iSectionControlPoint = 5;
  double m_dAverageEdgeLength = 0.0;
  double m_dScanNoise = 0.0;
  bool m_bScanStraysScatter = false;
  double m_dTolGap = -1.0;
  double m_dTolOffset = 1.0;
  std::vector<Trace> m_vzTrace;
  std::vector<Cylinder> m_vzCylinder;
  std::vector<BoundaryEdge> m_vzBoundaryEdge;
  std::vector<RvBoundaryVertex> m_vzBoundaryVertex;
  std::vector<BorderEdge> m_vzBorderEdge;
  std::vector<MhwFillet> m_vzFillet;
  std::map<long, MhwVertexBlend> m_mapVertexBlend;
  std::vector<MhwBaseRegion> m_vzBaseRegion;
  std::vector<SharedRCurveFilletPair> m_vzSharedRCurveFilletPair;
  std::map<long, std::set<int>> m_mapBEIDTri;
  /// The inverse of m_mapBEIDTri, so that a query costs what its triangles hold and not the whole network.
  std::map<int, std::set<long>> m_mapTriBEID;
  std::vector<MhwUserBoundary> m_vzUserBoundary;
  bool m_bExtractSharpEdge;
  JudgeEdgeBorder m_zJudgeEdgeBorder;
  bool m_bPartialReverseMode = false;
  bool m_bCalcConnectInfoMode = false;
  std::vector<RvTraceSectionRangeInfo> m_vzConnectRange;
  std::vector<std::pair<bool, bool>> m_vConnectRangeFlag;
  std::vector<std::pair<long, int>> m_vTerminalFillet;
  ZarEdgeSet m_setTerminalSectionEdge;
  std::vector<Trace> m_vzSavedTrace;
  std::vector<std::pair<RvConnectPoint, RvConnectPoint>> m_vConnectPointPair0;
  std::vector<std::pair<RvConnectPoint, RvConnectPoint>> m_vConnectPointPair1;
  std::vector<long> m_viConnectInfo0;
  std::vector<long> m_viConnectInfo1;
  std::set<std::pair<long, long>> m_setErrorRegionBESide;
  std::vector<long> m_viErrorRegionId;
  std::vector<long> m_viSegmentBaseRegionId;
  _YX_ATTR* m_pzStitchEdgeGroup = nullptr;
  std::unique_ptr<BoundaryEdgeReferenceIndex> m_pzBoundaryEdgeReferenceIndex;
};

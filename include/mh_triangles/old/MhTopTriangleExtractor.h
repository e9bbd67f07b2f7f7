#pragma once

#include <deque>
#include <list>
#include <map>
#include <vector>

#include "mh_export.h"
#include "mh_triangles/old/MhTpeSpaceDivider1D.h"

/// The edges that begin, end and cross at one height of the scan line, each by x.
class MH_API MhTpeEvent {
 public:
  using EdgeLists = std::map<double, std::vector<MhTpeEdge*>>;
  using EdgeSets = std::map<double, MhIdSet<MhTpeEdge>>;

  MhTpeEvent() = default;
  MhTpeEvent(const MhTpeEvent&) = default;
  MhTpeEvent& operator=(const MhTpeEvent&) = default;
  virtual ~MhTpeEvent() = default;

  void insert_new(const double& x, MhTpeEdge* e) { m_new[x].push_back(e); }
  void insert_delete(const double& x, MhTpeEdge* e) { m_delete[x].push_back(e); }
  void insert_cross(const double& x, MhTpeEdge* e) { m_cross[x].insert(e); }

  EdgeLists::iterator begin_new() { return m_new.begin(); }
  EdgeLists::iterator end_new() { return m_new.end(); }
  EdgeLists::iterator begin_delete() { return m_delete.begin(); }
  EdgeLists::iterator end_delete() { return m_delete.end(); }
  EdgeSets::iterator begin_cross() { return m_cross.begin(); }
  EdgeSets::iterator end_cross() { return m_cross.end(); }
  EdgeLists::const_iterator begin_new() const { return m_new.begin(); }
  EdgeLists::const_iterator end_new() const { return m_new.end(); }
  EdgeLists::const_iterator begin_delete() const { return m_delete.begin(); }
  EdgeLists::const_iterator end_delete() const { return m_delete.end(); }
  EdgeSets::const_iterator begin_cross() const { return m_cross.begin(); }
  EdgeSets::const_iterator end_cross() const { return m_cross.end(); }

 private:
  friend class MhTopTriangleExtractor;

  EdgeLists m_new;
  EdgeLists m_delete;
  EdgeSets m_cross;
};

/// Finds the triangles of a legacy mesh that show, wholly or in part, from far away in some direction.
///
/// A scan line sweeps the projection, strip by strip. The projected edges cut it into spans, and each span is sampled
/// once between two events; whatever is foremost there is visible, whichever way it faces.
class MH_API MhTopTriangleExtractor {
 public:
  explicit MhTopTriangleExtractor(MhMultiTriangle* mesh) { Init(mesh); }
  MhTopTriangleExtractor(const MhTopTriangleExtractor&) = delete;
  MhTopTriangleExtractor& operator=(const MhTopTriangleExtractor&) = delete;
  virtual ~MhTopTriangleExtractor() = default;

  /// Forgets the last result; the options stay.
  void Init();
  void Init(MhMultiTriangle* mesh);
  MhMultiTriangle* GetMultiTriangle() const { return m_mesh; }

  /// Stored for the host; the extraction is the same either way.
  void SetOptionCarePenetration(bool care) { m_carePenetration = care; }
  bool GetOptionCarePenetration() const { return m_carePenetration; }
  /// Also take the hindmost triangles.
  void SetOptionExtractBottomTriangle(bool extract) { m_extractBottom = extract; }
  bool GetOptionExtractBottomTriangle() const { return m_extractBottom; }

  /// `direction` points at the viewer and may have any length; zero means +z. Always returns 0.
  long ExtractTopTriangle(const double* direction);
  /// Replaces `out` by the result, in order of id.
  void GetVisibleTriangle(std::vector<MhTriangle*>& out) const;
  /// Replaces the content of another mesh by a copy of the result.
  void GetVisibleTriangle(MhMultiTriangle* out) const;

 private:
  friend struct MhLegacyTestAccess;

  static constexpr int kStripCount = 100;
  using RecordMap = std::map<MhTriangle*, MhTpeTriangle*>;
  using EventMap = std::map<double, MhTpeEvent>;
  using Event = EventMap::const_iterator;
  /// The active edge table: the edges that cut the scan line, from left to right.
  using EdgeTable = std::vector<MhTpeEdge*>;

  /// A copy of the mesh in the view frame, for diagnosis.
  long GetRolledTriangle(MhMultiTriangle& out, const double* direction) const;

  void PrepareTriangle(RecordMap& records, const double* direction);
  void PrepareEdge(const RecordMap& records, const double* direction);
  /// Marks the edges across which the sweep is to enter or leave no triangle. There are none: each edge of the mesh
  /// bounds the triangles on it. Always 0.
  long PreparePseudoEdge();
  void PrepareEdgeEvent();
  void ProcessEvent();
  static void SortCrossedEdgeOnAET(EdgeTable& table, Event event);
  static void UpdateAET(EdgeTable& table, Event event, std::vector<MhTpeEdge*>& newEdges);
  void DetectCrossPoint(const EdgeTable& table, const std::vector<MhTpeEdge*>& newEdges);
  static bool AddCrossEvent(EventMap& events, MhTpeEdge* a, MhTpeEdge* b);
  /// Samples the spans above `event`. False when the table was out of order and has been sorted for a second try.
  bool JudgeVisible(EdgeTable& table, Event event) const;
  void DiscardRecords();

  MhMultiTriangle* m_mesh = nullptr;
  MhIdSet<MhTriangle> m_result;
  std::deque<MhTpeTriangle> m_triangles;
  std::deque<MhTpeEdge> m_edges;
  bool m_carePenetration = false;
  bool m_extractBottom = false;
  MhTpeSpaceDivider1D<kStripCount> m_divider;
  int m_strip = -1;
  EventMap m_events;  ///< Those of the current strip, by y.
};

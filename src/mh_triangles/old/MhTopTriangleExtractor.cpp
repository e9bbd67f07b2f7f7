#include "mh_triangles/old/MhTopTriangleExtractor.h"

#include <algorithm>

#include "mh_triangles/old/Support.h"
#include "mh_triangles/old/ViewFrame.h"

using namespace mhns::legacy;

namespace {

constexpr mhns::LogSource kLog("mh_triangles/old/MhTopTriangleExtractor");

using EdgeTable = std::vector<MhTpeEdge*>;

Vec2 st_End(const MhTpeEdge* edge, int i) { return {edge->x(i), edge->y(i)}; }

/// Where an edge that begins at height `y` belongs in the table: by position, then by slope. The search is spelled out
/// because rounding can leave the table slightly out of order, which the standard ones do not allow.
std::size_t st_PlaceInTable(const EdgeTable& table, const MhTpeEdge* edge, double y) {
  const auto keyOf = [&](const MhTpeEdge* entry) { return std::pair(entry->GetXonY(y), entry->Slope()); };
  const std::pair key = keyOf(edge);
  if (table.empty() || key <= keyOf(table.front())) return 0;
  if (key >= keyOf(table.back())) return table.size();

  std::size_t low = 0;
  std::size_t high = table.size() - 1;
  while (low + 1 < high) {
    const std::size_t middle = (low + high) / 2;
    if (key == keyOf(table[middle])) return middle + 1;
    (key > keyOf(table[middle]) ? low : high) = middle;
  }
  return high;
}

/// Notes where each edge cuts height `y`. False when rounding had broken the order, which is then restored.
bool st_PlaceAtHeight(EdgeTable& table, double y) {
  for (MhTpeEdge* edge : table) {
    edge->TemporaryX() = edge->CalcX(y);
    edge->Flag() |= MhTpeEdge::kSampled;
  }
  const auto position = [](const MhTpeEdge* edge) { return edge->TemporaryX(); };
  if (std::ranges::is_sorted(table, {}, position)) return true;
  std::ranges::stable_sort(table, {}, position);
  return false;
}

/// The active polygon table: the triangles of one strip that cover the span which a walk along the scan line is in.
class st_CoveringTriangles {
 public:
  st_CoveringTriangles(double stripLeft, double stripRight) : m_stripLeft(stripLeft), m_stripRight(stripRight) {}

  /// Enters or leaves the triangles on `edge`.
  void StepOver(const MhTpeEdge* edge) {
    if (edge->IsPseudo()) return;
    for (MhTpeTriangle* triangle : edge->adjacent()) {
      if (!(m_stripLeft < triangle->GetMaxX() && triangle->GetMinX() < m_stripRight)) continue;
      triangle->SetInAPT(!triangle->IsInAPT());
      if (triangle->IsInAPT()) {
        m_triangles.push_back(triangle);
      } else {
        std::erase(m_triangles, triangle);
      }
    }
  }

  /// Marks the highest at (x, y) as visible, and with `alsoLowest` the lowest; all of them where several tie.
  void Sample(double x, double y, bool alsoLowest) {
    m_heights.clear();
    for (const MhTpeTriangle* triangle : m_triangles) m_heights.push_back(triangle->HeightAt(x, y));
    if (m_heights.empty()) return;
    const auto [lowest, highest] = std::ranges::minmax(m_heights);
    for (std::size_t i = 0; i < m_heights.size(); ++i) {
      if (m_heights[i] == highest || (alsoLowest && m_heights[i] == lowest)) m_triangles[i]->SetVisible(true);
    }
  }

 private:
  double m_stripLeft;
  double m_stripRight;
  std::vector<MhTpeTriangle*> m_triangles;
  std::vector<double> m_heights;
};

}  // namespace

void MhTopTriangleExtractor::Init() {
  m_result.clear();
  DiscardRecords();
}

void MhTopTriangleExtractor::Init(MhMultiTriangle* mesh) {
  kLog.Assert(mesh);
  Init();
  m_mesh = mesh;
}

void MhTopTriangleExtractor::DiscardRecords() {
  m_events.clear();
  m_divider.ClearAll();
  m_edges.clear();
  m_triangles.clear();
  m_strip = -1;
}

long MhTopTriangleExtractor::ExtractTopTriangle(const double* direction) {
  Init();
  if (!kLog.Assert(m_mesh && direction) || m_mesh->GetTriangleNum() == 0) return 0;

  RecordMap records;
  PrepareTriangle(records, direction);
  PrepareEdge(records, direction);
  PreparePseudoEdge();
  std::list<MhTpeEdge*> edges;
  for (MhTpeEdge& edge : m_edges) edges.push_back(&edge);
  m_divider.Init(edges);

  for (m_strip = 0; m_strip < kStripCount; ++m_strip) {
    PrepareEdgeEvent();
    ProcessEvent();
    m_divider.Clear(m_strip);
  }

  for (const MhTpeTriangle& record : m_triangles) {
    if (record.IsVisible()) m_result.insert(m_result.end(), record.GetTriangleOfMultiTriangle());
  }
  DiscardRecords();
  return 0;
}

void MhTopTriangleExtractor::GetVisibleTriangle(std::vector<MhTriangle*>& out) const {
  out.assign(m_result.begin(), m_result.end());
}

void MhTopTriangleExtractor::GetVisibleTriangle(MhMultiTriangle* out) const {
  if (!kLog.Assert(out && out != m_mesh)) return;
  out->Clear();
  CopyInto(*out, CornersOf(m_result), m_result);
}

long MhTopTriangleExtractor::GetRolledTriangle(MhMultiTriangle& out, const double* direction) const {
  out.Clear();
  CopyInto(out, m_mesh->vertices(), m_mesh->triangles(), ViewFrame(direction));
  return 0;
}

// ---- Preparation

long MhTopTriangleExtractor::PreparePseudoEdge() { return 0; }

void MhTopTriangleExtractor::PrepareTriangle(RecordMap& records, const double* direction) {
  for (MhTriangle* triangle : m_mesh->triangles()) {
    MhTpeTriangle record(m_mesh);
    record.SetTriangleOfMultiTriangle(triangle, direction);
    if (record.IsEnabled()) records.emplace(triangle, &m_triangles.emplace_back(record));
  }
}

void MhTopTriangleExtractor::PrepareEdge(const RecordMap& records, const double* direction) {
  for (const MhEdge* edge : m_mesh->edges()) {
    if (edge->IsIsolated()) continue;
    MhTpeEdge& record = m_edges.emplace_back(edge->GetId());
    record.SetEdgeOfMultiTriangle(edge, direction);
    if (!record.IsEnabled()) {
      m_edges.pop_back();
      continue;
    }
    for (MhTriangle* triangle : edge->triangles()) {
      if (const auto found = records.find(triangle); found != records.end())
        record.PushAdjacentTpeTriangle(found->second);
    }
  }
}

void MhTopTriangleExtractor::PrepareEdgeEvent() {
  m_events.clear();
  for (MhTpeEdge* edge : std::ranges::subrange(m_divider.begin(m_strip), m_divider.end(m_strip))) {
    m_events[edge->y(0)].insert_new(edge->x(0), edge);
    m_events[edge->y(1)].insert_delete(edge->x(1), edge);
    edge->SetInAET(false);
    edge->Flag() = 0;
    for (MhTpeTriangle* triangle : edge->adjacent()) triangle->SetInAPT(false);
  }
}

// ---- The sweep of one strip. Its comparisons are exact: shared vertices project to the very same numbers.

void MhTopTriangleExtractor::ProcessEvent() {
  EdgeTable table;
  std::vector<MhTpeEdge*> newEdges;
  for (Event event = m_events.begin(); event != m_events.end(); event = m_events.erase(event)) {
    SortCrossedEdgeOnAET(table, event);
    UpdateAET(table, event, newEdges);
    DetectCrossPoint(table, newEdges);
    if (!JudgeVisible(table, event)) JudgeVisible(table, event);
  }
}

void MhTopTriangleExtractor::SortCrossedEdgeOnAET(EdgeTable& table, Event event) {
  for (const auto& [x, crossing] : event->second.m_cross) {
    // Above a crossing, left to right is by ascending slope.
    std::vector<MhTpeEdge*> bySlope(crossing.begin(), crossing.end());
    std::ranges::stable_sort(bySlope, {}, [](const MhTpeEdge* edge) { return edge->Slope(); });
    for (MhTpeEdge* edge : bySlope) {
      edge->Flag() |= MhTpeEdge::kCrossing;
      edge->TemporaryX() = x;
    }

    auto next = bySlope.begin();
    for (auto entry = table.begin(); entry != table.end() && next != bySlope.end(); ++entry) {
      if (std::ranges::find(bySlope, *entry) != bySlope.end()) *entry = *next++;
    }
  }
}

void MhTopTriangleExtractor::UpdateAET(EdgeTable& table, Event event, std::vector<MhTpeEdge*>& newEdges) {
  for (MhTpeEdge* edge : event->second.m_delete | std::views::values | std::views::join) {
    std::erase(table, edge);
    edge->Flag() = 0;
    edge->SetInAET(false);
  }

  newEdges.clear();
  for (MhTpeEdge* edge : event->second.m_new | std::views::values | std::views::join) {
    edge->Flag() |= MhTpeEdge::kJustEntered;
    edge->TemporaryX() = edge->x(0);
    edge->SetInAET(true);
    newEdges.push_back(edge);
    table.insert(table.begin() + st_PlaceInTable(table, edge, event->first), edge);
  }
}

/// Against the whole table, not just the neighbours, so that a disturbed order cannot hide a crossing.
void MhTopTriangleExtractor::DetectCrossPoint(const EdgeTable& table, const std::vector<MhTpeEdge*>& newEdges) {
  for (MhTpeEdge* entering : newEdges) {
    for (MhTpeEdge* active : table) {
      if (active->left() < entering->right() && entering->left() < active->right()) {
        AddCrossEvent(m_events, active, entering);
      }
    }
  }
}

bool MhTopTriangleExtractor::AddCrossEvent(EventMap& events, MhTpeEdge* a, MhTpeEdge* b) {
  const auto sideOf = [](const MhTpeEdge* edge, const Vec2& point) {
    return Cross(st_End(edge, 1) - st_End(edge, 0), point - st_End(edge, 0));
  };
  const double lowerSide = sideOf(b, st_End(a, 0));
  const double upperSide = sideOf(b, st_End(a, 1));
  if (!(lowerSide * upperSide < 0.0 && sideOf(a, st_End(b, 0)) * sideOf(a, st_End(b, 1)) < 0.0)) return false;

  const Vec2 crossing = st_End(a, 0) + (st_End(a, 1) - st_End(a, 0)) * (lowerSide / (lowerSide - upperSide));
  if (!(std::max(a->y(0), b->y(0)) < crossing.y && crossing.y < std::min(a->y(1), b->y(1)))) return false;
  MhTpeEvent& event = events[crossing.y];
  event.insert_cross(crossing.x, a);
  event.insert_cross(crossing.x, b);
  return true;
}

bool MhTopTriangleExtractor::JudgeVisible(EdgeTable& table, Event event) const {
  const Event above = std::next(event);
  if (above == m_events.end() || table.empty()) return true;
  const double y = (event->first + above->first) / 2.0;
  // The order is checked before any span is sampled: an edge that is out of place, as one all but along the scan line
  // may be, opens a gap in its surface through which hidden triangles would show.
  if (!st_PlaceAtHeight(table, y)) return false;

  const double stripLeft = m_divider.GetBorder(m_strip);
  const double stripRight = m_divider.GetBorder(m_strip + 1);
  st_CoveringTriangles covering(stripLeft, stripRight);
  for (std::size_t i = 0; i < table.size(); ++i) {
    covering.StepOver(table[i]);
    table[i]->Flag() = 0;
    if (i + 1 == table.size()) break;

    const double left = std::max(table[i]->TemporaryX(), stripLeft);
    const double right = std::min(table[i + 1]->TemporaryX(), stripRight);
    if (const double x = (left + right) / 2.0; left < x && x < right) covering.Sample(x, y, m_extractBottom);
  }
  return true;
}

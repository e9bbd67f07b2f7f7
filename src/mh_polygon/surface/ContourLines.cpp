#include <cmath>
#include <optional>
#include <vector>

#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhMeshParameterizer.h"

namespace {

/// How many times as many indices as values a field's table may span.
constexpr std::size_t kSpreadBound = 16;

/// Follows the lines of one level of a field that is linear on each triangle.
class ContourTracer {
 public:
  ContourTracer(tbx::TbmTriangleSet* mesh, const std::map<int, double>& field, double level, double tolerance,
                std::size_t stepBudget)
      : m_mesh(mesh), m_field(field), m_level(level), m_tolerance(tolerance), m_stepsLeft(stepBudget) {
    // Every edge and vertex asks for the values at its ends, several times over: a table by index answers that where
    // the map would be searched each time. Vertices that the field leaves out stay at 0. A field of negative indices,
    // or of indices far apart, is searched as it is.
    if (!field.empty() && field.begin()->first >= 0 &&
        static_cast<std::size_t>(field.rbegin()->first) <= kSpreadBound * field.size()) {
      m_values.assign(static_cast<std::size_t>(field.rbegin()->first) + 1, 0.0);
      for (const auto& [index, value] : field) m_values[static_cast<std::size_t>(index)] = value;
    }
  }

  std::optional<MhwPolygonPoint> PointAt(const MhwVertexP& vertex) const {
    if (!(std::abs(ValueAt(vertex) - m_level) <= m_tolerance)) return std::nullopt;
    return MhwPolygonPoint(vertex);
  }

  /// Only where both ends are clear of the level.
  std::optional<MhwPolygonPoint> PointAt(const MhwEdgeP& edge) const {
    const auto [first, second] = edge.vertices();
    const bool rises = ValueAt(second) > ValueAt(first);
    const MhwVertexP low = rises ? first : second, high = rises ? second : first;
    if (!(m_level > ValueAt(low) + m_tolerance && m_level < ValueAt(high) - m_tolerance)) return std::nullopt;
    const double t = (m_level - ValueAt(low)) / (ValueAt(high) - ValueAt(low));
    return MhwPolygonPoint(MhSimplex(edge), rises ? t : 1 - t, 0, (1 - t) * low.point() + t * high.point());
  }

  bool IsTraced(const MhwPolygonPoint& point) const { return m_traced.contains(point.simplex()); }

  /// The whole line through a point; nothing when the budget of steps runs out.
  std::optional<MhwPolyline> LineThrough(const MhwPolygonPoint& start) {
    m_traced.insert(start.simplex());
    m_passed.clear();
    MhwPolyline forward({start});
    if (!Extend(forward)) return std::nullopt;
    bool isClosed = false;
    if (forward.size() > 1) forward.IsClosed(m_tolerance, isClosed);
    if (isClosed) return forward;

    MhwPolyline line({start});
    if (!Extend(line)) return std::nullopt;
    line.Reverse();
    line.Concatenate(forward);
    return line;
  }

 private:
  double ValueAt(const MhwVertexP& vertex) const {
    const int index = vertex.index();
    if (!m_values.empty()) return index >= 0 && static_cast<std::size_t>(index) < m_values.size() ? m_values[index] : 0;
    const auto found = m_field.find(index);
    return found == m_field.end() ? 0 : found->second;
  }

  /// Walks on until the line ends or closes.
  bool Extend(MhwPolyline& line) {
    while (const std::optional<MhwPolygonPoint> next = Step(line.back().simplex())) {
      line.PushBack(*next);
      if (next->IsStrictlyEqualTo(m_tolerance, line.front())) break;
      m_traced.insert(next->simplex());
      if (m_stepsLeft-- == 0) return false;
    }
    return true;
  }

  std::optional<MhwPolygonPoint> Step(const MhSimplex& from) {
    if (from.dimension() == MhwVertexP::kDimension) return Step(MhwVertexP(m_mesh, from.index()));
    return Step(MhwEdgeP(m_mesh, from.index()));
  }

  std::optional<MhwPolygonPoint> Step(const MhwVertexP& from) {
    for (const MhwTriangleP triangle : from.triangles()) {
      if (m_passed.contains(triangle)) continue;
      const MhwEdgeP opposite = triangle.GetOppositeEdge(from);
      for (const MhwVertexP end : opposite.vertices()) {
        const std::optional<MhwPolygonPoint> next = PointAt(end);
        if (!next) continue;
        for (const MhwTriangleP beside : from.EdgeTo(end).triangles()) m_passed.insert(beside);
        return next;
      }
      if (const std::optional<MhwPolygonPoint> next = PointAt(opposite)) {
        m_passed.insert(triangle);
        return next;
      }
    }
    return std::nullopt;
  }

  std::optional<MhwPolygonPoint> Step(const MhwEdgeP& from) {
    for (const MhwTriangleP triangle : from.triangles()) {
      if (m_passed.contains(triangle)) continue;
      std::optional<MhwPolygonPoint> next = PointAt(triangle.GetOppositeVertex(from));
      for (const MhwEdgeP side : triangle.edges()) {
        if (!next && side != from) next = PointAt(side);
      }
      if (!next) continue;
      m_passed.insert(triangle);
      return next;
    }
    return std::nullopt;
  }

  tbx::TbmTriangleSet* m_mesh;
  const std::map<int, double>& m_field;
  double m_level;
  double m_tolerance;
  std::size_t m_stepsLeft;
  std::vector<double> m_values;     ///< The field by vertex index, where it has a table.
  std::set<MhSimplex> m_traced;     ///< By any line.
  std::set<MhwTriangleP> m_passed;  ///< By the present line.
};

}  // namespace

long MhMeshParameterizer::GetContourLines(double tolerance, double level, std::vector<MhwPolyline>& lines) const {
  if (!m_parameterized) return 1;

  std::vector<int> vertices, edges;
  mhns::g_CollectVertexAndEdge(m_mesh, m_triangles, vertices, edges);
  ContourTracer tracer(m_mesh, m_parameters, level, tolerance, vertices.size() + edges.size());
  const auto traceFrom = [&](const auto& element) {
    const std::optional<MhwPolygonPoint> start = tracer.PointAt(element);
    if (!start || tracer.IsTraced(*start)) return true;
    std::optional<MhwPolyline> line = tracer.LineThrough(*start);
    if (line) lines.push_back(std::move(*line));
    return line.has_value();
  };
  for (const int edge : edges) {
    if (!traceFrom(MhwEdgeP(m_mesh, edge))) return 1;
  }
  for (const int vertex : vertices) {
    if (!traceFrom(MhwVertexP(m_mesh, vertex))) return 1;
  }
  return 0;
}

long mhns::g_CalcMidPoint(const double* a, const double* b, double* middle) {
  if (!a || !b || !middle) return 1;
  for (int i = 0; i < 3; ++i) middle[i] = (a[i] + b[i]) / 2;
  return 0;
}

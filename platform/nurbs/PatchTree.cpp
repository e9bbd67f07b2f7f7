#include "nurbs/PatchTree.h"

#include <tuple>

#include "nurbs/Checks.h"
#include "nurbs/Rows.h"

namespace nurbs {
namespace {

constexpr int kMaxHalvings = 5;        // of a span, in each direction
constexpr double kFlatCosine = 0.966;  // 15 degrees

/// How far the legs of a Bezier net stray from each other, as cosines.
struct st_Bending {
  double along = 1.0;  ///< within one line of the net
  double twist = 1.0;  ///< between its lines
};

st_Bending st_MeasureBending(const Surface& patch, Direction direction, double negligible) {
  const auto at = [&](int k, int line) {
    return (direction == kU ? patch.controlPoint(k, line) : patch.controlPoint(line, k)).point();
  };
  st_Bending bending;
  Vec3 firstChord = {};
  for (int line = 0; line < patch.count(Other(direction)); ++line) {
    const Vec3 chord = Normalized(at(patch.count(direction) - 1, line) - at(0, line), negligible);
    for (int k = 1; k < patch.count(direction); ++k) {
      Vec3 leg = at(k, line) - at(k - 1, line);
      if (Normalize(leg, negligible)) bending.along = std::min(bending.along, Dot(leg, chord));
    }
    if (firstChord == Vec3{}) firstChord = chord;
    if (chord != Vec3{}) bending.twist = std::min(bending.twist, Dot(chord, firstChord));
  }
  return bending;
}

/// The Bezier patch over one span in each direction, from a surface whose inner knots have full multiplicity.
Surface st_SpanPatch(const Surface& bezier, int spanU, int spanV) {
  const auto basisOf = [&](Direction direction, int span) {
    return Basis::FromBreaks(bezier.order(direction), std::span(bezier.basis(direction).knots()).subspan(span, 2));
  };
  std::vector<Weighted> points;
  points.reserve(static_cast<size_t>(bezier.order(kU)) * bezier.order(kV));
  for (int i = spanU - bezier.order(kU) + 1; i <= spanU; ++i) {
    for (int j = spanV - bezier.order(kV) + 1; j <= spanV; ++j) points.push_back(bezier.controlPoint(i, j));
  }
  return {basisOf(kU, spanU), basisOf(kV, spanV), std::move(points)};
}

Basis st_BezierBasis(const Basis& basis) {
  std::vector<double> knots;
  for (const Knot& knot : basis.DistinctKnots()) {
    knots.insert(knots.end(), std::max(knot.multiplicity, basis.order() - 1), knot.value);
  }
  return {basis.order(), std::move(knots)};
}

std::vector<int> st_Spans(const Basis& basis) {
  std::vector<int> spans;
  for (int i = basis.order() - 1; i < basis.count(); ++i) {
    if (basis.knots()[i] < basis.knots()[i + 1]) spans.push_back(i);
  }
  return spans;
}

}  // namespace

PatchTree::PatchTree(const Surface& surface) {
  const Surface bezier =
      Rebased(Rebased(surface, kU, st_BezierBasis(surface.basis(kU))), kV, st_BezierBasis(surface.basis(kV)));
  const std::vector<int> spansV = st_Spans(bezier.basis(kV));
  for (const int spanU : st_Spans(bezier.basis(kU))) {
    for (const int spanV : spansV) AddCells(st_SpanPatch(bezier, spanU, spanV), kMaxHalvings, kMaxHalvings);
  }
  m_nodes.reserve(2 * m_cells.size());
  AddNode(0, static_cast<int>(m_cells.size()));
}

void PatchTree::AddCells(const Surface& patch, int halvingsLeftU, int halvingsLeftV) {
  Cell cell = {{patch.range(kU), patch.range(kV)}, {}, {}, BoxOf(patch.controlPoints())};
  const double negligible = std::max(1e-6 * cell.box.diagonal(), RoundingDistance(cell.box));
  const st_Bending bending[] = {st_MeasureBending(patch, kU, negligible), st_MeasureBending(patch, kV, negligible)};

  // Lines that fan out are parted by a cut across the other direction.
  const auto need = [&](Direction direction, int halvingsLeft) {
    const bool divisible = halvingsLeft > 0 && IsDivisible(patch.range(direction));
    return divisible ? std::min(bending[direction].along, bending[Other(direction)].twist) : 1.0;
  };
  const double needU = need(kU, halvingsLeftU), needV = need(kV, halvingsLeftV);
  if (std::min(needU, needV) < kFlatCosine) {
    const Direction cut = needU <= needV ? kU : kV;
    const Interval range = patch.range(cut);
    for (const Interval half : {Interval{range.first, range.middle()}, Interval{range.middle(), range.last}}) {
      AddCells(Trimmed(patch, cut, half), halvingsLeftU - (cut == kU), halvingsLeftV - (cut == kV));
    }
    return;
  }

  const SurfacePoint middle = patch.Evaluate(cell.rectangle.centre(), 1);
  const Vec3 along = Normalized(middle.du), normal = Normalized(Cross(along, Normalized(middle.dv)), 1e-3);
  const bool hasFrame = normal != Vec3{};
  cell.axes[0] = hasFrame ? along : Vec3{1.0, 0.0, 0.0};
  cell.axes[2] = hasFrame ? normal : Vec3{0.0, 0.0, 1.0};
  cell.axes[1] = Cross(cell.axes[2], cell.axes[0]);
  for (const Weighted& point : patch.controlPoints()) cell.localBox.Add(cell.Local(point.point()));
  m_cells.push_back(cell);
}

int PatchTree::AddNode(int firstCell, int endCell) {
  const int index = static_cast<int>(m_nodes.size());
  Box3 box;
  for (int i = firstCell; i < endCell; ++i) {
    box.Add(m_cells[i].box.min);
    box.Add(m_cells[i].box.max);
  }
  m_nodes.push_back({box, 0, firstCell});
  if (endCell - firstCell == 1) return index;

  const Vec3 extent = box.extent();
  const int axis = extent.x >= std::max(extent.y, extent.z) ? 0 : (extent.y >= extent.z ? 1 : 2);
  const auto key = [&](const Cell& c) {
    return std::tuple(c.box.centre()[axis], c.rectangle.u.first, c.rectangle.v.first);
  };
  const int middle = (firstCell + endCell) / 2;
  std::ranges::nth_element(m_cells.begin() + firstCell, m_cells.begin() + middle, m_cells.begin() + endCell, {}, key);
  AddNode(firstCell, middle);
  const int secondChild = AddNode(middle, endCell);
  m_nodes[index].secondChild = secondChild;
  return index;
}

}  // namespace nurbs

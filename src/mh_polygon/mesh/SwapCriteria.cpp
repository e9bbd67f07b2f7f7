#include <algorithm>
#include <optional>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/mesh/MeshNumerics.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwMultiTriangle");

/// A swap has to gain this much in the cosine of the smallest angle, so that rounding cannot swap an edge to and fro.
constexpr double kMinCosineGain = 1e-4;
constexpr double kSharpFoldDegrees = 90.0;

/// The first two triangles on an edge a-b: `left` with the third corner l, `right` with r.
struct Quad {
  explicit Quad(const MhwEdgeP& edge)
      : a(edge.vertices()[0]),
        b(edge.vertices()[1]),
        left(edge.triangles()[0]),
        right(edge.triangles()[1]),
        l(left.GetOppositeVertex(edge)),
        r(right.GetOppositeVertex(edge)) {}

  MhwVertexP a, b;
  MhwTriangleP left, right;
  MhwVertexP l, r;
};

/// A cosine as a fraction, so that a side without length needs no special case.
struct Cosine {
  Cosine(const Vec3& corner, const Vec3& p, const Vec3& q)
      : numerator(Dot(p - corner, q - corner)), denominator(Distance(p, corner) * Distance(q, corner)) {}

  bool NearlyReaches(const Cosine& other) const {
    return other.denominator * kMinCosineGain * denominator + other.denominator * numerator >
           denominator * other.numerator;
  }

  double numerator;
  double denominator;
};

/// The dihedral angle at one edge, in degrees.
struct Fold {
  double before = 0.0;
  double after = 0.0;
};

/// What a swap would do to the dihedral angles. A free outer edge counts as flat.
struct SwapFolds {
  std::array<Fold, 4> outer;
  double newDiagonal = 0.0;
};

std::optional<Vec3> st_NormalOf(const std::array<MhwVertexP, 3>& corners) {
  const Vec3 origin = corners[0].point();
  Vec3 normal = Cross(corners[1].point() - origin, corners[2].point() - origin);
  return Normalize(normal, mhns::kZeroLengthAsFloat) ? std::optional(normal) : std::nullopt;
}

/// Measures an outer edge whose triangle `inner` would give way to one with the given normal.
bool st_MeasureFold(const MhwEdgeP& edge, const MhwTriangleP& inner, const Vec3& newNormal, bool useStoredNormals,
                    Fold& fold) {
  if (edge.IsFree()) return true;
  Vec3 outerNormal{};
  if (!edge.CalcAngle(&fold.before, useStoredNormals) ||
      !mhns::ReadNormal(edge.OtherTriangle(inner), useStoredNormals, outerNormal)) {
    return false;
  }
  fold.after = mhns::DihedralAngle(outerNormal, newNormal);
  return true;
}

/// Nothing when an outer edge is complex, or a triangle before or after the swap has no normal.
std::optional<SwapFolds> st_PredictFolds(const MhwEdgeP& edge, bool useStoredNormals) {
  if (!kLog.Assert(edge.IsValid()) || !edge.IsInnerNormal()) return std::nullopt;
  const auto [a, b, left, right, l, r] = Quad(edge);
  const std::optional<Vec3> normalAtA = st_NormalOf(left.VerticesWith(b, r));
  const std::optional<Vec3> normalAtB = st_NormalOf(right.VerticesWith(a, l));
  if (!normalAtA || !normalAtB) return std::nullopt;

  SwapFolds folds;
  folds.newDiagonal = mhns::DihedralAngle(*normalAtA, *normalAtB);
  const bool measured = st_MeasureFold(left.GetOppositeEdge(b), left, *normalAtA, useStoredNormals, folds.outer[0]) &&
                        st_MeasureFold(left.GetOppositeEdge(a), left, *normalAtB, useStoredNormals, folds.outer[1]) &&
                        st_MeasureFold(right.GetOppositeEdge(b), right, *normalAtA, useStoredNormals, folds.outer[2]) &&
                        st_MeasureFold(right.GetOppositeEdge(a), right, *normalAtB, useStoredNormals, folds.outer[3]);
  return measured ? std::optional(folds) : std::nullopt;
}

/// Whether no outer edge would fold further, except up to `harmlessDegrees`.
bool st_CompareOuterEdgeAngles(const MhwEdgeP& edge, bool useStoredNormals, double harmlessDegrees) {
  const std::optional<SwapFolds> folds = st_PredictFolds(edge, useStoredNormals);
  return folds && std::ranges::all_of(folds->outer, [&](const Fold& fold) {
           return fold.after <= std::max(fold.before, harmlessDegrees);
         });
}

}  // namespace

bool MhwMultiTriangle::IncreaseMinAng(const MhwEdgeP& edge, bool /*useStoredNormals*/) {
  if (!kLog.Assert(edge.IsValid()) || edge.IsFree()) return false;
  const Quad quad(edge);
  const Vec3 a = quad.a.point(), b = quad.b.point(), l = quad.l.point(), r = quad.r.point();

  Cosine sharpest(a, b, l);
  for (const Cosine& present : {Cosine(b, a, l), Cosine(l, a, b), Cosine(a, b, r), Cosine(b, a, r), Cosine(r, a, b)}) {
    if (present.NearlyReaches(sharpest)) sharpest = present;
  }
  const Cosine swapped[] = {{r, l, a}, {l, r, a}, {a, l, r}, {r, l, b}, {l, r, b}, {b, l, r}};
  return std::ranges::none_of(swapped, [&](const Cosine& corner) { return corner.NearlyReaches(sharpest); });
}

bool MhwMultiTriangle::ConnectSmoothly(const MhwEdgeP& edge, bool useStoredNormals) {
  const std::optional<SwapFolds> folds = st_PredictFolds(edge, useStoredNormals);
  Fold largest;
  if (!folds || !edge.CalcAngle(&largest.before, useStoredNormals)) return false;
  largest.after = folds->newDiagonal;
  for (const Fold& fold : folds->outer) {
    largest = {std::max(largest.before, fold.before), std::max(largest.after, fold.after)};
  }
  return largest.before > largest.after;
}

bool MhwMultiTriangle::ConnectSmoothlyWithAdjacentTriangle(const MhwEdgeP& edge, bool useStoredNormals) {
  return st_CompareOuterEdgeAngles(edge, useStoredNormals, 0.0);
}

bool MhwMultiTriangle::ConnectNotSharply(const MhwEdgeP& edge, bool useStoredNormals) {
  return st_CompareOuterEdgeAngles(edge, useStoredNormals, kSharpFoldDegrees);
}

// How a trace end meets the trace it runs into: which side of the other trace it faces, how many of its sections a
// triangle or a width spans, how steeply the two cross, and which of its sections lies nearest. The steps that
// connect overlapping ends and those that connect lengthened ends measure alike.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "mh_polygon/MhwTriangleP.h"
#include "reverse/features/ConnectionSteps.h"
#include "vector/hx.h"

namespace mhns::connect {
namespace {

/// Half-widths are not stretched by more than a crossing at 45 degrees would.
constexpr double kLeastHalfWidthSine = 0.7071;

}  // namespace

long WholeSteps(double ratio, long limit) {
  if (!(ratio >= 0.0)) return 0;
  if (!(ratio < static_cast<double>(limit))) return limit;
  return static_cast<long>(std::floor(ratio));
}

int NearerSide(const MhwReverseData::Section& section, const Vec3& from, Vec3* chord) {
  const Vec3 t0 = section.terminalPoint(0), t1 = section.terminalPoint(1);
  const int side = Length(t0 - from) < Length(t1 - from) ? 0 : 1;
  if (chord) *chord = side == 0 ? t0 - t1 : t1 - t0;
  return side;
}

long Reach(tbx::TbmTriangleSet* mesh, const MhwReverseData::Section& section, int side, double step, long limit) {
  double corners[3][3];
  if (!MhwTriangleP(mesh, section.GetPassedPoints(side).GetTerminalTriangle()).GetCoord(corners)) return 1;
  double longest = 0.0;
  for (int k = 0; k < 3; ++k) {
    longest = std::max(longest, Length(Vec3::From(corners[k]) - Vec3::From(corners[(k + 1) % 3])));
  }
  return WholeSteps(longest / step, limit) + 1;
}

double CrossingSine(const Vec3& direction, const MhwReverseData::Section& section, const Vec3& chord) {
  Vec3 minDirection;
  section.GetMinCurvatureDir(minDirection.data());
  const Vec3 m = UnitOrZero(minDirection);
  const Vec3 q = UnitOrZero(Cross(m, chord));
  const Vec3 p = UnitOrZero(Cross(q, Cross(direction, q)));
  const double c = std::min(1.0, std::abs(Dot(p, m)));
  return std::sqrt(1.0 - c * c);
}

long HalfWidth(double length, double sine, double step, long limit) {
  const double r = std::clamp(sine, kLeastHalfWidthSine, 1.0);
  return std::max(1L, WholeSteps(length / step / r, limit));
}

long NearestSection(const MhwReverseData::Trace& other, long first, long last, const Vec3& anchor,
                    const Vec3& direction, bool alongLine, long reference) {
  const long count = other.GetSectionNum();
  double best = DBL_MAX;
  for (long j = std::max(first, 0L); j <= std::min(last, count - 1); ++j) {
    const MhwReverseData::Section& section = other.GetSection(static_cast<int>(j));
    const Vec3 v = section.terminalPoint(NearerSide(section, anchor)) - anchor;
    const double along = Dot(v, direction);
    const double measure = alongLine ? std::sqrt(std::max(0.0, Dot(v, v) - along * along)) : Length(v);
    if (measure < best) {
      best = measure;
      reference = j;
    }
  }
  return reference;
}

bool RunsToLowerSections(int nearer, int end, int side) { return (nearer == 1) == (end == side); }

void SetConnectPointToSection(MhwReverseData::Trace& trace, int end, int side, long section, long otherTrace,
                              long otherSection, const MhwReverseData::Section& other, bool useForRTerminal) {
  const Vec3 p = trace.GetSectionArray().at(section).terminalPoint(side);
  const Vec3 a = other.terminalPoint(0), b = other.terminalPoint(1);
  RvConnectPoint point;
  const bool ascend = Length(b - p) > Length(a - p);
  point.SetPoint(ascend ? a.data() : b.data());
  point.SetConnectAscend(ascend);
  point.SetTriID(static_cast<long>(other.GetPassedPoints(ascend ? 0 : 1).GetTerminalTriangle()));
  point.SetConnectTraceID(otherTrace);
  point.SetConnectSectionID(otherSection);
  point.SetUseForRTerminal(useForRTerminal);
  trace.SetConnectPoint(end, side, point);
  trace.SetSectionIDJustBeforeConnectPoint(end, side, section);
}

}  // namespace mhns::connect

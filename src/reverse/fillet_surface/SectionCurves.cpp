// The curve across each used section and the normals at its two ends, along which it has to meet the faces beside the
// fillet. A normal comes from the face beside the side point, else from the nearest sections that have one, else
// from the section's own three points.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "kernel/Memory.h"
#include "kernel/PlainGeometry.h"
#include "kernel/Queries.h"
#include "mh_util/InterquartileMean.h"
#include "mh_util/MhLevenbergMarquardt.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "reverse/fillet_surface/SectionSteps.h"
#include "vector/Angle.h"
#include "vector/hx.h"

namespace mhns::fillet {

namespace {

const LogSource& kLog = kSectionSurfaceLog;

/// The angle of a section whose trace gave none, for its radius from its width.
constexpr double kUnknownOpeningAngle = std::numbers::pi / 2.0;

/// How far from the arc of a section's sides its centre point may lie as the scan's own error, as a share of the chord
/// between the sides: a scan's points lie on chords of a round, nearer its axis by up to a 32nd of the radius where an
/// edge of the mesh spans half the radius (2.2 % of the chord of a quarter turn), and its noise adds to that.
constexpr double kCentreAllowance = 0.03;

/// How far either terminal tangent may turn off the face beside it to follow the traced radius, as a share of the
/// angle at which the check of tangency along the sides (`st_CheckG1ContinuityAlongFilletSides`) inserts sections, so
/// that the surface between two turned sections keeps a quarter of it to bend in before that check adds sections that
/// would turn as far again.
constexpr double kSideTurnShare = 0.75;

/// On a noisy scan the sides of a short round beside a large boss fall so far inside it that the side on the boss needs
/// a turn of 10 to 12 degrees, more than the tangency angle itself; turned by three quarters of that angle, the round
/// bent some 7 % tighter than its traced radius. There a turn may pass the angle by a quarter, and the check of
/// tangency adds sections where the surface still leans off a face by more.
constexpr double kNoisyScanSideTurnShare = 1.25;

/// How many sections on either side of a section give the traced radius about it. On a noisy scan each section reads
/// the radius up to 2.5 % off, and the median of seven still wanders by over one per cent along an R 6 round; that of
/// twenty-one holds it better and still follows a radius that changes along the fillet.
constexpr long kRadiusNeighbours = 3;
constexpr long kNoisyScanRadiusNeighbours = 10;

/// How far, in multiples of their scatter, the line through a noisy scan's traced radii may rise along the fillet for
/// them to count as one radius; and how many radii a line needs to have a scatter at all.
constexpr double kConstantRadiusScatters = 2.0;
constexpr std::size_t kLeastRadiiForALine = 3;
/// The fit of a radius tangent to the faces beside a fillet: the fewest vertices and sections that it takes, the share
/// of a section's opening angle by which its wedge stays inside each tangent point, where a noisy scan's faces and
/// round blur into each other, the times that it chooses the vertices again with the radius it found, and the change
/// of the radius, as a share of it, at which it has settled.
constexpr std::size_t kLeastTangentVertices = 12;
constexpr std::size_t kLeastTangentSections = 3;
/// The fewest vertices of each face beside the round that set where its line runs there.
constexpr std::size_t kLeastTangentFaceVertices = 5;
constexpr double kTangentWedgeInset = 0.05;
constexpr int kTangentRounds = 6;
constexpr double kTangentSettled = 1e-6;
/// The solver's first damping, and the most steps it takes in one round of the fit.
constexpr double kTangentDamping = 1e-3;
constexpr int kTangentSteps = 20;
/// The widest angle between the faces' normals at a section for which the fit holds its centre by them: between faces
/// that are nearly parallel, their offsets alone set the radius.
constexpr double kTangentWidestOpening = std::numbers::pi * 5.0 / 6.0;
/// Where the vertices of a face that place its line near the round lie, in radii beyond its tangent point.
constexpr double kTangentFaceBand[2] = {0.1, 1.0};
/// How far, as a share of the radius that the trace's sections hold, the radius tangent to the faces may lie from it
/// and still be taken; beyond, the faces beside the fillet are not those the vertices touch.
constexpr double kTangentRadiusAllowance = 0.1;

/// The parameter of the middle of a section's arc, where the arc cubic of ends that leave the chord alike has it by
/// symmetry.
constexpr double kHalfWay = 0.5;

/// The way away from the face beside a side tells which way is into the fillet only where it lies near the section's
/// plane. A side point on an edge that runs nearly in that plane, as where a fillet's end meets the edge of a face
/// across its way, has that way nearly along the plane's normal, and the sign of its small part in the plane is the
/// scan's: on a noisy lever it turned one section's end about and the surface through the sections was refused. So on
/// a noisy scan, where it leans farther than this from the plane (its part along the normal over the cosine of 30
/// degrees), the centre point decides as it does without a face. A clean scan keeps the face's way: its lever has such
/// a section too, and the better surface through it costs the later division into four-sided faces a face.
constexpr double kMostOutwardAlongPlaneNormal = 0.866;

/// The radial direction at P of the circle through P, the centre point and Q in the section plane.
/// @return 0; 1 for a chord without direction, 10 for parallel bisectors, 20 for a point at the circle's centre.
long st_CalcNormalFrom3Points(const double* tolerances, const Vec3& point, const Vec3& centre, const Vec3& other,
                              const Vec3& planeNormal, double* normal) {
  const char* const kName = "st_CalcNormalFrom3Points";
  Vec3 middles[2] = {Midpoint(point, centre), Midpoint(centre, other)};
  Vec3 directions[2];
  const Vec3 chords[2] = {centre - point, other - centre};
  for (int k = 0; k < 2; ++k) {
    if (const long code = hxVecUnt(tolerances[1], Cross(planeNormal, chords[k]).data(), directions[k].data())) {
      kLog.Push(kName, code, "hxVecUnt");
      return 1;
    }
  }
  double parameters[2] = {0.0, 0.0}, distance = 0.0;
  Vec3 nearest[2];
  if (const long code = hxVecInfLineToInfLine(tolerances[1], middles[0].data(), directions[0].data(), middles[1].data(),
                                              directions[1].data(), &parameters[0], &parameters[1], nearest[0].data(),
                                              nearest[1].data(), &distance)) {
    kLog.Push(kName, code, "hxVecInfLineToInfLine");
    return 10;
  }
  if (!normal) return 0;
  const Vec3 circleCentre = Midpoint(nearest[0], nearest[1]);
  if (const long code = hxVecUnt(tolerances[1], (point - circleCentre).data(), normal)) {
    kLog.Push(kName, code, "hxVecUnt");
    return 20;
  }
  return 0;
}

/// The radial direction at a side point of the arc through both side points whose apex lies nearest the centre point.
/// @return 0; 1 when the apex cannot be found; 2 when the section is flat.
long st_CalcNormalByArcLogic(const double* tolerances, const SectionInfo& section, long side, double* normal) {
  const Vec3 p0 = Vec3::From(section.m_azSidePoint[0].m_adPoint), p1 = Vec3::From(section.m_azSidePoint[1].m_adPoint);
  const Vec3 middle = Midpoint(p0, p1);
  Vec3 across{};
  hxVecUnt(tolerances[1], Cross(Vec3::From(section.m_adPlaneNormal), p1 - p0).data(), across.data());
  Vec3 apex{};
  double distance = 0.0;
  if (const long code =
          hxVecPtL(tolerances[1], section.m_adCenter, middle.data(), across.data(), apex.data(), &distance)) {
    kLog.FailedWith(code, "hxVecPtL");
    return 1;
  }
  const double sagitta = Distance(apex, middle), halfChord = Distance(middle, p0);
  if (sagitta < tolerances[0]) {
    kLog.FailedWith(0, "dH < adTole[0]");
    return 2;
  }
  const double radius = (halfChord * halfChord + sagitta * sagitta) / (2.0 * sagitta);
  Vec3 towardsChord{};
  hxVecUnt(tolerances[1], (middle - apex).data(), towardsChord.data());
  const Vec3 arcCentre = apex + radius * towardsChord;
  ((side == 0 ? p0 : p1) - arcCentre).CopyTo(normal);
  return 0;
}

/// A terminal normal from the section's own points: the circle through its three points, else the arc through its two
/// side points.
/// @return 0; 1 when both fail; 99 after an exception, also for a side other than 0 or 1 or a null output.
long st_CalcTerminalNormalFromOneSectionInfo(const double* tolerances, const SectionInfo* section, long side,
                                             double* normal) {
  const char* const kName = "st_CalcTerminalNormalFromOneSectionInfo";
  return kLog.Guarded(kName, 99L, [&] {
    MH_VERIFY(side == 0 || side == 1);
    MH_VERIFY(normal != nullptr);
    const Vec3 point = Vec3::From(section->m_azSidePoint[side].m_adPoint);
    const Vec3 other = Vec3::From(section->m_azSidePoint[1 - side].m_adPoint);
    long code = st_CalcNormalFrom3Points(tolerances, point, Vec3::From(section->m_adCenter), other,
                                         Vec3::From(section->m_adPlaneNormal), normal);
    if (code == 0) return 0L;
    kLog.Clear(MH_LOG_WARNING, kName, code, "st_CalcNormalFrom3Points");
    code = st_CalcNormalByArcLogic(tolerances, *section, side, normal);
    if (code == 0) return 0L;
    kLog.Clear(MH_LOG_WARNING, kName, code, "st_CalcNormalByArcLogic");
    kLog.Push(kName, code, "Failed to calculate normal vector.");
    return 1L;
  });
}

/// The normal of side `side` of section `index` blended from the nearest sections before and after it that have one,
/// weighted smoothly by their lengths along the side; a copy where only one exists.
void st_GetNormalFromNeighborSection(const double* tolerances, const std::vector<SectionInfo>& sections, long index,
                                     long side, double* normal, bool* found) {
  const long count = static_cast<long>(sections.size());
  long forward = -1, backward = -1;
  for (long j = index + 1; j < count && forward < 0; ++j) {
    if (sections[j].m_azSidePoint[side].m_bHasNormal) forward = j;
  }
  for (long j = index - 1; j >= 0 && backward < 0; --j) {
    if (sections[j].m_azSidePoint[side].m_bHasNormal) backward = j;
  }
  *found = forward >= 0 || backward >= 0;
  if (!*found) return;
  if (forward < 0 || backward < 0) {
    std::copy_n(sections[forward >= 0 ? forward : backward].m_azSidePoint[side].m_adNormal, 3, normal);
    return;
  }

  const SectionInfo::SidePoint& ahead = sections[forward].m_azSidePoint[side];
  const SectionInfo::SidePoint& behind = sections[backward].m_azSidePoint[side];
  const Vec3 normalAhead = Vec3::From(ahead.m_adNormal);
  Vec3 normalBehind = Vec3::From(behind.m_adNormal);
  // Only the line of a stored normal counts, so the two are brought to one sense before they are blended; else a
  // face normal and an arc's radial direction of opposite sense would blend through zero.
  if (Dot(normalAhead, normalBehind) < 0) normalBehind = -normalBehind;
  const double span = behind.m_dLength - ahead.m_dLength;
  const double t = span == 0.0 ? 0.5 : (sections[index].m_azSidePoint[side].m_dLength - ahead.m_dLength) / span;
  const double weight = 3.0 * t * t - 2.0 * t * t * t;
  const Vec3 blended = normalAhead + weight * (normalBehind - normalAhead);
  hxVecNrm(tolerances[1], blended.data(), normal);
}

/// The terminal normals of one section: those it has, the face normals beside its side points taken into its plane,
/// and with `fallback` those of its neighbours or of its own points.
/// @param found per side, whether a normal was found now.
/// @param has per side, whether the side has a normal now, old or new.
/// @return 0; 1, 2, 4 when a step fails.
long st_CalcNormalAtSectionTerminals(const double* tolerances, const ZarEdgeSequence& side0,
                                     const ZarEdgeSequence& side1, const std::vector<bool>& borderFlags0,
                                     const std::vector<bool>& borderFlags1, const std::vector<SectionInfo>& sections,
                                     long index, bool fallback, Vec3* normals, bool* found, bool* has) {
  const SectionInfo& section = sections[index];
  for (long s = 0; s < 2; ++s) {
    found[s] = false;
    has[s] = false;
    const SectionInfo::SidePoint& point = section.m_azSidePoint[s];
    if (point.m_bHasNormal) {
      normals[s] = Vec3::From(point.m_adNormal);
      has[s] = true;
      continue;
    }
    bool onFace = false;
    Vec3 faceNormal{};
    if (const long code = st_GetSurfaceNormalAtSectionTerminal(tolerances, side0, side1, borderFlags0, borderFlags1,
                                                               section, s, &onFace, faceNormal.data())) {
      kLog.FailedWith(code, "st_GetSurfaceNormalAtSectionTerminal");
      return 1;
    }
    if (onFace) {
      const Vec3 origin{};
      if (const long code =
              yx_PntProjPln(faceNormal.data(), origin.data(), section.m_adPlaneNormal, normals[s].data(), nullptr)) {
        kLog.FailedWith(code, "yx_PntProjPln");
        return 4;
      }
      found[s] = has[s] = true;
      continue;
    }
    if (!fallback) continue;
    bool fromNeighbours = false;
    st_GetNormalFromNeighborSection(tolerances, sections, index, s, normals[s].data(), &fromNeighbours);
    if (fromNeighbours) {
      found[s] = has[s] = true;
      continue;
    }
    if (const long code = st_CalcTerminalNormalFromOneSectionInfo(tolerances, &section, s, normals[s].data())) {
      kLog.Clear(MH_LOG_WARNING, "st_CalcNormalAtSectionTerminals", code, "st_CalcTerminalNormalFromOneSectionInfo");
      continue;
    }
    found[s] = has[s] = true;
  }
  return 0;
}

/// The radius of a section: the trace's, else its width over its opening angle.
double st_GetSectionRadius(const double* tolerances, const SectionInfo& section) {
  if (section.m_dRadius > tolerances[2]) return section.m_dRadius;
  const Vec3 centre = Vec3::From(section.m_adCenter);
  const double width = Distance(centre, Vec3::From(section.m_azSidePoint[0].m_adPoint)) +
                       Distance(centre, Vec3::From(section.m_azSidePoint[1].m_adPoint));
  const double angle = section.m_dAngle > tolerances[0] ? ToRadians(section.m_dAngle) : kUnknownOpeningAngle;
  return width / angle;
}

/// Whether a section of this opening angle and radius carries a radius that the trace gave.
bool st_HasTracedRadius(const double* tolerances, double angle, double radius) {
  return angle > tolerances[0] && radius > tolerances[2];
}

bool st_HasTracedRadius(const double* tolerances, const SectionInfo& section) {
  return st_HasTracedRadius(tolerances, section.m_dAngle, section.m_dRadius);
}

/// Whether radii measured at places along a round hold one value within their own scatter: the least-squares line
/// through them over their places rises from the first to the last by at most `kConstantRadiusScatters` times their
/// scatter about it. Such a rise is what the scatter of some 20 to 40 sections alone can give a line, at 2.5 to 3.5
/// times its standard error; a fillet whose radius changes along it rises by many times more. A radius that rises and
/// falls again leaves the line level, and its change counts as scatter: such a fillet passes for one radius, and its
/// sections near the top take the one radius of the whole.
/// That radius is of the mean curvature of the middle half of the sections: each section's circle is fitted to the
/// sagitta of a short arc, which the noise moves evenly either way, so its curvature scatters evenly about the
/// round's, and the sections of a short round fall in clusters about it. On a noisy lever's R 3 rounds, whose traced
/// arcs turn some 45 degrees across four mesh edges, 32 of the 35 radii of one fell below 2.9 or above 3.1, and their
/// median, 3.11, was one of the upper cluster; the mean curvature of the middle half reads 3.04.
/// @param radius receives that radius when they hold one.
bool st_HoldsOneRadius(const std::vector<double>& radii, const std::vector<double>& places, double* radius) {
  if (radii.size() < kLeastRadiiForALine || places.size() != radii.size()) return false;
  const double count = static_cast<double>(radii.size());
  double meanPlace = 0.0, meanRadius = 0.0;
  for (std::size_t k = 0; k < radii.size(); ++k) {
    meanPlace += places[k];
    meanRadius += radii[k];
  }
  meanPlace /= count;
  meanRadius /= count;
  double placeSpread = 0.0, covariance = 0.0;
  for (std::size_t k = 0; k < radii.size(); ++k) {
    placeSpread += (places[k] - meanPlace) * (places[k] - meanPlace);
    covariance += (places[k] - meanPlace) * (radii[k] - meanRadius);
  }
  const double slope = placeSpread > 0.0 ? covariance / placeSpread : 0.0;
  double squares = 0.0;
  for (std::size_t k = 0; k < radii.size(); ++k) {
    const double residual = radii[k] - (meanRadius + slope * (places[k] - meanPlace));
    squares += residual * residual;
  }
  const double scatter = std::sqrt(squares / (count - 2.0));
  const auto [first, last] = std::minmax_element(places.begin(), places.end());
  if (std::abs(slope) * (*last - *first) > kConstantRadiusScatters * scatter) return false;
  std::vector<double> curvatures;
  curvatures.reserve(radii.size());
  for (const double r : radii) curvatures.push_back(1.0 / r);
  *radius = 1.0 / InterquartileMean(std::move(curvatures));
  return true;
}

/// Whether the radii that the trace gave along the placed sections hold one value (`st_HoldsOneRadius`), over their
/// places along the fillet.
bool st_HoldsOneTracedRadius(const double* tolerances, const std::vector<SectionInfo>& sections, double* radius) {
  std::vector<double> radii, places;
  for (const SectionInfo& section : sections) {
    if (!st_HasTracedRadius(tolerances, section)) continue;
    radii.push_back(section.m_dRadius);
    places.push_back(section.m_dLengthRatio);
  }
  return st_HoldsOneRadius(radii, places, radius);
}

/// The radius that the trace measured about section `index`: on a noisy scan the radius that the whole fillet holds
/// where it holds one (`filletRadius`, from `st_GetFilletTracedRadius`), else the median of the radii of the sections
/// that the trace gave within `kRadiusNeighbours` of it, `kNoisyScanRadiusNeighbours` on a noisy scan, or 0 when none
/// did.
double st_GetTracedRadiusNear(const double* tolerances, const std::vector<SectionInfo>& sections, long index,
                              double filletRadius) {
  if (ScopedNoisyScan::Active() && filletRadius > 0.0) return filletRadius;
  const long count = static_cast<long>(sections.size());
  const long reach = ScopedNoisyScan::Active() ? kNoisyScanRadiusNeighbours : kRadiusNeighbours;
  std::vector<double> radii;
  for (long j = std::max(0L, index - reach); j <= std::min(count - 1, index + reach); ++j) {
    if (st_HasTracedRadius(tolerances, sections[j])) {
      radii.push_back(sections[j].m_dRadius);
    }
  }
  if (radii.empty()) return 0.0;
  std::nth_element(radii.begin(), radii.begin() + radii.size() / 2, radii.end());
  return radii[radii.size() / 2];
}

/// Turns each terminal tangent towards the chord, or away from it, by at most `kSideTurnShare` of the tangency angle,
/// so that both leave the chord at the angle of the arc of the traced radius through the side points. A scan puts the
/// sides of a round a little inside it, where the round has already turned off the faces beside it, so the faces'
/// directions there set too small an arc, by as much as the sides fall short; where one side falls shorter than the
/// other, the faces' directions belong to two different circles, and the halves of the section would bend several per
/// cent apart.
void st_TurnTangentsTowardsTracedRadius(const Vec3* points, double radius, Vec3* tangents) {
  const Vec3 along = points[1] - points[0];
  const double chord = Length(along);
  if (radius <= 0.0 || chord <= 0.0 || chord > 2.0 * radius) return;
  const Vec3 unitChord = (1.0 / chord) * along;
  const double wanted = std::asin(chord / (2.0 * radius));
  const double share = ScopedNoisyScan::Active() ? kNoisyScanSideTurnShare : kSideTurnShare;
  const double allowance = ToRadians(share * st_G1AngleDegrees());
  for (int s = 0; s < 2; ++s) {
    const double angle = std::acos(std::clamp(Dot(tangents[s], unitChord), -1.0, 1.0));
    const double turn = std::clamp(angle - wanted, -allowance, allowance);
    const Vec3 across = unitChord - Dot(unitChord, tangents[s]) * tangents[s];
    const double acrossLength = Length(across);
    if (acrossLength <= 1e-12 || angle <= turn) continue;
    tangents[s] = std::cos(turn) * tangents[s] + (std::sin(turn) / acrossLength) * across;
  }
}

/// A section's centre as a function of the radius r and of how far each face's line moves along its normal, d0 and
/// d1: `base + r * (shift[0] + shift[1]) + d0 * shift[0] + d1 * shift[1]`; the faces' normals there, towards the
/// centre, and the angle between them.
struct TangentCentre {
  Vec3 plane, base, shift[2], points[2], normals[2], middle;
  double opening = 0.0;
};

/// The unknowns of the fit: the radius and the moves of the two faces' lines.
struct TangentUnknowns {
  double radius, moves[2];
};

Vec3 st_CentreFor(const TangentCentre& c, const TangentUnknowns& x) {
  return c.base + (x.radius + x.moves[0]) * c.shift[0] + (x.radius + x.moves[1]) * c.shift[1];
}

/// A vertex chosen for the fit: on the round (`side` -1), or on the face of a side a little beyond its tangent point.
struct TangentSample {
  const TangentCentre* centre;
  Vec3 vertex;
  int side;
};

/// The chosen vertices, and which faces' lines may move; each move also misses 0 by itself with the weight of one
/// vertex, and a line that may not stays where its face was fitted.
struct TangentProblem {
  std::vector<TangentSample> chosen;
  bool moving[2] = {false, false};

  int Unknowns() const { return 1 + (moving[0] ? 1 : 0) + (moving[1] ? 1 : 0); }
  int Priors() const { return Unknowns() - 1; }
  /// The column of a side's move among the unknowns, or 0 where it stays.
  int Column(int side) const { return moving[side] ? (side == 0 || !moving[0] ? 1 : 2) : 0; }
  TangentUnknowns Read(const double* unknowns) const {
    TangentUnknowns x{unknowns[0], {0.0, 0.0}};
    for (int side = 0; side < 2; ++side) {
      if (moving[side]) x.moves[side] = unknowns[Column(side)];
    }
    return x;
  }
};

/// The misses of the chosen vertices: a vertex of the round from the circle about its section's centre, in the
/// section plane; one of a face from that face's moved line; then the moves themselves.
void st_TangentMisses(double* unknowns, double* misses, int, int count, void* data) {
  const auto& problem = *static_cast<const TangentProblem*>(data);
  const TangentUnknowns x = problem.Read(unknowns);
  const int vertices = count - problem.Priors();
  for (int i = 0; i < vertices; ++i) {
    const TangentSample& sample = problem.chosen[i];
    const TangentCentre& c = *sample.centre;
    if (sample.side >= 0) {
      misses[i] = Dot(c.normals[sample.side], sample.vertex - c.points[sample.side]) - x.moves[sample.side];
      continue;
    }
    Vec3 offset = sample.vertex - st_CentreFor(c, x);
    offset = offset - Dot(offset, c.plane) * c.plane;
    misses[i] = Length(offset) - x.radius;
  }
  int row = vertices;
  for (int side = 0; side < 2; ++side) {
    if (problem.moving[side]) misses[row++] = x.moves[side];
  }
}

/// The derivatives of the misses by the radius and the moves, row by row.
void st_TangentMissDerivatives(double* unknowns, double* jacobian, int m, int count, void* data) {
  const auto& problem = *static_cast<const TangentProblem*>(data);
  const TangentUnknowns x = problem.Read(unknowns);
  const int vertices = count - problem.Priors();
  std::fill(jacobian, jacobian + static_cast<std::ptrdiff_t>(m) * count, 0.0);
  for (int i = 0; i < vertices; ++i) {
    double* row = jacobian + static_cast<std::ptrdiff_t>(m) * i;
    const TangentSample& sample = problem.chosen[i];
    const TangentCentre& c = *sample.centre;
    if (sample.side >= 0) {
      if (problem.moving[sample.side]) row[problem.Column(sample.side)] = -1.0;
      continue;
    }
    Vec3 offset = sample.vertex - st_CentreFor(c, x);
    offset = offset - Dot(offset, c.plane) * c.plane;
    const double length = Length(offset);
    const Vec3 unit = length > 1e-12 ? (1.0 / length) * offset : Vec3{};
    const double bySide[2] = {-Dot(unit, c.shift[0]), -Dot(unit, c.shift[1])};
    row[0] = bySide[0] + bySide[1] - 1.0;
    for (int side = 0; side < 2; ++side) {
      if (problem.moving[side]) row[problem.Column(side)] = bySide[side];
    }
  }
  int prior = vertices;
  for (int side = 0; side < 2; ++side) {
    if (problem.moving[side]) jacobian[static_cast<std::ptrdiff_t>(m) * prior++ + problem.Column(side)] = 1.0;
  }
}

/// The centre of a section as a function of the unknowns, or false where the faces' lines are parallel or do not
/// bound a round between the side points.
bool st_GetTangentCentre(const TangentFrame& frame, TangentCentre& centre) {
  constexpr double kShortest = 1e-12;
  Vec3 plane = frame.plane, along = frame.points[1] - frame.points[0];
  if (!Normalize(plane, kShortest) || !Normalize(along, kShortest)) return false;
  Vec3 n0 = frame.normals[0] - Dot(frame.normals[0], plane) * plane;
  Vec3 n1 = frame.normals[1] - Dot(frame.normals[1], plane) * plane;
  if (!Normalize(n0, kShortest) || !Normalize(n1, kShortest)) return false;
  const Vec3 across = Cross(plane, along);
  const double chord = Length(frame.points[1] - frame.points[0]);
  // n0 . (c - p0) = r + d0 and n1 . (c - p1) = r + d1, with c = p0 + x along + y across.
  const double a0x = Dot(n0, along), a0y = Dot(n0, across), a1x = Dot(n1, along), a1y = Dot(n1, across);
  if (a0x <= 0.0 || a1x >= 0.0) return false;
  const double det = a0x * a1y - a0y * a1x;
  if (std::abs(det) < 1e-6) return false;
  const auto solve = [&](double b0, double b1) {
    return ((b0 * a1y - b1 * a0y) / det) * along + ((a0x * b1 - a1x * b0) / det) * across;
  };
  centre.plane = plane;
  centre.base = frame.points[0] + solve(0.0, a1x * chord);
  centre.shift[0] = solve(1.0, 0.0);
  centre.shift[1] = solve(0.0, 1.0);
  centre.points[0] = frame.points[0];
  centre.points[1] = frame.points[1];
  centre.normals[0] = n0;
  centre.normals[1] = n1;
  centre.opening = std::acos(std::clamp(Dot(n0, n1), -1.0, 1.0));
  centre.middle = 0.5 * (frame.points[0] + frame.points[1]);
  return centre.opening > 1e-6 && centre.opening <= kTangentWidestOpening;
}

/// The vertices that lie within the wedge of their section about its centre for the unknowns, and within half the
/// radius of its circle; and those that lie on the face of a side, from `kTangentFaceBand[0]` to `[1]` radii beyond
/// its tangent point and within half a radius of its line. Counts the sections that have vertices of the round.
void st_ChooseTangentSamples(const std::vector<TangentCentre>& centres, const std::vector<const TangentCentre*>& owners,
                             const std::vector<Vec3>& vertices, const TangentUnknowns& x,
                             std::vector<TangentSample>& chosen, std::size_t& sections) {
  chosen.clear();
  std::vector<bool> taking(centres.size(), false);
  const double r = x.radius;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const TangentCentre* c = owners[i];
    if (!c) continue;
    const Vec3 centre = st_CentreFor(*c, x);
    Vec3 offset = vertices[i] - centre;
    offset = offset - Dot(offset, c->plane) * c->plane;
    const double length = Length(offset);
    const Vec3 feet[2] = {centre - r * c->normals[0], centre - r * c->normals[1]};
    bool onFace = false;
    for (int side = 0; side < 2 && !onFace; ++side) {
      Vec3 away = feet[side] - feet[1 - side];
      away = away - Dot(away, c->normals[side]) * c->normals[side];
      away = away - Dot(away, c->plane) * c->plane;
      if (!Normalize(away, 1e-12)) continue;
      const double beyond = Dot(vertices[i] - feet[side], away);
      const double off = Dot(c->normals[side], vertices[i] - c->points[side]) - x.moves[side];
      if (beyond >= kTangentFaceBand[0] * r && beyond <= kTangentFaceBand[1] * r && std::abs(off) <= 0.5 * r) {
        chosen.push_back({c, vertices[i], side});
        onFace = true;
      }
    }
    if (onFace || length < 0.5 * r || length > 1.5 * r) continue;
    const Vec3 direction = (1.0 / length) * offset;
    const double from0 = std::acos(std::clamp(-Dot(direction, c->normals[0]), -1.0, 1.0));
    const double from1 = std::acos(std::clamp(-Dot(direction, c->normals[1]), -1.0, 1.0));
    const double inset = kTangentWedgeInset * c->opening;
    if (from0 < inset || from1 < inset || from0 + from1 > c->opening + 1e-9) continue;
    chosen.push_back({c, vertices[i], -1});
    taking[static_cast<std::size_t>(c - centres.data())] = true;
  }
  sections = static_cast<std::size_t>(std::ranges::count(taking, true));
}

/// The foot of a side point on the surface of the single face beside its edge, where the face's line in the section
/// runs. False without one face or a foot.
bool st_GetSidePointFoot(const ZarEdgeSequence& side, const SectionInfo::SidePoint& point, Vec3& foot) {
  const long edgeId = point.m_iEdgeId;
  if (edgeId < 0 || edgeId >= side.CountEdge()) return false;
  bool found = false;
  _nf_surf* surface = nullptr;
  if (st_GetSingleFaceSurface(side.GetDirectedEdge(edgeId).GetEdge(), &found, &surface) != 0 || !found || !surface)
    return false;
  double u = 0.0, v = 0.0, distance = 0.0;
  int status = 0;
  if (const long code = nfSfPrp0(surface, point.m_adPoint, foot.data(), &u, &v, &distance, &status); code > 0) {
    kLog.FailedWith(code, "nfSfPrp0");
    return false;
  }
  return IsFinite(foot);
}

}  // namespace

double st_FitRadiusTangentToFaces(const std::vector<TangentFrame>& frames, const std::vector<Vec3>& vertices,
                                  double start) {
  if (!(start > 0.0)) return 0.0;
  std::vector<TangentCentre> centres;
  for (const TangentFrame& frame : frames) {
    TangentCentre centre;
    if (st_GetTangentCentre(frame, centre)) centres.push_back(centre);
  }
  if (centres.size() < kLeastTangentSections) return 0.0;
  // Each vertex counts for the section whose middle lies nearest, and for none beyond the ends of the fillet.
  std::vector<const TangentCentre*> owners(vertices.size(), nullptr);
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    double nearest = std::numeric_limits<double>::max();
    for (const TangentCentre& c : centres) {
      const double distance = SquaredDistance(vertices[i], c.middle);
      if (distance < nearest) {
        nearest = distance;
        owners[i] = &c;
      }
    }
    if (owners[i] && std::abs(Dot(vertices[i] - owners[i]->middle, owners[i]->plane)) > start) owners[i] = nullptr;
  }
  TangentUnknowns x{start, {0.0, 0.0}};
  TangentProblem problem;
  std::vector<TangentSample>& chosen = problem.chosen;
  const lm_options options = {kTangentDamping, 0.0, kTangentSettled, 0.0, kTangentSteps};
  for (int round = 0; round < kTangentRounds; ++round) {
    std::size_t sections = 0;
    st_ChooseTangentSamples(centres, owners, vertices, x, chosen, sections);
    const auto on = [&](int side) {
      return static_cast<std::size_t>(
          std::ranges::count_if(chosen, [&](const TangentSample& s) { return s.side == side; }));
    };
    if (on(-1) < kLeastTangentVertices || sections < kLeastTangentSections) return 0.0;
    problem.moving[0] = problem.moving[1] = true;
    double fitted[3] = {x.radius, x.moves[0], x.moves[1]};
    lm_info info{};
    if (lm_optimize(st_TangentMisses, st_TangentMissDerivatives, fitted, nullptr, problem.Unknowns(),
                    static_cast<int>(chosen.size()) + problem.Priors(), &options, &info, &problem) < 0 ||
        (info.stop_reason != LM_SMALL_STEP && info.stop_reason != LM_SMALL_GRADIENT) || !(fitted[0] > 0.0))
      return 0.0;
    const TangentUnknowns next = problem.Read(fitted);
    const bool settled = std::abs(next.radius - x.radius) <= kTangentSettled * x.radius;
    x = next;
    if (settled) break;
  }
  // Where a face's vertices do not reach beside the round, its line as fitted is all there is to hold the centre by,
  // and the radius that it sets is no better than the sections' own: a narrow face's plane fitted 0.02 off sets an
  // R 1.5 round 3 % off.
  for (int side = 0; side < 2; ++side) {
    if (std::ranges::count_if(chosen, [&](const TangentSample& s) { return s.side == side; }) <
        static_cast<std::ptrdiff_t>(kLeastTangentFaceVertices))
      return 0.0;
  }
  return x.radius;
}

double st_GetFilletTracedRadius(const double* tolerances, const ZarEdgeSequence& side0, const ZarEdgeSequence& side1,
                                const std::vector<bool>& borderFlags0, const std::vector<bool>& borderFlags1,
                                const std::vector<SectionInfo>& sections, double roundRadius) {
  if (!ScopedNoisyScan::Active()) return 0.0;
  double traced = roundRadius;
  if (!(traced > 0.0) && !st_HoldsOneTracedRadius(tolerances, sections, &traced)) return 0.0;
  const std::vector<Vec3>& vertices = ScopedNoisyScan::Vertices();
  if (vertices.empty()) return traced;
  std::vector<TangentFrame> frames;
  for (const SectionInfo& section : sections) {
    if (!st_HasTracedRadius(tolerances, section)) continue;
    TangentFrame frame;
    frame.plane = Vec3::From(section.m_adPlaneNormal);
    bool usable = true;
    for (long side = 0; side < 2 && usable; ++side) {
      bool found = false;
      double normal[3];
      usable = st_GetSurfaceNormalAtSectionTerminal(tolerances, side0, side1, borderFlags0, borderFlags1, section, side,
                                                    &found, normal) == 0 &&
               found;
      usable =
          usable && st_GetSidePointFoot(side == 0 ? side0 : side1, section.m_azSidePoint[side], frame.points[side]);
      frame.normals[side] = Vec3::From(normal);
    }
    if (!usable) continue;
    // The faces' normals turn towards the other side point, which the round's centre lies towards.
    for (int side = 0; side < 2; ++side) {
      const Vec3 other = frame.points[1 - side] - frame.points[side];
      if (Dot(frame.normals[side], other) < 0.0) frame.normals[side] = -frame.normals[side];
    }
    frames.push_back(frame);
  }
  const double tangent = st_FitRadiusTangentToFaces(frames, vertices, traced);
  return tangent > 0.0 && std::abs(tangent - traced) <= kTangentRadiusAllowance * traced ? tangent : traced;
}

double st_GetRoundTracedRadius(const double* tolerances, const std::vector<MhwReverseData::Section>& sections) {
  std::vector<double> radii, places;
  double along = 0.0;
  for (std::size_t k = 0; k < sections.size(); ++k) {
    if (k > 0) along += Distance(sections[k - 1].centre(), sections[k].centre());
    if (st_HasTracedRadius(tolerances, sections[k].GetAngle(), sections[k].GetRadius())) {
      radii.push_back(sections[k].GetRadius());
      places.push_back(along);
    }
  }
  double radius = 0.0;
  return st_HoldsOneRadius(radii, places, &radius) ? radius : 0.0;
}

long st_PrepareSectionInfoTerminalNormals(const double* tolerances, const ZarEdgeSequence& side0,
                                          const ZarEdgeSequence& side1, const std::vector<bool>& borderFlags0,
                                          const std::vector<bool>& borderFlags1, std::vector<SectionInfo>& sections,
                                          long index, bool fallback, Vec3* normals, bool* has) {
  Vec3 found[2];
  bool isNew[2] = {false, false}, hasNormal[2] = {false, false};
  if (const long code = st_CalcNormalAtSectionTerminals(tolerances, side0, side1, borderFlags0, borderFlags1, sections,
                                                        index, fallback, found, isNew, hasNormal)) {
    kLog.Push("st_PrepareSectionInfoTerminalNormals", code, "st_CalcNormalAtSectionTerminals");
    return code;
  }
  for (int s = 0; s < 2; ++s) {
    SectionInfo::SidePoint& point = sections[index].m_azSidePoint[s];
    if (isNew[s]) {
      point.m_bHasNormal = true;
      found[s].CopyTo(point.m_adNormal);
    }
    if (normals) normals[s] = found[s];
    if (has) has[s] = hasNormal[s];
  }
  return 0;
}

long st_PrepareTerminalNormalsOfSectionInfoFarFromSectionWithNormal(const double* tolerances,
                                                                    std::vector<SectionInfo>& sections,
                                                                    double traceStep) {
  const char* const kName = "st_PrepareTerminalNormalsOfSectionInfoFarFromSectionWithNormal";
  return kLog.Guarded(kName, 99L, [&] {
    const long count = static_cast<long>(sections.size());
    for (long s = 0; s < 2; ++s) {
      long previous = -1;
      for (long j = 0; j <= count; ++j) {
        if (j < count && !sections[j].m_azSidePoint[s].m_bHasNormal) continue;
        if (previous + 1 < j) {
          // The sections of the run previous + 1 ... j - 1 have no normal. Those within a radius of the run's ends are
          // left to the blend of their neighbours' normals.
          const long first = previous >= 0 ? previous : 0, last = j < count ? j : count - 1;
          const double reachFirst = std::max(traceStep, st_GetSectionRadius(tolerances, sections[first]));
          const double reachLast = std::max(traceStep, st_GetSectionRadius(tolerances, sections[last]));
          const double lengthFirst = sections[first].m_azSidePoint[s].m_dLength;
          const double lengthLast = sections[last].m_azSidePoint[s].m_dLength;
          for (long k = previous + 1; k < j; ++k) {
            SectionInfo::SidePoint& point = sections[k].m_azSidePoint[s];
            if (std::abs(point.m_dLength - lengthFirst) < reachFirst ||
                std::abs(point.m_dLength - lengthLast) < reachLast) {
              continue;
            }
            if (const long code =
                    st_CalcTerminalNormalFromOneSectionInfo(tolerances, &sections[k], s, point.m_adNormal)) {
              kLog.Clear(MH_LOG_WARNING, kName, code, "st_CalcTerminalNormalFromOneSectionInfo");
              continue;
            }
            point.m_bHasNormal = true;
          }
        }
        previous = j;
      }
    }
    return 0L;
  });
}

long st_CreateSectionCurve(const double* tolerances, const ZarEdgeSequence& side0, const ZarEdgeSequence& side1,
                           const std::vector<bool>& borderFlags0, const std::vector<bool>& borderFlags1,
                           std::vector<SectionInfo>& sections, long index, double filletRadius, bool smooth,
                           _nw_curv** curve, Vec3* tangents) {
  Vec3 normals[2];
  bool has[2] = {false, false};
  if (const long code = st_PrepareSectionInfoTerminalNormals(tolerances, side0, side1, borderFlags0, borderFlags1,
                                                             sections, index, true, normals, has)) {
    kLog.Clear(MH_LOG_ERROR, "st_CreateSectionCurve", code, "st_PrepareSectionInfoTerminalNormals");
    return 1;
  }
  // Without a normal at a side the curve would have no direction to leave it in.
  if (!has[0] || !has[1]) {
    kLog.Clear(MH_LOG_ERROR, "st_CreateSectionCurve", 0, "no terminal normal");
    return 1;
  }

  const SectionInfo& section = sections[index];
  const Vec3 planeNormal = Vec3::From(section.m_adPlaneNormal);
  const Vec3 points[2] = {Vec3::From(section.m_azSidePoint[0].m_adPoint),
                          Vec3::From(section.m_azSidePoint[1].m_adPoint)};
  const Vec3 centre = Vec3::From(section.m_adCenter);
  for (int s = 0; s < 2; ++s) hxVecUnt(tolerances[1], Cross(planeNormal, normals[s]).data(), tangents[s].data());

  // Which way is into the fillet: away from the face beside the side, or else towards the centre point.
  Vec3 inwards[2] = {centre - points[0], centre - points[1]};
  for (int s = 0; s < 2; ++s) {
    const SectionInfo::SidePoint& point = section.m_azSidePoint[s];
    const ZarEdgeSequence& edges = s == 0 ? side0 : side1;
    const std::vector<bool>& borderFlags = s == 0 ? borderFlags0 : borderFlags1;
    if (point.m_iEdgeId < 0 || point.m_iEdgeId >= edges.CountEdge()) continue;
    if (static_cast<std::size_t>(point.m_iEdgeId) < borderFlags.size() && borderFlags[point.m_iEdgeId]) continue;
    _YX_EDGE* edge = edges.GetDirectedEdge(point.m_iEdgeId).GetEdge();
    KernelArray<_YX_FACE*> faces;
    if (yx_GetEdgeAllFace(edge, faces.countOut(), faces.out()) != 0) {
      kLog.Failed("yx_GetEdgeAllFace");
      continue;
    }
    if (faces.size() != 1) continue;
    Vec3 outward{};
    if (st_GetOutwardVectorAtEdgePntRelativeFace(tolerances, edge, point.m_dParam, point.m_adPoint, faces[0],
                                                 point.m_bHasNormal ? point.m_adNormal : nullptr,
                                                 outward.data()) != 0) {
      kLog.Failed("st_GetOutwardVectorAtEdgePntRelativeFace");
      continue;
    }
    const double lengths = Length(outward) * Length(planeNormal);
    if (ScopedNoisyScan::Active() &&
        (!(lengths > 0.0) || std::abs(Dot(outward, planeNormal)) > kMostOutwardAlongPlaneNormal * lengths))
      continue;
    inwards[s] = outward;
  }
  if (Dot(tangents[0], inwards[0]) < 0) tangents[0] = -tangents[0];
  if (Dot(tangents[1], inwards[1]) > 0) tangents[1] = -tangents[1];

  st_TurnTangentsTowardsTracedRadius(points, st_GetTracedRadiusNear(tolerances, sections, index, filletRadius),
                                     tangents);

  // The section and its halves follow the arc that their ends and directions set, so that the fillet keeps its radius
  // across; a cubic of equal speeds would bend several per cent off it.
  tbx::TbmAutoNwCurvPtr whole;
  if (const long code = st_InterpolateArcByCubicCurve(tolerances, points[0].data(), points[1].data(),
                                                      tangents[0].data(), tangents[1].data(), whole.Out())) {
    kLog.FailedWith(code, "st_Interpolate2PointsByCubicCurve");
    return 1;
  }
  if (!smooth) {
    *curve = whole.Detach();
    return 0;
  }

  // Two cubics, each of about half the turn, that meet near the centre point along the single cubic's tangent there.
  double t = 0.0;
  if (const long code = yx_cvprp1(tolerances, tolerances[2], whole.Get(), centre.data(), 0.5, &t)) {
    kLog.FailedWith(code, "yx_cvprp1");
    return 2;
  }
  if (t < tolerances[0] || t > 1.0 - tolerances[0]) {
    kLog.Failed("tprp < adTole[0] || tprp > 1.0 - adTole[0]");
    return 3;
  }
  Vec3 onCurve{}, derivative{}, middleTangent{};
  if (const long code = yx_gtptvc(tolerances, 1, t, whole.Get(), onCurve.data(), derivative.data())) {
    kLog.FailedWith(code, "yx_gtptvc");
    return 4;
  }
  hxVecUnt(tolerances[1], derivative.data(), middleTangent.data());
  // They meet on the arc, where a centre point within the scan's error of it would bend the halves by several per cent
  // off the radius; a centre point farther off says that the section is no such arc, and they pass within that
  // allowance of it.
  const Vec3 stray = centre - onCurve;
  const double strayLength = Length(stray), allowance = kCentreAllowance * Distance(points[0], points[1]);
  // On a noisy scan where the centre point lies within that allowance, where along the arc it lies is the noise's:
  // halves that met there would part each section at its own share of the turn, and the surface that joins the
  // sections' equal parameters would cross the round askew, a per cent or two off its radius between them. They meet
  // half way along the arc instead.
  if (ScopedNoisyScan::Active() && strayLength <= allowance) {
    if (const long code = yx_gtptvc(tolerances, 1, kHalfWay, whole.Get(), onCurve.data(), derivative.data())) {
      kLog.FailedWith(code, "yx_gtptvc");
      return 4;
    }
    hxVecUnt(tolerances[1], derivative.data(), middleTangent.data());
  }
  const Vec3 meeting = strayLength > allowance ? onCurve + (1.0 - allowance / strayLength) * stray : onCurve;
  tbx::TbmAutoNwCurvPtr first, second;
  if (const long code = st_InterpolateArcByCubicCurve(tolerances, points[0].data(), meeting.data(), tangents[0].data(),
                                                      middleTangent.data(), first.Out())) {
    kLog.FailedWith(code, "st_Interpolate2PointsByCubicCurve");
    return 5;
  }
  if (const long code = st_InterpolateArcByCubicCurve(tolerances, meeting.data(), points[1].data(),
                                                      middleTangent.data(), tangents[1].data(), second.Out())) {
    kLog.FailedWith(code, "st_Interpolate2PointsByCubicCurve");
    return 6;
  }
  if (const long code = nwConNbs(tolerances, first.Get(), second.Get(), curve)) {
    kLog.FailedWith(code, "nwConNbs");
    return 7;
  }
  return 0;
}

}  // namespace mhns::fillet

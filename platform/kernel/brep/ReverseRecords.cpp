#include "kernel/ReverseRecords.h"

#include <algorithm>
#include <array>
#include <vector>

#include "kernel/brep/Calls.h"

using namespace brep;

namespace {

struct st_Side {
  std::vector<std::int32_t> edges;
  std::vector<double> points;
  std::vector<std::int32_t> triangles;
  std::int32_t terminalIndex = -1;
  std::int32_t terminalTriangle = -1;
  std::array<double, 3> terminalPoint = {0.0, 0.0, 0.0};
  bool onBoundary = false;
  bool onSharpEdge = false;
  bool lack = false;
};

struct st_Section {
  bool extended = false;
  std::array<double, 3> centre = {0.0, 0.0, 0.0};
  std::int32_t centreTriangle = -1;
  std::array<double, 3> planeNormal = {0.0, 0.0, 0.0};
  std::array<double, 3> minCurvatureDirection = {0.0, 0.0, 0.0};
  std::vector<std::int32_t> passedTriangles;
  std::array<st_Side, 2> sides;
};

struct st_Trace {
  std::int32_t index = 0;
  /// Attribute ids, so that a section deleted alone is not read through a stale handle.
  std::vector<long> sectionIds;
  bool convex = false;
  std::array<std::int32_t, 2> centreFlags = {0, 0};
  std::array<std::int32_t, 4> terminalFlags = {0, 0, 0, 0};
};

std::array<double, 3> st_Point(const double* point) {
  return point ? std::array<double, 3>{point[0], point[1], point[2]} : std::array<double, 3>{0.0, 0.0, 0.0};
}

void st_PutPoint(const std::array<double, 3>& point, double* out) {
  if (out) std::copy(point.begin(), point.end(), out);
}

template <class T>
std::vector<T> st_Copy(const T* values, long count) {
  return values && count > 0 ? std::vector<T>(values, values + count) : std::vector<T>();
}

bool st_Read(const YxReverseSectionSide& given, st_Side& side) {
  if (given.pointCount < 0 || given.triangleCount < 0) return false;
  if (given.pointCount > 0 && (!given.edges || !given.points)) return false;
  if (given.triangleCount > 0 && !given.triangles) return false;
  side.edges = st_Copy(given.edges, given.pointCount);
  side.points = st_Copy(given.points, 3 * given.pointCount);
  side.triangles = st_Copy(given.triangles, given.triangleCount);
  side.terminalIndex = given.terminalIndex;
  side.terminalTriangle = given.terminalTriangle;
  side.terminalPoint = st_Point(given.terminalPoint);
  side.onBoundary = given.onBoundary;
  side.onSharpEdge = given.onSharpEdge;
  side.lack = given.lack;
  return true;
}

void st_Write(const st_Side& side, YxReverseSectionSideOut* out) {
  if (!out) return;
  GiveList(&out->pointCount, &out->edges, side.edges);
  out->points = NewArray<double>(side.points);
  GiveList(&out->triangleCount, &out->triangles, side.triangles);
  out->terminalIndex = side.terminalIndex;
  out->terminalTriangle = side.terminalTriangle;
  st_PutPoint(side.terminalPoint, out->terminalPoint);
  out->onBoundary = side.onBoundary;
  out->onSharpEdge = side.onSharpEdge;
  out->lack = side.lack;
}

/// The record of an attribute of the type in the body, or null.
template <class T>
T* st_Record(const _YX_BODY* body, const _YX_ATTR* attribute, long type) {
  const Body* owner = As<Body>(body);
  Attribute* found = AsAttribute(attribute, type);
  if (!owner || !found || found->body != owner) return nullptr;
  return std::any_cast<T>(&found->data);
}

}  // namespace

long yx_CreateReverseSection(_YX_BODY* body, bool extended, const double* centre, std::int32_t centreTriangle,
                             const double* planeNormal, const double* minCurvatureDirection, long passedTriangleCount,
                             const std::int32_t* passedTriangles, const YxReverseSectionSide& side0,
                             const YxReverseSectionSide& side1, _YX_ATTR** section) {
  Body* owner = As<Body>(body);
  if (!owner) return kBadHandle;
  if (!section || passedTriangleCount < 0 || (passedTriangleCount > 0 && !passedTriangles)) return kBadArgument;
  st_Section record;
  record.extended = extended;
  record.centre = st_Point(centre);
  record.centreTriangle = centreTriangle;
  record.planeNormal = st_Point(planeNormal);
  record.minCurvatureDirection = st_Point(minCurvatureDirection);
  record.passedTriangles = st_Copy(passedTriangles, passedTriangleCount);
  if (!st_Read(side0, record.sides[0]) || !st_Read(side1, record.sides[1])) return kBadArgument;
  Attribute& created = AddAttribute(*owner, YX_ATTR_REVERSE_SECTION);
  created.data = std::move(record);
  return Give(section, &created);
}

long yx_CreateReverseTrace(_YX_BODY* body, std::int32_t index, long sectionCount, _YX_ATTR* const* sections,
                           bool convex, const std::int32_t* centreFlags, const std::int32_t* terminalFlags,
                           _YX_ATTR** trace) {
  Body* owner = As<Body>(body);
  if (!owner) return kBadHandle;
  if (!trace || sectionCount < 0 || (sectionCount > 0 && !sections)) return kBadArgument;
  st_Trace record;
  record.index = index;
  for (long k = 0; k < sectionCount; ++k) {
    const Attribute* member = AsAttribute(sections[k], YX_ATTR_REVERSE_SECTION);
    if (!member || member->body != owner) return kBadHandle;
    record.sectionIds.push_back(member->index);
  }
  record.convex = convex;
  if (centreFlags) std::copy(centreFlags, centreFlags + 2, record.centreFlags.begin());
  if (terminalFlags) std::copy(terminalFlags, terminalFlags + 4, record.terminalFlags.begin());
  Attribute& created = AddAttribute(*owner, YX_ATTR_REVERSE_TRACE);
  created.data = std::move(record);
  return Give(trace, &created);
}

long yx_GetAllReverseTraceInBody(const _YX_BODY* body, long* count, _YX_ATTR*** traces) {
  return yx_GetAllAttributeTypeOwner(body, YX_ATTR_REVERSE_TRACE, count, traces);
}

long yx_GetAllReverseSectionInBody(const _YX_BODY* body, long* count, _YX_ATTR*** sections) {
  return yx_GetAllAttributeTypeOwner(body, YX_ATTR_REVERSE_SECTION, count, sections);
}

long yx_GetReverseTraceInfo(const _YX_BODY* body, const _YX_ATTR* trace, std::int32_t* index, long* sectionCount,
                            _YX_ATTR*** sections, std::int32_t* convex, std::int32_t* centreFlags,
                            std::int32_t* terminalFlags) {
  ClearList(sectionCount, sections);
  const st_Trace* record = st_Record<st_Trace>(body, trace, YX_ATTR_REVERSE_TRACE);
  if (!record) return kBadHandle;
  const Body& owner = *As<Body>(body);
  std::vector<Attribute*> present;
  for (const long id : record->sectionIds) {
    Attribute* section = const_cast<Body&>(owner).all<Attribute>().Find(id);
    if (section && section->attributeType == YX_ATTR_REVERSE_SECTION) present.push_back(section);
  }
  Give(index, record->index);
  Give(convex, record->convex ? 1 : 0);
  if (centreFlags) std::copy(record->centreFlags.begin(), record->centreFlags.end(), centreFlags);
  if (terminalFlags) std::copy(record->terminalFlags.begin(), record->terminalFlags.end(), terminalFlags);
  return GiveList(sectionCount, sections, present);
}

long yx_GetReverseSectionInfo(const _YX_BODY* body, const _YX_ATTR* section, bool* extended, double* centre,
                              std::int32_t* centreTriangle, double* planeNormal, double* minCurvatureDirection,
                              long* passedTriangleCount, std::int32_t** passedTriangles, YxReverseSectionSideOut* side0,
                              YxReverseSectionSideOut* side1) {
  ClearList(passedTriangleCount, passedTriangles);
  const st_Section* record = st_Record<st_Section>(body, section, YX_ATTR_REVERSE_SECTION);
  if (!record) return kBadHandle;
  Give(extended, record->extended);
  st_PutPoint(record->centre, centre);
  Give(centreTriangle, record->centreTriangle);
  st_PutPoint(record->planeNormal, planeNormal);
  st_PutPoint(record->minCurvatureDirection, minCurvatureDirection);
  GiveList(passedTriangleCount, passedTriangles, record->passedTriangles);
  st_Write(record->sides[0], side0);
  st_Write(record->sides[1], side1);
  return kOk;
}

long w3_DeleteAttribute(_YX_ATTR** attribute) { return yx_delatr(attribute); }

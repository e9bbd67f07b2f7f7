#include "kernel/ReverseRecords.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>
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

namespace {

constexpr long kCorners = 4;

void st_Put(Element& element, const std::string& key, long value) { element.properties[key] = value; }

bool st_Take(const Element& element, const std::string& key, long& value) {
  const auto found = element.properties.find(key);
  if (found == element.properties.end() || !std::holds_alternative<long>(found->second)) return false;
  value = std::get<long>(found->second);
  return true;
}

long st_Bits(double value) { return std::bit_cast<long>(value); }
double st_Double(long bits) { return std::bit_cast<double>(bits); }

/// Drops the properties of a kind, all of whose keys start with the prefix.
void st_Erase(Element& element, const std::string& prefix) {
  std::erase_if(element.properties, [&](const auto& entry) { return entry.first.starts_with(prefix); });
}

const std::string kTracePrefix = "RvTrace";
const std::string kCornerPrefix = "RvCorner";

void st_PutList(Element& element, const std::string& name, long count, const std::int32_t* values) {
  st_Put(element, kTracePrefix + name, count);
  for (long k = 0; k < count; ++k) st_Put(element, kTracePrefix + name + '.' + std::to_string(k), values[k]);
}

std::vector<std::int32_t> st_TakeList(const Element& element, const std::string& name) {
  long count = 0;
  std::vector<std::int32_t> values;
  if (!st_Take(element, kTracePrefix + name, count)) return values;
  for (long k = 0; k < count; ++k) {
    long value = 0;
    st_Take(element, kTracePrefix + name + '.' + std::to_string(k), value);
    values.push_back(static_cast<std::int32_t>(value));
  }
  return values;
}

}  // namespace

long yx_SetRvFaceType(_YX_FACE* face, long type) {
  Element* element = As<Face>(face);
  if (!element) return kBadHandle;
  st_Put(*element, "RvFaceType", type);
  return kOk;
}

long yx_GetRvFaceType(const _YX_FACE* face, long* type) {
  const Element* element = As<Face>(face);
  if (!element) return kBadHandle;
  long value = 0;
  st_Take(*element, "RvFaceType", value);
  return Give(type, value);
}

long yx_SetFTerminalEdgeInfo(_YX_EDGE* edge, long traceId, long terminal) {
  Element* element = As<Edge>(edge);
  if (!element) return kBadHandle;
  st_Put(*element, "RvFTerminalTrace", traceId);
  st_Put(*element, "RvFTerminalEnd", terminal);
  return kOk;
}

long yx_GetFTerminalEdgeInfo(const _YX_EDGE* edge, long* isSet, long* traceId, long* terminal) {
  const Element* element = As<Edge>(edge);
  if (!element) return kBadHandle;
  long trace = 0;
  long end = 0;
  const bool set = st_Take(*element, "RvFTerminalTrace", trace) && st_Take(*element, "RvFTerminalEnd", end);
  Give(isSet, set ? 1L : 0L);
  if (set) {
    Give(traceId, trace);
    Give(terminal, end);
  }
  return kOk;
}

long yx_SetTraceInfoInFilletFace(_YX_FACE* face, long traceId, long sectionCount, const std::int32_t* sectionIds) {
  Element* element = As<Face>(face);
  if (!element) return kBadHandle;
  if (sectionCount < 0 || (sectionCount > 0 && !sectionIds)) return kBadArgument;
  const std::int32_t traces[1] = {static_cast<std::int32_t>(traceId)};
  const std::int32_t counts[1] = {static_cast<std::int32_t>(sectionCount)};
  st_Erase(*element, kTracePrefix);
  st_Put(*element, kTracePrefix + "Type", 1);
  st_PutList(*element, "Ids", 1, traces);
  st_PutList(*element, "Counts", 1, counts);
  st_PutList(*element, "Sections", sectionCount, sectionIds);
  return kOk;
}

long yx_SetTraceInfoInVertexBlendFace(_YX_FACE* face, long rangeCount, const std::int32_t* traceIds,
                                      const std::int32_t* sectionCounts, const std::int32_t* sectionIds) {
  Element* element = As<Face>(face);
  if (!element) return kBadHandle;
  if (rangeCount < 0 || (rangeCount > 0 && (!traceIds || !sectionCounts))) return kBadArgument;
  long total = 0;
  for (long k = 0; k < rangeCount; ++k) {
    if (sectionCounts[k] < 0) return kBadArgument;
    total += sectionCounts[k];
  }
  if (total > 0 && !sectionIds) return kBadArgument;
  st_Erase(*element, kTracePrefix);
  st_Put(*element, kTracePrefix + "Type", 2);
  st_PutList(*element, "Ids", rangeCount, traceIds);
  st_PutList(*element, "Counts", rangeCount, sectionCounts);
  st_PutList(*element, "Sections", total, sectionIds);
  return kOk;
}

long yx_GetTraceInfoInFace(const _YX_FACE* face, long* type, long* traceCount, std::int32_t** traceIds,
                           std::int32_t** sectionCounts, std::int32_t** sectionIds) {
  ClearList(traceCount, traceIds);
  ClearList(traceCount, sectionCounts);
  ClearList(traceCount, sectionIds);
  const Element* element = As<Face>(face);
  if (!element) return kBadHandle;
  long stored = 0;
  st_Take(*element, kTracePrefix + "Type", stored);
  Give(type, stored);
  if (stored == 0) return kOk;
  long sectionTotal = 0;
  GiveList(&sectionTotal, sectionIds, st_TakeList(*element, "Sections"));
  GiveList(traceCount, sectionCounts, st_TakeList(*element, "Counts"));
  return GiveList(traceCount, traceIds, st_TakeList(*element, "Ids"));
}

long yx_SetConnectPointInfoInFilletFace(_YX_FACE* face, const double* points, const std::int32_t* onBoundary,
                                        const std::int32_t* freeEdgeIds, const std::int32_t* onSharpEdge,
                                        const std::int32_t* sharpEdgeIds, const std::int32_t* triangleIds,
                                        const double* previousPoints) {
  Element* element = As<Face>(face);
  if (!element) return kBadHandle;
  if (!points || !onBoundary || !freeEdgeIds || !onSharpEdge || !sharpEdgeIds || !triangleIds || !previousPoints) {
    return kBadArgument;
  }
  st_Erase(*element, kCornerPrefix);
  for (long k = 0; k < kCorners; ++k) {
    const std::string corner = kCornerPrefix + std::to_string(k) + '.';
    for (int c = 0; c < 3; ++c) {
      st_Put(*element, corner + "Point" + std::to_string(c), st_Bits(points[3 * k + c]));
      st_Put(*element, corner + "Previous" + std::to_string(c), st_Bits(previousPoints[3 * k + c]));
    }
    st_Put(*element, corner + "OnBoundary", onBoundary[k]);
    st_Put(*element, corner + "FreeEdge", freeEdgeIds[k]);
    st_Put(*element, corner + "OnSharpEdge", onSharpEdge[k]);
    st_Put(*element, corner + "SharpEdge", sharpEdgeIds[k]);
    st_Put(*element, corner + "Triangle", triangleIds[k]);
  }
  return kOk;
}

long yx_GetConnectPointInfoInFilletFace(const _YX_FACE* face, long* isSet, double* points, std::int32_t* onBoundary,
                                        std::int32_t* freeEdgeIds, std::int32_t* onSharpEdge,
                                        std::int32_t* sharpEdgeIds, std::int32_t* triangleIds, double* previousPoints) {
  const Element* element = As<Face>(face);
  if (!element) return kBadHandle;
  long probe = 0;
  const bool set = st_Take(*element, kCornerPrefix + "0.Triangle", probe);
  Give(isSet, set ? 1L : 0L);
  if (!set) return kOk;
  const auto take32 = [&](const std::string& key, std::int32_t* out) {
    long value = 0;
    st_Take(*element, key, value);
    if (out) *out = static_cast<std::int32_t>(value);
  };
  for (long k = 0; k < kCorners; ++k) {
    const std::string corner = kCornerPrefix + std::to_string(k) + '.';
    for (int c = 0; c < 3; ++c) {
      long bits = 0;
      st_Take(*element, corner + "Point" + std::to_string(c), bits);
      if (points) points[3 * k + c] = st_Double(bits);
      st_Take(*element, corner + "Previous" + std::to_string(c), bits);
      if (previousPoints) previousPoints[3 * k + c] = st_Double(bits);
    }
    take32(corner + "OnBoundary", onBoundary ? onBoundary + k : nullptr);
    take32(corner + "FreeEdge", freeEdgeIds ? freeEdgeIds + k : nullptr);
    take32(corner + "OnSharpEdge", onSharpEdge ? onSharpEdge + k : nullptr);
    take32(corner + "SharpEdge", sharpEdgeIds ? sharpEdgeIds + k : nullptr);
    take32(corner + "Triangle", triangleIds ? triangleIds + k : nullptr);
  }
  return kOk;
}

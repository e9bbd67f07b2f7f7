// The capture of a fillet's input and the reading of it back.

#include "reverse/fillet_faces/FilletCapture.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kernel/Attributes.h"
#include "kernel/Bodies.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "mh_io/MhwMt2Obj.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhModelDump.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"

namespace mhns::fillet {

namespace {

constexpr LogSource kLog("reverse/RvCreateFillet");

constexpr const char* kDirection = "Reverse:Fillet:Direction";
constexpr const char* kIsBorder = "Reverse:Fillet:IsBorder";
constexpr const char* kEdgeId = "Reverse:Fillet:EdgeID";
constexpr const char* kEdgeType = "Reverse:Fillet:BoundaryEdgeType";
constexpr const char* kIsFreeEdge = "Reverse:Fillet:IsFreeEdge";
constexpr const char* kNeighbourType = "Reverse:Fillet:NeighborRegionType";

/// What the kernel takes as the kind of a flag and of an integer property.
constexpr long kFlagKind = 7;
constexpr long kIntegerKind = 2;
constexpr long kBodyGroups = 3;

// ---- The section file ----

void st_AppendSidePoint(std::string& text, const SectionInfo::SidePoint& point) {
  text += Format("%.20lf\n%ld\n%.20lf\n", point.m_dLength, point.m_iEdgeId, point.m_dParam);
  for (const double coordinate : point.m_adPoint) text += Format("%.20lf\n", coordinate);
  text += Format("%ld\n", static_cast<long>(point.m_bHasNormal));
  for (const double coordinate : point.m_adNormal) text += Format("%.20lf\n", coordinate);
}

void st_AppendRecord(std::string& text, const SectionInfo& section) {
  for (const SectionInfo::SidePoint& point : section.m_azSidePoint) st_AppendSidePoint(text, point);
  for (const double coordinate : section.m_adCenter) text += Format("%.20lf\n", coordinate);
  for (const double coordinate : section.m_adPlaneNormal) text += Format("%.20lf\n", coordinate);
  text += Format("%.20lf\n%.20lf\n%ld\n%.20lf\n", section.m_dAngle, section.m_dRadius,
                 static_cast<long>(section.m_bUse), section.m_dLengthRatio);
}

/// The values of a section file after its first line, one after the other.
class st_Values {
 public:
  explicit st_Values(std::string text) : m_text(std::move(text)), m_rest(m_text) {}
  st_Values(const st_Values&) = delete;
  st_Values& operator=(const st_Values&) = delete;

  bool AtEnd() const { return m_rest.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos; }

  template <class Number>
  bool Next(Number& value) {
    return ParseNumber(NextWord(m_rest), value);
  }

 private:
  std::string m_text;
  std::string_view m_rest;
};

/// The end of the file inside a record: the record is dropped, as a capture cut short leaves it.
struct st_EndOfFile {};

/// Reads a value of a record: the file may end there, but what is there must be a number.
template <class Number>
void st_Require(st_Values& values, Number& value, bool tail) {
  if (values.AtEnd()) throw st_EndOfFile{};
  if (values.Next(value)) return;
  if (tail) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !iRcF == 1");
  kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !iRc == 1");
}

void st_RequireFlag(st_Values& values, bool& flag, bool tail) {
  long number = 0;
  st_Require(values, number, tail);
  flag = number == 1;
}

void st_ReadSidePoint(st_Values& values, SectionInfo::SidePoint& point) {
  st_Require(values, point.m_dLength, false);
  st_Require(values, point.m_iEdgeId, false);
  st_Require(values, point.m_dParam, false);
  for (double& coordinate : point.m_adPoint) st_Require(values, coordinate, false);
  st_RequireFlag(values, point.m_bHasNormal, false);
  for (double& coordinate : point.m_adNormal) st_Require(values, coordinate, false);
}

/// @return false when the file ends before the record is whole.
bool st_ReadRecord(st_Values& values, SectionInfo& section) {
  try {
    for (SectionInfo::SidePoint& point : section.m_azSidePoint) st_ReadSidePoint(values, point);
    for (double& coordinate : section.m_adCenter) st_Require(values, coordinate, true);
    for (double& coordinate : section.m_adPlaneNormal) st_Require(values, coordinate, true);
    st_Require(values, section.m_dAngle, true);
    st_Require(values, section.m_dRadius, true);
    st_RequireFlag(values, section.m_bUse, true);
    st_Require(values, section.m_dLengthRatio, true);
    return true;
  } catch (const st_EndOfFile&) {
    return false;
  }
}

/// The whole content of a file; false when it does not open or is none, such as a folder, which opens as an empty one.
bool st_ReadWhole(const char* path, std::string& text) {
  std::error_code unknown;
  if (!path || !std::filesystem::is_regular_file(path, unknown)) return false;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream content;
  content << file.rdbuf();
  text = std::move(content).str();
  return true;
}

/// The values of a noisy-scan capture, each of which says why it cannot be read.
class st_NoisyValues {
 public:
  explicit st_NoisyValues(std::string text) : m_values(std::move(text)) {}

  /// @return empty, or why the value cannot be read.
  std::string Finite(double& value, const std::string& what) {
    if (m_values.AtEnd()) return Format("the file ends before %s", what.c_str());
    if (!m_values.Next(value) || !std::isfinite(value)) return what + " is not a finite number";
    return {};
  }
  std::string Count(long& value) {
    if (m_values.AtEnd()) return "the file ends before the vertex count";
    if (!m_values.Next(value)) return "the vertex count is not a whole number";
    return value < 0 ? "the vertex count is negative" : std::string();
  }
  bool AtEnd() const { return m_values.AtEnd(); }

 private:
  st_Values m_values;
};

/// @return empty, or why the text is refused.
std::string st_ParseNoisyScanCapture(std::string text, NoisyScanInput& read) {
  st_NoisyValues values(std::move(text));
  std::string reason = values.Finite(read.roundRadius, "the round's radius");
  if (reason.empty() && read.roundRadius < 0.0) reason = "the round's radius is negative";
  if (reason.empty()) reason = values.Finite(read.refitTolerance, "the refit's gap");
  long count = 0;
  if (reason.empty()) reason = values.Count(count);
  // The count is not trusted with memory: the list grows with the vertices that are there.
  for (long i = 0; reason.empty() && i < count; ++i) {
    Vec3 vertex{};
    for (std::size_t axis = 0; reason.empty() && axis < 3; ++axis) {
      reason = values.Finite(vertex[axis], Format("coordinate %zu of vertex %ld of %ld", axis, i, count));
    }
    read.vertices.push_back(vertex);
  }
  if (reason.empty() && !values.AtEnd()) reason = Format("values follow the last of its %ld vertices", count);
  return reason;
}

// ---- Groups and properties ----

_W3_ELEMENT* st_PropertiesOf(void* element) {
  _W3_ELEMENT* properties = nullptr;
  return w3_GetElementFromBrepElement(element, 1, &properties) == 0 ? properties : nullptr;
}

/// A body group made for a capture. When it goes, it takes the named properties off the edges that were given them,
/// and is deleted, so that the body is left as it was found.
class st_CaptureGroup {
 public:
  st_CaptureGroup(_YX_BODY* body, const char* name) {
    if (yx_CreateBodyGroup2(-1, body, nullptr, 0, name, &m_group) != 0) m_group = nullptr;
  }
  st_CaptureGroup(const st_CaptureGroup&) = delete;
  st_CaptureGroup& operator=(const st_CaptureGroup&) = delete;
  ~st_CaptureGroup() {
    for (_YX_EDGE* edge : m_marked) {
      if (_W3_ELEMENT* properties = st_PropertiesOf(edge)) {
        for (const char* name : m_names) w3_RemoveElementProperty(properties, name);
      }
    }
    if (m_group) yx_delatr(&m_group);
  }

  _YX_ATTR* get() const { return m_group; }

  /// The properties that the members will lose.
  void Removes(std::vector<const char*> names) { m_names = std::move(names); }
  /// Gives an edge its properties and appends it. @return 0, or the code of the failing step.
  template <class SetProperties>
  long Add(_YX_EDGE* edge, SetProperties setProperties) {
    _W3_ELEMENT* properties = st_PropertiesOf(edge);
    if (!properties) return 2;
    m_marked.push_back(edge);
    if (const long code = setProperties(properties)) return code;
    return yx_AttachAttribute(edge, m_group) > 0 ? 10 : 0;
  }

 private:
  _YX_ATTR* m_group = nullptr;
  std::vector<_YX_EDGE*> m_marked;
  std::vector<const char*> m_names;
};

long st_SetFlag(_W3_ELEMENT* properties, const char* name, bool value) {
  return w3_SetElementBoolProperty(properties, kFlagKind, name, value);
}

long st_SetInteger(_W3_ELEMENT* properties, const char* name, long value) {
  return w3_SetElementIntegerProperty(properties, kIntegerKind, name, value);
}

std::vector<_YX_ATTR*> st_GroupsOf(const _YX_BODY* body, long* code) {
  KernelArray<_YX_ATTR*> groups;
  *code = yx_GetAllAttributeTypeOwner(body, kBodyGroups, groups.countOut(), groups.out());
  return {groups.begin(), groups.end()};
}

std::string st_NameOf(const _YX_ATTR* group, long* code) {
  char name[YX_GROUP_NAME_SIZE] = {};
  *code = yx_GetBodyGroupName(group, name);
  return name;
}

/// The members of a group in its order, with their element types.
std::vector<std::pair<void*, long>> st_MembersOf(const _YX_ATTR* group, long* code) {
  long id = 0;
  KernelArray<long> types;
  KernelArray<void*> members;
  *code = yx_GetBodyGroupData(group, &id, members.countOut(), types.out(), members.out());
  std::vector<std::pair<void*, long>> found;
  for (std::size_t i = 0; *code == 0 && i < members.size(); ++i) found.emplace_back(members.data()[i], types.data()[i]);
  return found;
}

/// Adds each face beside the edges once.
void st_CollectEdgeFaces(const ZarEdgeSequence& sequence, std::vector<void*>& entities) {
  for (const ZarEdgeDir& directed : sequence) {
    if (!directed.GetEdge()) continue;
    KernelArray<_YX_FACE*> faces;
    MH_CHECKED(yx_GetEdgeAllFace, directed.GetEdge(), faces.countOut(), faces.out());
    for (_YX_FACE* face : faces) {
      if (std::ranges::find(entities, face) == entities.end()) entities.push_back(face);
    }
  }
}

template <class Value>
Value st_Read(void* edge, const char* name, Value preset) {
  _W3_ELEMENT* properties = st_PropertiesOf(edge);
  if (!properties) kLog.Throw("w3_GetElementFromBrepElement");
  Value value = preset;
  long code = 0;
  if constexpr (std::is_same_v<Value, bool>) {
    code = w3_GetElementBoolProperty(properties, name, &value);
  } else {
    code = w3_GetElementIntegerProperty(properties, name, &value);
  }
  if (code != 0) kLog.Throw(std::is_same_v<Value, bool> ? "w3_GetElementBoolProperty" : "w3_GetElementIntegerProperty");
  return value;
}

/// Reads a boundary group into a record and takes the capture's properties off its edges.
template <class Record>
void st_ReadBoundaryGroup(_YX_ATTR* group, Record& record) {
  long code = 0;
  const std::vector<std::pair<void*, long>> members = st_MembersOf(group, &code);
  if (code != 0) kLog.Throw("yx_GetBodyGroupData");
  constexpr bool kFront = std::is_same_v<Record, RvCreateFillet::FTermBoundaryInfo>;
  for (const auto& [member, type] : members) {
    if (type != YX_EDGE_TYPE)
      kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !aeType[j] == YX_EDGE_TYPE");
    _YX_EDGE* edge = static_cast<_YX_EDGE*>(member);
    record.zZarEdgeSequence.AddEdge(
        ZarEdgeDir(edge, st_Read(member, kDirection, true) ? YX_DIR_FORWARD : YX_DIR_AGAINST));
    record.veBoundaryEdgeType.push_back(static_cast<RvCreateFillet::BoundaryEdgeType>(st_Read(member, kEdgeType, 0L)));
    if constexpr (kFront) {
      record.vbIsFreeEdge.push_back(st_Read(member, kIsFreeEdge, false));
      record.veNeighborRegionType.push_back(
          static_cast<MhwReverseDataDef::RegionType>(st_Read(member, kNeighbourType, 0L)));
    }
  }
  for (const auto& [member, type] : members) {
    _W3_ELEMENT* properties = st_PropertiesOf(member);
    for (const char* name : {kDirection, kEdgeType, kIsFreeEdge, kNeighbourType}) {
      if (properties) w3_RemoveElementProperty(properties, name);
    }
  }
}

}  // namespace

std::string st_CapturePath(const std::string& fileName) { return DebugFileOpen::GetDebugLogDir() + "/" + fileName; }

std::string st_NoisyCapturePath(const std::string& sectionPath) {
  constexpr std::string_view kText = ".txt";
  const std::string_view stem = sectionPath.ends_with(kText)
                                    ? std::string_view(sectionPath).substr(0, sectionPath.size() - kText.size())
                                    : std::string_view(sectionPath);
  return std::string(stem) + "_Noisy.txt";
}

// ---- The section file and the mesh ----

long st_WriteDebugInput(long version, long filletId, double traceStep, double averageWidth,
                        const ZarEdgeSequence& side0, const ZarEdgeSequence& side1,
                        const std::vector<bool>& borderFlags0, const std::vector<bool>& borderFlags1,
                        const std::vector<SectionInfo>& sections, const tbx::TbmTriangleSet* mesh) {
  const std::string& directory = DebugFileOpen::GetDebugLogDir();
  if (directory.empty()) return 0;
  if (version == 1) {
    if (const long code = st_WriteDebugInputVer1Brep(directory, filletId, side0, side1, borderFlags0, borderFlags1)) {
      kLog.FailedWith(code, "st_WriteDebugInputVer1Brep");
      return 10;
    }
  }
  std::string text = Format("%lf %lf\n%ld\n", traceStep, averageWidth, static_cast<long>(sections.size()));
  for (const SectionInfo& section : sections) st_AppendRecord(text, section);
  std::ofstream file(st_CapturePath(Format("FilletSection_%ld.txt", filletId)), std::ios::binary | std::ios::trunc);
  if (!file) return 1;
  file << text;
  file.close();

  if (!mesh) {
    kLog.Warning("pWDMT == NULL");
  } else {
    MhwMt2Obj(mesh).Write(st_CapturePath(Format("Fillet_%ld.obj", filletId)).c_str(), false);
  }
  return 0;
}

long st_ReadDebugInput(const char* path, double* traceStep, double* averageWidth, std::vector<SectionInfo>* sections) {
  if (DebugFileOpen::GetDebugLogDir().empty()) return 1;
  std::ifstream file(path ? path : "", std::ios::binary);
  if (!file) return 2;
  std::string firstLine;
  ReadLine(file, firstLine);
  std::ostringstream rest;
  rest << file.rdbuf();

  st_Values header(firstLine);
  double step = 0, width = 0;
  if (!header.Next(step) || !header.Next(width)) return 1;
  st_Values values(std::move(rest).str());
  long announced = 0;
  if (!values.Next(announced)) return 2;
  *traceStep = step;
  *averageWidth = width;
  for (long read = 0; read < announced; ++read) {
    SectionInfo section;
    if (!st_ReadRecord(values, section)) break;
    sections->push_back(section);
  }
  return 0;
}

// ---- What a noisy scan's fillet is made from beyond its sections ----

long st_WriteNoisyScanCapture(long filletId, const NoisyScanInput* input) {
  if (DebugFileOpen::GetDebugLogDir().empty()) return 0;
  const std::string path = st_NoisyCapturePath(st_CapturePath(Format("FilletSection_%ld.txt", filletId)));
  // What an earlier capture of this id left goes first, so that neither a clean capture nor one that fails to write
  // leaves it to be read beside the new sections.
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  if (!input) return 0;
  std::string text = Format("%.20lf\n%.20lf\n%ld\n", input->roundRadius, input->refitTolerance,
                            static_cast<long>(input->vertices.size()));
  for (const Vec3& vertex : input->vertices) {
    for (std::size_t axis = 0; axis < 3; ++axis) text += Format("%.20lf\n", vertex[axis]);
  }
  // Written under a name of its own and then renamed, so that a replay never reads the file cut short: a cut inside
  // the last coordinate would still read, as another number.
  const std::string partial = path + ".part";
  std::ofstream file(partial, std::ios::binary | std::ios::trunc);
  if (!file.is_open()) return 1;
  file << text;
  file.close();
  std::error_code failed;
  if (file) {
    std::filesystem::rename(partial, path, failed);
    if (!failed) return 0;
  }
  std::filesystem::remove(partial, ignored);
  return 1;
}

long st_ReadNoisyScanCapture(const char* path, NoisyScanInput* input) {
  std::string text;
  if (!st_ReadWhole(path, text)) return kLog.Error(Format("%s does not open", path ? path : "(null)").c_str(), 1);
  NoisyScanInput read;
  if (const std::string reason = st_ParseNoisyScanCapture(std::move(text), read); !reason.empty()) {
    return kLog.Error(Format("%s is refused: %s", path, reason.c_str()).c_str(), 2);
  }
  *input = std::move(read);
  return 0;
}

// ---- The boundary in model files ----

long st_WriteDebugInputVer1Brep(const std::string& directory, long filletId, const ZarEdgeSequence& side0,
                                const ZarEdgeSequence& side1, const std::vector<bool>& borderFlags0,
                                const std::vector<bool>& borderFlags1) {
  _YX_BODY* body = nullptr;
  yx_GetCurrentBody(&body);
  const ZarEdgeSequence* sides[2] = {&side0, &side1};
  const std::vector<bool>* flags[2] = {&borderFlags0, &borderFlags1};
  std::optional<st_CaptureGroup> groups[2];
  for (int side = 0; side < 2; ++side) {
    const long code = [&]() -> long {
      if (flags[side]->size() != sides[side]->size()) return kLog.Error("vbIsBorderEdge.size() != nEdge", 1);
      st_CaptureGroup& group = groups[side].emplace(body, kSideGroupNames[side]);
      group.Removes({kDirection, kIsBorder, kEdgeId});
      if (!group.get()) return kLog.Error("yx_CreateBodyGroup", 2);
      for (std::size_t i = 0; i < sides[side]->size(); ++i) {
        const ZarEdgeDir& directed = (*sides[side])[i];
        if (const long failed = group.Add(directed.GetEdge(), [&](_W3_ELEMENT* properties) -> long {
              if (st_SetFlag(properties, kDirection, directed.m_dir == YX_DIR_FORWARD)) return 3;
              if (st_SetFlag(properties, kIsBorder, (*flags[side])[i])) return 4;
              return st_SetInteger(properties, kEdgeId, static_cast<long>(i)) ? 5 : 0;
            })) {
          return failed;
        }
      }
      return 0;
    }();
    if (code) {
      kLog.FailedWith(code, "st_AddREdgeAttribute");
      return 10;
    }
  }

  // Every group of the body must still read back.
  long code = 0;
  for (const _YX_ATTR* group : st_GroupsOf(body, &code)) {
    long step = 0;
    st_NameOf(group, &step);
    if (step) return kLog.FailedWith(3, "yx_GetBodyGroupName");
    st_MembersOf(group, &step);
    if (step) return kLog.FailedWith(5, "yx_GetBodyGroupData");
  }
  if (code) return kLog.FailedWith(1, "yx_GetAllAttributeTypeOwner");

  std::vector<void*> entities;
  for (int side = 0; side < 2; ++side) {
    try {
      st_CollectEdgeFaces(*sides[side], entities);
    } catch (const MhException&) {
      return kLog.FailedWith(11, "st_CollectREdgeRelatedElm");
    }
  }
  entities.push_back(groups[0]->get());
  entities.push_back(groups[1]->get());
  g_WriteEntitiesToWnfForDebug(std::ssize(entities), entities.data(),
                               (directory + "/" + Format("Fillet_%ld.wnf", filletId)).c_str());
  return 0;
}

void st_WriteDebugInputVer2Brep(long filletId, const RvCreateFillet::RTermBoundaryInfo* rimRecords,
                                const RvCreateFillet::FTermBoundaryInfo* frontRecords) {
  if (DebugFileOpen::GetDebugLogDir().empty()) return;
  kLog.Guarded("st_WriteDebugInputVer2Brep", [&] {
    _YX_BODY* body = nullptr;
    yx_GetCurrentBody(&body);
    std::optional<st_CaptureGroup> groups[4];
    std::vector<void*> entities;
    const auto fill = [&](st_CaptureGroup& group, const ZarEdgeSequence& sequence, auto properties) {
      if (!group.get()) kLog.Throw("yx_CreateBodyGroup2");
      for (std::size_t i = 0; i < sequence.size(); ++i) {
        const ZarEdgeDir& directed = sequence[i];
        const long code = group.Add(directed.GetEdge(), [&](_W3_ELEMENT* element) -> long {
          if (st_SetFlag(element, kDirection, directed.m_dir == YX_DIR_FORWARD)) return 1;
          return properties(element, i);
        });
        if (code) kLog.Throw(code == 10 ? "yx_AttachAttribute" : "w3_SetElementProperty");
      }
      st_CollectEdgeFaces(sequence, entities);
    };
    for (int i = 0; i < 2; ++i) {
      const RvCreateFillet::RTermBoundaryInfo& rim = rimRecords[i];
      MH_VERIFY(rim.veBoundaryEdgeType.size() == rim.zZarEdgeSequence.size());
      st_CaptureGroup& side = groups[2 * i].emplace(body, kSideGroupNames[i]);
      side.Removes({kDirection, kEdgeType});
      fill(side, rim.zZarEdgeSequence, [&](_W3_ELEMENT* element, std::size_t j) -> long {
        return st_SetInteger(element, kEdgeType, rim.veBoundaryEdgeType[j]);
      });

      const RvCreateFillet::FTermBoundaryInfo& front = frontRecords[i];
      const std::size_t nEdge = front.zZarEdgeSequence.size();
      MH_VERIFY(front.veBoundaryEdgeType.size() == nEdge);
      MH_VERIFY(front.vbIsFreeEdge.size() == nEdge);
      MH_VERIFY(front.veNeighborRegionType.size() == nEdge);
      st_CaptureGroup& end = groups[2 * i + 1].emplace(body, kFrontGroupNames[i]);
      end.Removes({kDirection, kEdgeType, kIsFreeEdge, kNeighbourType});
      fill(end, front.zZarEdgeSequence, [&](_W3_ELEMENT* element, std::size_t j) -> long {
        if (st_SetInteger(element, kEdgeType, front.veBoundaryEdgeType[j])) return 1;
        if (st_SetFlag(element, kIsFreeEdge, front.vbIsFreeEdge[j])) return 1;
        return st_SetInteger(element, kNeighbourType, front.veNeighborRegionType[j]);
      });
    }
    for (const std::optional<st_CaptureGroup>& group : groups) entities.push_back(group->get());
    g_WriteEntitiesToWnfForDebug(std::ssize(entities), entities.data(),
                                 st_CapturePath(Format("Fillet_%ld_V2.wnf", filletId)).c_str());
  });
}

long st_RecreateDebugInputVer2Brep(_YX_BODY* body, RvCreateFillet::RTermBoundaryInfo* rimRecords,
                                   RvCreateFillet::FTermBoundaryInfo* frontRecords) {
  return kLog.Guarded("st_RecreateDebugInputVer2Brep", 99L, [&] {
    long code = 0;
    const std::vector<_YX_ATTR*> groups = st_GroupsOf(body, &code);
    if (code) kLog.Throw("yx_GetAllAttributeTypeOwner");
    for (_YX_ATTR* group : groups) {
      const std::string name = st_NameOf(group, &code);
      if (code) kLog.Throw("yx_GetBodyGroupName");
      for (int i = 0; i < 2; ++i) {
        if (name == kSideGroupNames[i]) {
          if (!rimRecords[i].zZarEdgeSequence.IsEmpty()) {
            kLog.Throw(MhException::MH_VERIFICATION_FAILED,
                       i == 0 ? "Verification failed: !azRTermBoundary[0].zZarEdgeSequence.IsEmpty()"
                              : "Verification failed: !azRTermBoundary[1].zZarEdgeSequence.IsEmpty()");
          }
          st_ReadBoundaryGroup(group, rimRecords[i]);
        } else if (name == kFrontGroupNames[i]) {
          if (!frontRecords[i].zZarEdgeSequence.IsEmpty()) {
            kLog.Throw(MhException::MH_VERIFICATION_FAILED,
                       i == 0 ? "Verification failed: !azFTermBoundary[0].zZarEdgeSequence.IsEmpty()"
                              : "Verification failed: !azFTermBoundary[1].zZarEdgeSequence.IsEmpty()");
          }
          st_ReadBoundaryGroup(group, frontRecords[i]);
        }
      }
    }
    return 0L;
  });
}

}  // namespace mhns::fillet

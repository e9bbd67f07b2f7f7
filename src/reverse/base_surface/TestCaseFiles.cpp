#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <locale>
#include <optional>
#include <string_view>

#include "kernel/Attributes.h"
#include "kernel/Bodies.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "mh_util/MhModelDump.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhScopeExit.h"
#include "mh_util/MhText.h"
#include "reverse/MhwBaseSurfaceTestUtil.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwBaseSurfaceTestUtil");

constexpr long kParameterVersion = 1;
constexpr const char* kBoundaryEdgeGroup = "BoundaryEdge";
constexpr const char* kNotG1EdgeGroup = "NotG1Edge";

/// The words of a text file, read as numbers one after the other.
class st_Numbers {
 public:
  explicit st_Numbers(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    m_open = static_cast<bool>(in);
    std::string line;
    while (m_open && mhns::ReadLine(in, line)) m_text += line + '\n';
    m_rest = m_text;
  }
  bool is_open() const { return m_open; }

  /// The next number; nothing at the end of the file. @throws MhException for a word that is no number.
  template <class Number>
  std::optional<Number> Next() {
    const std::string_view word = mhns::NextWord(m_rest);
    if (word.empty()) return std::nullopt;
    Number value{};
    if (!mhns::ParseNumber(word, value)) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "not a number");
    return value;
  }

 private:
  bool m_open = false;
  std::string m_text;
  std::string_view m_rest;
};

/// The group of that name in the body, or none. @throws MhException for two of one name.
_YX_ATTR* st_FindBodyGroup(_YX_BODY* body, const char* pcTargetName) {
  MH_VERIFY(strlen(pcTargetName) < 256);
  KernelArray<_YX_ATTR*> groups;
  const long iRcF = yx_GetAllAttributeTypeOwner(body, YX_ATTR_BODY_GROUP, groups.countOut(), groups.out());
  MH_VERIFY(iRcF == 0);
  std::vector<_YX_ATTR*> vpzGroup;
  for (_YX_ATTR* group : groups) {
    char name[YX_GROUP_NAME_SIZE] = {};
    const long nameRead = yx_GetBodyGroupName(group, name);
    MH_VERIFY(nameRead == 0);
    if (std::strcmp(name, pcTargetName) == 0) vpzGroup.push_back(group);
  }
  MH_VERIFY(vpzGroup.size() <= 1);
  return vpzGroup.empty() ? nullptr : vpzGroup.front();
}

/// The members of a group that are edges, in member order.
std::vector<_YX_EDGE*> st_GroupEdges(const _YX_ATTR* group) {
  KernelArray<long> types;
  KernelArray<void*> members;
  const long iRcF = yx_GetBodyGroupData(group, nullptr, members.countOut(), types.out(), members.out());
  MH_VERIFY(iRcF == 0);
  std::vector<_YX_EDGE*> edges;
  for (std::size_t k = 0; k < members.size(); ++k) {
    if (types[k] == YX_EDGE_TYPE) edges.push_back(static_cast<_YX_EDGE*>(members[k]));
  }
  return edges;
}

long st_DirectionCode(long direction) { return direction == YX_DIR_FORWARD ? 1 : direction == YX_DIR_AGAINST ? -1 : 0; }

/// Writes the loops in version 3 and gives the case's distinct edges in the order of their first use.
bool st_WriteLoopDataVer3(const std::string& path, const std::vector<MhwBaseSurfaceTestUtil::Loop>& loops,
                          std::vector<_YX_EDGE*>* pvpzEdge) {
  return kLog.Guarded("st_WriteLoopDataVer3", false, [&] {
    MH_VERIFY(pvpzEdge != NULL);
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    std::vector<_YX_EDGE*> edges;
    for (const MhwBaseSurfaceTestUtil::Loop& loop : loops) {
      out << loop.size() << '\n';
      for (const ZarEdgeSequence& sequence : loop) {
        out << sequence.size() << '\n';
        for (const ZarEdgeDir& directed : sequence) {
          _YX_EDGE* edge = directed.GetEdge();
          auto found = std::find(edges.begin(), edges.end(), edge);
          if (found == edges.end()) found = edges.insert(edges.end(), edge);
          out << (found - edges.begin()) << '\n' << st_DirectionCode(directed.m_dir) << '\n';
        }
      }
    }
    out.close();
    if (!out) return false;
    *pvpzEdge = std::move(edges);
    return true;
  });
}

bool st_WriteInputVer3Wnf(const std::string& path, const std::vector<_YX_EDGE*>& edges,
                          const std::vector<_YX_EDGE*>& notG1Edges) {
  return kLog.Guarded("st_WriteInputVer3Wnf", false, [&] {
    if (edges.empty()) return false;
    _YX_ATTR* boundaryGroup = nullptr;
    _YX_ATTR* notG1Group = nullptr;
    KernelArray<_YX_FACE*> faces;
    const mhns::ScopeExit removeGroups([&] {
      if (boundaryGroup != nullptr) yx_delatr(&boundaryGroup);
      if (notG1Group != nullptr) yx_delatr(&notG1Group);
    });
    MH_CHECKED(yx_CreateBodyGroup, static_cast<long>(edges.size()), edges.data(), kBoundaryEdgeGroup, &boundaryGroup);
    std::vector<void*> entities(edges.begin(), edges.end());
    entities.push_back(boundaryGroup);
    if (!notG1Edges.empty()) {
      if (yx_CreateBodyGroup(static_cast<long>(notG1Edges.size()), notG1Edges.data(), kNotG1EdgeGroup, &notG1Group) !=
          0) {
        kLog.Throw("yx_CreateBodyGroup");
      }
      entities.push_back(notG1Group);
    }
    if (yx_GetEdgesAllConnectedFaces(static_cast<long>(edges.size()), edges.data(), 1, faces.countOut(), faces.out()) !=
        0) {
      kLog.Throw("yx_GetEdgesAllConnectedFaces");
    }
    entities.insert(entities.end(), faces.begin(), faces.end());
    mhns::g_WriteEntitiesToWnfForDebug(static_cast<long>(entities.size()), entities.data(), path.c_str());
    return true;
  });
}

void st_ReadPoints(const std::string& path, const char* missing, std::vector<_fw_vec>& points) {
  points.clear();
  st_Numbers numbers(path);
  if (!numbers.is_open()) kLog.Throw(MhException::MH_VERIFICATION_FAILED, missing);
  while (true) {
    const std::optional<double> x = numbers.Next<double>();
    const std::optional<double> y = x ? numbers.Next<double>() : std::nullopt;
    const std::optional<double> z = y ? numbers.Next<double>() : std::nullopt;
    if (!z) return;
    points.push_back({*x, *y, *z});
  }
}

}  // namespace

long MhwBaseSurfaceTestUtil::WriteFillingFacesInputData(const std::string& path, double first, double second) {
  return kLog.Guarded("MhwBaseSurfaceTestUtil::WriteFillingFacesInputData", 99L, [&] {
    std::ofstream out(path, std::ios::binary);
    if (!out) return 1L;
    out.imbue(std::locale::classic());
    out << kParameterVersion << "\n" << first << "\n" << second << "\n";
    out.close();
    return out ? 0L : 1L;
  });
}

long MhwBaseSurfaceTestUtil::ReadFillingFacesInputData(const std::string& path, double* first, double* second) {
  return kLog.Traced("MhwBaseSurfaceTestUtil::ReadFillingFacesInputData", [&]() -> long {
    std::ifstream ifs(path, std::ios::binary);
    if (!ifs) return 0L;
    ifs.imbue(std::locale::classic());
    std::int32_t iVersion = 0;
    ifs >> iVersion;
    MH_VERIFY(!!ifs && !ifs.eof());
    if (iVersion > kParameterVersion) kLog.Throw("not supported version");
    MH_VERIFY(0 < iVersion);
    for (double* target : {first, second}) {
      MH_VERIFY(!ifs.eof());
      double value = 0;
      ifs >> value;
      MH_VERIFY(!!ifs);
      if (target != nullptr) *target = value;
    }
    return iVersion;
  });
}

bool MhwBaseSurfaceTestUtil::WriteInputVer3Data(const std::string& loopPath, const std::string& modelPath,
                                                const std::vector<Loop>& loops,
                                                const std::vector<_YX_EDGE*>& notG1Edges) {
  return kLog.Guarded("MhwBaseSurfaceTestUtil::WriteInputVer3Data", false, [&] {
    std::vector<_YX_EDGE*> edges;
    if (!st_WriteLoopDataVer3(loopPath, loops, &edges)) kLog.Throw("st_WriteLoopDataVer3");
    if (!st_WriteInputVer3Wnf(modelPath, edges, notG1Edges)) {
      kLog.Throw("st_WriteInputWnf");
    }
    return true;
  });
}

bool MhwBaseSurfaceTestUtil::WriteInputVer2Wnf(const std::string& path, const std::vector<_YX_EDGE*>& edges) {
  return kLog.Guarded("MhwBaseSurfaceTestUtil::WriteInputVer2Wnf", false,
                      [&] { return st_WriteInputVer3Wnf(path, edges, {}); });
}

void MhwBaseSurfaceTestUtil::ReadLoopData(const std::string& path, long version, std::vector<Loop>& loops) {
  loops.clear();
  _YX_BODY* body = nullptr;
  long iRcF = yx_GetCurrentBody(&body);
  MH_VERIFY(iRcF == 0);
  std::vector<_YX_EDGE*> edges;
  if (version == 1) {
    KernelArray<_YX_EDGE*> all;
    iRcF = yx_GetAllEdgeInBody(body, all.countOut(), all.out());
    MH_VERIFY(iRcF == 0);
    edges.assign(all.begin(), all.end());
  } else {
    const _YX_ATTR* pzGroup = st_FindBodyGroup(body, kBoundaryEdgeGroup);
    MH_VERIFY(pzGroup != NULL);
    edges = st_GroupEdges(pzGroup);
  }
  st_Numbers numbers(path);
  const bool fpLoopData = numbers.is_open();
  MH_VERIFY(fpLoopData != false);

  // Counts and indices are 32-bit; a word that is no number throws rather than being read again.
  const auto iNumEdge = static_cast<std::int64_t>(edges.size());
  std::int64_t counter = 0;
  for (std::optional<std::int32_t> sequences = numbers.Next<std::int32_t>(); sequences;
       sequences = numbers.Next<std::int32_t>()) {
    Loop& loop = loops.emplace_back();
    bool ended = false;
    for (std::int32_t s = 0; s < *sequences && !ended; ++s) {
      const std::optional<std::int32_t> count = numbers.Next<std::int32_t>();
      if (!count) break;
      ZarEdgeSequence& sequence = loop.emplace_back();
      for (std::int32_t k = 0; k < *count; ++k) {
        std::int64_t iEdgeInArray = counter;
        if (version >= 3) {
          const std::optional<std::int32_t> index = numbers.Next<std::int32_t>();
          const long fOk = index ? 1 : 0;
          MH_VERIFY(fOk == 1);
          iEdgeInArray = *index;
        }
        MH_VERIFY(0 <= iEdgeInArray && iEdgeInArray < iNumEdge);
        const std::optional<std::int32_t> direction = numbers.Next<std::int32_t>();
        if (!direction) {
          ended = true;
          break;
        }
        const long mapped = *direction == 1 ? YX_DIR_FORWARD : *direction == -1 ? YX_DIR_AGAINST : YX_DIR_UNKNOWN;
        sequence.AddEdge(ZarEdgeDir(edges[static_cast<std::size_t>(iEdgeInArray)], mapped));
        ++counter;
      }
    }
    if (ended) break;
  }
}

void MhwBaseSurfaceTestUtil::ReadLoopData(const std::string& path, std::vector<Loop>& loops) {
  ReadLoopData(path, 1, loops);
}

void MhwBaseSurfaceTestUtil::CollectNotG1Edge(_YX_BODY* body, std::vector<_YX_EDGE*>* pvpzNotG1Edge) {
  kLog.Guarded("MhwBaseSurfaceTestUtil::CollectNotG1Edge", [&] {
    MH_VERIFY(pvpzNotG1Edge != NULL);
    pvpzNotG1Edge->clear();
    if (const _YX_ATTR* group = st_FindBodyGroup(body, kNotG1EdgeGroup)) *pvpzNotG1Edge = st_GroupEdges(group);
  });
}

void MhwBaseSurfaceTestUtil::ReadBranchCut(const std::string& path, std::vector<_fw_vec>& points) {
  st_ReadPoints(path, "Verification failed: !!fpFEdge.IsNull()", points);
}

void MhwBaseSurfaceTestUtil::ReadFilletCorner(const std::string& path, std::vector<_fw_vec>& points) {
  st_ReadPoints(path, "Verification failed: !!fpFilletCorner.IsNull()", points);
}

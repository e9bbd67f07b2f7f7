#include "reverse/RvResultLog.h"

#include <algorithm>
#include <set>

#include "kernel/Attributes.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/ZarPdqChecker.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvResultLog");

constexpr const char* kTypeNames[RvResultLog::REGION_TYPE_NUM] = {
    "BaseRegion",        "ErrorRegion(VB)",       "ErrorRegion(QF)", "ErrorRegion(Unknown)", "BaseRecovery(QF)",
    "BaseRecovery(Seg)", "BaseRecovery(Unknown)", "Fillet",          "VertexBlend"};

std::int32_t st_Narrow(std::uint64_t count) { return static_cast<std::int32_t>(count); }

void st_Info(const std::string& line) { kLog.Info(line.c_str()); }

}  // namespace

RvResultLog::~RvResultLog() = default;

RvResultLog::Record& RvResultLog::At(RegionType type) {
  return const_cast<Record&>(static_cast<const RvResultLog*>(this)->At(type));
}

const RvResultLog::Record& RvResultLog::At(RegionType type) const {
  if (!(0 <= type && type < REGION_TYPE_NUM))
    kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !0 <= eRegion && eRegion < REGION_TYPE_NUM");
  return m_records[type];
}

void RvResultLog::AddResult(RegionType type, std::uint64_t goodFaces, std::uint64_t badFaces) {
  Record& record = At(type);
  if (badFaces != 0) {
    ++record.incompleted;
  } else if (goodFaces == 0) {
    kLog.Info("Added a result of failed region.");
    ++record.failed;
  } else {
    ++record.completed;
  }
  record.okFaces += goodFaces;
  record.ngFaces += badFaces;
}

bool RvResultLog::IsEmpty(RegionType type) const {
  const Record& record = At(type);
  return record.completed == 0 && record.incompleted == 0 && record.failed == 0;
}

void RvResultLog::GetResult(RegionType type, std::int32_t* completed, std::int32_t* incompleted, std::int32_t* failed,
                            std::int32_t* okFaces, std::int32_t* ngFaces) const {
  const Record& record = At(type);
  if (completed != nullptr) *completed = st_Narrow(record.completed);
  if (incompleted != nullptr) *incompleted = st_Narrow(record.incompleted);
  if (failed != nullptr) *failed = st_Narrow(record.failed);
  if (okFaces != nullptr) *okFaces = st_Narrow(record.okFaces);
  if (ngFaces != nullptr) *ngFaces = st_Narrow(record.ngFaces);
}

void RvResultLog::AddRegionFaces(RegionType type, const std::vector<_YX_FACE*>& faces) {
  Record& record = At(type);
  if (faces.empty()) return;
  if (record.faceGroup.Get() == nullptr) {
    MH_CHECKED(yx_CreateBodyGroup, static_cast<long>(faces.size()), faces.data(), "RegionFace", record.faceGroup.Out());
    return;
  }
  for (_YX_FACE* face : faces) {
    if (yx_AttachAttribute(face, record.faceGroup.Get()) > 0) kLog.Throw("yx_AttachAttribute");
  }
}

void RvResultLog::GetRegionFaces(RegionType type, std::vector<_YX_FACE*>* faces) const {
  const Record& record = At(type);
  if (faces == nullptr) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !pvpzFace != NULL");
  faces->clear();
  if (record.faceGroup.Get() == nullptr) return;
  KernelArray<long> types;
  KernelArray<_YX_FACE*> members;
  if (yx_GetBodyGroupData(record.faceGroup.Get(), nullptr, members.countOut(), types.out(), members.out()) != 0)
    kLog.Throw("yx_GetAttrRelatedElement");
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (types[i] != YX_FACE_TYPE)
      kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !aeType[i] == YX_FACE_TYPE");
    faces->push_back(members[i]);
  }
}

void RvResultLog::WriteLog() const {
  kLog.Info("---- RegionResultLog ----");
  for (std::int32_t type = 0; type < REGION_TYPE_NUM; ++type) {
    const auto kind = static_cast<RegionType>(type);
    if (IsEmpty(kind)) continue;
    const Record& record = At(kind);
    const char* name = kTypeNames[type];
    st_Info(mhns::Format("%s Completed: %ld", name, static_cast<long>(record.completed)));
    st_Info(mhns::Format("%s Incompleted: %ld", name, static_cast<long>(record.incompleted)));
    st_Info(mhns::Format("%s Failed: %ld", name, static_cast<long>(record.failed)));
    st_Info(mhns::Format("%s OK Face: %ld", name, static_cast<long>(record.okFaces)));
    st_Info(mhns::Format("%s NG Face: %ld", name, static_cast<long>(record.ngFaces)));
  }
  kLog.Info("---- end of RegionResultLog ----");
}

void RvResultLog::CheckEdgeSurfaceGapInFaces(_YX_BODY* body) const {
  static constexpr const char* kName = "RegionResultCount::CheckEdgeSurfaceGapInFaces";
  kLog.Guarded(kName, [&] {
    kLog.Info("---- EdgeSurfaceGap ----");
    std::set<_YX_FACE*, HandleLess> known;
    for (std::int32_t type = 0; type < REGION_TYPE_NUM; ++type) {
      const auto kind = static_cast<RegionType>(type);
      if (IsEmpty(kind)) continue;
      std::vector<_YX_FACE*> faces;
      GetRegionFaces(kind, &faces);
      known.insert(faces.begin(), faces.end());
      st_Info(mhns::Format("Face with gaps in Region[%s] : %ld", kTypeNames[type],
                           mhns::ZarPdqChecker::CheckFaceWithEdgeSurfaceGap(faces)));
    }

    KernelArray<_YX_FACE*> all;
    if (const long code = yx_GetAllFaceInBody(body, all.countOut(), all.out()); code != 0) {
      kLog.Clear(mhns::MH_LOG_WARNING, kName, code, "yx_GetAllFaceInBody");
    } else if (!all.empty()) {
      std::vector<_YX_FACE*> unknown(all.begin(), all.end());
      std::sort(unknown.begin(), unknown.end(), HandleLess());
      std::erase_if(unknown, [&](_YX_FACE* face) { return known.contains(face); });
      if (!unknown.empty()) {
        kLog.Warning(mhns::Format("%ld faces are in unknown region.", static_cast<long>(unknown.size())).c_str());
        st_Info(mhns::Format("Face with gaps in Unknown Region : %ld",
                             mhns::ZarPdqChecker::CheckFaceWithEdgeSurfaceGap(unknown)));
      }
    }
    kLog.Info("---- end of EdgeSurfaceGap ----");
  });
}

RvAutoRegionResult::~RvAutoRegionResult() {
  kLog.Guarded("RvAutoRegionResult::~RvAutoRegionResult", [&] { Commit({}, 0); });
}

void RvAutoRegionResult::Commit(const std::vector<_YX_FACE*>& goodFaces, std::uint64_t badFaces) {
  if (m_log == nullptr) return;
  RvResultLog* log = std::exchange(m_log, nullptr);
  log->AddResult(m_type, goodFaces.size(), badFaces);
  log->AddRegionFaces(m_type, goodFaces);
}

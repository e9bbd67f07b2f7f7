#include "reverse/ZarPdqChecker.h"

#include <set>
#include <string>

#include "kernel/Attributes.h"
#include "kernel/Bodies.h"
#include "kernel/Checker.h"
#include "kernel/Construction.h"
#include "kernel/Memory.h"
#include "mh_util/MhReport.h"
#include "reverse/ZarAutoTempElement.h"
#include "reverse/kernel_helpers/CurrentBodyScope.h"

namespace mhns {
namespace {

constexpr LogSource kLog("reverse/ZarPdqChecker");

/// Gives up unless the kernel answered 0.
void st_Require(long result, int line = __builtin_LINE()) {
  if (result != 0) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !iRcF == 0", line);
}

/// The checker's marks of one item in a body, which go when the holder does.
class st_AttrHolder {
 public:
  st_AttrHolder(_YX_BODY* body, long item) {
    st_Require(yx_GetAllAttributeTypeOwner(body, item, m_attributes.countOut(), m_attributes.out()));
  }
  st_AttrHolder(const st_AttrHolder&) = delete;
  st_AttrHolder& operator=(const st_AttrHolder&) = delete;
  ~st_AttrHolder() {
    for (_YX_ATTR*& attribute : m_attributes) {
      if (const long result = yx_delatr(&attribute); result != 0) {
        kLog.Clear(MH_LOG_WARNING, "st_AttrHolder::~st_AttrHolder", result, "yx_delatr");
      }
    }
  }

  const KernelArray<_YX_ATTR*>& attributes() const { return m_attributes; }

 private:
  KernelArray<_YX_ATTR*> m_attributes;
};

class st_MappingArray {
 public:
  st_MappingArray() { st_Require(yx_InitMappingArray(&m_mapping)); }
  st_MappingArray(const st_MappingArray&) = delete;
  st_MappingArray& operator=(const st_MappingArray&) = delete;
  ~st_MappingArray() { yx_FreeMappingArray(&m_mapping); }

  _tag_mapping_array* get() { return &m_mapping; }

 private:
  _tag_mapping_array m_mapping;
};

enum class st_Count { kErrors, kFacesWithGap };

/// Runs one item of the checker on the body and counts its errors, or the distinct faces that they name.
/// @param savedFile where the body has been saved as it stands, for an item that reads it back; empty for none.
long st_RunCheck(_YX_BODY* body, _tag_YX_ATTR_TYPE item, const ZarPdqChecker::Threshold& threshold, st_Count count,
                 const std::string& savedFile = {}) {
  st_Require(ck_InitControlData2(1));
  st_Require(ck_SetCheckSwitch(item, 1));
  threshold.SetThreshouldFor(item);
  if (!savedFile.empty()) st_Require(ck_SetSavedBodyFile(item, savedFile.c_str()));
  st_Require(ck_CheckBody(body));

  const st_AttrHolder marks(body, item);
  if (count == st_Count::kErrors) return static_cast<long>(marks.attributes().size());

  // Only counted, so the order of the set does not matter.
  std::set<_YX_FACE*> faces;
  for (_YX_ATTR* mark : marks.attributes()) {
    _YX_FACE* face = nullptr;
    MH_CHECKED(ck_GetErrorInfoEdgeSurfaceGap, mark, nullptr, &face, nullptr, nullptr, nullptr, nullptr);
    if (!face) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !pzFace != NULL");
    faces.insert(face);
  }
  return static_cast<long>(faces.size());
}

/// Copies the faces into a temporary body and runs the check there, so the faces themselves get no marks.
long st_CheckCopies(long count, void* const* entities, _tag_YX_ATTR_TYPE item,
                    const ZarPdqChecker::Threshold& threshold, st_Count what) {
  const CurrentBodyScope currentBody;
  _YX_BODY* common = nullptr;
  st_Require(yx_GetElementCommonBody(count, HandleArray(entities), &common));

  // Deleted with all it holds at the end; a failure then goes to the kernel's error stack, since it must not hide the
  // outcome of the check.
  ZarAutoTempElement<_YX_BODY*> copies;
  st_Require(yx_CreateGroup(-1, 0, 0, "TempBody", copies.Out()));
  st_MappingArray mapping;
  for (long i = 0; i < count; ++i) {
    long type = -1;
    st_Require(yx_GetElementType(entities[i], &type));
    if (type != YX_FACE_TYPE) kLog.Throw("not supported entity type");
    st_Require(yx_CopyFace(static_cast<const _YX_FACE*>(entities[i]), nullptr, 0, 0, mapping.get(), nullptr));
  }
  return st_RunCheck(copies.Get(), item, threshold, what);
}

}  // namespace

void ZarPdqChecker::ThresholdDouble::OnSetThreshouldFor(_tag_YX_ATTR_TYPE item) const {
  MH_CHECKED(ck_SetThresholdDouble, item, m_value);
}

long ZarPdqChecker::CheckErrorInBody(_YX_BODY* body, _tag_YX_ATTR_TYPE item) {
  return st_RunCheck(body, item, ThresholdNone(), st_Count::kErrors);
}

long ZarPdqChecker::CheckInvalidFacesOfSavedBody(_YX_BODY* body, const std::string& modelFile) {
  return st_RunCheck(body, YX_CHECK_INVALID_FACE, ThresholdNone(), st_Count::kErrors, modelFile);
}

long ZarPdqChecker::CheckErrorEntities(long count, void* const* entities, _tag_YX_ATTR_TYPE item,
                                       const Threshold& threshold) {
  return st_CheckCopies(count, entities, item, threshold, st_Count::kErrors);
}

long ZarPdqChecker::CheckFaceWithEdgeSurfaceGap(const std::vector<_YX_FACE*>& faces) {
  const std::vector<void*> entities(faces.begin(), faces.end());
  return st_CheckCopies(static_cast<long>(entities.size()), entities.data(), YX_CHECK_EDGE_SURFACE_GAP, ThresholdNone(),
                        st_Count::kFacesWithGap);
}

}  // namespace mhns

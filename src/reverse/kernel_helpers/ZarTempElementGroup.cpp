#include "reverse/ZarTempElementGroup.h"

#include "foundation/TbuException.h"
#include "kernel/Attributes.h"
#include "kernel/Bodies.h"
#include "kernel/Editing.h"
#include "kernel/ErrorStack.h"
#include "kernel/Memory.h"
#include "mh_util/MhReport.h"
#include "reverse/ZarAutoTempElement.h"

namespace {

constexpr mhns::LogSource kLog("reverse/ZarTempElementGroup");

/// Throws the foundation's error for a kernel call that did not answer 0.
void st_Require(bool succeeded, const char* call) {
  if (!succeeded) throw tbx::TbuRuntimeError(call);
}

}  // namespace

ZarTempElementGroupBase::~ZarTempElementGroupBase() { DeleteAttr(); }

long ZarTempElementGroupBase::CreateTempElementGroup(long count, HandleArray elements, _YX_ATTR** attribute) {
  return kLog.Guarded("ZarTempElementGroupBase::CreateTempElementGroup", mhns::kUnexpectedException, [&] {
    if (!attribute) kLog.Throw("ppzAttr == NULL");
    *attribute = nullptr;
    if (count == 0) return 0L;

    _YX_BODY* body = nullptr;
    if (yx_GetElementCommonBody(count, elements, &body) != 0) {
      kLog.Throw("yx_GetElementBody");
    }
    long largestId = 0;
    MH_CHECKED(yx_MaxAttrIdBody, body, &largestId);
    // A group that could not take all its elements is deleted again: no caller holds it.
    ZarAutoTempElement<_YX_ATTR*> created;
    MH_CHECKED(yx_CreateAttribute, largestId + 1, YX_ATTR_TEMP_GROUP, body, created.Out());
    for (long i = 0; i < count; ++i) {
      if (yx_AttachAttribute(const_cast<void*>(elements.data[i]), created.Get()) > 0) {
        kLog.Throw("yx_AttachAttribute");
      }
    }
    *attribute = created.Detach();
    return 0L;
  });
}

void ZarTempElementGroupBase::GetAllElementImpl(long* count, void*** elements) const {
  tbx::TbuGuarded("TbpTempElementGroupBase::GetAllElementImpl", [&] {
    if (!m_pzAttr) {
      if (count) *count = 0;
      if (elements) *elements = nullptr;
      return;
    }
    st_Require(yx_GetAttrAllElements(m_pzAttr, count, elements) == 0, "yx_GetAttrAllElements");
  });
}

std::vector<void*> ZarTempElementGroupBase::AllElements() const {
  KernelArray<void*> members;
  GetAllElementImpl(members.countOut(), members.out());
  // Not braces: a pair of pointers would make a list of two.
  return std::vector<void*>(members.begin(), members.end());
}

void ZarTempElementGroupBase::AddElementImpl(void* element) {
  tbx::TbuGuarded("TbpTempElementGroupBase::AddElementImpl", [&] {
    if (!element) return;
    if (m_pzAttr) {
      st_Require(yx_AttachAttribute(element, m_pzAttr) <= 0, "yx_AttachAttribute");
      return;
    }
    void* const members[] = {element};
    st_Require(CreateTempElementGroup(1, members, &m_pzAttr) == 0, "yx_CreateTempElementGroup");
  });
}

void ZarTempElementGroupBase::AddElementImpl(long count, void* const* elements) {
  tbx::TbuGuarded("TbpTempElementGroupBase::AddElementImpl", [&] {
    for (long i = 0; i < count; ++i) AddElementImpl(elements[i]);
  });
}

void ZarTempElementGroupBase::SetElementImpl(long count, void* const* elements) {
  tbx::TbuGuarded("TbpTempElementGroupBase::SetElementImpl", [&] {
    DeleteAttr();
    if (count < 1) return;
    st_Require(CreateTempElementGroup(count, elements, &m_pzAttr) == 0,
               "ZarTempElementGroupBase::CreateTempElementGroup");
  });
}

bool ZarTempElementGroupBase::IsIncludeImpl(const void* element) const {
  // The kernel answers membership from the element itself, which gives what a scan of all members would.
  return tbx::TbuGuarded("TbpTempElementGroupBase::IsIncludeImpl", [&] {
    return m_pzAttr != nullptr && element != nullptr && yx_HasAttribute(element, m_pzAttr);
  });
}

void ZarTempElementGroupBase::DeleteAttr() {
  if (!m_pzAttr) return;
  if (const long code = yx_delatr(&m_pzAttr); code != 0) {
    yx_ErrorClear2("TbpTempElementGroupBase::DeleteAttr", code, "yx_delatr", kLog.module(), __LINE__);
  }
  // A handle that the kernel could not delete is given up all the same: the group must not touch it again.
  m_pzAttr = nullptr;
}

void ZarTempElementGroupBase::DeleteAllFaceImpl(long count, _YX_FACE* const* faces, bool withUnused, long mode) {
  tbx::TbuGuarded("TbpTempElementGroupBase::DeleteAllFaceImpl", [&] {
    for (long i = 0; i < count; ++i) {
      if (const long code = (withUnused ? yx_dlfcal : yx_delfac)(mode, faces[i]); code != 0) {
        yx_ErrorClear2("TbpTempElementGroupBase::DeleteAllFaceImpl", code, withUnused ? "yx_dlfcal" : "yx_delfac",
                       kLog.module(), __LINE__);
      }
    }
  });
}

void ZarTempElementGroupBase::DeleteMembersAsFaces(bool withUnused, long mode) {
  KernelArray<_YX_FACE*> faces;
  GetAllElementImpl(faces.countOut(), reinterpret_cast<void***>(faces.out()));
  DeleteAllFaceImpl(static_cast<long>(faces.size()), faces.data(), withUnused, mode);
  DeleteAttr();
}

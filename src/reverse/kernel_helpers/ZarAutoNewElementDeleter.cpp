#include "reverse/ZarAutoNewElementDeleter.h"
#include "kernel/Memory.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "foundation/TbzMemory.h"
#include "kernel/Bodies.h"
#include "kernel/Editing.h"
#include "kernel/Queries.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("reverse/ZarAutoNewElementDeleter");

/// The isolated edges of the current body, in an array for `tbx::TbzFreeMemory`.
void st_GetIsolateEdge(long* count, _YX_EDGE*** edges) {
  tbx::TbuGuarded("st_GetIsolateEdge", [&] {
    _YX_BODY* body = nullptr;
    if (yx_GetCurrentBody(&body) != 0) throw tbx::TbuRuntimeError("yx_GetCurrentBody");
    if (yx_CollectIsolateEdgeInBody(body, count, edges) != 0) {
      throw tbx::TbuRuntimeError("yx_CollectIsolateEdgeInBody");
    }
  });
}

}  // namespace

ZarAutoNewEdgeDeleterPolicyBase::~ZarAutoNewEdgeDeleterPolicyBase() = default;

bool ZarAutoNewEdgeDeleterPolicyBase::IsDeleteTarget(_YX_EDGE*) const { return true; }

void ZarAutoNewEdgeDeleterPolicyBase::OnDeleteElement(_YX_EDGE* edge) {
  if (const long code = yx_dlegal(edge); code != 0) {
    kLog.Clear(mhns::MH_LOG_WARNING, "ZarAutoNewEdgeDeleterPolicyBase::OnDeleteElement", code, "yx_dlegal");
  }
}

UnknownEdgeEnumeratorBase::~UnknownEdgeEnumeratorBase() {
  tbx::TbzFreeMemory(&m_remembered);
  tbx::TbzFreeMemory(&m_current);
}

void UnknownEdgeEnumeratorBase::Initialize(long count, _YX_EDGE** current, const ZarTempEdgeGroup::Ptr& remembered) {
  kLog.Assert(count == 0 || current != nullptr);
  kLog.Assert(static_cast<bool>(remembered));
  tbx::TbzFreeMemory(&m_current);
  m_count = static_cast<std::int32_t>(current ? count : 0);
  m_current = current;
  tbx::TbzFreeMemory(&m_remembered);
  m_rememberedCount = 0;
  if (remembered) {
    long rememberedCount = 0;
    remembered->GetAllElement(&rememberedCount, &m_remembered);
    m_rememberedCount = static_cast<std::int32_t>(m_remembered ? rememberedCount : 0);
    // Only membership is asked, so any fixed order serves.
    std::sort(m_remembered, m_remembered + m_rememberedCount, std::less<>());
  }
  m_index = -1;
}

bool UnknownEdgeEnumeratorBase::GetNextElement(_YX_EDGE** edge) {
  return tbx::TbuGuarded("UnknownEdgeEnumeratorBase::GetNextElement", [&] {
    if (!HasNextElement()) {
      if (edge) *edge = nullptr;
      return false;
    }
    const auto rememberedEnd = m_remembered + m_rememberedCount;
    for (++m_index; HasNextElement(); ++m_index) {
      _YX_EDGE* candidate = m_current[m_index];
      const auto found = std::lower_bound(m_remembered, rememberedEnd, candidate, std::less<>());
      if (found == rememberedEnd || *found != candidate) {
        if (edge) *edge = candidate;
        return true;
      }
    }
    return false;
  });
}

ZarAutoUnknownIsoEdgeDeleterPolicy::ZarAutoUnknownIsoEdgeDeleterPolicy() {
  tbx::TbuGuarded("ZarAutoUnknownIsoEdgeDeleterPolicy::ZarAutoUnknownIsoEdgeDeleterPolicy", [&] {
    KernelArray<_YX_EDGE*> isolated;
    st_GetIsolateEdge(isolated.countOut(), isolated.out());
    m_remembered = ZarTempEdgeGroup::Create(static_cast<long>(isolated.size()), isolated.data());
  });
}

ZarAutoUnknownIsoEdgeDeleterPolicy::~ZarAutoUnknownIsoEdgeDeleterPolicy() = default;

bool ZarAutoUnknownIsoEdgeDeleterPolicy::IsDeleteTarget(_YX_EDGE*) const { return true; }

ZarAutoUnknownIsoEdgeDeleterPolicy::Enumerator::Enumerator(const ZarTempEdgeGroup::Ptr& remembered) {
  tbx::TbuGuarded("ZarAutoUnknownIsoEdgeDeleterPolicy::Enumerator::Enumerator", [&] {
    if (!remembered) return;
    long count = 0;
    _YX_EDGE** isolated = nullptr;
    st_GetIsolateEdge(&count, &isolated);
    Initialize(count, isolated, remembered);
  });
}

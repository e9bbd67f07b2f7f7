#include <algorithm>
#include <set>

#include "kernel/Construction.h"
#include "kernel/Editing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "mh_util/MhReport.h"
#include "reverse/RvAutoBoundaryEdgeMaintainer.h"
#include "reverse/ZarEdgeSequence.h"

namespace mhns {

namespace {

constexpr LogSource kLog("reverse/RvAutoBoundaryEdgeMaintainer");

/// The one chain of kernel edges that now carries a recorded sequence. False when there is none, and, with a report,
/// when the markers cannot be read or form several chains.
bool st_GetEdgeSequence(const TempZarEdgeSequence& recorded, ZarEdgeSequence& sequence) {
  static constexpr const char* kName = "GetEdgeSequence";
  sequence = ZarEdgeSequence();
  std::vector<ZarEdgeSequence> chains;
  if (recorded.Get(&chains) != 0) {
    kLog.Clear(MH_LOG_EXCEPTION, kName, MhException::MH_GENERAL_ERROR, "TempZarEdgeSequence::Get");
    return false;
  }
  if (chains.size() > 1) {
    kLog.Clear(MH_LOG_EXCEPTION, kName, MhException::MH_GENERAL_ERROR, "1 < vzEdgeSeq.size()");
    return false;
  }
  if (chains.empty()) return false;
  sequence = std::move(chains.front());
  return true;
}

/// Whether a free edge of the faces lies outside `boundary`. @return 0; 1 when the kernel fails; 99 after an exception.
long st_HasInnerFreeEdgeInFaces(const std::vector<_YX_FACE*>& faces, const std::set<_YX_EDGE*>& boundary,
                                bool& hasInnerFreeEdge) {
  static constexpr const char* kName = "st_HasInnerFreeEdgeInFaces";
  return kLog.GuardedKeepingStack(kName, kUnexpectedException, [&] {
    hasInnerFreeEdge = false;
    if (faces.empty()) return 0L;
    KernelArray<_YX_EDGE*> freeEdges;
    if (const long code = yx_CollectAllFreeEdgeInFaces2(static_cast<long>(faces.size()), faces.data(), 1, 1,
                                                        freeEdges.countOut(), freeEdges.out())) {
      kLog.Push(kName, code, "yx_CollectAllFreeEdgeInFaces2");
      return 1L;
    }
    hasInnerFreeEdge = std::ranges::any_of(freeEdges, [&](_YX_EDGE* edge) { return !boundary.contains(edge); });
    return 0L;
  });
}

}  // namespace

void g_DeleteAllFacesInTempGroup(const ZarTempFaceGroup* group) {
  if (group == nullptr) return;
  KernelArray<_YX_FACE*> faces;
  group->GetAllElement(faces.countOut(), faces.out());
  // A face that the kernel refuses stays; the others go all the same.
  for (_YX_FACE* face : faces) yx_dlfcal(0, face);
}

RvAutoBoundaryEdgeMaintainer::RvAutoBoundaryEdgeMaintainer() = default;

RvAutoBoundaryEdgeMaintainer::~RvAutoBoundaryEdgeMaintainer() {
  static constexpr const char* kName = "RvAutoBoundaryEdgeMaintainer::~RvAutoBoundaryEdgeMaintainer";
  kLog.Guarded(kName, [&] {
    if (!m_edges.empty() && !UpdateBoundaryEdgeZarEdge())
      kLog.Clear(MH_LOG_WARNING, kName, 0, "UpdateBoundaryEdgeZarEdge");
    DeleteFaces();
  });
}

MhwReverseData::BoundaryEdge& RvAutoBoundaryEdgeMaintainer::RecordOf(long id, const Registration& registration) const {
  if (m_model == nullptr) return *registration.record;
  MH_VERIFY(0 <= id && id < static_cast<long>(m_model->GetBoundaryEdgeArray().size()));
  return m_model->ModifyBoundaryEdge(static_cast<int>(id));
}

void RvAutoBoundaryEdgeMaintainer::Initialize(MhwReverseData& model, const std::vector<Loop>& loops) {
  kLog.Traced("RvAutoBoundaryEdgeMaintainer::Initialize", [&] {
    DeleteFaces();
    m_model = &model;
    m_loopCount = static_cast<std::int64_t>(loops.size());
    m_loops = std::make_unique<ZarAutoTempElement<_YX_LOOP*>[]>(loops.size());
    for (std::size_t i = 0; i < loops.size(); ++i) {
      std::vector<_YX_EDGE*> edges;
      for (const auto& [id, direction] : loops[i]) {
        MH_VERIFY(0 <= id && id < static_cast<long>(model.GetBoundaryEdgeArray().size()));
        MhwReverseData::BoundaryEdge& boundaryEdge = model.ModifyBoundaryEdge(id);
        AddBoundaryEdge(&boundaryEdge);
        std::vector<ZarEdgeDir> kernelEdges = boundaryEdge.GetZarEdgeArray();
        if (direction == -1) std::ranges::reverse(kernelEdges);
        for (const ZarEdgeDir& kernelEdge : kernelEdges) edges.push_back(kernelEdge.GetEdge());
      }
      if (edges.empty()) continue;
      MH_CHECKED(yx_CreateTemporaryLoop, static_cast<long>(edges.size()), edges.data(), m_loops[i].Out(), nullptr);
    }
  });
}

void RvAutoBoundaryEdgeMaintainer::AddBoundaryEdge(MhwReverseData::BoundaryEdge* edge) {
  static constexpr const char* kName = "RvAutoBoundaryEdgeMaintainer::AddBoundaryEdge";
  kLog.Traced(kName, [&] {
    if (edge == nullptr) kLog.Throw("pzBoundaryEdge == NULL");
    const long id = edge->GetID();
    if (m_edges.contains(id)) {
      kLog.Clear(MH_LOG_WARNING, kName, id, "added the same boundary edge id");
      return;
    }
    const ZarEdgeSequence sequence(edge->GetZarEdgeArray());
    m_edges.emplace(id, Registration{edge, std::make_shared<TempZarEdgeSequence>(sequence)});
  });
}

bool RvAutoBoundaryEdgeMaintainer::UpdateBoundaryEdgeZarEdge() {
  static constexpr const char* kName = "RvAutoBoundaryEdgeMaintainer::UpdateBoundaryEdgeZarEdge";
  return kLog.Guarded(kName, false, [&] {
    bool traced = true;
    for (const auto& [id, registration] : m_edges) {
      ZarEdgeSequence sequence;
      if (!st_GetEdgeSequence(*registration.sequence, sequence)) {
        kLog.Clear(MH_LOG_WARNING, kName, id, "GetEdgeSequence");
        traced = false;
      }
      // An edge that cannot be traced is emptied rather than left with edges that may be gone.
      RecordOf(id, registration).SetZarEdgeArray(sequence.edges());
    }
    m_edges.clear();
    return traced;
  });
}

void RvAutoBoundaryEdgeMaintainer::PostCreateFaces(const std::vector<_YX_FACE*>& faces) {
  kLog.Traced("RvAutoBoundaryEdgeMaintainer::PostCreateFaces", [&] {
    if (!faces.empty()) {
      if (!m_faceGroup) m_faceGroup = ZarTempFaceGroup::Create();
      m_faceGroup->AddElement(static_cast<long>(faces.size()), faces.data());
    }
    if (!UpdateBoundaryEdgeZarEdge()) kLog.Throw("UpdateBoundaryEdgeZarEdge");
  });
}

bool RvAutoBoundaryEdgeMaintainer::HasInnerFreeEdgeInFaces(const std::vector<_YX_FACE*>& faces) const {
  return kLog.Traced("RvAutoBoundaryEdgeMaintainer::HasInnerFreeEdgeInFaces", [&] {
    std::set<_YX_EDGE*> boundary;
    for (std::int64_t i = 0; i < m_loopCount; ++i) {
      // A loop of boundary edges without kernel edges has no temporary loop.
      _YX_LOOP* loop = m_loops[i].Get();
      if (loop == nullptr) continue;
      KernelArray<_YX_EDGE*> edges;
      MH_CHECKED(yx_GetLoopAllEdge, loop, edges.countOut(), edges.out());
      boundary.insert(edges.begin(), edges.end());
    }
    bool hasInnerFreeEdge = false;
    MH_CHECKED(st_HasInnerFreeEdgeInFaces, faces, boundary, hasInnerFreeEdge);
    return hasInnerFreeEdge;
  });
}

void RvAutoBoundaryEdgeMaintainer::CommitFaces() {
  kLog.Traced("RvAutoBoundaryEdgeMaintainer::CommitFaces", [&] {
    if (m_faceGroup) m_faceGroup->DeleteAttr();
  });
}

void RvAutoBoundaryEdgeMaintainer::DeleteFaces() {
  kLog.Traced("RvAutoBoundaryEdgeMaintainer::DeleteFaces", [&] {
    g_DeleteAllFacesInTempGroup(m_faceGroup.Get());
    m_loops.reset();
    m_loopCount = 0;
    m_edges.clear();
  });
}

}  // namespace mhns

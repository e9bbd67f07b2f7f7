#include <algorithm>
#include <set>
#include <vector>

#include "mh_polygon/MhwNearestPointFinder.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "reverse/MhDividedPolygon.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/RvSharedPtrMember.h"
#include "reverse/ZarEdgeSequence.h"

// The piece of mesh inside the loop of each vertex blend, cut out for the blend's faces.

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseUtil");
constexpr long kCancelled = -1;

using BoundaryEdge = MhwReverseData::BoundaryEdge;

bool st_EndsAt(const BoundaryEdge& edge, long vertexId) {
  return edge.GetConnectedBoundaryVertexID(0) == vertexId || edge.GetConnectedBoundaryVertexID(1) == vertexId;
}

/// The kernel edges of the loop, each boundary edge turned to run on into the next one. Where the next edge ends at
/// both ends of this one, as in a loop of one or two edges, the vertices cannot tell, and the loop's flag does.
ZarEdgeSequence st_LoopSequence(const MhwReverseData& model, const std::vector<std::pair<long, bool>>& loop) {
  ZarEdgeSequence sequence;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const BoundaryEdge& edge = model.GetBoundaryEdgeArray().at(loop[i].first);
    const BoundaryEdge& next = model.GetBoundaryEdgeArray().at(loop[(i + 1) % loop.size()].first);
    ZarEdgeSequence piece(edge.GetZarEdgeArray());
    const bool startsAtNext = st_EndsAt(next, edge.GetConnectedBoundaryVertexID(0));
    const bool endsAtNext = st_EndsAt(next, edge.GetConnectedBoundaryVertexID(1));
    const bool reverse = startsAtNext && endsAtNext ? !loop[i].second : startsAtNext;
    if (reverse) piece.Reverse();
    sequence.PushBack(piece);
  }
  return sequence;
}

long st_CollectOneVertexBlendTriangle(const double* tolerances, tbx::TbmTriangleSet* mesh, const MhwReverseData& model,
                                      MhwNearestPointFinder& finder, const std::set<int>& edgeSet,
                                      const std::set<int>& vertexSet, const MhwVertexBlend& blend, bool* ok,
                                      tbx::TbmTriangleSet** piece) {
  return kLog.Guarded("st_CollectOneVertexBlendTriangle", mhns::kUnexpectedException, [&]() -> long {
    *ok = true;
    if (piece) *piece = nullptr;
    if (blend.IsComposite()) {
      *ok = false;
      return 0L;
    }
    if (blend.GetBoundaryEdgeLoopNum() != 1) return 1L;

    const ZarEdgeSequence sequence = st_LoopSequence(model, blend.GetBoundaryEdgeIDArray(0));
    const long sizeHint = blend.GetTriangleSet().empty() ? -1 : 3 * static_cast<long>(blend.GetTriangleSet().size());
    std::vector<unsigned long> triangles;
    bool unusable = false;
    tbx::TbmTriangleSet* cut = nullptr;
    const long code = mhns::g_PrepareDividedPolygonFromZarEdgeSequence(tolerances, sequence, finder, mesh, edgeSet,
                                                                       vertexSet, sizeHint, triangles, unusable, &cut);
    mhns::RvAutoDeletePtr<tbx::TbmTriangleSet> owned(cut);
    if (code == 0 && !unusable) {
      if (piece) *piece = owned.release();
      return 0L;
    }
    kLog.FailedWith(code, "g_PrepareDividedPolygonFromZarEdgeSequence");
    *ok = false;
    return 0L;
  });
}

}  // namespace

long MhwReverseUtil::CollectVertexBlendTriangle(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                                MhwReverseData& model, MhwNearestPointFinder& finder,
                                                std::vector<long>& errorVertexBlendIds) {
  return kLog.Guarded("CollectVertexBlendTriangle", mhns::kUnexpectedException, [&] {
    // Where boundary edges run over mesh vertices and edges, the pieces must not reach across.
    std::set<int> vertexSet;
    std::set<int> edgeSet;
    for (const BoundaryEdge& edge : model.GetBoundaryEdgeArray()) {
      if (edge.IsInvalid()) continue;
      for (const MhwPolygonPoint& point : edge.GetPolyline()) {
        const MhSimplex& simplex = point.simplex();
        if (simplex.GetDimension() == 0) vertexSet.insert(static_cast<int>(simplex.index()));
        if (simplex.GetDimension() == 1) edgeSet.insert(static_cast<int>(simplex.index()));
      }
    }

    for (auto& [id, blend] : model.ModifyVertexBlendMap()) {
      if (mhns::Cancelled()) return kCancelled;
      if (blend.GetWDMT() != nullptr) continue;
      bool ok = true;
      tbx::TbmTriangleSet* piece = nullptr;
      if (st_CollectOneVertexBlendTriangle(tolerances, mesh, model, finder, edgeSet, vertexSet, blend, &ok, &piece) !=
          0) {
        kLog.Info("st_CollectOneVertexBlendTriangle");
        continue;
      }
      mhns::RvSharedTriangleSet holder;
      holder.SetData(piece);
      blend.SetWDMT(holder);
      if (!ok) {
        kLog.InfoWith(id, "st_CollectOneVertexBlendTriangle");
        errorVertexBlendIds.push_back(id);
      }
    }
    std::ranges::sort(errorVertexBlendIds);
    errorVertexBlendIds.erase(std::unique(errorVertexBlendIds.begin(), errorVertexBlendIds.end()),
                              errorVertexBlendIds.end());
    return 0L;
  });
}

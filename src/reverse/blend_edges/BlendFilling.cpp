// The boundary loop of a vertex blend, chained from the kernel edges of its boundary edges, and its filling with the
// faces of the loop filling.

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/TbmTriangleSet.h"
#include "kernel/Queries.h"
#include "mh_io/MhwMt2Obj.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwVertexBlend.h"
#include "reverse/RvCreateFillingFaces.h"
#include "reverse/RvDebugLog.h"
#include "reverse/ZarEdgeSequence.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwVertexBlend");

/// A mesh piece with more than this many times the blend's triangles is reported, though still filled.
constexpr std::size_t kMaxTriangleRatio = 3;
/// The debug levels from which the names of filled blends are listed, and the mesh piece of a suspicious one dumped.
constexpr std::int32_t kListLevel = 1, kDumpLevel = 3;

/// Reverses the loop when its first edge that a face uses already runs the same way in that face: the blend's face
/// then runs against its neighbour along every shared edge.
void st_OrientAgainstNeighbours(ZarEdgeSequence& loop) {
  for (const ZarEdgeDir& directed : loop) {
    _YX_UVC* use = nullptr;
    if (yx_GetEdgeFirstUvc(directed.GetEdge(), &use) != 0 || use == nullptr) continue;
    _YX_FACE* face = nullptr;
    if (yx_GetUvcFace(use, &face) != 0 || face == nullptr) continue;
    long direction = YX_DIR_UNKNOWN;
    if (yx_GetUvcDirectionFlag(use, &direction) != 0) continue;
    if (direction == directed.m_dir) loop.Reverse();
    return;
  }
}

}  // namespace

bool MhwVertexBlend::GetBoundaryLoop(const MhwReverseData& data, ZarEdgeSequence& loop) const {
  if (m_bComposite) return kLog.Failed("IsComposite");
  if (GetBoundaryEdgeLoopNum() != 1) return (kLog.FailedWith(GetBoundaryEdgeLoopNum(), "nLoop != 1"), false);

  ZarEdgeSequence chain;
  for (const auto& [id, forward] : GetBoundaryEdgeIDArray(0)) {
    if (id < 0 || id >= static_cast<long>(data.GetBoundaryEdgeArray().size()))
      return (kLog.FailedWith(id, "invalid boundary edge"), false);
    ZarEdgeSequence piece(data.GetBoundaryEdge(static_cast<int>(id)).GetZarEdgeArray());
    if (piece.IsEmpty()) continue;
    if (chain.IsEmpty()) {
      chain = piece;
      continue;
    }
    _YX_VERTEX* const a0 = chain.GetStartVertex();
    _YX_VERTEX* const a1 = chain.GetEndVertex();
    _YX_VERTEX* const b0 = piece.GetStartVertex();
    _YX_VERTEX* const b1 = piece.GetEndVertex();
    if (a0 == b0) {
      piece.Reverse();
      piece.PushBack(chain);
      chain = piece;
    } else if (a0 == b1) {
      piece.PushBack(chain);
      chain = piece;
    } else if (a1 == b0) {
      chain.PushBack(piece);
    } else if (a1 == b1) {
      piece.Reverse();
      chain.PushBack(piece);
    } else {
      return (kLog.FailedWith(id, "YX_VERTEXP is not shared."), false);
    }
  }
  // A join that failed leaves an open chain, which no face can be made on; nor on one that ends at deleted edges,
  // whose missing vertices would seem to meet.
  if (!chain.IsClosed()) return kLog.Failed("loop is not closed");

  st_OrientAgainstNeighbours(chain);
  loop = chain;
  return true;
}

long MhwVertexBlend::FillVertexBlend(const double* tolerances, double loopGap, ZarEdgeSequence loop,
                                     tbx::TbmTriangleSet* mesh, const std::vector<_YX_EDGE*>& edges, bool subdivide,
                                     const MhwReverseInternalSettings& settings, bool* implicitUsed,
                                     bool* subdivisionError, double scanError) {
  return kLog.Guarded("MhwVertexBlend::FillVertexBlend", 99L, [&] {
    if (mesh == nullptr) return kLog.Error("pWDMT is NULL", 3);
    const std::string name = GetNameForDebug();
    const mhns::RvDebugLog debugLog(static_cast<std::int32_t>(s_DebugLevel), s_strDebugLogDir);

    if (!m_setTriangle.empty()) {
      const auto count = static_cast<std::size_t>(mesh->GetValidTriangleCount());
      if (count > kMaxTriangleRatio * m_setTriangle.size()) {
        if (debugLog.IsEnableDebugLevelAndDir(kDumpLevel))
          MhwMt2Obj(mesh).Write(debugLog.MakeFilePath("va_trim" + name + ".obj").c_str(), false);
        kLog.Failed(mhns::Format("Too many input triangles (%lu / %lu)", static_cast<unsigned long>(count),
                                 static_cast<unsigned long>(m_setTriangle.size()))
                        .c_str());
      }
    }

    std::vector<_YX_FACE*> faces;
    unsigned long long failed = 0, recovered = 0;
    if (const long code = mhns::RvCreateFillingFaces::CreateLoopFillingFaces(
            tolerances, loopGap, debugLog, name, loop, mesh, edges, subdivide, settings, &faces, &failed, &recovered,
            implicitUsed, subdivisionError, scanError)) {
      // A cancel is not a failure of the filling: it is passed on unlogged.
      if (mhns::Cancelled()) return -1L;
      kLog.Clear(mhns::MH_LOG_ERROR, "MhwVertexBlend::FillVertexBlend", code,
                 "RvCreateFillingFaces::CreateLoopFillingFaces");
      return code;
    }

    SetZarFaceArray(faces, failed, recovered);
    if (debugLog.IsEnableDebugLevelAndDir(kListLevel)) {
      // One list for the whole process, in the debug folder of its first use.
      static std::ofstream list(debugLog.MakeFilePath("vbdbg.txt"));
      list << name << '\n';
      list.flush();
    }
    kLog.Info(mhns::Format("MhwVertexBlend::FillVertexBlend(%s): CreatedFace(%lu), FailedFace(%llu)[Recovred(%llu)]",
                           name.c_str(), static_cast<unsigned long>(faces.size()), failed, recovered)
                  .c_str());
    return 0L;
  });
}

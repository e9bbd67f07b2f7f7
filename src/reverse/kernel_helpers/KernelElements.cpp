// Kernel edges, faces and shells made from NURBS geometry, and the marks and display attributes of kernel elements.

#include "foundation/TbzMemory.h"
#include "kernel/Bodies.h"
#include "kernel/Construction.h"
#include "kernel/Editing.h"
#include "kernel/ErrorStack.h"
#include "kernel/Fillets.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/UvCurves.h"
#include "mh_polygon/MhDirectedVertex.h"
#include "mh_util/MhRandom.h"
#include "mh_util/MhScopeExit.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "reverse/ZarAutoTempElement.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/kernel_helpers/GeomUtilScopes.h"

namespace {

using mhns::kGeomUtilLog;
const mhns::LogSource& kLog = kGeomUtilLog;

const tbx::TbmPropertyKey kSeparateVertexKey("$IGA_Separate_Vertex");

/// The number one above the largest in use, from one of the kernel's `yx_mx...id` queries.
template <class Query>
long st_NextId(Query query, bool* succeeded = nullptr) {
  long largest = 0;
  const bool answered = query(&largest) == 0;
  if (succeeded) *succeeded = answered;
  return largest + 1;
}

/// A vertex at the start or end of the curve, in the current body.
bool st_AddVertexAtEnd(const double* tolerances, const _nw_curv* curve, bool atStart, _YX_VERTEX** vertex) {
  double parameter = 0.0;
  (atStart ? yc_GetNbcStartParam : yc_GetNbcEndParam)(curve, &parameter);
  Vec3 point{};
  if (nwGtPtVc(tolerances, 0, parameter, curve, point) != 0) return kLog.Failed("nwGtPtVc");
  bool answered = false;
  const long id = st_NextId(yx_mxvxid, &answered);
  return answered && yx_addvtx(id, 0, 1, 1, 0, 0, point, vertex) == 0;
}

/// 0 with the first shell of the first face of the edge; -1 without a face, -2 without a shell; 1 or 2 when the kernel
/// fails.
long st_GetShellOfEdge(const _YX_EDGE* edge, _YX_SHELL** shell) {
  *shell = nullptr;
  KernelArray<_YX_FACE*> faces;
  if (const long code = yx_GetEdgeAllFace(edge, faces.countOut(), faces.out()); code != 0) {
    kLog.FailedWith(code, nullptr);
    return 1;
  }
  if (faces.empty()) return -1;
  KernelArray<_YX_SHELL*> shells;
  if (const long code = yx_GetFaceRelatedShell(faces[0], shells.countOut(), shells.out()); code != 0) {
    kLog.FailedWith(code, nullptr);
    return 2;
  }
  if (shells.empty()) return -2;
  *shell = shells[0];
  return 0;
}

/// Makes a hole of the face from edges in any order and direction: the kernel chains them first.
long st_AddInnerLoop(const std::vector<_YX_EDGE*>& edges, _YX_FACE* face, _YX_TSUR* surface) {
  ZarAutoTempElement<_YX_LOOP*> temporary;
  if (yx_CreateTemporaryLoop(static_cast<long>(edges.size()), edges.data(), temporary.Out(), nullptr) != 0) return 31;

  KernelArray<_YX_UVC*> uses;
  if (yx_GetLoopAllUVc(temporary.Get(), uses.countOut(), uses.out()) != 0) return 32;
  _YX_LOOP* loop = nullptr;
  if (yx_addlop2(face, st_NextId(yx_mxlpid2), &loop) != 0) return 33;
  for (_YX_UVC* use : uses) {
    long direction = YX_DIR_UNKNOWN;
    if (yx_getdir(use, &direction) != 0) return 34;
    _YX_EDGE* edge = nullptr;
    if (yx_GetUvcEdge(use, &edge) != 0) return 35;
    _YX_UVC* newUse = nullptr;
    if (yx_adduv2(surface, edge, 0, direction, 0, -1, -1, -1, nullptr, nullptr, &newUse) != 0) return 36;
    if (yx_atlpuv2(loop, newUse) != 0) return 37;
  }
  return 0L;
}

}  // namespace

bool ZarGeomUtil::CreateZarEdge(const double* tolerances, _nw_curv* curve, _tag_YX_CURVE_DEG degeneration, long,
                                _YX_VERTEX* start, _YX_VERTEX* end, _YX_EDGE*& edge) {
  if (!curve) return kLog.Failed(nullptr);
  yx_NormalizeCurve(curve);
  _YX_CURVE* kernelCurve = nullptr;
  if (yx_crecrv(0, 1, 1, 0, 0, 0, degeneration, curve, &kernelCurve) != 0) return kLog.Failed("yx_crecrv");
  bool answered = false;
  const long id = st_NextId(yx_mxegid, &answered);
  if (!answered) return false;
  if (yx_creedg(id, kernelCurve, &edge) != 0) return kLog.Failed("yx_creedg");
  if (!start && !st_AddVertexAtEnd(tolerances, curve, true, &start)) return false;
  if (!end && !st_AddVertexAtEnd(tolerances, curve, false, &end)) return false;
  if (yx_AttachVertexToEdge(edge, start, end) != 0) return kLog.Failed("yx_AttachVertexToEdge");
  return true;
}

long ZarGeomUtil::AddEdgeFromNbc(long layer, long visible, long selectable, long color, long style, long width,
                                 _tag_YX_CURVE_DEG degeneration, const _nw_curv* curve, _YX_EDGE** edge) {
  static constexpr const char* kName = "ZarGeomUtil::AddEdgeFromNbc";
  return kLog.Guarded(kName, mhns::kUnexpectedException, [&] {
    long largest = 0;
    if (yx_mxegid2(&largest) != 0) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !iRcF == 0");

    // A property that cannot be read keeps its preset, and the kernel is left to cope.
    const auto readProperty = [&](long (*read)(const _nw_curv*, int*), const char* name, int preset) {
      int value = preset;
      if (const long code = read(curve, &value); code != 0) {
        kLog.Clear(mhns::MH_LOG_WARNING, kName, code, name);
        value = preset;
      }
      return value;
    };
    const int type = readProperty(yc_GetNbcType, "yc_GetNbcType", 0);
    const int closed = readProperty(yc_GetNbcOpnCls, "yc_GetNbcOpnCls", -1);
    const int planar = readProperty(yc_GetNbcPlnflg, "yc_GetNbcPlnflg", -1);
    const int rational =
        readProperty([](const _nw_curv* c, int* r) { return yc_GetNbcRational(c, r); }, "yc_GetNbcRational", -1);

    _YX_EDGE* created = nullptr;
    if (const long code =
            yx_CreateEdge2(largest + 1, layer, visible, selectable, color, style, width, type, degeneration, closed,
                           planar, rational, -1, -1, -1, nullptr, nullptr, curve, &created);
        code != 0) {
      kLog.Push(kName, code, "yx_CreateEdge2");
      return 10L;
    }
    if (edge) *edge = created;
    return 0L;
  });
}

long ZarGeomUtil::AddLineEdgeForDebug(const double* from, const double* to, long color, _YX_EDGE** edge) {
  static constexpr const char* kName = "ZarGeomUtil::AddEdgeFromNbc";
  return kLog.Guarded(kName, mhns::kUnexpectedException, [&] {
    tbx::TbmAutoNwCurvPtr line;
    if (const long code = gm_CreateLineNbc(from, to, line.Out()); code != 0) {
      kLog.Clear(mhns::MH_LOG_ERROR, kName, code, "gm_CreateLineNbc");
      return 1L;
    }
    _YX_EDGE* created = nullptr;
    if (const long code = AddEdgeFromNbc(0, 1, 1, color, 0, 2, YX_CURVE_NOT_DEGEN, line.Get(), &created); code != 0) {
      kLog.Clear(mhns::MH_LOG_ERROR, kName, code, kName);
      return 2L;
    }
    if (edge) *edge = created;
    return 0L;
  });
}

long ZarGeomUtil::GetRandomColor() {
  // Colours below 100 are the named ones, of which only the first 13 are wanted.
  static constexpr long kFirstNamed = 13;
  static constexpr long kLastNamed = 99;
  static constexpr double kColourRange = 1030400.0;
  static mhns::LocalRandom generator;
  long colour = kFirstNamed;
  while (colour >= kFirstNamed && colour <= kLastNamed) {
    colour = static_cast<long>(generator.Next() * (1.0 / mhns::LocalRandom::kMax) * kColourRange);
  }
  return colour;
}

long ZarGeomUtil::CreateEdgeForDirectedVertex(const MhDirectedVertex& vertex, long color,
                                              std::vector<_YX_EDGE*>& edges) {
  const Vec3 point = vertex.m_point;
  const auto& directions = vertex.m_directions;
  for (const auto& [from, to] :
       {std::pair{point, point + directions[2]}, std::pair{point + directions[1], point + directions[3]}}) {
    _YX_EDGE* edge = nullptr;
    if (AddLineEdgeForDebug(from.data(), to.data(), color, &edge) != 0) return 1;
    edges.push_back(edge);
  }
  return 0;
}

_YX_SHELL* ZarGeomUtil::GetZarShellFromEdges(const std::vector<_YX_EDGE*>& edges) {
  for (const _YX_EDGE* edge : edges) {
    _YX_SHELL* shell = nullptr;
    if (st_GetShellOfEdge(edge, &shell) == 0) return shell;
  }
  return nullptr;
}

long ZarGeomUtil::CreateFaceFromSurfaceAndBoundary(const double* tolerances, const _nf_surf* surface, _YX_SHELL* shell,
                                                   const std::vector<ZarEdgeSequence>& boundary,
                                                   const std::vector<std::vector<_YX_EDGE*>>& innerLoops,
                                                   _YX_FACE** face) {
  return kLog.Guarded("ZarGeomUtil::CreateFaceFromSurfaceAndBoundary", mhns::kUnexpectedException, [&] {
    if (!face) return 1L;
    *face = nullptr;
    _YX_TSUR* kernelSurface = nullptr;
    if (yx_addsrf2(st_NextId(yx_mxtsid2), 0, 0, 1, -1, 3, 1, 0, 0, 0, 0, 0, 0, -1, 3, -1, -1, -1, -1, nullptr, nullptr,
                   nullptr, surface, &kernelSurface) != 0) {
      return 1L;
    }
    long changed = 0;
    if (yx_RemoveSmallPatch2(tolerances, kernelSurface, 1, &changed) != 0) return 2L;

    _YX_FACE* created = nullptr;
    if (yx_addfac2(shell, kernelSurface, st_NextId(yx_mxfcid2), 0, 0, 1, 1, 3, -1, &created) != 0) return 11L;
    // A face that cannot be finished goes again: its loops would be broken, and the caller would know nothing of it.
    mhns::ScopeExit deleteFace([&] { yx_delfac(0, created); });
    _YX_LOOP* outer = nullptr;
    if (yx_addlop2(created, st_NextId(yx_mxlpid2), &outer) != 0) return 12L;
    // The sequences follow each other round the one outer loop.
    for (const ZarEdgeSequence& sequence : boundary) {
      for (const ZarEdgeDir& edge : sequence) {
        _YX_UVC* use = nullptr;
        if (yx_adduv2(kernelSurface, edge.GetEdge(), 0, edge.m_dir, -1, -1, -1, -1, nullptr, nullptr, &use) != 0) {
          return 21L;
        }
        if (yx_atlpuv2(outer, use) != 0) return 22L;
      }
    }
    for (const std::vector<_YX_EDGE*>& hole : innerLoops) {
      if (hole.empty()) continue;
      if (const long code = st_AddInnerLoop(hole, created, kernelSurface)) return code;
    }
    deleteFace.Dismiss();
    yx_AlignLoopAndSurfaceDirection(created, 2);
    *face = created;
    return 0L;
  });
}

void ZarGeomUtil::SetEdgeWidth(_YX_BODY* body, long width) {
  static constexpr long kWidthAttribute = 4;
  KernelArray<_YX_EDGE*> edges;
  yx_GetAllEdgeInBody(body, edges.countOut(), edges.out());
  for (_YX_EDGE* edge : edges) {
    _YX_CURVE* curve = nullptr;
    yx_GetEdgeCurve(edge, &curve);
    yx_SetCurveDispAttr(curve, kWidthAttribute, width);
  }
}

void ZarGeomUtil::SetEdgeColor(_YX_BODY* body, long color) {
  KernelArray<_YX_EDGE*> edges;
  yx_GetAllEdgeInBody(body, edges.countOut(), edges.out());
  for (_YX_EDGE* edge : edges) yx_setcol(edge, color);
}

void ZarGeomUtil::SetVertexSeparateFlag(_YX_VERTEX* vertex, bool separates) {
  if (tbx::TbmElement* object = mhns::g_GetObjectFromHandle(vertex))
    object->SetBoolProperty(kSeparateVertexKey, separates);
}

bool ZarGeomUtil::GetVertexSeparateFlag(const _YX_VERTEX* vertex) {
  bool separates = false;
  const tbx::TbmElement* object = mhns::g_GetObjectFromHandle(const_cast<_YX_VERTEX*>(vertex));
  return object && object->GetBoolProperty(kSeparateVertexKey, &separates) && separates;
}

long ZarGeomUtil::GetCommonVertex(const _YX_EDGE* first, const _YX_EDGE* second, _YX_VERTEX* common[2]) {
  static constexpr const char* kName = "st_GetCommonVertex";
  if (!common) {
    yx_ErrorPush2(kName, 1, "NULL pointer", kLog.module(), __LINE__);
    return 1;
  }
  _YX_VERTEX* ofFirst[2] = {nullptr, nullptr};
  _YX_VERTEX* ofSecond[2] = {nullptr, nullptr};
  if (const long code = yx_GetEdgeVertices(first, &ofFirst[0], &ofFirst[1])) {
    yx_ErrorPush2(kName, code, "yx_GetEdgeVertices", kLog.module(), __LINE__);
    return 11;
  }
  if (const long code = yx_GetEdgeVertices(second, &ofSecond[0], &ofSecond[1])) {
    yx_ErrorPush2(kName, code, "yx_GetEdgeVertices", kLog.module(), __LINE__);
    return 12;
  }
  common[0] = common[1] = nullptr;
  int next = 0;
  for (_YX_VERTEX* vertex : ofFirst) {
    if (vertex == ofSecond[0] || vertex == ofSecond[1]) common[next++] = vertex;
  }
  return 0;
}

long ZarGeomUtil::RemoveSpFilletAll(_YX_BODY* body, double maxRadius) {
  static constexpr double kFilletTolerance = 1.0;
  static constexpr double kFilletDegrees = 45.0;
  return kLog.Guarded("ZarGeomUtil::RemoveSpFilletAll", mhns::kUnexpectedException, [&] {
    if (const long code = sp_RemoveFilletFaceInBody2(body, kFilletTolerance, maxRadius, kFilletDegrees, 0, 1)) {
      kLog.FailedWith(code, "sp_RemoveFilletFaceInBody2");
      return 1L;
    }
    return 0L;
  });
}

long ZarGeomUtil::CalcRectSurfaceFromCurves(const double* tolerances, long count, const _nw_curv* const* curves,
                                            _nf_surf** surface) {
  static constexpr const char* kName = "ZarGeomUtil::CalcRectSurfaceFromCurves";
  return kLog.Guarded(kName, mhns::kUnexpectedException, [&] {
    if (!surface) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !ppzNbf != NULL");
    *surface = nullptr;
    const mhns::st_FittingLimits restoreLimits;
    restoreLimits.SetQuick();
    if (const long code = yx_CalcRectSurfaceFromCurves(tolerances, 0, 0, 0, count, curves, surface); code != 0) {
      kLog.Push(kName, code, "yx_CalcRectSurfaceFromCurves");
      return 10L;
    }
    return 0L;
  });
}

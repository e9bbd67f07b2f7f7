#include "mh_triangles/old/MhTrianglesSeparater.h"

#include <algorithm>

#include "kernel/Bodies.h"
#include "kernel/Construction.h"
#include "kernel/Editing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_triangles/old/LoopTriangulation.h"
#include "mh_triangles/old/Support.h"
#include "mh_util/MhScopeExit.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"

using namespace mhns::legacy;

namespace {

constexpr mhns::LogSource kLog("mh_triangles/old/MhTrianglesSeparater");

/// Throws the name of a kernel call that failed.
void st_Require(long code, const char* call) {
  if (code != 0) kLog.Throw(call);
}

/// The index after the largest in use, from one of the kernel's index queries.
long st_NextIndex(long (*largest)(long*), const char* call) {
  long index = 0;
  st_Require(largest(&index), call);
  return index + 1;
}

/// A straight curve of order 2 between two points.
tbx::TbmAutoNwCurvPtr st_Segment(const Vec3& from, const Vec3& to) {
  const double controlPoints[8] = {from.x, from.y, from.z, 1.0, to.x, to.y, to.z, 1.0};
  const double knots[4] = {0.0, 0.0, 1.0, 1.0};
  tbx::TbmAutoNwCurvPtr segment;
  st_Require(nwStNURB(2, 2, controlPoints, knots, segment.Out()), "yx_addedg");
  return segment;
}

/// Adds the surface to the mesh on vertices of its own, and enters the vertex that each of them stands for.
std::vector<MhTriangle*> st_AddTemplate(MhMultiTriangle& mesh, const LoopSurface& surface,
                                        const std::vector<MhHalfEdge*>& loop, MhMultiTriangle::VertexMap& vertexMap) {
  std::vector<MhVertex*> vertices;
  for (std::size_t i = 0; i < surface.points.size(); ++i) {
    MhVertex* vertex = vertices.emplace_back(mesh.AddPoint(surface.points[i]));
    // The apex of a fan stands for itself.
    vertexMap[vertex] = i < loop.size() ? loop[i]->GetStartVertex() : vertex;
  }
  std::vector<MhTriangle*> triangles;
  for (const auto [a, b, c] : surface.triangles) {
    triangles.push_back(mesh.AddTriangle({vertices[a], vertices[b], vertices[c]}));
  }
  return triangles;
}

}  // namespace

MhTrianglesSeparater::MhTrianglesSeparater(MhMultiTriangle* mesh, const std::vector<MhTriangle*>& voidTriangles)
    : m_mesh(mesh), m_voidTriangles(voidTriangles.begin(), voidTriangles.end()) {
  MH_VERIFY(mesh != nullptr);
  kLog.Assert(m_voidTriangles.erase(nullptr) == 0);
  InitializeZAR();
}

MhTrianglesSeparater::~MhTrianglesSeparater() { FinalizeZAR(); }

// ---- The work body of the kernel

void MhTrianglesSeparater::InitializeZAR() {
  m_kernelReady = yx_ZarIsInitialized() != 0;
  if (!m_kernelReady) st_Require(yx_inienv(), "yx_inienv");
  st_Require(yx_addbdy(st_NextIndex(yx_mxbdid, "yx_mxbdid"), -1, -1, &m_workBody), "yx_addbdy");
}

void MhTrianglesSeparater::FinalizeZAR() {
  if (m_workBody) {
    yx_ClearBodyAllElements(m_workBody);
    // The body that was current before the work body becomes current again.
    yx_DeleteBody(&m_workBody);
  }
  if (!m_kernelReady) yx_clrall();
}

void MhTrianglesSeparater::CreateFace4Tessellation(const Loop& loop, _YX_FACE** face) {
  if (loop.empty()) kLog.Throw("non-exists-boundary");
  long vertexIndex = st_NextIndex(yx_mxvxid, "yx_mxvxid");
  long edgeIndex = st_NextIndex(yx_mxegid, "yx_mxegid");

  // The edges run along the loop from a vertex at its first point to another one at the same place.
  _YX_VERTEX* previous = nullptr;
  Vec3 previousPoint = GetHeadVertex(loop.front())->point();
  st_Require(yx_addvtx(vertexIndex++, 0, 0, 0, 0, 0, previousPoint, &previous), "yx_addvtx");
  std::vector<_YX_EDGE*> edges;
  for (const MhHalfEdge* side : loop) {
    const Vec3 point = GetTailVertex(side)->point();
    _YX_VERTEX* vertex = nullptr;
    st_Require(yx_addvtx(vertexIndex++, 0, 0, 0, 0, 0, point, &vertex), "yx_addvtx");
    const tbx::TbmAutoNwCurvPtr segment = st_Segment(previousPoint, point);
    _YX_EDGE* edge = nullptr;
    st_Require(yx_AddEdge(edgeIndex++, 0, 0, 0, 0, 0, 0, 2, 0, 1, 1, 4, 2, 2, nullptr, nullptr, segment.Get(), &edge),
               "yx_addedg");
    st_Require(yx_AttachVertexToEdge(edge, previous, vertex), "yx_AttachVertexToEdge");
    edges.push_back(edge);
    previous = vertex;
    previousPoint = point;
  }

  std::vector<const _nw_curv*> curves;
  for (_YX_EDGE* edge : edges) {
    _nw_curv* curve = nullptr;
    st_Require(yx_GetEdgeGeometryPtr(edge, &curve), "yx_GetEdgeGeometryPtr");
    curves.push_back(curve);
  }
  double tolerances[3];
  st_Require(yx_GetTol(tolerances), "yx_GetTol");
  // The surface only carries parameters, so it need follow the loop no closer than a fraction of its edges; the
  // kernel's own approximation tolerance would cost a long deformation for every loop of a scan.
  constexpr double kShareOfEdge = 0.25;
  double perimeter = 0.0;
  for (const MhHalfEdge* side : loop) perimeter += side->GetEdge()->CalcLength();
  tolerances[YX_TOL_APPROXIMATION] =
      std::max(tolerances[YX_TOL_APPROXIMATION], kShareOfEdge * perimeter / static_cast<double>(loop.size()));

  // Nor does it need many rounds of fitting or many control points.
  constexpr int kFittingRounds = 2;
  constexpr int kFittingControlPoints = 256;
  int fittingRounds = 0;
  int fittingControlPoints = 0;
  gm_GetMaxIteration4FittingSurface(&fittingRounds);
  gm_GetMaxNumCntrl4FittingSurface(&fittingControlPoints);
  gm_SetMaxIteration4FittingSurface(kFittingRounds);
  gm_SetMaxNumCntrl4FittingSurface(kFittingControlPoints);
  const mhns::ScopeExit restore([&] {
    gm_SetMaxIteration4FittingSurface(fittingRounds);
    gm_SetMaxNumCntrl4FittingSurface(fittingControlPoints);
  });
  tbx::TbmAutoNfSurfPtr fitted;
  // A fit that misses the curves still gives a surface over them, which serves.
  yx_CalcRectSurfaceFromCurves(tolerances, 0, 0, 0, static_cast<long>(curves.size()), curves.data(), fitted.Out());
  if (!fitted.Get()) kLog.Throw("yx_CalcRectSurfaceFromCurves");

  _YX_SURFACE* surface = nullptr;
  st_Require(yx_cresrf(0, 0, 0, 0, 0, fitted.Get(), &surface), "yx_CreateSurface");
  _YX_TSUR* trimmed = nullptr;
  st_Require(yx_cretsr(st_NextIndex(yx_mxtsid, "yx_mxtsid"), surface, &trimmed), "cretsr");
  st_Require(yx_addfac2(nullptr, trimmed, st_NextIndex(yx_mxfcid, "yx_mxfcid"), 0, 0, 0, 0, 0, 0, face), "yx_addfac2");
  _YX_LOOP* boundary = nullptr;
  st_Require(yx_addlop2(*face, st_NextIndex(yx_mxlpid, "yx_mxlpid"), &boundary), "yx_addlop2");
  for (_YX_EDGE* edge : edges) {
    _YX_UVC* use = nullptr;
    st_Require(yx_adduv2(trimmed, edge, 0, YX_DIR_FORWARD, -1, 0, 0, 0, nullptr, nullptr, &use), "yx_adduv2");
    st_Require(yx_atlpuv2(boundary, use), "yx_PushBackUvc");
  }
}

std::vector<Vec2> MhTrianglesSeparater::GetLoopParameters(const _YX_FACE* face, std::size_t count) {
  KernelArray<_YX_LOOP*> loops;
  if (yx_GetFaceAllLoop(face, loops.countOut(), loops.out()) != 0 || loops.empty()) kLog.Throw("yx_getfaceallloop");
  KernelArray<_YX_UVC*> uses;
  if (yx_GetLoopAllUVc(loops[0], uses.countOut(), uses.out()) != 0 || uses.size() < count) {
    kLog.Throw("yx_getloopalluvc");
  }
  _nf_surf* surface = nullptr;
  st_Require(yx_GetFaceSurfGeometryPtr(face, &surface), "yx_getvertexsurfgap2");

  std::vector<Vec2> parameters;
  for (std::size_t i = 0; i < count; ++i) {
    _YX_EDGE* edge = nullptr;
    long direction = YX_DIR_UNKNOWN;
    _YX_VERTEX* start = nullptr;
    if (yx_GetUvcEdge(uses[i], &edge) != 0 || yx_GetUvcDirectionFlag(uses[i], &direction) != 0 ||
        (direction == YX_DIR_AGAINST ? yx_GetEdgeEndVertex(edge, &start) : yx_GetEdgeStartVertex(edge, &start)) != 0) {
      kLog.Throw("yx_getuvcinfoinloop");
    }
    Vec3 point{};
    Vec3 foot{};
    Vec2& parameter = parameters.emplace_back();
    double gap = 0.0;
    if (yx_GetVertexGeometry(start, point) != 0 ||
        nfSfPrp0(surface, point, foot, &parameter.x, &parameter.y, &gap) != 0) {
      kLog.Throw("yx_getvertexsurfgap2");
    }
  }
  return parameters;
}

void MhTrianglesSeparater::Separate(bool fallbackToFan) {
  ExtractBoundaryOfTriangles4Void();
  RequireContactAlongBoundariesOnly();
  CreateCapTriangles4AllFaces(/*separate=*/true, fallbackToFan);
}

void MhTrianglesSeparater::FillVoidBoundaries(bool fallbackToFan) {
  ExtractBoundaryOfTriangles4Void();
  CreateCapTriangles4AllFaces(/*separate=*/false, fallbackToFan);
}

void MhTrianglesSeparater::GetCapTrianglesOfVoid(std::vector<MhTriangle*>& out) const {
  out.insert(out.end(), m_voidCaps.begin(), m_voidCaps.end());
}

void MhTrianglesSeparater::GetCapTrianglesOfProductShape(std::vector<MhTriangle*>& out) const {
  out.insert(out.end(), m_productCaps.begin(), m_productCaps.end());
}

MhHalfEdge* MhTrianglesSeparater::FindHalfEdgeInVoidFaceGroup(MhEdge* e) const {
  for (MhHalfEdge* side : e->halfEdges()) {
    if (m_voidTriangles.contains(side->GetTriangle())) return side;
  }
  return nullptr;
}

void MhTrianglesSeparater::ExtractBoundaryOfTriangles4Void() {
  m_boundaries.clear();
  EdgeSet border = g_BorderEdges(m_voidTriangles);
  while (!border.empty()) {
    m_boundaries.push_back(TakeLoop(border, [&](MhEdge* edge) { return FindHalfEdgeInVoidFaceGroup(edge); }));
    if (m_boundaries.back().empty()) kLog.Throw("Cannot close the boundary");
  }
}

/// A product triangle on an inner edge of the void would be dragged along with that edge, and torn.
void MhTrianglesSeparater::RequireContactAlongBoundariesOnly() const {
  if (m_boundaries.empty()) return;
  for (const MhTriangle* triangle : m_voidTriangles) {
    for (const MhEdge* edge : triangle->edges()) {
      const std::size_t voidSides =
          std::ranges::count_if(edge->triangles(), [&](MhTriangle* other) { return m_voidTriangles.contains(other); });
      if (voidSides > 1 && voidSides < edge->halfEdges().size()) kLog.Throw("Cannot close the boundary");
    }
  }
}

void MhTrianglesSeparater::CreateCapTriangles4AllFaces(bool separate, bool fallbackToFan) {
  // Everything that can fail comes before the first edit.
  const auto span = [&](const Loop& loop) {
    std::vector<Vec3> points;
    for (const MhHalfEdge* side : loop) points.push_back(GetHeadVertex(side)->point());
    // Nearly every border of a void is flat enough for its mean plane, which costs nothing and keeps the triangles
    // true to the shape. Fitting a surface costs a deformation of it for each loop; it is kept for the loops that the
    // plane folds over, such as one that wraps round most of a tube.
    try {
      return TriangulateLoop(points, MeanPlaneParameters(points));
    } catch (const MhException&) {
      // Folded over in its plane.
    }
    try {
      _YX_FACE* face = nullptr;
      const mhns::ScopeExit discard([&] {
        if (face) yx_delfac(0, face);
      });
      CreateFace4Tessellation(loop, &face);
      return TriangulateLoop(points, GetLoopParameters(face, loop.size()));
    } catch (const MhException&) {
      if (!fallbackToFan) throw;
      return FanLoop(points);
    }
  };
  std::vector<LoopSurface> surfaces;
  for (const Loop& loop : m_boundaries) surfaces.push_back(span(loop));

  VertexMap vertexMap;
  std::vector<MhTriangle*> templates;
  for (std::size_t i = 0; i < surfaces.size(); ++i) {
    std::ranges::copy(st_AddTemplate(*m_mesh, surfaces[i], m_boundaries[i], vertexMap), std::back_inserter(templates));
  }

  if (separate) {
    VertexMap separation = DetachVoid();
    SetCapTriangles4Void(templates, vertexMap, &separation);
    SetCapTriangles4ProductShape(templates, vertexMap);
  } else {
    SetCapTriangles4Void(templates, vertexMap, nullptr);
  }
  for (MhTriangle* triangle : templates) m_mesh->DeleteTriangle(triangle);
}

MhTrianglesSeparater::VertexMap MhTrianglesSeparater::DetachVoid() {
  // All loops at once: where two touch, moving the vertex for one would tear the product along the other.
  VertexMap separation;
  for (Loop& loop : m_boundaries) {
    for (MhHalfEdge*& side : loop) {
      MhVertex* head = GetHeadVertex(side);
      MhVertex* tail = GetTailVertex(side);
      const MhHalfEdge* detached = m_mesh->SeparateHalfEdge(side, separation);
      separation.emplace(head, GetHeadVertex(detached));
      separation.emplace(tail, GetTailVertex(detached));
    }
  }
  std::vector<MhTriangle*> triangles(m_voidTriangles.begin(), m_voidTriangles.end());
  m_mesh->CleanSeparatedVertices(triangles, separation);
  return separation;
}

void MhTrianglesSeparater::SetCapTriangles4Void(const std::vector<MhTriangle*>& templates, const VertexMap& vertexMap,
                                                VertexMap* separation) {
  const auto onVoid = [&](MhVertex* corner) {
    MhVertex* shared = vertexMap.at(corner);
    if (!separation) return shared;
    // The apex of a fan has no copy until its first triangle asks for one.
    if (!separation->contains(shared)) separation->emplace(shared, m_mesh->AddPoint(shared->point()));
    return separation->at(shared);
  };
  for (const MhTriangle* triangle : templates) {
    const auto [a, b, c] = triangle->corners();
    m_voidCaps.push_back(m_mesh->AddTriangle({onVoid(c), onVoid(b), onVoid(a)}));
  }
}

void MhTrianglesSeparater::SetCapTriangles4ProductShape(const std::vector<MhTriangle*>& templates,
                                                        const VertexMap& vertexMap) {
  for (const MhTriangle* triangle : templates) {
    const auto [a, b, c] = triangle->corners();
    m_productCaps.push_back(m_mesh->AddTriangle({vertexMap.at(a), vertexMap.at(b), vertexMap.at(c)}));
  }
}

long MhSeparateTrianglesAsVoid(MhMultiTriangle* mesh, const std::vector<MhTriangle*>& voidTriangles,
                               std::vector<MhTriangle*>& voidCaps, std::vector<MhTriangle*>& productCaps,
                               bool fallbackToFan) try {
  MhTrianglesSeparater separater(mesh, voidTriangles);
  separater.Separate(fallbackToFan);
  separater.GetCapTrianglesOfVoid(voidCaps);
  separater.GetCapTrianglesOfProductShape(productCaps);
  return 0;
} catch (...) {
  // An MhException has logged itself.
  return mhns::kUnexpectedException;
}

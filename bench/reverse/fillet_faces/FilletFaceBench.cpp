// The faces of convex fillets of radius 5 between planes at 90 degrees, each 100 long with a trace section every 0.5,
// made as the pipeline makes them: boundary records from the model, the surface maker over the sections, and the face
// builder. The argument is the number of fillets; four times as many should take about four times as long.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "kernel/Brep.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/RvCreateFillet.h"
#include "support/Breps.h"
#include "support/Meshes.h"

namespace {

constexpr double kRadius = 5.0, kLength = 100.0, kTraceStep = 0.5, kSpacing = 40.0;
constexpr int kControlPoints = 5;
const double kTolerances[3] = {1e-5, 1e-12, 0.005};

/// On the arc of the fillet at x, from the top (angle 0) to the wall (a right angle).
Vec3 ArcPoint(const Vec3& offset, double angle, double y) {
  return offset + Vec3{kRadius * std::sin(angle), y, kRadius * std::cos(angle) - kRadius};
}

/// Many fillets of one model, each between a top z = 0 and a wall x = 5 of its own, side by side along x.
class Scene {
 public:
  explicit Scene(long count) : m_container(mhtest::MeshOf(mhtest::Grid(1, 1))), m_mesh(m_container) {
    m_model = std::make_unique<MhwReverseData>(m_mesh, true);
    m_model->SetTraceStep(kTraceStep);
    m_model->SetSectionControlPoint(kControlPoints);
    for (long k = 0; k < count; ++k) AddFillet({kSpacing * static_cast<double>(k), 0, 0});
  }

  /// @return the number of fillets that got a face; their faces are deleted again.
  long MakeFaces() {
    long made = 0;
    std::vector<_YX_FACE*> all;
    for (const MhwFillet& fillet : m_model->GetFilletArray()) {
      RvCreateFillet::RTermBoundaryInfo rims[2];
      RvCreateFillet::FTermBoundaryInfo fronts[2];
      const std::vector<MhwFillet::EdgeIDPair> rimLists[2] = {fillet.GetRTerminalEdgeIDPairArray(0),
                                                              fillet.GetRTerminalEdgeIDPairArray(1)};
      const std::vector<MhwFillet::EdgeIDPair> frontLists[2] = {fillet.GetFTerminalEdgeIDPairArray(0),
                                                                fillet.GetFTerminalEdgeIDPairArray(1)};
      RvCreateFillet::MakeRTermBoundaryInfo(*m_model, rimLists, rims);
      RvCreateFillet::MakeFTermBoundaryInfo(*m_model, frontLists, fronts);
      RvCreateFillet::DefaultFilletSurfaceCreator creator(
          kTolerances, *m_model, RvCreateFillet::DefaultFilletSurfaceCreator::kBySections, false, fillet, rims, fronts,
          MhwReverseData::ZarEdgeSet(), nullptr);
      std::vector<_YX_FACE*> faces;
      if (RvCreateFillet::CreateZarFilletFace(kTolerances, false, fillet.GetID(), creator, rims, fronts, nullptr,
                                              &faces, nullptr)) {
        ++made;
        all.insert(all.end(), faces.begin(), faces.end());
      }
    }
    for (_YX_FACE* face : all) yx_delfac(0, face);
    return made;
  }

 private:
  void AddFillet(const Vec3& offset) {
    _YX_VERTEX* a0 = mhtest::NewVertex(offset);
    _YX_VERTEX* a1 = mhtest::NewVertex(offset + Vec3{0, kLength, 0});
    _YX_VERTEX* b0 = mhtest::NewVertex(offset + Vec3{kRadius, 0, -kRadius});
    _YX_VERTEX* b1 = mhtest::NewVertex(offset + Vec3{kRadius, kLength, -kRadius});
    _YX_EDGE* sides[2] = {mhtest::NewLine(a0, a1), mhtest::NewLine(b0, b1)};
    _YX_EDGE* ends[2] = {mhtest::NewLine(a0, b0), mhtest::NewLine(a1, b1)};
    _YX_VERTEX* t0 = mhtest::NewVertex(offset + Vec3{-20, 0, 0});
    _YX_VERTEX* t1 = mhtest::NewVertex(offset + Vec3{-20, kLength, 0});
    mhtest::NewFace(mhtest::PlaneThrough(offset, {1, 0, 0}, {0, 1, 0}, 150),
                    {{{sides[0]}, {mhtest::NewLine(a1, t1)}, {mhtest::NewLine(t1, t0)}, {mhtest::NewLine(t0, a0)}}});
    _YX_VERTEX* s0 = mhtest::NewVertex(offset + Vec3{kRadius, 0, -25});
    _YX_VERTEX* s1 = mhtest::NewVertex(offset + Vec3{kRadius, kLength, -25});
    mhtest::NewFace(mhtest::PlaneThrough(offset + Vec3{kRadius, 0, 0}, {0, 1, 0}, {0, 0, 1}, 150),
                    {{{sides[1], YX_DIR_AGAINST},
                      {mhtest::NewLine(b0, s0)},
                      {mhtest::NewLine(s0, s1)},
                      {mhtest::NewLine(s1, b1)}}});

    MhwReverseData::Trace& trace = m_model->ModifyTraceArray().emplace_back();
    MhwFillet& fillet = m_model->ModifyFilletArray().emplace_back();
    fillet.SetID(static_cast<long>(m_model->GetFilletArray().size()) - 1);
    fillet.SetTraceID(static_cast<long>(m_model->GetTraceArray().size()) - 1);
    const int count = static_cast<int>(kLength / kTraceStep) + 1;
    for (int i = 0; i < count; ++i) {
      const double y = i * kTraceStep;
      MhwReverseData::Section section;
      section.SetCenter(ArcPoint(offset, std::numbers::pi / 4, y).data());
      section.SetPlaneNormal(Vec3{0, 1, 0}.data());
      section.SetAngle(90);
      section.SetRadius(kRadius);
      for (int c = 0; c < kControlPoints; ++c) {
        section.AddControlPoint(ArcPoint(offset, c * std::numbers::pi / 2 / (kControlPoints - 1), y));
      }
      section.ModifyPassedPoints(0).SetTerminalPoint(ArcPoint(offset, 0, y).data());
      section.ModifyPassedPoints(1).SetTerminalPoint(ArcPoint(offset, std::numbers::pi / 2, y).data());
      trace.AddSectionForward(section);
      fillet.AddSectionIDInTrace(i);
    }
    for (int i = 0; i < 2; ++i) {
      fillet.SetRTerminalEdgeIDPairArray(i,
                                         {{AddBoundaryEdge(sides[i], MhwReverseData::BoundaryEdge::Rterminal), true}});
      fillet.SetFTerminalEdgeIDPairArray(i,
                                         {{AddBoundaryEdge(ends[i], MhwReverseData::BoundaryEdge::Fterminal), true}});
    }
  }

  long AddBoundaryEdge(_YX_EDGE* kernelEdge, MhwReverseData::BoundaryEdge::Type type) {
    const long id = m_model->CreateBoundaryEdge(type);
    MhwReverseData::BoundaryEdge& edge = m_model->ModifyBoundaryEdge(static_cast<int>(id));
    edge.SetZarOneEdge(ZarEdgeDir(kernelEdge, YX_DIR_FORWARD));
    _YX_VERTEX* ends[2] = {};
    yx_GetEdgeVertices(kernelEdge, &ends[0], &ends[1]);
    for (long end = 0; end < 2; ++end) {
      const long vertex = m_model->CreateBoundaryVertex(RvBoundaryVertex::Type_FilletRCurve);
      m_model->ModifyBoundaryVertex(static_cast<int>(vertex)).SetZarVertex(ends[end]);
      edge.SetConnectedBoundaryVertexID(end, vertex, *m_model);
    }
    return id;
  }

  tbx::TbmTriangleSet m_container;
  MhwMultiTriangle m_mesh;
  std::unique_ptr<MhwReverseData> m_model;
};

void FacesOfFillets(benchmark::State& state) {
  const long count = state.range(0);
  yx_clrall();
  _YX_BODY* body = nullptr;
  yx_addbdy(1, -1, -1, &body);
  {
    Scene scene(count);
    for (auto _ : state) {
      if (scene.MakeFaces() != count) state.SkipWithError("a fillet got no face");
    }
  }
  yx_clrall();
  state.SetItemsProcessed(state.iterations() * count);
  state.SetComplexityN(count);
}

BENCHMARK(FacesOfFillets)->Arg(12)->Arg(48)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

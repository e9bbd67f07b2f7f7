// The two ways of offsetting, for one shell in place and for a whole mesh into another.

#include <algorithm>
#include <cmath>
#include <optional>

#include "foundation/TbmWpMultiTriangleCreator.h"
#include "mh_polygon/offset/Layer.h"
#include "mh_polygon/offset/VertexOffset.h"
#include "mh_polygon/quality/Records.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhScopeExit.h"

using namespace mhns::offset;

namespace {

constexpr mhns::LogSource kLog(mhns::quality::kModule);

bool st_OffsetByVertexNormals(MhwMultiTriangle& mesh, float distance, const unsigned long* labelSlot, bool solid,
                              const mhns::Progress& progress) {
  // All normals are taken before anything moves.
  if (!kLog.Assert(mesh.AttachTriangleNormalData() && mesh.AttachVertexNormalData())) return false;
  for (const MhwVertexP vertex : mesh.vertices()) vertex.normal();

  mhns::TriangleLabels borrowed(mesh, labelSlot ? *labelSlot : mhns::kNoSlot, mhns::kBorrow);
  mhns::TriangleLabels* labels = labelSlot ? &borrowed : nullptr;
  if (!RefineConcaveCreases(mesh, std::abs(distance), labels)) return false;
  return solid ? Thicken(mesh, distance, labels, progress) : Displace(mesh, distance, progress);
}

/// Whether the offset of a shell has come out facing the wrong way.
bool st_NeedsReversing(const MhwMultiTriangle& offset, MhPDQ::MH_OFFSET_WAY way, double distance, bool wasOpen,
                       bool solid) {
  if (way == MhPDQ::MH_OFFSET_VERTEX_NORMAL) return solid && wasOpen && distance > 0;
  // A closed shell keeps its sense: one that faces inwards is the wall of a void.
  return wasOpen && (!solid || offset.CalcPseudoVolume() < 0);
}

/// Gathers shells for one mesh.
class ShellCollector {
 public:
  void Add(const MhwMultiTriangle& shell, bool reverse, const mhns::TriangleLabels& labels) {
    std::vector<tbx::TbmIndex> numberOf(shell.VertexIndexLimit(), -1);
    for (const MhwTriangleP triangle : shell.triangles()) {
      std::array<int, 3> corners = shell.container()->Corners(triangle.index());
      for (const int corner : corners) {
        const auto [x, y, z] = shell.container()->Point(corner);
        if (numberOf[corner] < 0) m_creator.AddPoint(x, y, z, &numberOf[corner]);
      }
      if (reverse) std::swap(corners[0], corners[1]);
      m_creator.AddTriangle(numberOf[corners[0]], numberOf[corners[1]], numberOf[corners[2]]);
      if (labels.IsAttached()) m_labels.push_back(labels.Find(triangle));
    }
  }

  /// `labelSlot` is null when no labels are wanted.
  bool Create(tbx::TbmTriangleSet& out, unsigned long* labelSlot) const {
    if (!m_creator.Create(&out)) return false;
    if (!labelSlot) return true;
    mhns::TriangleLabels labels(out);
    for (std::size_t i = 0; i < m_labels.size(); ++i) {
      if (!mhns::SetLabel(&labels, MhwTriangleP(&out, i), m_labels[i])) return false;
    }
    *labelSlot = labels.Release();
    return true;
  }

 private:
  tbx::TbmWpMultiTriangleCreator m_creator;
  std::vector<std::optional<long>> m_labels;
};

}  // namespace

bool MhPDQ::IsOffsetSurfaceConstructable(MH_OFFSET_WAY way) {
  if (!m_mesh.AttachTriangleNormalData()) return false;
  for (const MhwTriangleP triangle : m_mesh.triangles()) triangle.normal();

  const auto hasNormal = [](const auto& element) { return element.normal() != Vec3{}; };
  if (way == MH_OFFSET_VERTEX_NORMAL) {
    return m_mesh.AttachVertexNormalData() && std::ranges::all_of(m_mesh.vertices(), hasNormal);
  }
  return kLog.Assert(way == MH_OFFSET_TRIANGLE_NORMAL) &&
         std::ranges::all_of(m_mesh.vertices(), [&](const MhwVertexP& vertex) {
           return vertex.triangles().empty() || std::ranges::any_of(vertex.triangles(), hasNormal);
         });
}

bool MhPDQ::ConstructOffsetSurface(MH_OFFSET_WAY way, double distance, double step, unsigned long* labelSlot,
                                   double progressStart, double progressRange, bool keepInput, bool solid) {
  const double size = std::abs(distance);
  if ((solid && !keepInput) || !(size >= kNegligible && size <= std::numeric_limits<float>::max())) return false;
  if (!kLog.Assert(way == MH_OFFSET_TRIANGLE_NORMAL || way == MH_OFFSET_VERTEX_NORMAL)) return false;

  const mhns::BulkEdit bulkEdit(m_mesh);
  const mhns::Progress progress(true, progressStart, progressRange);
  if (way == MH_OFFSET_VERTEX_NORMAL) {
    return st_OffsetByVertexNormals(m_mesh, static_cast<float>(distance), labelSlot, solid, progress);
  }
  return step >= kNegligible && ConstructOffsetSurfaceInternal(distance, step, keepInput, solid, progress);
}

bool MhPDQ::ConstructOffsetSurfaceInternal(double distance, double step, bool keepInput, bool solid,
                                           const mhns::Progress& progress) {
  constexpr double kShareOfLayer = 0.02;

  if (!kLog.Assert(m_mesh.AttachTriangleNormalData())) return false;
  const double orientation = keepInput ? -distance : m_mesh.CalcPseudoVolume();
  Layer layer(m_mesh, distance, step, keepInput);
  if (!st_CreateOffsetTriangles(layer) || !st_CreateEdgeStrips(layer) || !st_CreateVertexCaps(layer)) return false;

  std::set<int> layerTriangles;
  WallPairs walls;
  if (keepInput) {
    for (const MhwTriangleP triangle : m_mesh.triangles()) {
      if (!layer.triToOffset.Has(triangle)) layerTriangles.insert(layerTriangles.end(), triangle.index());
    }
    if (!st_CreateSideWalls(layer, solid ? &walls : nullptr)) return false;
  } else if (!kLog.Assert(m_mesh.DeleteTriangles(layer.inputTriangles))) {
    return false;
  }
  if (!progress.Continue(kShareOfLayer)) return false;

  unsigned long inputMarks = layer.triToOffset.slot(), layerMarks = layer.vertexSource.slot();
  const mhns::Progress rest = progress.Stage(kShareOfLayer, 1);
  if (!kLog.Assert(RemoveSelfIntersection(keepInput, solid, orientation, distance, keepInput ? &inputMarks : nullptr,
                                          keepInput ? &layerMarks : nullptr, solid ? &walls : nullptr, layerTriangles,
                                          rest.start(), rest.span()))) {
    return false;
  }

  const mhns::ScopeExit restoreType(
      [this, type = m_settings.singularVertexRepairType] { SetSingularVertexRepairType(type); });
  SetSingularVertexRepairType(SINGULAR_VERTEX_REPAIR_TYPE::MH_RT_CUT);
  DoCheck(MH_CAT_SINGULAR_VERTEX, false);
  RepairAllSingularVertex(false, nullptr, nullptr);
  return true;
}

bool MhPDQ::ConstructOffsetSurfaceWithMultipleShells(tbx::TbmTriangleSet& out, MH_OFFSET_WAY way, double distance,
                                                     double step, bool solid, mhns::TriangleLabels* labels,
                                                     unsigned long* outSlot) {
  if (distance == 0) return false;
  MhDecomposition decomposition(m_mesh);
  if (!kLog.Assert((!labels || outSlot) && decomposition.Decompose())) return false;
  const mhns::Progress progress(true, 1, 98);
  if (!progress.Continue(0.0)) return false;
  if (decomposition.shells().empty()) return true;

  ShellCollector collector;
  const double percentPerShell = progress.span() / static_cast<double>(decomposition.shells().size());
  double percent = progress.start();
  for (const MhConnectedComponent* shell : decomposition.shells()) {
    // A slot for each shell, since two may meet at a vertex.
    const mhns::VertexWorkDataManager<int> numbers(m_mesh);
    tbx::TbmTriangleSet container;
    unsigned long slot = mhns::kNoSlot;
    if (!kLog.Assert(shell->ConstructMultiTriangle(container, numbers.slot(), labels, &slot))) return false;

    MhwMultiTriangle copy(container);
    const bool isOpen = shell->GetManifoldType() == MhConnectedComponent::MH_MANIFOLD_WITH_BOUNDARY;
    if (!kLog.Assert(MhPDQ(copy).ConstructOffsetSurface(way, distance, step, labels ? &slot : nullptr, percent,
                                                        percentPerShell, isOpen, solid && isOpen))) {
      return false;
    }
    collector.Add(copy, st_NeedsReversing(copy, way, distance, isOpen, solid), {copy, slot, mhns::kBorrow});
    percent += percentPerShell;
  }

  if (!progress.Continue(1.0) || !kLog.Assert(collector.Create(out, labels ? outSlot : nullptr))) return false;
  yx_SetProcessMeterSub(100);
  return true;
}

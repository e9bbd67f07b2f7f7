// The check of a whole mesh: one walk for each kind of element, however many categories are asked for.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "foundation/TbuParallelFor.h"
#include "mh_polygon/quality/Defects.h"
#include "mh_polygon/quality/Records.h"
#include "mh_util/MhReport.h"

using namespace mhns::quality;

namespace {

constexpr mhns::LogSource kLog(kModule);

/// Whether each shell faces inwards or lies inside another.
std::vector<bool> st_FindCavities(std::span<MhConnectedComponent* const> shells) {
  std::vector<std::size_t> closed;
  for (std::size_t i = 0; i < shells.size(); ++i) {
    if (shells[i]->GetManifoldType() == MhConnectedComponent::MH_CLOSED_MANIFOLD) closed.push_back(i);
  }
  const auto left = [&](std::size_t i) { return shells[i]->box().min.x; };
  std::ranges::stable_sort(closed, {}, left);

  // A sweep along x, so that a shell is only tested against those that span its left end.
  std::vector<bool> isCavity(shells.size());
  std::vector<const MhConnectedComponent*> spanning;
  auto ahead = closed.begin();
  for (const std::size_t i : closed) {
    for (; ahead != closed.end() && left(*ahead) <= left(i); ++ahead) spanning.push_back(shells[*ahead]);
    std::erase_if(spanning, [&](const MhConnectedComponent* other) { return other->box().max.x < left(i); });
    const MhConnectedComponent* shell = shells[i];
    const auto encloses = [&](const MhConnectedComponent* other) {
      return other != shell && shell->IsInnerCavity(other);
    };
    isCavity[i] = shell->GetVolume() < 0 || std::ranges::any_of(spanning, encloses);
  }
  return isCavity;
}

/// One run of the check. Its walks answer false when they are cancelled.
class MeshCheck {
 public:
  MeshCheck(MhPDQ& quality, const std::vector<MhPDQ::CATEGORY_ID>& categories, bool withProgress)
      : m_quality(quality), m_mesh(quality.mesh()), m_settings(quality.settings()), m_progress(withProgress) {
    for (const MhPDQ::CATEGORY_ID id : categories) m_wanted |= 1 << id;
    const int needNormals = 1 << MhPDQ::MH_CAT_SHARP_EDGE | 1 << MhPDQ::MH_CAT_OVERHANG;
    if (m_wanted & needNormals && !m_mesh.AttachTriangleNormalData()) m_wanted &= ~needNormals;
  }

  /// Whether any of the categories is asked for.
  template <class... Ids>
  bool Wants(Ids... ids) const {
    return m_wanted & ((1 << ids) | ...);
  }

  /// The progress to poll, or null when the check polls nothing.
  const mhns::Progress* polling() const { return m_progress.enabled() ? &m_progress : nullptr; }

  bool Reached(double percent) const {
    if (!m_progress.enabled()) return true;
    yx_SetProcessMeterSub(static_cast<int>(percent));
    return !mhns::CancelRequested();
  }

  bool WalkEdges() {
    const bool topology = Wants(MhPDQ::MH_CAT_COMPLEX_EDGE, MhPDQ::MH_CAT_FREE_EDGE, MhPDQ::MH_CAT_INCONSISTENT_NORMAL,
                                MhPDQ::MH_CAT_SHARP_EDGE, MhPDQ::MH_CAT_LAMINA);
    const bool lengths = Wants(MhPDQ::MH_CAT_LONG_EDGE, MhPDQ::MH_CAT_SHORT_EDGE);
    if (!topology && !lengths) return true;
    const auto test = [&](const MhwEdgeP& edge) {
      return static_cast<std::uint8_t>((topology ? ClassifyEdge(edge) : 0) | (lengths ? MeasureEdge(edge) : 0));
    };
    return TestThenRecord(m_mesh.EdgeIndexLimit(), &MhwMultiTriangle::edge, 0, 20, test,
                          [&](const MhwEdgeP& edge, std::uint8_t found) { RecordEdge(edge, found); });
  }

  /// Groups the edges that WalkEdges has collected, except the inconsistent ones.
  bool GroupEdges(std::list<MhErrorFreeEdge*>& freeEdgeLoops) {
    for (auto& group : st_GroupConnectedEdges(m_complexEdges)) {
      m_quality.PushError(new MhErrorComplexEdge{std::move(group)});
    }
    if (Wants(MhPDQ::MH_CAT_COMPLEX_EDGE) && !Reached(25)) return false;
    st_CollectFreeEdgeLoops(m_mesh, m_freeEdges, freeEdgeLoops);
    if (Wants(MhPDQ::MH_CAT_FREE_EDGE) && !Reached(30)) return false;
    for (auto& group : st_GroupConnectedEdges(m_sharpEdges))
      m_quality.PushError(new MhErrorSharpEdge{std::move(group)});
    return !Wants(MhPDQ::MH_CAT_SHARP_EDGE) || Reached(35);
  }

  std::set<MhwEdgeP>& inconsistentEdges() { return m_inconsistentEdges; }

  bool WalkVertices() {
    if (!Wants(MhPDQ::MH_CAT_SINGULAR_VERTEX)) return true;
    return TestThenRecord(
        m_mesh.VertexIndexLimit(), &MhwMultiTriangle::vertex, 40, 20,
        [](const MhwVertexP& vertex) { return static_cast<std::uint8_t>(vertex.IsNonManifold()); },
        [&](const MhwVertexP& vertex, std::uint8_t) { m_quality.PushError(new MhErrorSingularVertex{vertex}); });
  }

  bool WalkTriangles() {
    if (!Wants(MhPDQ::MH_CAT_SLIVER_TRIANGLE, MhPDQ::MH_CAT_DUPLICATED_TRIANGLE, MhPDQ::MH_CAT_OVERHANG)) return true;
    const double sliverCosine = SliverCosine(m_settings.sliverAngle);
    const double overhangLimit = OverhangLimit(m_settings.overhangAngle);
    const auto test = [&](const MhwTriangleP& triangle) {
      std::uint8_t found = 0;
      if (Wants(MhPDQ::MH_CAT_SLIVER_TRIANGLE) && triangle.IsSliver(sliverCosine)) found |= kSliver;
      if (Wants(MhPDQ::MH_CAT_DUPLICATED_TRIANGLE) && !DuplicatesLedBy(triangle).empty()) found |= kDuplicated;
      if (Wants(MhPDQ::MH_CAT_OVERHANG) &&
          st_IsOverhangTriangle(triangle, m_settings.overhangDirection.data(), overhangLimit)) {
        found |= kOverhang;
      }
      return found;
    };
    return TestThenRecord(m_mesh.TriangleIndexLimit(), &MhwMultiTriangle::triangle, 60, 20, test,
                          [&](const MhwTriangleP& triangle, std::uint8_t found) {
                            if (found & kSliver) m_quality.PushError(MhErrorSliverTriangle{triangle});
                            if (found & kDuplicated) {
                              m_quality.PushError(new MhErrorDuplicatedTriangle{DuplicatesLedBy(triangle)});
                            }
                            if (found & kOverhang) m_quality.PushError(new MhErrorOverhang{triangle});
                          });
  }

  bool WalkShells(std::span<MhConnectedComponent* const> shells) {
    if (!Walk(shells, 90, 10, [&](const MhConnectedComponent* shell) { MeasureShell(shell); })) return false;
    if (!Wants(MhPDQ::MH_CAT_CAVITY)) return true;
    const std::vector<bool> isCavity = st_FindCavities(shells);
    for (std::size_t i = 0; i < shells.size(); ++i) {
      if (isCavity[i]) m_quality.PushError(new MhErrorCavity(shells[i]));
    }
    return true;
  }

 private:
  /// What the test of an element found, one bit for each kind of record.
  enum Found : std::uint8_t {
    kComplex = 1,
    kFree = 2,
    kInconsistent = 4,
    kSharp = 8,
    kLamina = 16,
    kLong = 32,
    kShort = 64,
    kSliver = 1,
    kDuplicated = 2,
    kOverhang = 4,
  };

  /// Tests the live elements below `limit` on all cores, then hands those where the test found something to `record`,
  /// by ascending index, so that the records come out as from one walk.
  template <class Handle, class Test, class Record>
  bool TestThenRecord(int limit, Handle (MhwMultiTriangle::*elementAt)(long long) const, double startPercent,
                      double spanPercent, const Test& test, const Record& record) const {
    std::vector<std::uint8_t> found(static_cast<std::size_t>(limit));
    tbx::ParallelFor(found.size(), [&](std::size_t index) {
      const Handle element = (m_mesh.*elementAt)(static_cast<long long>(index));
      if (element.IsValid()) found[index] = test(element);
    });
    constexpr std::size_t kMeterStep = 4096;
    for (std::size_t index = 0; index < found.size(); ++index) {
      if (index % kMeterStep == 0 &&
          !Reached(startPercent + spanPercent * static_cast<double>(index) / static_cast<double>(found.size()))) {
        return false;
      }
      if (found[index] != 0) record((m_mesh.*elementAt)(static_cast<long long>(index)), found[index]);
    }
    return true;
  }

  template <class Elements, class Visitor>
  bool Walk(const Elements& elements, double startPercent, double spanPercent, Visitor visit) const {
    const auto count = static_cast<double>(elements.size());
    double visited = 0;
    for (const auto element : elements) {
      if (m_progress.enabled() && !Reached(visited++ * spanPercent / count + startPercent)) return false;
      visit(element);
    }
    return true;
  }

  std::uint8_t ClassifyEdge(const MhwEdgeP& edge) const {
    if (edge.IsComplex()) return Wants(MhPDQ::MH_CAT_COMPLEX_EDGE) ? kComplex : 0;
    if (edge.IsFree()) return Wants(MhPDQ::MH_CAT_FREE_EDGE) ? kFree : 0;
    std::uint8_t found = 0;
    if (Wants(MhPDQ::MH_CAT_INCONSISTENT_NORMAL) && edge.IsInconsistentNormalEdge()) found |= kInconsistent;
    if (Wants(MhPDQ::MH_CAT_SHARP_EDGE) && st_IsSharpEdge(edge, m_sharpCosine, false)) found |= kSharp;
    if (Wants(MhPDQ::MH_CAT_LAMINA) && st_IsLaminaEdge(edge, m_settings.laminaDistance * m_settings.laminaDistance)) {
      found |= kLamina;
    }
    return found;
  }

  /// Either length category tests both limits; one that was never set matches nothing.
  std::uint8_t MeasureEdge(const MhwEdgeP& edge) const {
    const double length = edge.length();
    return (length > m_settings.longEdgeLength ? kLong : 0) | (length < m_settings.shortEdgeLength ? kShort : 0);
  }

  void RecordEdge(const MhwEdgeP& edge, std::uint8_t found) {
    if (found & kComplex) m_complexEdges.insert(m_complexEdges.end(), edge);
    if (found & kFree) m_freeEdges.insert(m_freeEdges.end(), edge);
    if (found & kInconsistent) m_inconsistentEdges.insert(m_inconsistentEdges.end(), edge);
    if (found & kSharp) m_sharpEdges.insert(m_sharpEdges.end(), edge);
    if (found & kLamina) m_quality.PushError(new MhErrorLamina{edge});
    if (found & kLong) m_quality.PushError(MhErrorLongEdge{edge});
    if (found & kShort) m_quality.PushError(MhErrorShortEdge{edge});
  }

  void MeasureShell(const MhConnectedComponent* shell) {
    if (Wants(MhPDQ::MH_CAT_TINY_VOLUME) && shell->GetManifoldType() == MhConnectedComponent::MH_CLOSED_MANIFOLD &&
        std::abs(shell->GetVolume()) < m_settings.tinyVolumeThreshold) {
      m_quality.PushError(new MhErrorTinyVolume(shell));
    }
    if (Wants(MhPDQ::MH_CAT_TINY_SHELL) && shell->GetArea() < m_settings.tinyShellThreshold) {
      m_quality.PushError(new MhErrorTinyShell(shell));
    }
  }

  MhPDQ& m_quality;
  MhwMultiTriangle& m_mesh;
  const MhPDQ::Settings& m_settings;
  const mhns::Progress m_progress;
  const double m_sharpCosine = SharpCosine(m_settings.sharpEdgeAngle);
  int m_wanted = 0;  ///< Bit n: category n.
  std::set<MhwEdgeP> m_complexEdges, m_freeEdges, m_sharpEdges, m_inconsistentEdges;
};

}  // namespace

int MhPDQ::DoCheck(bool withProgress) {
  return DoCheckInternal(m_settings.checkFlags, m_settings.checkFlagsExtra, withProgress);
}

int MhPDQ::DoCheck(CATEGORY_ID id, bool withProgress) {
  if (id == MH_CAT_NONE) return kCheckNoCategory;
  int flags = 0, flagsExtra = 0;
  ConvertCategoryTypeToFlag(id, &flags, &flagsExtra);
  return DoCheckInternal(flags, flagsExtra, withProgress);
}

int MhPDQ::DoCheckInternal(int flags, int flagsExtra, bool withProgress) {
  ClearAllContainer();
  if (m_mesh.GetTriangleNum() == 0) return kCheckEmptyMesh;

  std::vector<CATEGORY_ID> categories;
  ConvertCategoryFlagToType(flags, flagsExtra, categories);
  MeshCheck check(*this, categories, withProgress);

  const bool walked = check.WalkEdges() && check.GroupEdges(m_errors.freeEdgeErrors) &&
                      GroupInconsistentNormalEdges(check.inconsistentEdges(), m_errors.inconsistentNormalErrors) &&
                      check.Reached(40) && check.WalkVertices() && check.Reached(60) && check.WalkTriangles() &&
                      check.Reached(80);
  if (!walked) return kCheckCancelled;

  if (check.Wants(MH_CAT_TINY_VOLUME, MH_CAT_CAVITY, MH_CAT_TINY_SHELL)) {
    if (!kLog.Assert(m_decomposition.Decompose())) return kCheckNoShells;
    if (!check.WalkShells(m_decomposition.shells())) return kCheckCancelled;
  }

  // The searches for tunnels and handles poll where the check does, and the solver of their fields too.
  const mhns::Progress* polling = check.polling();
  const auto search = [&](CATEGORY_ID id, int (MhPDQ::*searcher)(const mhns::Progress*), const char* name) {
    const int code = check.Wants(id) ? (this->*searcher)(polling) : 0;
    if (code != 0 && code != kCheckCancelled) kLog.FailedWith(code, name);
    return code != kCheckCancelled;
  };
  if (!search(MH_CAT_TUNNEL, &MhPDQ::DetectTunnel, "DetectTunnel") ||
      !search(MH_CAT_HANDLE, &MhPDQ::DetectHandle, "DetectHandle")) {
    return kCheckCancelled;
  }
  if (const int code = check.Wants(MH_CAT_FOLDED_AREA) ? DetectFoldedArea() : 0) {
    kLog.FailedWith(code, "DetectFoldedArea");
  }
  return kCheckDone;
}

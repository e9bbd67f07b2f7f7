// Removing fins without thickness: two triangles that lie back to back on one edge.

#include <algorithm>
#include <cmath>

#include "mh_polygon/quality/Defects.h"
#include "mh_polygon/quality/Records.h"
#include "mh_util/MhReport.h"

using namespace mhns::quality;

namespace {

constexpr mhns::LogSource kLog(kModule);

using Type = MhPDQ::LAMINA_REPAIR_TYPE;

class Fin {
 public:
  Fin(MhPDQ& quality, const MhwEdgeP& root) : m_quality(quality), m_mesh(quality.mesh()), m_root(root) {
    for (int k = 0; k < 2; ++k) {
      m_faces[k].triangle = root.triangles()[k];
      m_faces[k].apex = m_faces[k].triangle.GetOppositeVertex(root);
    }
  }

  /// Whether the apexes are two vertices that can become one without giving an edge four triangles.
  bool CanMergeApexes() const {
    return m_faces[0].apex != m_faces[1].apex &&
           std::ranges::none_of(m_faces[0].apex.neighbours(), [&](const MhwVertexP& neighbour) {
             return !m_root.Contains(neighbour) && neighbour.EdgeTo(m_faces[1].apex);
           });
  }

  void WeldApexes(bool keepDeviations) {
    MoveFan(m_faces[1], m_faces[0].apex, [&](const MhwTriangleP& triangle) {
      return keepDeviations ? std::optional(m_quality.GetTriangleDeviation(triangle)) : std::nullopt;
    });
    Delete(m_faces[0].triangle);
  }

  /// False, with nothing changed, when that strays too far.
  bool PullApexesToRoot() {
    const Vec3 middle = RoundedToFloat(m_root.centre());
    const auto deviationOf = [&](const MhwTriangleP& triangle, const Vec3& shift) {
      return m_quality.GetTriangleDeviation(triangle) + static_cast<float>(std::abs(Dot(triangle.normal(), shift)));
    };
    for (const Face& face : m_faces) {
      for (const MhwTriangleP triangle : face.apex.triangles()) {
        if (triangle == face.triangle) continue;
        if (deviationOf(triangle, face.apex.point() - middle) > m_quality.settings().repairValue1) return false;
      }
    }

    const MhwVertexP target = m_mesh.AddPoint(middle);
    if (!kLog.Assert(target.IsValid())) return false;
    for (const Face& face : m_faces) {
      const Vec3 shift = face.apex.point() - middle;
      MoveFan(face, target, [&](const MhwTriangleP& triangle) { return std::optional(deviationOf(triangle, shift)); });
    }
    if (target && target.triangles().empty()) m_mesh.DeleteVertex(target);
    return true;
  }

 private:
  struct Face {
    MhwTriangleP triangle;
    MhwVertexP apex;
  };

  /// Deletes the face, and rebuilds the other triangles of its apex on the target. One that has the target as a corner
  /// already just goes.
  template <class DeviationOf>
  void MoveFan(const Face& face, const MhwVertexP& target, DeviationOf deviationOf) {
    const std::vector<MhwTriangleP> fan = face.apex.triangles().ToVector();
    for (const MhwTriangleP& triangle : fan) {
      if (triangle == face.triangle || triangle.Contains(target)) continue;
      const MhwTriangleP rebuilt = m_mesh.AddTriangle(triangle.VerticesWith(face.apex, target));
      if (const std::optional<float> deviation = deviationOf(triangle))
        m_quality.SetTriangleDeviation(rebuilt, *deviation);
    }
    for (const MhwTriangleP& triangle : fan) Delete(triangle);
  }

  void Delete(const MhwTriangleP& triangle) {
    m_quality.ClearTriangleDeviation(triangle);
    m_mesh.DeleteTriangle(triangle);
  }

  MhPDQ& m_quality;
  MhwMultiTriangle& m_mesh;
  const MhwEdgeP m_root;
  Face m_faces[2];
};

/// True also when the edge is no lamina any more.
bool st_RepairLamina(MhPDQ& quality, const MhwEdgeP& edge) {
  const MhPDQ::Settings& settings = quality.settings();
  if (!st_IsLaminaEdge(edge, settings.laminaDistance * settings.laminaDistance)) return true;
  Fin fin(quality, edge);
  if (!fin.CanMergeApexes()) return false;
  switch (settings.laminaRepairType) {
    case Type::MH_RT_DEL:
    case Type::MH_RT_DEL_IGNORE_DEV: fin.WeldApexes(settings.laminaRepairType == Type::MH_RT_DEL); return true;
    case Type::MH_RT_INSERT_MID: return fin.PullApexesToRoot();
    default: return false;
  }
}

}  // namespace

MhPDQ::ErrorIterator<MhErrorLamina> MhPDQ::Repair(ErrorIterator<MhErrorLamina> position, bool withProgress,
                                                  double* progressStep, double* progressValue, mhns::TriangleLabels*,
                                                  void*) {
  return RepairRecord(m_errors.laminaErrors, position, withProgress, progressStep, progressValue,
                      [&](const MhErrorLamina& lamina) { return st_RepairLamina(*this, lamina.edge); });
}

void MhPDQ::RepairAllLamina(bool withProgress, mhns::TriangleLabels* labels, void* option) {
  RepairAllRecords(*this, m_errors.laminaErrors, withProgress, labels, option);
}

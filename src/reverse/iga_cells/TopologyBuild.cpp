// What a list of volume cells shares, recovered from their geometry.

#include <Eigen/Core>
#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "foundation/TbuException.h"
#include "mh_util/MhReport.h"
#include "nurbs/Nurbs.h"
#include "reverse/IgaVolumeNurbsUtil.h"
#include "reverse/iga_cells/CellTopology.h"

namespace {

constexpr mhns::LogSource kLog("reverse/IgaVolumeNurbsUtil");

struct CornerRecord {
  std::int32_t globalCorner;
  Vec3 point;
  std::int32_t vertex = -1;
};

/// The face centres: the point at the middle of each oriented face surface.
Eigen::Matrix3Xd st_FaceCentres(const double* tolerances, const std::vector<_nv_volume*>& cells) {
  Eigen::Matrix3Xd centres(3, static_cast<Eigen::Index>(6 * cells.size()));
  for (std::size_t g = 0; g < 6 * cells.size(); ++g) {
    tbx::TbmAutoNfSurfPtr surface;
    if (IgaVolumeNurbsUtil::nvGetCellFaceSurface(tolerances, cells[g / 6], static_cast<nv_face_id>(g % 6), true,
                                                 surface.Out()) != 0)
      throw tbx::TbuRuntimeError("nvGetCellFaceSurface");
    Vec3 centre;
    if (nfGtPtVc(tolerances, 0, 0.5, 0.5, surface.Get(), centre, nullptr, nullptr) != 0)
      throw tbx::TbuRuntimeError("nfGtPtVc");
    centres.col(static_cast<Eigen::Index>(g)) = Eigen::Vector3d(centre.x, centre.y, centre.z);
  }
  return centres;
}

/// Pairs faces with the same corners whose centres coincide. Where a face matches several, it keeps the one that a
/// walk over all pairs (g, h), g < h, in order of g and then h would write last: the largest match above it, or else
/// the largest below it.
void st_PairFaces(double tolerance, const mhns::IgaIndexMatrix& faceCorners, const Eigen::Matrix3Xd& centres,
                  mhns::IgaIndexVector& faceNeighbours) {
  const Eigen::Index faceCount = faceCorners.cols();
  faceNeighbours.setConstant(faceCount, mhns::kIgaNoNeighbour);

  // Only faces with the same sorted corners can match, so they are compared within their group.
  std::map<std::array<std::uint32_t, 4>, std::vector<Eigen::Index>> groups;
  for (Eigen::Index g = 0; g < faceCount; ++g) {
    groups[{faceCorners(0, g), faceCorners(1, g), faceCorners(2, g), faceCorners(3, g)}].push_back(g);
  }
  const double squaredTolerance = tolerance * tolerance;
  for (const auto& [corners, faces] : groups) {
    for (const Eigen::Index face : faces) {
      Eigen::Index above = -1, below = -1;
      for (const Eigen::Index other : faces) {
        if (other == face || (centres.col(face) - centres.col(other)).squaredNorm() >= squaredTolerance) continue;
        if (other > face) above = std::max(above, other);
        if (other < face) below = std::max(below, other);
      }
      const Eigen::Index partner = above >= 0 ? above : below;
      if (partner >= 0) faceNeighbours(face) = static_cast<std::uint32_t>(partner);
    }
  }
}

}  // namespace

int mhns::g_CompareIgaPoints(const Vec3& a, const Vec3& b, double tolerance) {
  for (int axis = 0; axis < 3; ++axis) {
    if (b[axis] - tolerance > a[axis]) return -1;
    if (a[axis] > b[axis] + tolerance) return 1;
  }
  return 0;
}

void mhns::g_GetFaceVertexIndices(const IgaIndexMatrix& cellCorners, std::size_t globalFace,
                                  std::uint32_t vertices[4]) {
  nv_vertex_id corners[4];
  IgaVolumeNurbsUtil::nvGetFaceVertices(static_cast<nv_face_id>(globalFace % 6), corners);
  for (int k = 0; k < 4; ++k) vertices[k] = cellCorners(corners[k], static_cast<Eigen::Index>(globalFace / 6));
}

long IgaVolumeNurbsUtil::BuildVolumeTopology(const double* tolerances, const std::vector<_nv_volume*>& cells,
                                             mhns::IgaVertexMatrix& vertices, mhns::IgaIndexMatrix& cellCorners,
                                             mhns::IgaIndexMatrix& faceCorners, mhns::IgaIndexVector& faceNeighbours) {
  return kLog.Guarded("st_BuildVolumeTopology", mhns::kUnexpectedException, [&]() -> long {
    const double tolerance = tolerances[0];
    const std::size_t cellCount = cells.size();

    std::vector<CornerRecord> records;
    records.reserve(8 * cellCount);
    for (std::size_t c = 0; c < cellCount; ++c) {
      for (int k = 0; k < 8; ++k) {
        Vec3 point;
        if (nvGetCellVertexPoint(tolerances, cells[c], static_cast<nv_vertex_id>(k), point.data()) != 0)
          throw tbx::TbuRuntimeError("nvGetCellVertexPoint");
        records.push_back({static_cast<std::int32_t>(8 * c + k), point});
      }
    }

    // The tolerant order is not transitive, so only a stable sort is safe with it, and it keeps corner order on ties.
    std::stable_sort(records.begin(), records.end(), [&](const CornerRecord& a, const CornerRecord& b) {
      return mhns::g_CompareIgaPoints(a.point, b.point, tolerance) < 0;
    });
    std::int32_t vertex = 0;
    for (std::size_t r = 0; r < records.size(); ++r) {
      if (r > 0 && mhns::g_CompareIgaPoints(records[r - 1].point, records[r].point, tolerance) != 0) ++vertex;
      records[r].vertex = vertex;
    }

    vertices.resize(3, vertex + 1);
    cellCorners.resize(8, static_cast<Eigen::Index>(cellCount));
    for (const CornerRecord& record : records) {
      vertices.col(record.vertex) = Eigen::Vector3d(record.point.x, record.point.y, record.point.z);
      cellCorners(record.globalCorner % 8, record.globalCorner / 8) = static_cast<std::uint32_t>(record.vertex);
    }

    faceCorners.resize(4, static_cast<Eigen::Index>(6 * cellCount));
    for (std::size_t g = 0; g < 6 * cellCount; ++g) {
      std::uint32_t corners[4];
      mhns::g_GetFaceVertexIndices(cellCorners, g, corners);
      std::sort(corners, corners + 4);
      for (int k = 0; k < 4; ++k) faceCorners(k, static_cast<Eigen::Index>(g)) = corners[k];
    }

    st_PairFaces(tolerance, faceCorners, st_FaceCentres(tolerances, cells), faceNeighbours);
    return 0L;
  });
}

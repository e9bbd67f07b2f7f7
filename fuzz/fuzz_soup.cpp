// Builds a small soup of triangles from arbitrary bytes and runs one of the long mesh operations on it.
//
// The first byte picks the operation, the second the number of points. Each point takes three bytes, each coordinate on
// a coarse grid so that coincident, collinear and coplanar corners are common; each triangle takes three more.
#include <algorithm>
#include <array>
#include <cmath>

#include "FuzzInput.h"
#include "foundation/TbmWpMultiTriangleCreator.h"
#include "mh_polygon/MhCalcParam.h"
#include "mh_polygon/MhPDQ.h"
#include "mh_polygon/MhThreshold.h"
#include "mh_polygon/MhwMultiTriangle.h"

namespace {

constexpr std::size_t kMostPoints = 24;
constexpr std::size_t kMostTriangles = 48;
constexpr double kSmoothCos = 0.95;

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  bool empty() const { return m_next >= m_size; }
  std::uint8_t Next() { return m_next < m_size ? m_data[m_next++] : 0; }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_next = 0;
};

/// A coordinate on a grid of quarter units, with one bit that nudges it off the grid by a hair.
float st_Coordinate(std::uint8_t byte) { return static_cast<float>((byte & 0x7f) / 4.0 + (byte & 0x80 ? 1e-6 : 0)); }

bool st_BuildSoup(Bytes& bytes, tbx::TbmTriangleSet& container) {
  const std::size_t pointCount = 3 + bytes.Next() % (kMostPoints - 2);
  tbx::TbmWpMultiTriangleCreator creator;
  for (std::size_t i = 0; i < pointCount; ++i) {
    const std::array<std::uint8_t, 3> xyz{bytes.Next(), bytes.Next(), bytes.Next()};
    creator.AddPoint(st_Coordinate(xyz[0]), st_Coordinate(xyz[1]), st_Coordinate(xyz[2]));
  }
  for (std::size_t i = 0; i < kMostTriangles && !bytes.empty(); ++i) {
    const auto corner = [&] { return static_cast<tbx::TbmIndex>(bytes.Next() % pointCount); };
    const tbx::TbmIndex a = corner(), b = corner(), c = corner();
    creator.AddTriangle(a, b, c);
  }
  return creator.Create(&container) && container.GetValidTriangleCount() > 0;
}

void st_Check(MhPDQ& quality) {
  const double meanEdge = quality.mesh().CalcAverageEdgeLength();
  for (int id = MhPDQ::MH_CAT_COMPLEX_EDGE; id <= MhPDQ::MH_CAT_FOLDED_AREA; ++id) {
    if (id != MhPDQ::MH_CAT_OVERHANG) quality.AddCheckCategory(static_cast<MhPDQ::CATEGORY_ID>(id), nullptr);
  }
  const MhThresholdDouble area(meanEdge * meanEdge), volume(area.value * meanEdge), length(0.1 * meanEdge),
      longer(2 * meanEdge), degrees(10);
  quality.AddCheckCategory(MhPDQ::MH_CAT_TINY_SHELL, &area);
  quality.AddCheckCategory(MhPDQ::MH_CAT_TINY_VOLUME, &volume);
  quality.AddCheckCategory(MhPDQ::MH_CAT_SHORT_EDGE, &length);
  quality.AddCheckCategory(MhPDQ::MH_CAT_LAMINA, &length);
  quality.AddCheckCategory(MhPDQ::MH_CAT_LONG_EDGE, &longer);
  quality.AddCheckCategory(MhPDQ::MH_CAT_SLIVER_TRIANGLE, &degrees);
  quality.AddCheckCategory(MhPDQ::MH_CAT_SHARP_EDGE, &degrees);
  quality.AddCheckCategory(MhPDQ::MH_CAT_FOLDED_AREA, &degrees);
  const double up[3] = {0, 0, 1};
  const MhThresholdDoubleWithVector overhang(45, up);
  quality.AddCheckCategory(MhPDQ::MH_CAT_OVERHANG, &overhang);
  quality.DoCheck(false);
}

/// Stops the run, so that libFuzzer keeps the input, when an operation breaks what it promises.
void st_Require(bool promise) {
  if (!promise) __builtin_trap();
}

/// Every edge between exactly two triangles.
bool st_IsClosedManifold(const tbx::TbmTriangleSet& mesh) {
  for (const int edge : mesh.Edges()) {
    if (mesh.TrianglesOfEdge(edge).size() != 2) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes bytes(data, size);
  const std::uint8_t operation = bytes.Next();
  tbx::TbmTriangleSet container;
  if (!st_BuildSoup(bytes, container)) return 0;
  MhwMultiTriangle mesh(container);
  MhPDQ quality(mesh);
  const double meanEdge = mesh.CalcAverageEdgeLength();
  switch (operation % 7) {
    case 0: st_Check(quality); break;
    case 1:
      st_Check(quality);
      quality.RepairAll(nullptr, false);
      break;
    case 2: {
      const auto [longest, shortest] = mhns::g_MhCalcLongShortEdgeLenParamForRemesh(mesh);
      quality.Remesh(longest, shortest, 0.2 * meanEdge, 0.2 * meanEdge, kSmoothCos, 2, nullptr, nullptr);
      break;
    }
    case 3: quality.Decimate(0.5, 0.1 * meanEdge, 0.1 * meanEdge, nullptr, false); break;
    case 4: {
      tbx::TbmTriangleSet skin;
      const bool wrapped =
          quality.Wrap(skin, operation & 8, std::max(mhns::g_MhCalcMinVoxelSizeParamForWrap(mesh), meanEdge / 8),
                       mhns::g_MhCalcFillingTolForWrap(mesh), kSmoothCos);
      st_Require(!wrapped || st_IsClosedManifold(skin));
      break;
    }
    case 5: {
      tbx::TbmTriangleSet offset;
      const auto way = operation & 8 ? MhPDQ::MH_OFFSET_VERTEX_NORMAL : MhPDQ::MH_OFFSET_TRIANGLE_NORMAL;
      const double distance = (operation & 16 ? -0.3 : 0.3) * meanEdge;
      const bool made = quality.ConstructOffsetSurfaceWithMultipleShells(offset, way, distance, std::abs(distance) / 3,
                                                                         operation & 32, nullptr, nullptr);
      st_Require(made || offset.GetValidTriangleCount() == 0);
      break;
    }
    case 6: quality.RemoveSelfIntersection(false, false, 1, 0, nullptr, nullptr, nullptr, {}, 0, 100); break;
  }
  return 0;
}

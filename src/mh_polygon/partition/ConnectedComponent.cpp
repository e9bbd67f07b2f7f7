#include "mh_polygon/MhConnectedComponent.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "foundation/TbmWpMultiTriangleCreator.h"
#include "foundation/TbuParallelFor.h"
#include "mh_polygon/MhwUtil.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhConnectedComponent");

/// Whether a ray crosses the shell an odd number of times; no answer when it grazes an edge or a vertex.
std::optional<bool> st_CrossesOddly(const Vec3& start, const Vec3& direction, const MhConnectedComponent& shell) {
  double line[6];
  direction.CopyTo(line);
  Cross(start, direction).CopyTo(line + 3);

  bool odd = false;
  for (const int index : shell) {
    Vec3 crossing{};
    const auto meeting = MhwTriangleP(shell.GetMultiTriangle(), index).IsPenetrated(line, crossing.data());
    if (meeting == MhwTriangleP::PENETRATE_ON_EDGE) return std::nullopt;
    kLog.Assert(meeting != MhwTriangleP::PENETRATE_INVALID);
    if (meeting == MhwTriangleP::PENETRATE_THROUGH && Dot(crossing - start, direction) >= 0) odd = !odd;
  }
  return odd;
}

/// The directions to cast rays in from the corners of a triangle.
std::vector<Vec3> st_RayDirections(const MhwTriangleP& triangle) {
  if (const Vec3 normal = triangle.normal(); normal != Vec3{}) return {normal};
  constexpr Vec3 kNudge{0.01, 0.01, 0.01};
  const auto [p0, p1, p2] = triangle.points();
  const Vec3 across = Cross(p1 - p0, p2 - p0);
  // A zero direction would miss everything and so answer "outside".
  if (across == Vec3{}) return {kNudge};
  return {across, across + kNudge};
}

}  // namespace

MhConnectedComponent::MhConnectedComponent(tbx::TbmTriangleSet* mesh, std::deque<int> triangles, MH_MANIFOLD_TYPE type,
                                           double area, double volume)
    : m_mesh(mesh), m_triangles(std::move(triangles)), m_type(type), m_area(area), m_volume(volume) {
  // The box of each block of triangles is found on all cores. Merged in the order of the blocks, they keep the first of
  // equal coordinates, as one walk through the triangles would.
  constexpr std::size_t kBlock = 4096;
  std::vector<Box3> boxes((m_triangles.size() + kBlock - 1) / kBlock);
  tbx::ParallelFor(
      boxes.size(),
      [&](std::size_t block) {
        const std::size_t end = std::min(m_triangles.size(), (block + 1) * kBlock);
        for (std::size_t i = block * kBlock; i < end; ++i) {
          for (const Vec3& point : MhwTriangleP(mesh, m_triangles[i]).points()) boxes[block].Add(point);
        }
      },
      1);
  for (const Box3& box : boxes) m_box = {Min(m_box.min, box.min), Max(m_box.max, box.max)};
}

MhConnectedComponent::~MhConnectedComponent() = default;

bool MhConnectedComponent::GetMinMax(float min[3], float max[3]) const {
  if (!kLog.Assert(min && max)) return false;
  m_box.min.CopyTo(min);
  m_box.max.CopyTo(max);
  return true;
}

void MhConnectedComponent::MarkDeletedTriangles() {
  for (int& index : m_triangles) {
    if (!m_mesh->IsValidTriangle(index)) index = -1;
  }
}

bool MhConnectedComponent::IsInnerCavity(const MhConnectedComponent* other) const {
  if (!kLog.Assert(other != nullptr)) return false;
  if (m_type != MH_CLOSED_MANIFOLD || other->m_type != MH_CLOSED_MANIFOLD) return false;
  if (!other->m_box.Contains(m_box.min) || !other->m_box.Contains(m_box.max)) return false;

  for (const int index : m_triangles) {
    const MhwTriangleP triangle(m_mesh, index);
    if (!kLog.Assert(triangle.IsValid())) return false;
    const std::vector<Vec3> directions = st_RayDirections(triangle);
    for (const Vec3& corner : triangle.points()) {
      for (const Vec3& direction : directions) {
        if (const std::optional<bool> inside = st_CrossesOddly(corner, direction, *other)) return *inside;
      }
    }
  }
  return false;
}

bool MhConnectedComponent::ConstructMultiTriangle(tbx::TbmTriangleSet& target, unsigned long vertexSlot,
                                                  const mhns::TriangleLabels* labels, unsigned long* targetSlot) const {
  if (!kLog.Assert(!labels || targetSlot)) return false;

  mhns::VertexWorkDataManager<int> numberInCopy(m_mesh, vertexSlot, mhns::kBorrow);
  tbx::TbmWpMultiTriangleCreator creator;
  for (const int index : m_triangles) {
    const MhwTriangleP triangle(m_mesh, index);
    if (!kLog.Assert(triangle.IsValid())) return false;
    const std::array<MhwVertexP, 3> corners = triangle.vertices();
    for (const MhwVertexP corner : corners) {
      if (numberInCopy.Has(corner)) continue;
      const auto [x, y, z] = m_mesh->Point(corner.index());
      tbx::TbmIndex number = 0;
      if (!kLog.Assert(creator.AddPoint(x, y, z, &number) && numberInCopy.Set(corner, static_cast<int>(number)))) {
        return false;
      }
    }
    const auto [a, b, c] = corners;
    if (!kLog.Assert(creator.AddTriangle(numberInCopy.Get(a), numberInCopy.Get(b), numberInCopy.Get(c)))) return false;
  }

  std::vector<tbx::TbmIndex> copies;
  if (!kLog.Assert(creator.Create(&target, nullptr, &copies))) return false;
  if (!labels) return true;

  mhns::TriangleLabels copiedLabels(target);
  for (std::size_t i = 0; i < m_triangles.size(); ++i) {
    const std::optional<long> label = labels->Find(m_triangles[i]);
    if (!kLog.Assert(label && copiedLabels.Set(copies[i], *label))) return false;
  }
  *targetSlot = copiedLabels.Release();
  return true;
}

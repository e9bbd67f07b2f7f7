#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "foundation/TbmTriangleSet.h"
#include "mh_export.h"

namespace tbx {

/// Collects points and triangles, one after the other or by number, and writes them into a mesh.
///
/// Nothing is welded, unused points stay, and every element gets its number as its index. An element that a mesh
/// cannot hold is left out and its index stays dead: a point that is not finite or was never set, and a triangle with
/// a repeated or missing corner.
///
/// The trailing null parameters stand for attributes, of which a mesh takes none.
class MH_API TbmWpMultiTriangleCreator {
 public:
  /// The counts are hints for reserving memory; negative means unknown.
  explicit TbmWpMultiTriangleCreator(bool /*attributes*/ = false, TbmIndex expectedTriangles = -1,
                                     TbmIndex expectedPoints = -1);

  /// Each call takes the next number, also when it returns false for an element that will be left out.
  bool AddPoint(float x, float y, float z, TbmIndex* number = nullptr, std::nullptr_t = nullptr);
  bool AddTriangle(TbmIndex a, TbmIndex b, TbmIndex c, TbmIndex* number = nullptr, std::nullptr_t = nullptr);

  /// Sets how many numbers there are, for SetPoint and SetTriangle to fill in any order. Triangles come first.
  bool SetSize(TbmIndex triangleCount, TbmIndex pointCount);
  bool SetPoint(TbmIndex number, float x, float y, float z, std::nullptr_t = nullptr, std::nullptr_t = nullptr);
  bool SetTriangle(TbmIndex number, TbmIndex a, TbmIndex b, TbmIndex c, std::nullptr_t = nullptr,
                   std::nullptr_t = nullptr);

  /// Replaces the content of `target`, whose slots and normal data stay attached but lose their values. The maps get
  /// the index of each point and triangle, -1 for one that was left out.
  /// @return false only for a null target.
  bool Create(TbmWpMultiTriangle* target, std::vector<TbmIndex>* pointMap = nullptr,
              std::vector<TbmIndex>* triangleMap = nullptr) const;

 private:
  std::vector<std::array<float, 3>> m_points;
  std::vector<std::array<int, 3>> m_triangles;
};

}  // namespace tbx

#pragma once

#include <deque>

#include "mh_export.h"
#include "mh_polygon/MhwFwd.h"
#include "vector/Vec3.h"

/// One shell of a mesh: triangles that hang together across edges, as MhDecomposition finds them. Its box, type, area
/// and volume are those of that moment; they follow neither edits of the mesh nor changes of the triangle list.
class MH_API MhConnectedComponent {
 public:
  enum MH_MANIFOLD_TYPE {
    MH_CLOSED_MANIFOLD = 0,         ///< Every edge has two triangles.
    MH_MANIFOLD_WITH_BOUNDARY = 1,  ///< Some edge has one, and none has more than two.
    MH_NON_MANIFOLD = 2,
  };

  MhConnectedComponent(const MhConnectedComponent&) = default;
  MhConnectedComponent& operator=(const MhConnectedComponent&) = default;
  virtual ~MhConnectedComponent();

  tbx::TbmTriangleSet* GetMultiTriangle() const { return m_mesh; }
  MH_MANIFOLD_TYPE GetManifoldType() const { return m_type; }
  double GetArea() const { return m_area; }
  /// Negative for a closed shell that faces inwards; 0 for a shell that is not closed.
  double GetVolume() const { return m_volume; }
  bool GetMinMax(float min[3], float max[3]) const;
  const Box3& box() const { return m_box; }

  /// The triangle indices, in the order in which the decomposition reached them.
  const std::deque<int>& triangles() const { return m_triangles; }
  std::deque<int>::const_iterator begin() const { return m_triangles.begin(); }
  std::deque<int>::const_iterator end() const { return m_triangles.end(); }
  void PushTriangle(int triangle) { m_triangles.push_back(triangle); }
  /// Puts -1 in the place of each triangle that the mesh no longer has.
  void MarkDeletedTriangles();

  /// Whether this shell lies inside the other, whichever way they face. False unless both are closed.
  bool IsInnerCavity(const MhConnectedComponent* other) const;

  /// Replaces the content of `target` by a copy of the shell.
  /// @param vertexSlot a slot of 4 bytes on the shell's mesh, without values; each vertex gets its index in the copy.
  /// @param labels may be null. Otherwise every triangle must have one, and the labels are copied into a new slot of
  ///        `target`, which the caller learns from `targetSlot` and has to detach.
  bool ConstructMultiTriangle(tbx::TbmTriangleSet& target, unsigned long vertexSlot, const mhns::TriangleLabels* labels,
                              unsigned long* targetSlot) const;

 private:
  friend class MhDecomposition;

  /// Takes the area and volume as the decomposition has added them up, and finds the box.
  MhConnectedComponent(tbx::TbmTriangleSet* mesh, std::deque<int> triangles, MH_MANIFOLD_TYPE type, double area,
                       double volume);

  tbx::TbmTriangleSet* m_mesh;
  std::deque<int> m_triangles;
  Box3 m_box;
  MH_MANIFOLD_TYPE m_type;
  double m_area = 0;
  double m_volume = 0;
};

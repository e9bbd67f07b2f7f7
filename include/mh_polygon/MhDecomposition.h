#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "mh_polygon/MhConnectedComponent.h"

/// Splits a mesh into its shells, and owns them. A shell reaches across any edge, also one of three triangles, but not
/// through a vertex alone. The mesh must outlive the object.
class MH_API MhDecomposition {
 public:
  explicit MhDecomposition(MhwMultiTriangle& mesh) : m_mesh(&mesh) {}
  MhDecomposition(const MhDecomposition&) = delete;
  MhDecomposition& operator=(const MhDecomposition&) = delete;
  virtual ~MhDecomposition();

  /// Finds the shells afresh, in the order of their lowest triangles.
  /// @param markSlot null, or the id of a triangle slot in which every triangle is then marked true.
  /// @return false when that slot is not attached.
  bool Decompose(unsigned long* markSlot = nullptr);
  void Clear();

  std::span<MhConnectedComponent* const> shells() const { return m_shells; }
  std::size_t GetNumberOfComponents() const { return m_shells.size(); }
  MhConnectedComponent* const* GetBeginConnectedComponent() const { return m_shells.data(); }
  MhConnectedComponent* const* GetEndConnectedComponent() const { return m_shells.data() + m_shells.size(); }

 protected:
  /// Collapses the sides of a shell that are no longer than the tolerance, and splits the neighbours of triangles that
  /// are no higher, until none is left. The shell's triangle list follows.
  /// @return false for a null shell, a tolerance that is not positive, a refused edit, or edits that do not settle.
  bool RemoveDegeneratedTriangles(MhConnectedComponent* shell, double tolerance);

 private:
  MhwMultiTriangle* m_mesh;
  std::vector<MhConnectedComponent*> m_shells;
};

#pragma once

#include <unordered_map>

#include "mh_polygon/MhwVertexP.h"

/// How far each triangle and edge has strayed from the surface that a series of edits started with. An edit takes the
/// values of the elements it removes and hands them on to those it makes; an element without a value reads as 0.
///
/// This is the base of MhPDQ, and all that the mesh edits need of it. The values start in a map, which suits a few
/// local repairs; operations that touch the whole mesh move them into a work-data slot first.
class MH_API MhDeviationStore {
 public:
  /// The mesh must outlive the last use of the store.
  explicit MhDeviationStore(MhwMultiTriangle& mesh) : m_deviationMesh(&mesh) {}

  float GetTriangleDeviation(const MhwTriangleP& triangle) const;
  bool SetTriangleDeviation(const MhwTriangleP& triangle, float deviation);
  /// Returns the value of a triangle that is about to go. A map forgets it; a slot keeps it until the triangle dies.
  float ClearTriangleDeviation(const MhwTriangleP& triangle);
  /// Drops all values and returns to the map. Only this detaches the slot: the destructor leaves the mesh alone.
  bool ClearAllTriangleDeviation();
  /// Moves the values into a slot, unless they are there already. On failure they stay in the map.
  bool UseWorkDataForTriangleDeviation();
  /// Whether the values are in a slot. Threads may then read and write those of different triangles at once; in the
  /// map, they may only read.
  bool KeepsTriangleDeviationsInSlot() const { return m_triangleDeviations.IsInSlot(); }

  /// The same for edges.
  float GetEdgeDeviation(const MhwEdgeP& edge) const;
  bool SetEdgeDeviation(const MhwEdgeP& edge, float deviation);
  float ClearEdgeDeviation(const MhwEdgeP& edge);
  bool ClearAllEdgeDeviation();
  bool UseWorkDataForEdgeDeviation();

 private:
  template <class Handle>
  class Values {
   public:
    float Get(const Handle& element) const;
    bool Set(const Handle& element, float deviation);
    float Clear(const Handle& element);
    bool ClearAll(tbx::TbmTriangleSet* container);
    bool MoveToSlot(tbx::TbmTriangleSet* container);
    bool IsInSlot() const { return !m_inMap; }

   private:
    std::unordered_map<Handle, float> m_map;
    unsigned long m_slot = mhns::kNoSlot;
    bool m_inMap = true;
  };

  MhwMultiTriangle* m_deviationMesh;
  Values<MhwTriangleP> m_triangleDeviations;
  Values<MhwEdgeP> m_edgeDeviations;
};

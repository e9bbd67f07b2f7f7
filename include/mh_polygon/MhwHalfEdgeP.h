#pragma once

#include <utility>

#include "mh_polygon/MhwElementP.h"

/// One side of one triangle, directed as the triangle winds. The operations log a soft assertion and give empty handles
/// when the triangle is null or the side is not 0, 1 or 2.
class MH_API MhwHalfEdgeP {
 public:
  MhwHalfEdgeP() = default;
  MhwHalfEdgeP(tbx::TbmTriangleSet* container, int triangleIndex, int side);

  /// Whether the triangle is alive.
  bool IsValid() const { return m_container && m_container->IsValidTriangle(m_triangleIndex); }
  bool IsNull() const { return !IsValid(); }

  tbx::TbmTriangleSet* container() const { return m_container; }
  int GetTriangleIndex() const { return m_triangleIndex; }
  int GetTriangleEdgeIndex() const { return m_side; }

  MhwTriangleP GetTriangle() const;
  MhwEdgeP GetEdge() const;
  /// Whether the side runs from the first to the second vertex of its edge; true for an empty half edge.
  bool GetOrientation() const;
  /// The start and the end of the side.
  std::pair<MhwVertexP, MhwVertexP> GetVertices() const;

  bool operator==(const MhwHalfEdgeP&) const = default;
  MhwHalfEdgeP* operator->() { return this; }
  const MhwHalfEdgeP* operator->() const { return this; }

 private:
  bool HasSide() const { return m_side >= 0 && m_side < 3; }

  tbx::TbmTriangleSet* m_container = nullptr;
  int m_triangleIndex = mhns::kUnsetIndex;
  int m_side = 0;
};

// The handles return one another, so each header declares its class before it includes the others.
#include "mh_polygon/MhwEdgeP.h"
#include "mh_polygon/MhwTriangleP.h"
#include "mh_polygon/MhwVertexP.h"

#include "mh_polygon/quality/RepairPasses.h"

namespace mhns::quality {

void Refusals::Note(int element, const MendResult& result) {
  ++m_attempts;
  if (!result.isMended) {
    if (element >= std::ssize(m_refusedAt)) m_refusedAt.resize(element + 1);
    m_refusedAt[element] = m_attempts;
  }
  // Even a refused collapse may have replaced triangles.
  for (; m_firstNewTriangle < m_mesh.TriangleIndexLimit(); ++m_firstNewTriangle) {
    for (const MhwVertexP& corner : m_mesh.triangle(m_firstNewTriangle).vertices()) {
      if (corner) m_changedAt[corner.index()] = m_attempts;
    }
  }
  if (!result.moved) return;
  m_changedAt[result.moved.index()] = m_attempts;
  for (const MhwVertexP neighbour : result.moved.neighbours()) m_changedAt[neighbour.index()] = m_attempts;
}

}  // namespace mhns::quality

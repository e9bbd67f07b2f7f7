// Whether the fillet surfaces made on a thread are those of a noisy scan.

#include "foundation/TbmTriangleSet.h"
#include "reverse/fillet_surface/SectionSteps.h"

namespace mhns::fillet {

namespace {

thread_local bool t_noisy = false;
thread_local bool t_marked = false;
thread_local std::vector<Vec3> t_vertices;

}  // namespace

ScopedNoisyScan::ScopedNoisyScan(bool noisy, const tbx::TbmTriangleSet* mesh) {
  if (t_marked) return;
  m_outermost = true;
  t_marked = true;
  t_noisy = noisy;
  t_vertices.clear();
  if (!noisy || !mesh) return;
  for (int vertex = 0; vertex < mesh->VertexIndexLimit(); ++vertex) {
    double point[3];
    if (mesh->GetVertexCoord(vertex, point)) t_vertices.push_back(Vec3::From(point));
  }
}

ScopedNoisyScan::ScopedNoisyScan(const NoisyScanInput* replayed) : ScopedNoisyScan(replayed != nullptr) {
  if (m_outermost && replayed) t_vertices = replayed->vertices;
}

ScopedNoisyScan::~ScopedNoisyScan() {
  if (!m_outermost) return;
  t_marked = false;
  t_noisy = false;
  // The next fillet's triangles may be far fewer: their memory goes back with them, not with the thread.
  std::vector<Vec3>().swap(t_vertices);
}

bool ScopedNoisyScan::Active() { return t_noisy; }

const std::vector<Vec3>& ScopedNoisyScan::Vertices() { return t_vertices; }

double st_G1AngleDegrees() { return ScopedNoisyScan::Active() ? kNoisyScanG1AngleDegrees : kG1AngleDegrees; }

}  // namespace mhns::fillet

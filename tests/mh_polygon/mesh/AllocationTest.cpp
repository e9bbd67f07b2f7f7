// Replaces the allocator of the whole test program with one that counts, so that reads which must not allocate can be
// checked.

#include <cmath>
#include <cstdlib>
#include <new>

#include "SmallShapes.h"

namespace {

thread_local long t_allocations = 0;

}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++t_allocations;
  return std::malloc(size == 0 ? 1 : size);
}

void* operator new(std::size_t size) {
  if (void* memory = operator new(size, std::nothrow)) return memory;
  throw std::bad_alloc();
}

// These free what the operators above took from malloc. Once they are inlined into a new expression, GCC sees only the
// expression and free, and takes them for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace {

using namespace mhtest;

TEST(Adjacency, IsReadWithoutAllocating) {
  // A pinched vertex and an edge of three triangles on top of an ordinary closed surface.
  Mesh mesh(WithFin(WithPinchedTetrahedron(Sphere(1, 3), 0, {1, 0, 0}), 0));
  mesh.AttachTriangleNormalData();
  for (const MhwTriangleP triangle : mesh.triangles()) triangle.normal();  // Fills the cache.

  const long before = t_allocations;
  std::size_t counted = 0;
  double sum = 0;
  for (const MhwVertexP vertex : mesh.vertices()) {
    counted += vertex.GetNumberOfTriangle() + vertex.GetNumberOfEdge() + vertex.valence() + vertex.OnBoundary();
    for (const MhwVertexP neighbour : vertex.neighbours()) sum += Distance(neighbour.point(), vertex.point());
    for (const MhwEdgeP edge : vertex.edges()) counted += edge.GetNumberOfHalfEdge() + edge.IsFree() + edge.IsComplex();
    for (const MhwTriangleP triangle : vertex.triangles()) sum += triangle.normal().z + triangle.area();
  }
  for (const MhwEdgeP edge : mesh.edges()) {
    const auto [a, b] = edge.vertices();
    counted += a.EdgeTo(b) == edge;
    for (const MhwTriangleP triangle : edge.triangles()) sum += Dot(triangle.normal(), edge.vector());
    sum += edge.OtherTriangle(edge.triangles().front()).area();
  }
  const long allocations = t_allocations - before;

  EXPECT_EQ(allocations, 0);
  EXPECT_GT(counted, 0u);
  EXPECT_TRUE(std::isfinite(sum));

  // The counter does see what allocates.
  std::vector<MhwTriangleP> copy;
  EXPECT_TRUE(mesh.vertex(0).GetAllTriangle(copy));
  EXPECT_GT(t_allocations - before, 0);
}

}  // namespace

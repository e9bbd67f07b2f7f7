#pragma once

// Surfaces given as the zero set of a function, and their meshes.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "mh_export.h"
#include "mh_polygon/MhwFwd.h"
#include "vector/Vec3.h"

class MH_API MhImplicitSurface {
 public:
  MhImplicitSurface() = default;
  MhImplicitSurface(const MhImplicitSurface&) = default;
  MhImplicitSurface& operator=(const MhImplicitSurface&) = default;
  virtual ~MhImplicitSurface();

  /// The value at a point. MhImplicitSurfacePolygonizer asks for it on several threads at once, so a call may change
  /// nothing that another one reads.
  virtual double eval(double x, double y, double z) const = 0;
  double ValueAt(const Vec3& point) const { return eval(point.x, point.y, point.z); }

  /// The gradient by central differences, not normalised.
  /// @return 0; 1 for a null output; 2 for a step shorter than `minStep`.
  virtual long grad(double minStep, double step, double x, double y, double z, _fw_vec* gradient) const;

  /// Follows the gradient until the value is below `tolerance`. Each step is as long as the value, so the function has
  /// to be close to a signed distance.
  /// @param zero the shortest difference step and the shortest usable gradient.
  /// @return 0; 1 for a null output or a failed gradient; 2 where the gradient vanishes; -1, with the last point, when
  ///         100 steps were not enough.
  virtual long project(double zero, double tolerance, _fw_vec point, _fw_vec* projected) const;
};

/// The smoothest function through given values at given points: a sum of cubed distances plus a linear polynomial.
/// It is zero everywhere until it is fitted or loaded.
class MH_API VariationalRBF : public MhImplicitSurface {
 public:
  using Constraint = std::pair<_fw_vec, double>;

  double eval(double x, double y, double z) const override;

  /// Replaces the fit. The time grows with the cube of the number of constraints: a few thousand are the limit.
  /// @return 0; 1 when points repeat or all lie in one plane; 99 after an exception. A failure leaves the function
  /// empty.
  long SetConstraints(const std::vector<Constraint>& constraints);
  bool IsSolved() const { return m_isSolved; }

  /// Writes a text from which LoadFromFile restores the function exactly.
  /// @throws MhException when the file cannot be written.
  void SaveToFile(const char* path) const;
  /// @throws MhException, with the function unchanged, for a file that is missing, of another kind, or cut off.
  void LoadFromFile(const char* path);

 private:
  struct Term {
    Vec3 centre;
    double weight;
  };

  bool m_isSolved = false;
  std::vector<Term> m_terms;
  std::array<double, 4> m_polynomial{};  ///< The constant, then the factors of x, y and z.
};

/// Meshes one connected piece of an implicit surface. It spreads from a start cell through the cubic cells that the
/// surface crosses, and cuts each into six tetrahedra.
///
/// The triangles face the side where the function falls; the normals point to where it rises.
class MH_API MhImplicitSurfacePolygonizer {
 public:
  using POINT_ = Vec3;
  using TRIANGLE = std::array<std::uint64_t, 3>;

  /// @param surface is not owned.
  /// @param size the width of a cell.
  /// @param bounds how many cells the mesh may reach from the start cell along each axis; there it is cut open.
  MhImplicitSurfacePolygonizer(const MhImplicitSurface* surface, double size, int bounds)
      : m_surface(surface), m_size(size), m_bounds(bounds) {}

  /// Replaces the result by the piece next to a point. The same call always gives the same mesh.
  /// @return 0; 1, with nothing, when no surface was found within some 70 cells, or the cells have no size.
  int march(double x, double y, double z);

  /// Replaces the content of `mesh` by the vertices and triangles. @return 0; 1 for a null mesh.
  long Store(tbx::TbmTriangleSet* mesh) const;

  /// Writes an OBJ file with normals.
  /// @return 0; 1 for a path of fewer than five characters; 2 unless it ends in ".obj"; 3 when it cannot be written.
  long Write(const char* path) const;

  std::uint64_t no_triangles() const { return m_triangles.size(); }
  std::uint64_t no_vertices() const { return m_vertices.size(); }
  std::uint64_t no_normals() const { return m_normals.size(); }

  // The index is not checked.
  TRIANGLE& get_triangle(std::uint64_t index) { return m_triangles[index]; }
  POINT_& get_vertex(std::uint64_t index) { return m_vertices[index]; }
  POINT_& get_normal(std::uint64_t index) { return m_normals[index]; }

 private:
  class March;

  std::vector<POINT_> m_normals;
  std::vector<POINT_> m_vertices;
  std::vector<TRIANGLE> m_triangles;
  const MhImplicitSurface* m_surface;
  double m_size;
  int m_bounds;
};

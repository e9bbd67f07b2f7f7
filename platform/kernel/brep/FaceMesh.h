#pragma once

#include <array>
#include <functional>
#include <span>
#include <vector>

#include "kernel/brep/Model.h"
#include "kernel/brep/Outline.h"

namespace brep {

struct MeshLimits {
  double chord;      ///< The largest distance from the surface.
  double angle;      ///< The largest turn along a side, in radians.
  double minLength;  ///< Sides this short are left alone.
};

struct FaceMesh {
  struct Node {
    Vec2 uv;
    Vec3 point;
    Vec3 normal;
  };
  std::vector<Node> nodes;
  std::vector<std::array<int, 3>> triangles;
};

/// A mesh for each face; faces that share an edge share its points.
/// @param stopWanted asked before each face, twice over, and before each curve that is traced and each foot of it, for
///   the curves of one large face take seconds; none for a mesh that is made whole.
/// @throws nurbs::Error when a face encloses nothing; `Stopped` when asked to stop.
std::vector<FaceMesh> MeshFaces(std::span<Face* const> faces, const MeshLimits& limits,
                                const std::function<bool()>& stopWanted = {});

}  // namespace brep

/// A face's own mesh, which the face keeps until it is meshed again.
struct _YX_MESH {
  brep::FaceMesh mesh;
};

#pragma once

// The elements of a kernel body as the jobs on bodies walk them: each list in the order in which the body made them.

#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Handles.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"

namespace host {

/// The faces of the body; none when it cannot be read.
inline std::vector<_YX_FACE*> FacesOf(_YX_BODY* body) {
  KernelArray<_YX_FACE*> faces;
  yx_GetAllFaceInBody(body, faces.countOut(), faces.out());
  return {faces.begin(), faces.end()};
}

/// The edges of the body; none when it cannot be read.
inline std::vector<_YX_EDGE*> EdgesOf(_YX_BODY* body) {
  KernelArray<_YX_EDGE*> edges;
  yx_GetAllEdgeInBody(body, edges.countOut(), edges.out());
  return {edges.begin(), edges.end()};
}

/// The vertices of the body; none when it cannot be read.
inline std::vector<_YX_VERTEX*> VerticesOf(_YX_BODY* body) {
  KernelArray<_YX_VERTEX*> vertices;
  yx_GetAllElement(body, YX_ALL_VERTEX, vertices.countOut(), vertices.out());
  return {vertices.begin(), vertices.end()};
}

}  // namespace host

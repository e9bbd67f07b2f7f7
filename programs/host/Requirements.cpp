#include "Requirements.h"

#include "Job.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "system/System.h"

namespace host {
namespace {

/// Null when nothing is.
const char* st_WhatIsWrong(const MhwMultiTriangle& mesh) {
  for (const MhwEdgeP edge : mesh.edges()) {
    if (edge.IsFree()) return "is open";
    if (edge.IsComplex()) return "has edges of more than two triangles";
    if (edge.IsInconsistentNormalEdge()) return "has triangles that are wound against each other";
  }
  return nullptr;
}

}  // namespace

void RequireSolid(const MhwMultiTriangle& mesh, const std::string& file) {
  if (const char* defect = st_WhatIsWrong(mesh)) {
    throw Failure(file, std::string("the mesh ") + defect + "; repair it first");
  }
}

void RequireSolidResult(const MhwMultiTriangle& mesh, const std::string& file) {
  if (const char* defect = st_WhatIsWrong(mesh)) throw Failure(file, std::string("the result ") + defect);
}

void RequireMemoryFor(double triangles, const std::string& file, const std::string& advice) {
  constexpr double kBytesPerTriangle = 200;
  if (!(triangles * kBytesPerTriangle < static_cast<double>(sys::GetMemoryLimit()))) {
    throw Failure(file, "memory does not suffice for so many triangles; " + advice);
  }
}

}  // namespace host

#include "Requirements.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "Job.h"
#include "Terminal.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhQuadFaceGenerator.h"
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

void WarnWithoutFieldProgram(const std::string& file) {
  std::string program;
  try {
    MhQuadFaceGenerator::GetParameters(&program, nullptr);
  } catch (const std::exception&) {
    // Not even the running program could be found; the program beside it cannot be either.
  }
  if (!program.empty() && access(program.c_str(), X_OK) == 0) return;
  ProgressBar::WriteLine(stderr, "mh-host: " + file + ": warning: the cross-field program " +
                                     (program.empty() ? "(unknown)" : program) +
                                     " cannot be run, so free-form regions are made without a layout of four-sided "
                                     "patches");
}

}  // namespace host

#pragma once

#include <string>
#include <vector>

#include "kernel/brep/Model.h"

namespace brep {

struct StepContent {
  std::vector<Face*> faces;
  /// The edges that none of the faces has; none is degenerate.
  std::vector<Edge*> wireEdges;
  /// The vertices that no edge of a face has.
  std::vector<Vertex*> wireVertices;
};

/// The name of a face, edge or vertex in a model file; empty for other elements.
std::string FileNameOf(const Element& element);

/// The text of a STEP file. @throws nurbs::Error
std::string StepTextOf(const StepContent& content);

}  // namespace brep

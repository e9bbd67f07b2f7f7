#pragma once

#include <functional>
#include <string>
#include <vector>

#include "kernel/ProcessMeter.h"
#include "kernel/brep/Model.h"
#include "kernel/brep/Outline.h"

namespace brep {

struct StepContent {
  std::vector<Face*> faces;
  /// The edges that none of the faces has; none is degenerate.
  std::vector<Edge*> wireEdges;
  /// The vertices that no edge of a face has.
  std::vector<Vertex*> wireVertices;
  /// Whether the text has to read back as a model file: then geometry that the reader refuses fails it.
  bool readable = false;
};

/// What `StepTextOf` throws for content that has to read back and that the reader of model files would refuse.
struct Unreadable {};

/// Whether the loops of the face can be placed on its surface, as the writer needs them; they get their uv curves.
bool CanBeWritten(const Face& face);

/// The name of a face, edge or vertex in a model file; empty for other elements.
std::string FileNameOf(const Element& element);

/// The text of a STEP file. `stopWanted` is asked before each face is converted, as its uv curves are laid, and as the
/// faces are transferred; `stretch` is filled as the faces are converted and transferred, and last as the text is made.
/// @throws nurbs::Error, `Stopped` when `stopWanted` answers true, and `Unreadable`.
std::string StepTextOf(const StepContent& content, const std::function<bool()>& stopWanted = {},
                       const ProcessMeterStretch& stretch = {});

}  // namespace brep

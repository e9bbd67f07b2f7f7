#pragma once

/// @file
/// The B-rep as shapes of Open CASCADE. Include it from source files only.

#include <BRep_Builder.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <functional>
#include <span>

#include "kernel/brep/Model.h"

namespace brep {

/// Converts each element once, so that what elements share, their shapes share. Nothing is healed: where an edge misses
/// its vertices or faces, its tolerance grows instead.
class ShapeBuilder {
 public:
  /// @param stopWanted asked as the uv curves of each face are laid afresh; when it answers true, `ShapeOf` a face
  ///        throws `Stopped`
  explicit ShapeBuilder(std::function<bool()> stopWanted = {}) : m_stopWanted(std::move(stopWanted)) {}

  TopoDS_Vertex ShapeOf(Vertex& vertex);
  /// The edge must not be degenerate.
  TopoDS_Edge ShapeOf(Edge& edge);
  /// Oriented like the normal of the face.
  TopoDS_Face ShapeOf(Face& face);
  /// A solid when the faces have no border, else a shell. Faces are oriented as their first shell uses them.
  TopoDS_Shape ShellOf(std::span<Face* const> faces);

  /// The elements converted so far, in that order.
  const std::vector<std::pair<Element*, TopoDS_Shape>>& converted() const { return m_converted; }

 private:
  class FaceBuilder;

  template <class Make>
  TopoDS_Shape Once(Element& element, Make make);
  TopoDS_Vertex EndOf(Vertex* vertex, const Vec3& curveEnd);

  std::function<bool()> m_stopWanted;
  BRep_Builder m_builder;
  std::vector<std::pair<Element*, TopoDS_Shape>> m_converted;
  std::unordered_map<const Element*, std::size_t> m_positionOf;
};

/// Keeps Open CASCADE off the console while it lives: the host's standard output is its own.
class OcctSilenced {
 public:
  OcctSilenced() : m_printers(Message::DefaultMessenger()->Printers()) {
    Message::DefaultMessenger()->ChangePrinters().Clear();
  }
  ~OcctSilenced() { Message::DefaultMessenger()->ChangePrinters() = m_printers; }
  OcctSilenced(const OcctSilenced&) = delete;
  OcctSilenced& operator=(const OcctSilenced&) = delete;

 private:
  Message_SequenceOfPrinters m_printers;
};

/// Runs a step that calls Open CASCADE, and rethrows its exceptions as nurbs::Error.
template <class Step>
auto WithOcct(Step step) {
  try {
    return step();
  } catch (const Standard_Failure& failure) {
    throw nurbs::Error(nurbs::kUnexpected, failure.GetMessageString());
  }
}

}  // namespace brep

#pragma once

// What a model file can stand for: geometry within reach of the origin, and faces that go round their surfaces a
// few times at most. The reader refuses a file with more, and a body that is to read back is not written with it.

#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>

namespace brep {

struct Body;

/// Whether the curve of an edge reaches beyond the size box, judged by the hull of its control points.
bool EdgeBeyondSizeBox(const TopoDS_Edge& edge);

/// Whether a shape reaches beyond the size box or has a face that winds round its surface too often.
bool IsBeyondModelFile(const TopoDS_Shape& shape);

/// Whether a body reaches beyond the size box as it stands: a vertex of it, or the hull of the control points of an
/// edge's curve, which is what its shapes hold when it is written. Nothing is converted, so that a job can refuse such
/// a body before work whose size grows with its extent.
bool ReachesBeyondSizeBox(Body& body);

}  // namespace brep

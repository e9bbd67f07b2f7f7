#pragma once

// Forward declarations and sentinels of the mesh model, for headers that only name its types.

namespace tbx {
class TbmTriangleSet;
}

class MhDeviationStore;
class MhPDQ;
class MhSimplex;
class MhwEdgeP;
class MhwHalfEdgeP;
class MhwMultiTriangle;
class MhwTriangleP;
class MhwVertexP;

namespace mhns {

template <class T>
class VertexWorkDataManager;
template <class T>
class EdgeWorkDataManager;
template <class T>
class TriangleWorkDataManager;

/// The caller's region numbers, which edits carry over from a triangle to its replacements.
using TriangleLabels = TriangleWorkDataManager<long>;

/// The id of a work-data slot that is not attached.
inline constexpr unsigned long kNoSlot = 0xFFFFFFFF;

/// The index in an empty half edge or simplex. Empty vertex, edge and triangle handles hold -1.
inline constexpr int kUnsetIndex = -30001;

}  // namespace mhns

#pragma once

#include <cstdint>

/// Enumerations shared by the records of the reverse model. They are stored with 32 bits.
namespace MhwReverseDataDef {

/// The kind of region on one side of a boundary edge.
enum RegionType : std::int32_t {
  RegionType_NotDefined = 0,
  RegionType_Fillet = 1,
  RegionType_VertexBlend = 2,
  RegionType_BaseRegion = 3,
  NotDefined = RegionType_NotDefined,
  Fillet = RegionType_Fillet,
  VertexBlend = RegionType_VertexBlend,
  BaseRegion = RegionType_BaseRegion,
};

/// One of the two sides of an edge or of a section; 0 and 1 index the records' side arrays.
enum SideType : std::int32_t {
  SideType_Unknown = -1,
  SideType_Ascend = 0,
  SideType_Descend = 1,
};

/// What the border judge stores for a mesh edge that it has looked at.
enum BorderEdgeType : std::int32_t {
  BorderEdgeType_NotBorder = 0,
  BorderEdgeType_Border = 1,
  /// An edge of an open sharp edge that was dropped.
  BorderEdgeType_DroppedSharpEdge = 2,
  /// A free edge of the mesh taken into a border record.
  BorderEdgeType_FreeEdge = 3,
};

}  // namespace MhwReverseDataDef

#pragma once

// Rough surface parameters of a region: the first two directions of a cross field, integrated along paths on the
// mesh. u grows along direction 0, v along direction 1.

#include <map>
#include <vector>

#include "mh_polygon/MhDirectedVertex.h"
#include "mh_polygon/MhwPolyline.h"
#include "reverse/MhSectionRecords.h"

namespace mhns::section {

using VertexUvMap = std::map<int, _fw_vec2>;
using CrossMap = std::map<int, long>;
using Crosses = std::vector<MhDirectedVertex>;

/// Direction `iDir` of the field at a mesh point, interpolated from the crosses of its simplex, not normalised.
/// @return 0; 1 when a vertex has no cross; 99 after an exception.
long GetDirectionAtPoint(const MhwPolygonPoint& point, int iDir, const CrossMap& map, const Crosses& crosses,
                         double* direction);
/// The change of (u, v) from the first point to the second, which must lie on one triangle. @return 0 or 1.
long CalcUvDifferenceBetweenTwoPolygonPoint(const double* tolerances, const Crosses& crosses, const CrossMap& map,
                                            const MhwPolygonPoint* points, _fw_vec2& difference);
/// (u, v) at every point of a polyline. Mode 0 integrates from the start value, mode 1 backwards from the end value,
/// mode 2 blends both by arc length, so that it meets both values. `meanDifference`, when given, receives the mean of
/// backward minus forward values (mode 2).
/// @return 0; 1 or 2 when the forward or the backward pass fails; 20 for another mode.
long CalcUvDifferenceAlongPolyline(const double* tolerances, const Crosses& crosses, const CrossMap& map,
                                   const MhwPolyline& polyline, int fFitRefUV, const _fw_vec2& start,
                                   const _fw_vec2& end, std::vector<_fw_vec2>& offsets,
                                   _fw_vec2* meanDifference = nullptr);
/// The value at a vertex, or on an edge whose ends both have one.
bool GetRoughUvAtPoint(const VertexUvMap& map, const MhwPolygonPoint& point, _fw_vec2& uv);
/// Records the values of the points that lie on vertices; a later point wins.
void SetPolylineUV(VertexUvMap& map, const MhwPolyline& polyline, const std::vector<_fw_vec2>& values);
/// The ranges over the map, and the values where the smallest u, largest u, smallest v and largest v are first met.
void CalcUvRange(const VertexUvMap& map, _fw_vec2& uRange, _fw_vec2& vRange, _fw_vec2* smallestU = nullptr,
                 _fw_vec2* largestU = nullptr, _fw_vec2* smallestV = nullptr, _fw_vec2* largestV = nullptr);
/// Writes points coloured by their u into one file and by their v into the other.
void WriteColoredUV(const std::string& uPath, const std::string& vPath, const std::vector<_fw_vec>& points,
                    const _fw_vec2& uRange, const _fw_vec2& vRange, const std::vector<_fw_vec2>& values);

/// The vertices of the map coloured by their u and v, into "/vtxmap_u.txt" and "/vtxmap_v.txt" of the directory.
void WriteVertexMap(const std::string& directory, tbx::TbmTriangleSet* mesh, const VertexUvMap& map,
                    const _fw_vec2& uRange, const _fw_vec2& vRange);

/// Orients the curves of a section, gives each point its rough (u, v) and its plane coordinates, and widens the
/// section's box. `debugDirectory` is empty unless the curves are to be dumped.
/// @return 0; 61 or 62 when a closed or an open curve cannot be integrated; 71 or 72 when an open curve's first or last
///         point has no value; 99 after an exception. A closed curve without a start value is left without values.
long PrepareRoughUV(MhSectionBase& section, const double* tolerances, long iSection, const MhwPolyline& backbone,
                    const std::map<int, long>& backbonePosition, const CrossMap& map, const Crosses& crosses,
                    const VertexUvMap& uvMap, const _fw_vec2& uRange, _fw_vec2& vRange,
                    const std::string& debugDirectory);

/// Each vertex of a polyline with its last position.
std::map<int, long> CollectVertexPosition(const MhwPolyline& polyline);

}  // namespace mhns::section

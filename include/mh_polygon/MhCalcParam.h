#pragma once

// Values for a host to offer as defaults, rounded to short decimals. Those that come from the box of a mesh are 10 for
// a mesh without vertices.

#include <utility>

#include "mh_export.h"
#include "mh_polygon/MhwFwd.h"

namespace mhns {

/// A tenth of the mean extent of the box.
MH_API double g_MhCalcMaxHoleWidthParam(const MhwMultiTriangle& mesh);
/// The cube of that.
MH_API double g_MhCalcMaxCavityVolumeParam(const MhwMultiTriangle& mesh);

/// 0.01, whatever the mesh.
MH_API double g_MhCalcStitchWidth();
MH_API double g_MhCalcStitchWidth(const MhwMultiTriangle& mesh);

/// 0, whatever the mesh.
MH_API double g_MhCalcFillingTolForWrap();
MH_API double g_MhCalcFillingTolForWrap(const MhwMultiTriangle& mesh);

/// A tenth of the mean edge length, but at least 0.01.
MH_API double g_MhCalcToleranceParam(const MhwMultiTriangle& mesh);

/// The largest extent of the box over 512.
MH_API double g_MhCalcMinVoxelSizeParamForWrap(const MhwMultiTriangle& mesh);

/// The longest and the shortest edge that remeshing should leave: 4/3 and 3/5 of the mean edge length.
MH_API std::pair<double, double> g_MhCalcLongShortEdgeLenParamForRemesh(const MhwMultiTriangle& mesh);

}  // namespace mhns

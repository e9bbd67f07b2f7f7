#pragma once

// All free functions over meshes, for a host that wants them at once. The library includes the single topics.

#include "mh_polygon/MhBestFit.h"
#include "mh_polygon/MhCurveProjection.h"
#include "mh_polygon/MhDirectedVertexGroups.h"
#include "mh_polygon/MhDivision.h"
#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhExternalProgram.h"
#include "mh_polygon/MhFreeEdges.h"
#include "mh_polygon/MhMeshFiles.h"
#include "mh_polygon/MhNoiseDetection.h"
#include "mh_polygon/MhPartialMesh.h"
#include "mh_polygon/MhPlanarPath.h"
#include "mh_polygon/MhPointArrays.h"
#include "mh_polygon/MhPointQueries.h"
#include "mh_polygon/MhPoissonSurface.h"
#include "mh_polygon/MhPolylineTools.h"
#include "mh_polygon/MhRegionBoundary.h"
#include "mh_polygon/MhSections.h"
#include "mh_polygon/MhShortestPath.h"
#include "mh_polygon/MhSurfaceWalk.h"

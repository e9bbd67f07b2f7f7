#pragma once

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "mh_export.h"
#include "reverse/RvMakeTrace.h"

class MhwMultiTriangle;
class MhwReverseData;

/// Turns the traces of the model into features: fillets, the runs of sections between vertex blends, and the
/// records that tie fillets and blends to each other and to the sections. The class keeps no state.
class MH_API RvMakeFeature {
 public:
  /// Decides what each end of each filed trace runs into (another trace, a border or free edge, or nothing) and
  /// records it: connect points with the path that led to them, connections to other traces, sections added where
  /// the centre's continuation allows, and the vertex blends where ends meet other traces. The triangle step map and
  /// the traced flags are not read. @return false on a failed normal or an exception; what was written stays.
  static bool MakeConnectionInfoAndVertexBlend(
      MhwReverseData& data, MhwMultiTriangle& mesh, const RvMakeTrace::CurvatureMap& curvature,
      const mhns::VertexWorkDataManager<int>& areaType, const std::set<long long>& borderVertices,
      const std::set<long long>& borderEdges, RvMakeTrace::SectionLabels& labels, RvMakeTrace::StepMap& steps,
      RvMakeTrace::TriangleFlags& traced, const RvMakeTrace::TriangleFlags& cylinderFlags,
      RvMakeTrace::AreaIndex& areaIndex, RvMakeTrace::AreaTable& areaTable, const std::vector<double>& tolerances);

  /// Cuts every trace into fillets where vertex blends sit on it: merges the runs of each blend that lie close on one
  /// trace, files the runs with their traces, makes a fillet of every stretch between them, links fillets and blends
  /// both ways, puts the fillets round each blend in order, marks short free fillets and gives each blend its
  /// triangles. Expects an empty fillet array. The mesh serves only the debug files.
  static void MakeFillet(MhwReverseData& data, MhwMultiTriangle& mesh);

  /// Tags every section with the fillet (0, id) or the vertex blend (1, id) that claims it; a blend wins over a
  /// fillet, and a later blend over an earlier one. Sections that none claims keep (-1, -1).
  static void SetFilletVertexBlendFlagToSection(MhwReverseData& data);

  /// Finds the runs of sections along which a side of one fillet lies on a side of another (or of itself), and files
  /// each as a shared R-curve pair with the boundary edge -1. Pins each touching side to the nearest section of the
  /// trace it touches first. Replaces the pair array.
  static void MakeSharedRCurveFilletPairInfo(MhwReverseData& data);
};

// Finds the fillets and vertex blends whose ring of boundary edges is broken, and the edges and vertices of the network
// that refer to each other wrongly.

#include <algorithm>
#include <array>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseUtil");

using BoundaryEdge = MhwReverseData::BoundaryEdge;
using RegionType = MhwReverseDataDef::RegionType;

/// Per boundary edge and side: whether a region check looked at the side, and whether the side was the edge's only one
/// facing that region.
struct SideMarks {
  explicit SideMarks(std::size_t edgeCount) : checked(edgeCount, {false, false}), valid(edgeCount, {false, false}) {}
  std::vector<std::array<bool, 2>> checked;
  std::vector<std::array<bool, 2>> valid;
};

int st_Flag(bool value) { return value ? 1 : 0; }

/// Checks that the listed edges close a ring round one region, each facing it with one side, and that the two edges of
/// the ring at each vertex are neighbours round it. @return 0; 1 when the ring is broken.
long st_DetectClassTopologicalError(const MhwReverseData& model, const mhns::DebugFileOpen& file,
                                    const std::vector<long>& edges, RegionType type, long regionId, SideMarks& marks,
                                    bool& ok) {
  ok = true;
  std::set<long> starts;
  std::set<long> ends;
  std::map<long, std::set<long>> edgesAtVertex;
  const int typeCode = static_cast<int>(type);
  for (const long edgeId : edges) {
    const BoundaryEdge& edge = model.GetBoundaryEdgeArray().at(edgeId);
    bool matched = false;
    for (long side = 0; side < 2; ++side) {
      if (edge.GetRegionType(side) != type || edge.GetRegionID(side) != regionId) continue;
      marks.checked.at(edgeId)[side] = true;
      if (matched) {
        marks.valid.at(edgeId)[side] = false;
        ok = false;
        file.Print("SideError : RegionType = %d, ID = %d, BEID = %d\n", typeCode, static_cast<int>(regionId),
                   static_cast<int>(edgeId));
        continue;
      }
      matched = true;
      marks.valid.at(edgeId)[side] = true;
      // Seen from the region, side 0 runs from start to end and side 1 back.
      const long from = edge.GetConnectedBoundaryVertexID(side);
      const long to = edge.GetConnectedBoundaryVertexID(1 - side);
      starts.insert(from);
      ends.insert(to);
      edgesAtVertex[from].insert(edgeId);
      edgesAtVertex[to].insert(edgeId);
    }
    if (!matched) {
      file.Print("TypeIDError : RegionType = %d, ID = %d, BEID = %d\n", typeCode, static_cast<int>(regionId),
                 static_cast<int>(edgeId));
    }
  }
  if (!ok) return 1;
  if (starts != ends) {
    ok = false;
    file.Print("ConnectionError : RegionType = %d, ID = %d\n", typeCode, static_cast<int>(regionId));
    return 1;
  }

  const auto vertexCount = static_cast<long>(model.GetBoundaryVertexArray().size());
  for (const auto& [vertexId, touching] : edgesAtVertex) {
    if (touching.size() != 2) {
      file.Print("LOGICAL ERROR 1 : RegionType = %d, ID = %d, BVID = %d, numBE %d != 2\n", typeCode,
                 static_cast<int>(regionId), static_cast<int>(vertexId), static_cast<int>(touching.size()));
      return 1;
    }
    // An end without a vertex has no order round it to check.
    if (vertexId < 0 || vertexId >= vertexCount) {
      file.Print("LOGICAL ERROR 2\n");
      return 1;
    }
    const std::list<long>& around = model.GetBoundaryVertexArray()[vertexId].GetAroundBoundaryEdgeIDList();
    const long first = *touching.begin();
    const long second = *touching.rbegin();
    long positionFirst = -1;
    long positionSecond = -1;
    long position = 0;
    for (const long id : around) {
      if (id == first) positionFirst = position;
      if (id == second) positionSecond = position;
      ++position;
    }
    if (positionFirst < 0 || positionSecond < 0) {
      file.Print("LOGICAL ERROR 2\n");
      return 1;
    }
    const long count = static_cast<long>(around.size());
    if (positionSecond != (positionFirst + 1) % count && positionFirst != (positionSecond + 1) % count) {
      file.Print("SortError : RegionType = %d, ID = %d, BVID = %d, BEID[0] = %d, BEID[1] = %d\n", typeCode,
                 static_cast<int>(regionId), static_cast<int>(vertexId), static_cast<int>(first),
                 static_cast<int>(second));
    }
  }
  return 0;
}

void st_SortUnique(std::vector<long>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

}  // namespace

long MhwReverseUtil::DetectTopologicalError(const MhwReverseData& model, long dumpNumber, std::vector<long>& filletIds,
                                            std::vector<long>& vertexBlendIds) {
  return kLog.Guarded("DetectTopologicalError", mhns::kUnexpectedException, [&] {
    const mhns::DebugFileOpen file(mhns::Format("TopologicalError_%ld.txt", dumpNumber).c_str());
    SideMarks marks(model.GetBoundaryEdgeArray().size());
    file.Print("----- START -----\n");
    file.Print("----- Fillet -----\n");

    const std::vector<MhwFillet>& fillets = model.GetFilletArray();
    for (std::size_t index = 0; index < fillets.size(); ++index) {
      const MhwFillet& fillet = fillets[index];
      if (fillet.IsShort()) continue;
      const auto filletId = static_cast<unsigned long>(index);
      bool bad = false;
      std::set<long> edges;
      const auto collect = [&](const std::vector<MhwFillet::EdgeIDPair>& pairs) {
        for (const auto& [edgeId, forward] : pairs) {
          if (edges.insert(edgeId).second) continue;
          bad = true;
          file.Print("DuplicateError : FilletID = %lu\n", filletId);
        }
      };
      for (long side = 0; side < 2; ++side) collect(fillet.GetRTerminalEdgeIDPairArray(side));
      for (long terminal = 0; terminal < 2; ++terminal) collect(fillet.GetFTerminalEdgeIDPairArray(terminal));

      bool ok = true;
      const std::vector<long> ring(edges.begin(), edges.end());
      if (st_DetectClassTopologicalError(model, file, ring, MhwReverseDataDef::RegionType_Fillet,
                                         static_cast<long>(index), marks, ok) == 1) {
        bad = true;
        file.Print("    Error At st_DetectClassTopologicalError : FilletID = %lu\n", filletId);
      }
      if (!ok) {
        bad = true;
        file.Print("    NG At st_DetectClassTopologicalError : FilletID = %lu\n", filletId);
      }
      if (bad) filletIds.push_back(static_cast<long>(index));
    }

    file.Print("----- VertexBlend -----\n");
    for (const auto& [blendId, blend] : model.GetVertexBlendMap()) {
      bool bad = false;
      for (long loop = 0; loop < blend.GetBoundaryEdgeLoopNum(); ++loop) {
        std::vector<long> ring;
        for (const auto& [edgeId, forward] : blend.GetBoundaryEdgeIDArray(loop)) ring.push_back(edgeId);
        bool ok = true;
        if (st_DetectClassTopologicalError(model, file, ring, MhwReverseDataDef::RegionType_VertexBlend, blendId, marks,
                                           ok) == 1) {
          bad = true;
          file.Print("    Error At st_DetectClassTopologicalError : VertexBlendID = %d\n", static_cast<int>(blendId));
        }
        if (!ok) {
          bad = true;
          file.Print("    NG At st_DetectClassTopologicalError : VertexBlendID = %d\n", static_cast<int>(blendId));
        }
      }
      if (bad) vertexBlendIds.push_back(blendId);
    }

    file.Print("----- BoundaryEdge -----\n");
    const auto vertexCount = static_cast<long>(model.GetBoundaryVertexArray().size());
    for (const BoundaryEdge& edge : model.GetBoundaryEdgeArray()) {
      if (edge.IsInvalid()) continue;
      const long edgeId = edge.GetID();
      for (int side = 0; side < 2; ++side) {
        const RegionType type = edge.GetRegionType(side);
        const bool isFillet = type == MhwReverseDataDef::RegionType_Fillet;
        if (!isFillet && type != MhwReverseDataDef::RegionType_VertexBlend) continue;
        const bool checked = marks.checked.at(edgeId)[side];
        const bool valid = marks.valid.at(edgeId)[side];
        if (checked && valid) continue;
        (isFillet ? filletIds : vertexBlendIds).push_back(edge.GetRegionID(side));
        file.Print("Invalid BE Error : BEID = %lu, iSide = %d, %s, RegionID = %d, Checked = %d, Valid = %d\n",
                   static_cast<unsigned long>(edgeId), side, isFillet ? "Fillet" : "VertexBlend",
                   static_cast<int>(edge.GetRegionID(side)), st_Flag(checked), st_Flag(valid));
      }
      for (long end = 0; end < 2; ++end) {
        const long vertexId = edge.GetConnectedBoundaryVertexID(end);
        // An end without a vertex is as broken as one whose vertex went out of use.
        if (vertexId >= 0 && vertexId < vertexCount && !model.GetBoundaryVertexArray()[vertexId].IsInvalid()) continue;
        file.Print("Invalid BE Connection Error : BEID = %d, INVALID BVID = %d\n", static_cast<int>(edgeId),
                   static_cast<int>(vertexId));
      }
    }

    file.Print("----- BoundaryVertex -----\n");
    const auto edgeCount = static_cast<long>(model.GetBoundaryEdgeArray().size());
    for (const RvBoundaryVertex& vertex : model.GetBoundaryVertexArray()) {
      if (vertex.IsInvalid()) continue;
      const std::list<long>& around = vertex.GetAroundBoundaryEdgeIDList();
      for (const long edgeId : around) {
        if (edgeId >= 0 && edgeId < edgeCount && !model.GetBoundaryEdgeArray()[edgeId].IsInvalid()) continue;
        file.Print("Invalid BV Connection Error : INVALID BEID = %d, BVID = %d\n", static_cast<int>(edgeId),
                   static_cast<int>(vertex.GetID()));
      }
      if (around.size() < 2) file.Print("Spike Edge Error : BVID = %d\n", static_cast<int>(vertex.GetID()));
    }

    st_SortUnique(filletIds);
    st_SortUnique(vertexBlendIds);
    file.Print("----- END -----\n");
    return 0L;
  });
}

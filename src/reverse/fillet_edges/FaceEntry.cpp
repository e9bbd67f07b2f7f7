// The face of a fillet: the surface method from the options, the fillet's boundary records, the default surface
// creator and the face builder, and the corners that the surface moved.

#include <vector>

#include "mh_util/MhReport.h"
#include "reverse/MhwFillet.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseInternalSettings.h"
#include "reverse/RvCreateFillet.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwFillet");

/// The surface methods of the creator: through the sections, from the side edges and the mesh, and as a patch of four
/// sides.
constexpr int kBySections = 0;
constexpr int kIgnoringSections = 1;
constexpr int kFourSided = 2;

}  // namespace

bool MhwFillet::CreateZarFilletFace(const double* tolerances, const MhwReverseInternalSettings& settings,
                                    MhwReverseData& data, _YX_BODY* body, const ZarEdgeSet& borderEdges) {
  if (s_iFilteringID >= 0 && s_iFilteringID != GetID()) return true;
  if (!GetZarFaceArray().empty()) return kLog.Failed("");
  return kLog.Guarded("CreateZarFilletFace", false, [&] {
    int method = kBySections;
    if (settings.GetBoolOption(MhwReverseInternalSettings::FILLET_QUAD_MODE)) {
      method = kFourSided;
    } else if (settings.GetBoolOption(MhwReverseInternalSettings::IGNORE_FILLET_SECTION)) {
      method = kIgnoringSections;
    }

    RvCreateFillet::RTermBoundaryInfo sides[2];
    RvCreateFillet::FTermBoundaryInfo ends[2];
    const std::vector<EdgeIDPair> rims[2] = {GetRTerminalEdgeIDPairArray(0), GetRTerminalEdgeIDPairArray(1)};
    const std::vector<EdgeIDPair> fronts[2] = {GetFTerminalEdgeIDPairArray(0), GetFTerminalEdgeIDPairArray(1)};
    RvCreateFillet::MakeRTermBoundaryInfo(data, rims, sides);
    RvCreateFillet::MakeFTermBoundaryInfo(data, fronts, ends);

    RvCreateFillet::DefaultFilletSurfaceCreator creator(tolerances, data, method, s_bWriteDebugInput, *this, sides,
                                                        ends, borderEdges, GetSharedMesh());
    std::vector<_YX_FACE*> faces;
    std::uint64_t failed = 0;
    if (!RvCreateFillet::CreateZarFilletFace(tolerances, s_bWriteDebugInput, GetID(), creator, sides, ends, body,
                                             &faces, &failed)) {
      kLog.Clear(mhns::MH_LOG_ERROR, "CreateZarFilletFace", 0, "RvCreateFillet::CreateZarFilletFace");
      return false;
    }
    SetZarFaceArray(faces, failed);
    for (int terminal = 0; terminal < 2; ++terminal) {
      for (int side = 0; side < 2; ++side) {
        if (creator.IsConnectPointSet(terminal, side)) {
          ModifyConnectPoint(terminal, side).SetPoint(creator.GetConnectPoint(terminal, side));
        }
      }
    }
    return true;
  });
}

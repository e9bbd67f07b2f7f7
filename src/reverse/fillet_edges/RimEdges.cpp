// The rim edges of a fillet: for each long side, where it ends, which stretches another fillet shares, and the walk
// that makes its edges; then the restraint of an end whose sides reach out unequally.

#include <vector>

#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/fillet_edges/RimSteps.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwFillet");

const char* st_Flag(bool value) { return value ? "T" : "F"; }

}  // namespace

bool MhwFillet::CreateBoundaryEdgeInfoR(const double* tolerances, MhwReverseData& data) {
  using namespace mhns::fillet_edges;
  const long count = static_cast<long>(GetSectionIDInTrace().size());
  const mhns::DebugFileOpen file("FilletInfoR.txt");
  file.Print("FilletID: %ld\n", GetID());
  double extensions[2][2] = {{0.0, 0.0}, {0.0, 0.0}};

  for (int side = 0; side < 2; ++side) {
    SideRange range;
    if (!ExtractFilletInfo(data, side, range.startOnBoundary, range.endOnBoundary, range.start, range.end)) {
      kLog.Failed("");
      continue;
    }
    if (range.start == range.end && count != 1) {
      kLog.Warning(mhns::Format("FilletID = %ld, Only 1 Section!", GetID()).c_str());
    }
    file.Print("    For TryInSection : %d\n", side);
    file.Print("        bIsStartOnBoundary      : %s\n", st_Flag(range.startOnBoundary));
    file.Print("        bIsEndOnBoundary        : %s\n", st_Flag(range.endOnBoundary));
    file.Print("        iStartIndex             : %d\n", range.start);
    file.Print("        iEndIndex               : %d\n", range.end);

    const SIDE thisSide = static_cast<SIDE>(side);
    Neighbour atStart, atEnd;
    GetNextFillet(data, TERMINAL_BACKWARD, thisSide, atStart.id, atStart.terminal, atStart.side, &atStart.useTrace);
    GetNextFillet(data, TERMINAL_FORWARD, thisSide, atEnd.id, atEnd.terminal, atEnd.side, &atEnd.useTrace);
    // A fillet of one section has no direction in which to run on to a connect point.
    if (count == 1) atStart.useTrace = atEnd.useTrace = false;

    bool extendStart = true, extendEnd = true;
    std::vector<SharedRange> shared;
    GetRelatedSharedRCurveFilletPairInfo(data, side == 0, GetSectionIDInTrace()[static_cast<std::size_t>(range.start)],
                                         GetSectionIDInTrace()[static_cast<std::size_t>(range.end)], atStart.id,
                                         atStart.side, atEnd.id, atEnd.side, shared, extendStart, extendEnd);

    SidePiece start, end;
    RvConnectPoint check;
    if (!BuildSideStart(tolerances, data, *this, side, range, atStart, extendStart, start, check)) continue;
    if (check.GetTriID() == -1) return kLog.Failed("invalid connect point start");
    if (!BuildSideEnd(tolerances, data, *this, side, range, atEnd, extendEnd, end, check)) continue;
    if (check.GetTriID() == -1) return kLog.Failed("invalid connect point end");
    extensions[0][side] = PointsLength(start.points);
    extensions[1][side] = PointsLength(end.points);

    WalkSideIntoRimEdges(tolerances, data, *this, side, range, start, end, shared);
  }

  if (!RestrainInclinedExtension(tolerances, data, extensions)) kLog.Failed("RestrainInclinedExtension");
  return true;
}

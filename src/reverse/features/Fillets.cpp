// Fillets from traces: the runs of vertex blends cut each trace into fillets, and fillets and blends are linked, put
// in order and tagged on the sections.

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/TbmTriangleSet.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwReverseData.h"
#include "reverse/RvMakeFeature.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvMakeFeature");

using Section = MhwReverseData::Section;
using Trace = MhwReverseData::Trace;
using FilletExit = MhwVertexBlend::FilletExit;
using FilletEnd = MhwVertexBlend::FilletEnd;
using Area = MhwVertexBlend::VertexBlendAreaInfo;

/// Two runs of one trace with a gap are one when the gap bends away: its ends lie farther apart than this share of
/// its sections' spacing ...
constexpr double kGapSpacingShare = 0.9;

double st_Width(const Section& section) {
  double centre[3];
  section.GetCenter(centre);
  return section.GetPassedPoints(0).CalcTotalLength(centre) + section.GetPassedPoints(1).CalcTotalLength(centre);
}

bool st_HasSections(const std::vector<Trace>& traces, long trace, long first, long last) {
  return trace >= 0 && trace < static_cast<long>(traces.size()) && first >= 0 && first <= last &&
         last < traces[trace].GetSectionNum();
}

/// ... or when the fillet is wider there than the gap is long.
bool st_GapJoins(const Trace& trace, long lastOfFirst, long firstOfSecond, double step) {
  const long gap = firstOfSecond - lastOfFirst - 1;
  if (gap <= 0) return true;
  const Section& after = trace.GetSection(static_cast<int>(lastOfFirst + 1));
  const Section& before = trace.GetSection(static_cast<int>(firstOfSecond - 1));
  if (Length(after.centre() - before.centre()) > kGapSpacingShare * static_cast<double>(gap - 1) * step) {
    return true;
  }
  double width = 0.0;
  for (long s = lastOfFirst + 1; s <= firstOfSecond - 1; ++s) width += st_Width(trace.GetSection(static_cast<int>(s)));
  return width / static_cast<double>(gap) > static_cast<double>(gap) * step;
}

/// Joins run i + 1 into run i, and renumbers the fillet exits and connection lists that name runs after it.
void st_JoinRuns(Area& area, int i) {
  std::vector<MhwVertexBlend::RangeEntry>& ranges = area.ModifyRangeInfo();
  const RvTraceSectionRangeInfo& a = ranges[i].first;
  const RvTraceSectionRangeInfo& b = ranges[i + 1].first;
  ranges[i].first = RvTraceSectionRangeInfo(a.GetTraceID(), a.GetBeginSectionIndex(),
                                            std::max(a.GetEndSectionIndex(), b.GetEndSectionIndex()));
  ranges.erase(ranges.begin() + i + 1);

  std::vector<std::vector<FilletExit>> orders;
  for (const std::vector<FilletExit>& order : area.GetFilletOrder()) {
    std::vector<FilletExit> rebuilt;
    for (const auto& [range, atFirst] : order) {
      if (range < i || (range == i && atFirst)) {
        rebuilt.emplace_back(range, atFirst);
      } else if (range == i + 1 && !atFirst) {
        rebuilt.emplace_back(i, false);
      } else if (range > i + 1) {
        rebuilt.emplace_back(range - 1, atFirst);
      }
    }
    if (rebuilt.size() > 2) orders.push_back(std::move(rebuilt));
  }
  area.SetFilletOrder(orders);
  for (MhwVertexBlend::RangeEntry& entry : ranges) {
    for (auto& [range, value] : entry.second.ModifyInfo()) {
      if (range > i) --range;
    }
  }
}

/// Widens every run of the blend over the fake sections next to it. Where a side line folds back at a corner, the
/// tracer collapses the sections of the fold onto one anchor and their centres leave the mesh; a fillet that began
/// or ended on one would take that centre for its own, so the fold stays with the blend.
void st_TakeInFoldedSections(MhwVertexBlend& blend, const std::vector<Trace>& traces) {
  for (MhwVertexBlend::RangeEntry& entry : blend.ModifyVertexBlendAreaInfo().ModifyRangeInfo()) {
    const RvTraceSectionRangeInfo& range = entry.first;
    if (!st_HasSections(traces, range.GetTraceID(), range.GetBeginSectionIndex(), range.GetEndSectionIndex())) {
      continue;
    }
    const Trace& trace = traces[range.GetTraceID()];
    const auto fake = [&](long section) { return trace.GetSection(static_cast<int>(section)).IsFake(); };
    long first = range.GetBeginSectionIndex(), last = range.GetEndSectionIndex();
    while (first > 0 && fake(first - 1)) --first;
    while (last + 1 < trace.GetSectionNum() && fake(last + 1)) ++last;
    entry.first = RvTraceSectionRangeInfo(range.GetTraceID(), first, last);
  }
}

void st_MergeRunsOfBlend(MhwVertexBlend& blend, const std::vector<Trace>& traces, double step) {
  Area& area = blend.ModifyVertexBlendAreaInfo();
  area.SortRangeInfo();
  bool merged = true;
  while (merged) {
    merged = false;
    const std::vector<MhwVertexBlend::RangeEntry>& ranges = area.GetRangeInfo();
    for (int i = 0; i + 1 < static_cast<int>(ranges.size()); ++i) {
      const RvTraceSectionRangeInfo& a = ranges[i].first;
      const RvTraceSectionRangeInfo& b = ranges[i + 1].first;
      if (a.GetTraceID() != b.GetTraceID()) continue;
      const bool adjacent = b.GetBeginSectionIndex() <= a.GetEndSectionIndex() + 1;
      if (!adjacent &&
          !(st_HasSections(traces, a.GetTraceID(), a.GetEndSectionIndex() + 1, b.GetBeginSectionIndex() - 1) &&
            st_GapJoins(traces[a.GetTraceID()], a.GetEndSectionIndex(), b.GetBeginSectionIndex(), step))) {
        continue;
      }
      st_JoinRuns(area, i);
      merged = true;
      break;
    }
  }
}

/// Files a fillet over sections first to last of the trace, between the blends before and after it.
long st_AddFillet(MhwReverseData& data, long trace, long first, long last, long before, long after) {
  std::vector<MhwFillet>& fillets = data.ModifyFilletArray();
  MhwFillet fillet;
  const long id = static_cast<long>(fillets.size());
  fillet.SetID(id);
  fillet.SetTraceID(trace);
  const long blends[2] = {before, after};
  fillet.SetConnectedVertexBlendID(blends);
  for (long section = first; section <= last; ++section) fillet.AddSectionIDInTrace(section);
  fillets.push_back(fillet);
  std::map<long, MhwVertexBlend>& map = data.ModifyVertexBlendMap();
  if (const auto blend = map.find(after); after != -1 && blend != map.end())
    blend->second.AddConnectedFilletID({id, false});
  if (const auto blend = map.find(before); before != -1 && blend != map.end())
    blend->second.AddConnectedFilletID({id, true});
  return id;
}

void st_CutTraceIntoFillets(MhwReverseData& data, long traceIndex) {
  Trace& trace = data.ModifyTraceArray()[traceIndex];
  trace.SortVBRangeInTrace();
  const long last = trace.GetSectionNum() - 1;
  const std::vector<MhwReverseData::VBRangeInTrace> ranges = trace.GetVBRangeInTrace();
  std::vector<MhwFillet>& fillets = data.ModifyFilletArray();
  if (ranges.empty()) {
    const long id = st_AddFillet(data, traceIndex, 0, last, -1, -1);
    fillets[id].SetBackwardTerminal(true);
    fillets[id].SetForwardTerminal(true);
    return;
  }
  long previousLast = -1;
  long previousBlend = -1;
  bool first = true;
  for (std::size_t r = 0; r < ranges.size(); ++r) {
    long values[3];
    ranges[r].GetAllData(values);
    const auto [blend, begin, end] = values;
    if (previousLast + 1 < begin) {
      const long id = st_AddFillet(data, traceIndex, previousLast + 1, begin - 1, previousBlend, blend);
      if (first) fillets[id].SetBackwardTerminal(true);
      if (r + 1 == ranges.size() && end == last) fillets[id].SetForwardTerminal(true);
      first = false;
    }
    previousLast = end;
    previousBlend = blend;
  }
  if (previousLast != last) {
    const long id = st_AddFillet(data, traceIndex, previousLast + 1, last, previousBlend, -1);
    fillets[id].SetForwardTerminal(true);
    if (first) fillets[id].SetBackwardTerminal(true);
  }
}

/// Where a fillet leaves the blend through run `a`, on the way round from (j, first) to (j, last) or beyond it.
struct Exit {
  int range = 0;
  bool atFirst = false;
  long value = 0;
};

/// The cycles of runs that the connections of each run imply, appended to the blend's orders.
void st_OrdersFromConnections(Area& area) {
  const std::vector<MhwVertexBlend::RangeEntry> ranges = area.GetRangeInfo();
  for (int j = 0; j < static_cast<int>(ranges.size()); ++j) {
    std::vector<Exit> inside;
    std::vector<Exit> outside;
    for (const auto& [a, value] : ranges[j].second.GetInfo()) {
      bool isInside = false;
      bool isOutside = false;
      bool atFirst = false;
      for (const std::vector<FilletExit>& order : area.GetFilletOrder()) {
        const long count = static_cast<long>(order.size());
        long positionOfA = -1;
        long positionFirst = -1;
        long positionLast = -1;
        for (long p = 0; p < count; ++p) {
          if (order[p].first == a) positionOfA = p;
          if (order[p] == FilletExit{j, true}) positionFirst = p;
          if (order[p] == FilletExit{j, false}) positionLast = p;
        }
        if (positionOfA < 0 || positionFirst < 0 || positionLast < 0) continue;
        atFirst = order[positionOfA].second;
        const long toA = (positionOfA - positionFirst + count) % count;
        const long toLast = (positionLast - positionFirst + count) % count;
        if (toA < toLast) isInside = true;
        if (toA > toLast) isOutside = true;
      }
      if (isInside && isOutside) {
        kLog.Failed("connection both inside and outside");
        continue;
      }
      if (isInside) inside.push_back({a, atFirst, value});
      if (isOutside) outside.push_back({a, atFirst, value});
    }
    if (inside.size() <= 1 && outside.size() <= 1) continue;
    std::vector<FilletExit> order{{j, true}};
    const auto addRun = [&order](std::vector<Exit>& run, bool ascending) {
      std::stable_sort(run.begin(), run.end(), [ascending](const Exit& x, const Exit& y) {
        return ascending ? x.value < y.value : x.value > y.value;
      });
      long written = -1;
      for (const Exit& exit : run) {
        if (exit.value == written) continue;
        order.emplace_back(exit.range, exit.atFirst);
        written = exit.value;
      }
    };
    if (inside.size() > 1) addRun(inside, true);
    order.emplace_back(j, false);
    if (outside.size() > 1) addRun(outside, false);
    area.AddFilletOrder(order);
  }
}

/// The orders of runs as orders of the fillets that leave the blend there.
void st_TranslateOrders(MhwVertexBlend& blend, const std::vector<MhwFillet>& fillets) {
  const Area& area = blend.GetVertexBlendAreaInfo();
  std::vector<std::vector<FilletEnd>> translated;
  for (const std::vector<FilletExit>& order : area.GetFilletOrder()) {
    std::vector<FilletEnd> ends;
    for (const auto& [r, atFirst] : order) {
      if (r < 0 || r >= static_cast<int>(area.GetRangeInfo().size())) continue;
      const RvTraceSectionRangeInfo& range = area.GetRangeInfo()[r].first;
      for (const auto& [filletId, flag] : blend.GetConnectedFilletID()) {
        if (filletId < 0 || filletId >= static_cast<long>(fillets.size())) continue;
        const MhwFillet& fillet = fillets[filletId];
        if (fillet.GetTraceID() != range.GetTraceID() || fillet.GetSectionIDInTrace().empty()) continue;
        if (!atFirst && fillet.GetSectionIDInTrace().front() == range.GetEndSectionIndex() + 1) {
          ends.emplace_back(filletId, true);
          break;
        }
        if (atFirst && fillet.GetSectionIDInTrace().back() == range.GetBeginSectionIndex() - 1) {
          ends.emplace_back(filletId, false);
          break;
        }
      }
    }
    if (ends.size() > 2) translated.push_back(std::move(ends));
  }
  blend.SetFilletOrder(translated);
}

void st_WriteFilletDumps(MhwReverseData& data, MhwMultiTriangle& mesh) {
  const std::vector<Trace>& traces = data.GetTraceArray();
  const std::vector<MhwFillet>& fillets = data.GetFilletArray();
  {
    const mhns::DebugFileOpen points("VBPoint.txt");
    const mhns::DebugFileOpen connect("VBConnect.txt");
    const mhns::DebugFileOpen order("VBFilletOrder.txt");
    if (points.GetFileP() && connect.GetFileP() && order.GetFileP()) {
      for (const auto& [id, blend] : data.GetVertexBlendMap()) {
        for (const long long triangle : blend.GetTriangleSet()) {
          float centre[3] = {0, 0, 0};
          MhwTriangleP(mesh.container(), triangle).GetCenter(centre);
          points.Print("%lf, %lf, %lf\n", centre[0], centre[1], centre[2]);
        }
        points.Print("\n\n\n");
        connect.Print("ID : %ld\n", id);
        for (const auto& [fillet, flag] : blend.GetConnectedFilletID())
          connect.Print("ConnectFilletID = %ld\n", fillet);
        for (const auto& [range, info] : blend.GetRangeInfo()) {
          connect.Print("Trace = %ld, BeginSection = %ld, EndSection = %ld\n", range.GetTraceID(),
                        range.GetBeginSectionIndex(), range.GetEndSectionIndex());
        }
        connect.Print("\n\n");
        const auto endCentre = [&](const FilletEnd& end) {
          const MhwFillet& fillet = fillets.at(end.first);
          const long section = end.second ? fillet.GetSectionIDInTrace().front() : fillet.GetSectionIDInTrace().back();
          return traces.at(fillet.GetTraceID()).GetSection(static_cast<int>(section)).centre();
        };
        for (const std::vector<FilletEnd>& cycle : blend.GetFilletOrder()) {
          for (std::size_t k = 0; k < cycle.size(); ++k) {
            const Vec3 a = endCentre(cycle[k]);
            const Vec3 b = endCentre(cycle[(k + 1) % cycle.size()]);
            for (const double share : {0.0, 0.1, 0.3, 0.6, 1.0}) {
              const Vec3 p = (1.0 - share) * a + share * b;
              order.Print("%lf, %lf, %lf\n", p.x, p.y, p.z);
            }
          }
          order.Print("\n");
        }
        order.Print("\n");
      }
    }
  }
  {
    const mhns::DebugFileOpen points("FilletPoint.txt");
    const mhns::DebugFileOpen connect("FilletConnect.txt");
    if (points.GetFileP() && connect.GetFileP()) {
      for (const MhwFillet& fillet : fillets) {
        for (const long section : fillet.GetSectionIDInTrace()) {
          for (int side = 0; side < 2; ++side) {
            double point[3];
            traces.at(fillet.GetTraceID())
                .GetSection(static_cast<int>(section))
                .GetPassedPoints(side)
                .GetTerminalPoint(point);
            points.Print("%lf, %lf, %lf\n", point[0], point[1], point[2]);
          }
        }
        connect.Print("ID : %ld\n", fillet.GetID());
        connect.Print("Trace ID : %ld\n", fillet.GetTraceID());
        connect.Print("ConnectVB : %ld, %ld\n", fillet.GetConnectedVertexBlendID(0),
                      fillet.GetConnectedVertexBlendID(1));
        if (fillet.IsBackwardTerminal()) connect.Print("BackwardTerminal\n");
        if (fillet.IsForwardTerminal()) connect.Print("ForwardTerminal\n");
        if (fillet.IsShort()) connect.Print("Short\n");
        connect.Print("\n");
      }
    }
  }
  for (std::size_t t = 0; t < traces.size(); ++t) {
    if (traces[t].GetID() < 0) continue;
    const mhns::DebugFileOpen sizes("TraceSize.txt");
    sizes.Print("ID = %d, SectionNum = %d\n", static_cast<int>(t), traces[t].GetSectionNum());
  }
}

}  // namespace

void RvMakeFeature::MakeFillet(MhwReverseData& data, MhwMultiTriangle& mesh) {
  kLog.Info("MhwReverse::MakeFillet Start");
  const double step = data.GetTraceStep();
  std::map<long, MhwVertexBlend>& blends = data.ModifyVertexBlendMap();
  for (auto& [id, blend] : blends) {
    st_TakeInFoldedSections(blend, data.GetTraceArray());
    st_MergeRunsOfBlend(blend, data.GetTraceArray(), step);
  }

  for (const auto& [id, blend] : blends) {
    for (const auto& [range, info] : blend.GetRangeInfo()) {
      if (range.GetTraceID() < 0 || range.GetTraceID() >= static_cast<long>(data.GetTraceArray().size())) continue;
      const long values[3] = {id, range.GetBeginSectionIndex(), range.GetEndSectionIndex()};
      data.ModifyTraceArray()[range.GetTraceID()].AddVBRangeInTrace(MhwReverseData::VBRangeInTrace(values));
    }
  }
  for (long t = 0; t < static_cast<long>(data.GetTraceArray().size()); ++t) {
    if (data.GetTraceArray()[t].GetID() >= 0) st_CutTraceIntoFillets(data, t);
  }
  for (auto& [id, blend] : blends) {
    st_OrdersFromConnections(blend.ModifyVertexBlendAreaInfo());
    st_TranslateOrders(blend, data.GetFilletArray());
  }

  for (MhwFillet& fillet : data.ModifyFilletArray()) {
    const std::deque<long>& sections = fillet.GetSectionIDInTrace();
    const bool free = fillet.GetConnectedVertexBlendID(0) == -1 || fillet.GetConnectedVertexBlendID(1) == -1;
    if (!free || sections.empty()) continue;
    const Trace& trace = data.GetTraceArray()[fillet.GetTraceID()];
    double width = 0.0;
    for (const long section : sections) width += st_Width(trace.GetSection(static_cast<int>(section)));
    const double count = static_cast<double>(sections.size());
    if (count * step < width / count) fillet.SetShort(true);
  }

  for (auto& [id, blend] : blends) {
    std::set<long long> triangles;
    for (const auto& [range, info] : blend.GetRangeInfo()) {
      if (!st_HasSections(data.GetTraceArray(), range.GetTraceID(), range.GetBeginSectionIndex(),
                          range.GetEndSectionIndex())) {
        continue;
      }
      const Trace& trace = data.GetTraceArray()[range.GetTraceID()];
      for (long s = range.GetBeginSectionIndex(); s <= range.GetEndSectionIndex(); ++s) {
        trace.GetSection(static_cast<int>(s)).GetPassedTriangleAndAdd2(triangles);
      }
    }
    blend.SetTriangleSet(triangles);
  }
  st_WriteFilletDumps(data, mesh);
  kLog.Info("MhwReverse::MakeFillet End");
}

void RvMakeFeature::SetFilletVertexBlendFlagToSection(MhwReverseData& data) {
  std::vector<Trace>& traces = data.ModifyTraceArray();
  for (const MhwFillet& fillet : data.GetFilletArray()) {
    if (fillet.GetTraceID() < 0 || fillet.GetTraceID() >= static_cast<long>(traces.size())) continue;
    Trace& trace = traces[fillet.GetTraceID()];
    for (const long section : fillet.GetSectionIDInTrace()) {
      if (section >= 0 && section < trace.GetSectionNum()) {
        trace.ModifySection(static_cast<int>(section)).SetFilletVertexBlendID({0, fillet.GetID()});
      }
    }
  }
  for (const auto& [id, blend] : data.GetVertexBlendMap()) {
    for (const auto& [range, info] : blend.GetRangeInfo()) {
      const long t = range.GetTraceID();
      const long first = range.GetBeginSectionIndex();
      const long last = range.GetEndSectionIndex();
      if (t < 0 || first < 0 || last < 0 || t >= static_cast<long>(traces.size())) {
        kLog.Failed("vertex-blend range");
        continue;
      }
      for (long s = first; s <= last && s < traces[t].GetSectionNum(); ++s) {
        traces[t].ModifySection(static_cast<int>(s)).SetFilletVertexBlendID({1, id});
      }
    }
  }

  const mhns::DebugFileOpen file("Trace_FilletVertexBlendID.txt");
  if (file.GetFileP() == nullptr) return;
  for (const Trace& trace : traces) {
    file.Print("[Trace : %d]\n", static_cast<int>(trace.GetID()));
    const int count = trace.GetSectionNum();
    for (int begin = 0; begin < count;) {
      const std::pair<long, long> tag = trace.GetSection(begin).GetFilletVertexBlendID();
      int end = begin;
      while (end + 1 < count && trace.GetSection(end + 1).GetFilletVertexBlendID() == tag) ++end;
      file.Print("[%d - %d] : ", begin, end);
      if (tag.first == 0) {
        file.Print("Fillet  ");
      } else if (tag.first == 1) {
        file.Print("VertexBlend  ");
      } else {
        file.Print("Unknown  ");
        kLog.Failed("section without a fillet or vertex blend");
      }
      file.Print("%d\n", static_cast<int>(tag.second));
      begin = end + 1;
    }
    file.Print("\n\n");
  }
}

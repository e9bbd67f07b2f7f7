// The driver object: its settings, options, log and model, and the timing lines of its stages.

#include "reverse/MhwReverse.h"

#include <cstdio>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhDebugFile.h"

MhwReverse::PerformanceChecker::PerformanceChecker(std::string path)
    : m_strPath(std::move(path)), m_startClock(Clock::now()), m_lastClock(m_startClock) {
  Check("Start");
}

void MhwReverse::PerformanceChecker::Check(std::string label) {
  const Clock::time_point now = Clock::now();
  const double total = std::chrono::duration<double>(now - m_startClock).count();
  const double step = std::chrono::duration<double>(now - m_lastClock).count();
  if (!m_strPath.empty()) {
    if (std::FILE* file = std::fopen(m_strPath.c_str(), "a")) {
      std::fprintf(file, "%8.2lf[s],  %8.2lf[s],   %s\n", total, step, label.c_str());
      std::fclose(file);
    }
  }
  m_lastClock = now;
}

MhwReverse::MhwReverse(MhwPartition& partition, bool extractSharpEdge)
    : m_pPartition(&partition), m_reverseData(partition.GetMultiTriangle(), extractSharpEdge) {}

MhwReverse::MhwReverse(std::string performanceLogPath, std::string curvatureInputPath, std::string curvatureOutputPath,
                       MhwReverseSettings settings, MhwPartition& partition)
    : m_strPerformanceLogPath(std::move(performanceLogPath)),
      m_strCurvatureInputPath(std::move(curvatureInputPath)),
      m_strCurvatureOutputPath(std::move(curvatureOutputPath)),
      m_settings(settings),
      m_internalSettings(MhwReverseInternalSettings::GetInitialValue()),
      m_pPartition(&partition),
      m_reverseData(partition.GetMultiTriangle(), settings.m_bExtractSharpEdge) {}

MhwReverse::~MhwReverse() = default;

MhwMultiTriangle& MhwReverse::GetMultiTriangle() { return m_pPartition->GetMultiTriangle(); }

const MhwMultiTriangle& MhwReverse::GetMultiTriangle() const { return m_pPartition->GetMultiTriangle(); }

void MhwReverse::SetInternalSettings(const MhwReverseInternalSettings& settings) { m_internalSettings = settings; }

mhns::RvDebugLog MhwReverse::GetDebugLog() const {
  return mhns::RvDebugLog(m_internalSettings.GetIntOption(MhwReverseInternalSettings::DEBUG_LEVEL),
                          mhns::DebugFileOpen::GetDebugLogDir());
}

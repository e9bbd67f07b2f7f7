#include "reverse/RvDebugLog.h"

#include <algorithm>

namespace mhns {

RvDebugLog::RvDebugLog(std::int32_t level, const std::string& directory)
    : m_level(std::max<std::int32_t>(level, 0)), m_directory(directory) {}

RvDebugLog::~RvDebugLog() = default;

std::string RvDebugLog::MakeFilePath(const std::string& fileName) const { return (m_directory / fileName).str(); }

}  // namespace mhns

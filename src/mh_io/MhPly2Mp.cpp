#include "mh_io/MhPly2Mp.h"

#include <algorithm>
#include <cstdio>

#include "PlyReader.h"
#include "mh_util/MhReport.h"
#include "vector/Vec3.h"

namespace {
constexpr mhns::LogSource kLog("mh_io/MhPly2Mp");
}

/// An open file whose first element is a usable "vertex".
class MhPly2Mp::Source {
 public:
  explicit Source(const char* file) : m_reader(file) {}

  bool Initialize() {
    if (!m_reader.ReadHeader() || m_reader.elements().empty() || vertices().name != "vertex") return false;
    // The count is handed on, and may be used to reserve memory.
    if (!m_reader.AreCountsPlausible()) return false;
    m_point = vertices().FindTriple({"x", "y", "z"});
    m_normal = vertices().FindTriple({"nx", "ny", "nz"});
    m_values.resize(vertices().properties.size());
    return m_point && (m_normal || vertices().Find("nx") < 0);
  }

  bool hasNormals() const { return m_normal.has_value(); }
  long long count() const { return vertices().count; }
  long long remaining() const { return count() - m_position; }

  /// Either buffer may be null.
  bool ReadVertex(float* point, float* normal) {
    m_failed = m_failed || !ReadPlyElementChunk() || !IsFinite(RoundedToFloat(Triple(*m_point)));
    if (m_failed) return false;
    if (point) Triple(*m_point).CopyTo(point);
    if (normal && m_normal) Triple(*m_normal).CopyTo(normal);
    ++m_position;
    return true;
  }

  bool Rewind() {
    m_position = 0;
    m_failed = !m_reader.Rewind();
    return !m_failed;
  }

 private:
  const mhns::PlyElement& vertices() const { return m_reader.elements().front(); }
  Vec3 Triple(const std::array<int, 3>& at) const { return {m_values[at[0]], m_values[at[1]], m_values[at[2]]}; }

  bool ReadPlyElementChunk() {
    for (std::size_t i = 0; i < m_values.size(); ++i) {
      const mhns::PlyProperty& property = vertices().properties[i];
      if (property.lengthType) return false;
      if (!m_reader.ReadValue(property.type, m_values[i])) {
        std::printf("Error reading '%s' of '%s' number %ld", property.name.c_str(), vertices().name.c_str(),
                    static_cast<long>(m_position));
        return false;
      }
    }
    return true;
  }

  mhns::PlyReader m_reader;
  std::optional<std::array<int, 3>> m_point;
  std::optional<std::array<int, 3>> m_normal;
  std::vector<double> m_values;
  long long m_position = 0;
  bool m_failed = false;  ///< The file then stands somewhere inside a vertex.
};

MhPly2Mp::MhPly2Mp(const char* file, bool outOfCore)
    : m_source(std::make_unique<Source>(file)), m_outOfCore(outOfCore) {
  if (!m_source->Initialize()) m_source.reset();
}

MhPly2Mp::~MhPly2Mp() = default;

bool MhPly2Mp::IsUseNormal() const { return m_source && m_source->hasNormals(); }

long long MhPly2Mp::GetPointNum() { return m_source ? m_source->count() : 0; }

bool MhPly2Mp::Read(std::uint32_t* count, float* points, float* normals, unsigned char*, std::uint64_t*, bool* end) {
  if (!kLog.Assert(m_source && count && end)) return false;
  *count = static_cast<std::uint32_t>(std::min<long long>(*count, m_source->remaining()));
  *end = *count == m_source->remaining();
  for (std::size_t k = 0; k < *count; ++k) {
    if (!m_source->ReadVertex(points ? points + 3 * k : nullptr, normals ? normals + 3 * k : nullptr)) return false;
  }
  return true;
}

bool MhPly2Mp::Rewind() { return kLog.Assert(m_source != nullptr) && m_source->Rewind(); }

#include "PlyWriter.h"

#include <limits>
#include <type_traits>

#include "PlyTypes.h"

namespace mhns {
namespace {

constexpr std::size_t kMaxCommentLength = 1023;
// Shift_JIS, with two dot leaders each.
constexpr char kOpeningMark[] = "<\x81\x64\x81\x64";
constexpr char kClosingMark[] = "\x81\x64\x81\x64>";
constexpr char kMaker[] = "Corvane Co. Ltd.";

bool st_IsValidComment(std::string_view comment) {
  return comment.size() <= kMaxCommentLength && !HasLineBreak(comment);
}

}  // namespace

bool PlyWriter::Open(const char* file, const PlyContent& content) {
  if (m_type < PLY_INT8 || m_type > PLY_DOUBLE || (content.comment && !st_IsValidComment(content.comment)))
    return false;
  m_withNormals = content.withNormals;
  FileWriter& out = m_file.emplace(file);

  out << "ply\nformat " << kPlyModeNames[m_mode] << " 1.0\n";
  if (content.withMarks) out << "comment " << kOpeningMark << "\ncomment " << kClosingMark << "\n";
  out << "comment " << kMaker << "\n";
  if (content.comment) out << "comment " << content.comment << "\n";

  out << "element vertex " << NumberText(content.vertexCount) << "\n";
  constexpr const char* kProperties[] = {"x", "y", "z", "nx", "ny", "nz"};
  for (int i = 0; i < (m_withNormals ? 6 : 3); ++i) {
    out << "property " << kPlyTypeNames[m_type] << " " << kProperties[i] << "\n";
  }
  out << "element face " << NumberText(content.faceCount) << "\n";
  out << "property list uchar uint32 vertex_indices\nend_header\n";
  return !out.failed();
}

template <class Number>
void PlyWriter::WriteValue(Number value, bool endsLine) {
  if (m_mode != PLY_ASCII) {
    m_file->WriteRaw(InOtherOrder(std::bit_cast<std::array<char, sizeof value>>(value), m_mode));
    return;
  }
  if constexpr (std::is_floating_point_v<Number>) {
    *m_file << NumberText(value, std::chars_format::general, std::numeric_limits<Number>::max_digits10);
  } else {
    *m_file << NumberText(value);
  }
  *m_file << (endsLine ? "\n" : " ");
}

bool PlyWriter::WriteTriple(const float* values, bool endsLine) {
  return values && WithPlyType(m_type, [&]<class Number>(Number) {
           using Limits = std::numeric_limits<Number>;
           for (int i = 0; i < 3; ++i) {
             const double value = values[i];
             if (Limits::is_integer && !(value >= Limits::lowest() && value <= Limits::max())) return false;
             WriteValue(static_cast<Number>(value), endsLine && i == 2);
           }
           return true;
         });
}

bool PlyWriter::WriteVertex(const float* point, const float* normal) {
  return WriteTriple(point, !m_withNormals) && (!m_withNormals || WriteTriple(normal, true)) && !m_file->failed();
}

void PlyWriter::WriteFace(const std::array<std::uint32_t, 3>& corners) {
  WriteValue(std::uint8_t{3}, false);
  for (int k = 0; k < 3; ++k) WriteValue(corners[k], k == 2);
}

}  // namespace mhns

// Parts, nodes and NURBS shell patches of a keyword file, read back into kernel bodies.

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/Brep.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhModelDump.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "nurbs/Nurbs.h"
#include "reverse/IgaLSFileReader.h"

namespace {

constexpr mhns::LogSource kLog("reverse/IgaLSFileReader");
constexpr const char* kFunction = "IgaLSFileReader::Read";

constexpr std::string_view kPart = "*PART";
constexpr std::string_view kNode = "*NODE";
constexpr std::string_view kShellPatch = "*ELEMENT_SHELL_NURBS_PATCH";
constexpr std::size_t kTitleLength = 70;
constexpr std::size_t kFieldWidth = 10;
constexpr std::size_t kValuesPerLine = 8;

/// A card: its keyword line, then its data lines without comments.
using Block = std::vector<std::string>;

struct st_PartRecord {
  std::int32_t partId = 0;
  std::string title;
  std::int32_t sectionId = 0;
  std::int32_t materialId = 0;
};

struct st_PatchRecord {
  std::int32_t patchId = 0, partId = 0, degreeR = 0, degreeS = 0, countR = 0, countS = 0;
  std::vector<double> knotsR, knotsS;
  std::vector<long> nodeIds;  // s outer, r inner
};

bool st_StartsWithKeyword(std::string_view line, std::string_view keyword) { return line.starts_with(keyword); }

bool st_IsAccepted(std::string_view line) {
  return st_StartsWithKeyword(line, kPart) || st_StartsWithKeyword(line, kNode) ||
         st_StartsWithKeyword(line, kShellPatch);
}

bool st_IsBlank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

/// The next line of a part block is its title, which may be empty.
bool st_IsTitleLine(const Block& block) { return block.size() == 1 && st_StartsWithKeyword(block.front(), kPart); }

/// The blocks of the accepted keywords, in file order. Lines of any length; CR LF as LF. Blank lines are skipped like
/// comments, but for the title of a part.
std::optional<std::vector<Block>> st_ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<Block> blocks;
  std::string line;
  Block* current = nullptr;
  while (mhns::ReadLine(in, line)) {
    if (line.starts_with("*")) {
      current = st_IsAccepted(line) ? &blocks.emplace_back(Block{line}) : nullptr;
    } else if (current && !line.starts_with("$") && (!st_IsBlank(line) || st_IsTitleLine(*current))) {
      current->push_back(line);
    }
  }
  return blocks;
}

/// The text of a column range; a range past the end of the line is empty.
std::string_view st_Column(std::string_view line, std::size_t first, std::size_t width) {
  return first < line.size() ? line.substr(first, width) : std::string_view();
}

/// Leading blanks are skipped and the number ends at the first character that is not part of it, as a C reader of
/// fields does; nothing when no number starts there.
std::string_view st_NumberText(std::string_view field) {
  while (!field.empty() && (field.front() == ' ' || (field.front() >= '\t' && field.front() <= '\r')))
    field.remove_prefix(1);
  if (field.size() > 1 && field.front() == '+' && field[1] != '-') field.remove_prefix(1);
  return field;
}

std::optional<std::int32_t> st_ReadLong(std::string_view line, std::size_t first, std::size_t width) {
  const std::string_view text = st_NumberText(st_Column(line, first, width));
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return std::nullopt;
  return value;
}

std::optional<double> st_ReadDouble(std::string_view line, std::size_t first, std::size_t width) {
  const std::string_view text = st_NumberText(st_Column(line, first, width));
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
  return value;
}

/// Blanks and tabs off both ends; a title of blanks alone stays as it is.
std::string st_Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return text;
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

/// @return 0, or the number of the field that is missing.
long st_ParsePart(const Block& block, st_PartRecord& part) {
  if (block.size() < 3) return 1;
  part.title = st_Trim(block[1].substr(0, kTitleLength));
  const std::string& ids = block[2];
  const auto partId = st_ReadLong(ids, 0, kFieldWidth);
  if (!partId) return 1;
  const auto sectionId = st_ReadLong(ids, kFieldWidth, kFieldWidth);
  if (!sectionId) return 2;
  const auto materialId = st_ReadLong(ids, 2 * kFieldWidth, kFieldWidth);
  if (!materialId) return 3;
  part = {*partId, part.title, *sectionId, *materialId};
  return 0;
}

long st_ParseNodeBlock(const Block& block, std::map<std::int32_t, Vec3>& nodes) {
  constexpr std::size_t kIdWidth = 8, kCoordinateWidth = 16;
  for (std::size_t k = 1; k < block.size(); ++k) {
    const auto id = st_ReadLong(block[k], 0, kIdWidth);
    if (!id) return 1;
    Vec3 point;
    for (std::size_t axis = 0; axis < 3; ++axis) {
      const auto coordinate = st_ReadDouble(block[k], kIdWidth + axis * kCoordinateWidth, kCoordinateWidth);
      if (!coordinate) return 2;
      point[axis] = *coordinate;
    }
    nodes[*id] = point;
  }
  return 0;
}

/// Reads `count` values from the block's lines at `line`, eight ten-character columns a line, and moves past them.
template <class Value, class Read>
bool st_ReadList(const Block& block, std::size_t& line, std::size_t count, std::vector<Value>& values, Read read) {
  values.reserve(count);
  while (values.size() < count) {
    if (line >= block.size()) return false;
    for (std::size_t k = 0; k < kValuesPerLine && values.size() < count; ++k) {
      const auto value = read(block[line], k * kFieldWidth, kFieldWidth);
      if (!value) return false;
      values.push_back(*value);
    }
    ++line;
  }
  return true;
}

std::size_t st_LinesFor(std::size_t count) { return (count + kValuesPerLine - 1) / kValuesPerLine; }

/// @return 0; 1 to 6 for a missing field of the first line; 7 for degrees and counts that make no surface or that
///         need more lines than the block has; 10, 11 or 12 for a missing knot or node id.
long st_ParseShellNurbsPatch(const Block& block, st_PatchRecord& patch) {
  if (block.size() < 3) return 1;
  std::int32_t fields[6];
  for (std::size_t k = 0; k < 6; ++k) {
    const auto value = st_ReadLong(block[1], k * kFieldWidth, kFieldWidth);
    if (!value) return static_cast<long>(k + 1);
    fields[k] = *value;
  }
  patch.patchId = fields[0];
  patch.partId = fields[1];
  patch.countR = fields[2];
  patch.degreeR = fields[3];
  patch.countS = fields[4];
  patch.degreeS = fields[5];

  // Counts from the file decide what is allocated, so they must make a surface and fit the lines that follow.
  if (patch.degreeR < 1 || patch.degreeS < 1 || patch.countR <= patch.degreeR || patch.countS <= patch.degreeS)
    return 7;
  const auto countR = static_cast<std::size_t>(patch.countR), countS = static_cast<std::size_t>(patch.countS);
  const std::size_t knotsR = countR + static_cast<std::size_t>(patch.degreeR) + 1;
  const std::size_t knotsS = countS + static_cast<std::size_t>(patch.degreeS) + 1;
  const std::size_t available = block.size() - 3;
  const std::size_t idLines = st_LinesFor(countR);
  if (st_LinesFor(knotsR) + st_LinesFor(knotsS) > available ||
      idLines > (available - st_LinesFor(knotsR) - st_LinesFor(knotsS)) / countS)
    return 7;

  std::size_t line = 3;
  if (!st_ReadList(block, line, knotsR, patch.knotsR, st_ReadDouble)) return 10;
  if (!st_ReadList(block, line, knotsS, patch.knotsS, st_ReadDouble)) return 11;
  patch.nodeIds.reserve(countR * countS);
  for (std::size_t row = 0; row < countS; ++row) {
    std::vector<std::int32_t> ids;
    if (!st_ReadList(block, line, countR, ids, st_ReadLong)) return 12;
    patch.nodeIds.insert(patch.nodeIds.end(), ids.begin(), ids.end());
  }
  return patch.nodeIds.size() == countR * countS ? 0 : 10;
}

/// @return 0; 10 for a node that the file lacks; 2, 3 or 4 when the surface, its geometry or its entity cannot be
///         made.
long st_CreateSurface(const st_PatchRecord& patch, const std::map<std::int32_t, Vec3>& nodes, _YX_TSUR** tsur) {
  const auto countR = static_cast<std::size_t>(patch.countR), countS = static_cast<std::size_t>(patch.countS);
  // Surfaces keep their control points with s fastest; the file lists them with r fastest.
  std::vector<double> points(4 * countR * countS);
  for (std::size_t i = 0; i < countR; ++i) {
    for (std::size_t j = 0; j < countS; ++j) {
      const auto node = nodes.find(static_cast<std::int32_t>(patch.nodeIds[j * countR + i]));
      if (node == nodes.end()) return 10;
      double* point = &points[4 * (i * countS + j)];
      node->second.CopyTo(point);
      point[3] = 1.0;
    }
  }
  tbx::TbmAutoNfSurfPtr surface;
  if (nfStNURB(patch.degreeR + 1, patch.degreeS + 1, patch.countR, patch.countS, points.data(), patch.knotsR.data(),
               patch.knotsS.data(), surface.Out()) != 0)
    return 2;
  _YX_SURFACE* geometry = nullptr;
  if (yx_CreateSurface(0, 1, 1, 10, 0, surface.Get(), &geometry) != 0) return 3;
  long largest = 0;
  if (yx_mxtsid(&largest) != 0 || yx_cretsr(largest + 1, geometry, tsur) != 0) return 4;
  return 0;
}

long st_CreateFaces(const std::vector<st_PatchRecord>& patches, const std::map<std::int32_t, Vec3>& nodes) {
  double tolerances[3];
  if (yx_GetTol(tolerances) != 0) return 1;
  for (const st_PatchRecord& patch : patches) {
    _YX_BODY* body = nullptr;
    if (yx_ckbdid(patch.partId, &body) != 0 || !body || yx_SetCurrentBody(body) != 0) return 1;
    _YX_TSUR* tsur = nullptr;
    if (const long code = st_CreateSurface(patch, nodes, &tsur)) {
      kLog.FailedWith(code, "st_CreateSurface");
      return 1;
    }
    if (yx_CreateFullBoundaryFace(tolerances, tsur, nullptr) != 0) return 2;
  }
  return 0;
}

long st_Fail(long result, long code, const char* step, int line = __builtin_LINE()) {
  kLog.Clear(mhns::MH_LOG_ERROR, kFunction, code, step, line);
  return result;
}

/// Parses every block of one keyword. @return 0, or the code of the first block that fails.
template <class Parse>
long st_ParseBlocks(const std::vector<Block>& blocks, std::string_view keyword, Parse parse) {
  for (const Block& block : blocks) {
    if (!st_StartsWithKeyword(block.front(), keyword)) continue;
    if (const long code = parse(block)) return code;
  }
  return 0;
}

void st_LogCount(const char* label, long count) { kLog.Info(mhns::Format("%s = %ld", label, count).c_str()); }

}  // namespace

long IgaLSFileReader::Read(const std::string& path, const Option& option, Result* result) {
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    const std::optional<std::vector<Block>> blocks = st_ReadFile(path);
    if (!blocks) return st_Fail(1, 1, "st_ReadFile");

    std::vector<st_PartRecord> parts;
    if (const long code = st_ParseBlocks(*blocks, kPart,
                                         [&](const Block& block) { return st_ParsePart(block, parts.emplace_back()); }))
      return st_Fail(2, code, "st_ParseParts");
    std::map<std::int32_t, Vec3> nodes;
    if (const long code =
            st_ParseBlocks(*blocks, kNode, [&](const Block& block) { return st_ParseNodeBlock(block, nodes); }))
      return st_Fail(3, code, "st_ParseNodes");
    std::vector<st_PatchRecord> patches;
    if (const long code = st_ParseBlocks(*blocks, kShellPatch, [&](const Block& block) {
          return st_ParseShellNurbsPatch(block, patches.emplace_back());
        }))
      return st_Fail(4, code, "st_ParseShellNurbsPatches");

    for (const st_PartRecord& part : parts) {
      _YX_BODY* body = nullptr;
      if (const long code = yx_addbdy(part.partId, -1, -1, &body)) return st_Fail(5, code, "yx_addbdy");
      const std::string name = mhns::Format("%ld_%s", static_cast<long>(part.partId), part.title.c_str());
      if (const long code = yx_SetBodyName(body, name.c_str())) return st_Fail(6, code, "yx_SetBodyName");
    }
    if (const long code = st_CreateFaces(patches, nodes)) return st_Fail(11, code, "st_CreateFaces");

    const mhns::RvDebugLog& debug = option.debugLog;
    if (debug.IsEnableLog()) {
      st_LogCount("#PART", static_cast<long>(parts.size()));
      st_LogCount("#NODE", static_cast<long>(nodes.size()));
      st_LogCount("#ELEMENT_SHELL_NURBS_PATCH", static_cast<long>(patches.size()));
    }
    if (result) {
      result->nodeCount = static_cast<long>(nodes.size());
      result->partCount = static_cast<long>(parts.size());
      result->patchCount = static_cast<long>(patches.size());
    }
    if (debug.IsEnableDetailInfo()) mhns::g_WriteWnfForDebug((debug.GetLogDir() + "/import.wnf").c_str());
    return 0L;
  });
}

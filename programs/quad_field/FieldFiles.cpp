#include "FieldFiles.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <string_view>
#include <system_error>

namespace quadfield {
namespace {

std::string_view NextWord(std::string_view& line) {
  const std::size_t start = line.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) {
    line = {};
    return {};
  }
  const std::size_t end = line.find_first_of(" \t\r", start);
  const std::string_view word =
      line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  line = end == std::string_view::npos ? std::string_view{} : line.substr(end);
  return word;
}

template <typename Number>
bool ParseWhole(std::string_view word, Number& value) {
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  return !word.empty() && error == std::errc() && end == word.data() + word.size();
}

/// The zero-based row of a face corner such as "7", "7/2" or "-1/2/3".
bool ParseCorner(std::string_view word, std::size_t pointCount, std::int32_t& row) {
  word = word.substr(0, word.find('/'));
  long long number = 0;
  if (!ParseWhole(word, number) || number == 0) return false;
  const long long zeroBased = number > 0 ? number - 1 : static_cast<long long>(pointCount) + number;
  if (zeroBased < 0 || zeroBased >= static_cast<long long>(pointCount) ||
      zeroBased > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  row = static_cast<std::int32_t>(zeroBased);
  return true;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

/// Writes every row through `writeRow` and closes the file. @return false when any of it fails.
template <typename Rows, typename WriteRow>
bool WriteRows(const std::string& path, const Rows& rows, WriteRow writeRow) {
  std::FILE* opened = std::fopen(path.c_str(), "w");
  if (!opened) return false;
  File file(opened);
  bool written = true;
  for (const auto& row : rows) written = writeRow(file.get(), row) > 0 && written;
  return std::fclose(file.release()) == 0 && written;
}

/// The shortest text that reads back as the same double, in every locale.
void AppendNumber(std::string& line, double value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof(text), value);
  line.append(text, error == std::errc() ? end : text);
}

int WritePoint(std::FILE* file, const Point& p) {
  std::string line;
  for (int axis = 0; axis < 3; ++axis) {
    if (axis > 0) line += ' ';
    AppendNumber(line, p[axis]);
  }
  line += '\n';
  return std::fputs(line.c_str(), file) >= 0 ? 1 : -1;
}

}  // namespace

bool ReadObj(const std::string& path, TriangleMesh& mesh, std::string& error) {
  mesh = {};
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  std::string text;
  std::size_t lineNumber = 0;
  while (std::getline(in, text)) {
    ++lineNumber;
    std::string_view line = text;
    const std::string_view keyword = NextWord(line);
    const auto fail = [&] {
      error = path + ", line " + std::to_string(lineNumber) + ": cannot be read";
      return false;
    };
    if (keyword == "v") {
      Point p{};
      for (double& coordinate : p) {
        if (!ParseWhole(NextWord(line), coordinate)) return fail();
      }
      mesh.points.push_back(p);
    } else if (keyword == "f") {
      std::vector<std::int32_t> corners;
      for (std::string_view word = NextWord(line); !word.empty(); word = NextWord(line)) {
        std::int32_t row = 0;
        if (!ParseCorner(word, mesh.points.size(), row)) return fail();
        corners.push_back(row);
      }
      if (corners.size() < 3) return fail();
      for (std::size_t k = 1; k + 1 < corners.size(); ++k)
        mesh.faces.push_back({corners[0], corners[k], corners[k + 1]});
    }
  }
  if (in.bad()) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}

bool WriteField(const TriangleMesh& mesh, const CrossField& field, const std::string& fieldPath,
                const std::string& singularityPath, std::string& error) {
  const std::size_t slash = fieldPath.rfind('/');
  const std::string directory = slash == std::string::npos ? std::string() : fieldPath.substr(0, slash + 1);
  const auto writeFace = [](std::FILE* file, const Face& f) {
    return std::fprintf(file, "%d %d %d\n", f[0], f[1], f[2]);
  };
  const auto writeSingularity = [&](std::FILE* file, const Singularity& s) {
    const Face& f = mesh.faces[s.face];
    Point centre{};
    for (int axis = 0; axis < 3; ++axis) {
      centre[axis] = (mesh.points[f[0]][axis] + mesh.points[f[1]][axis] + mesh.points[f[2]][axis]) / 3;
    }
    std::string line = std::to_string(s.face) + ' ' + std::to_string(s.index);
    for (const double coordinate : centre) {
      line += ' ';
      AppendNumber(line, coordinate);
    }
    line += '\n';
    return std::fputs(line.c_str(), file) >= 0 ? 1 : -1;
  };
  const std::pair<std::string, bool> results[] = {
      {directory + "V.txt", WriteRows(directory + "V.txt", mesh.points, WritePoint)},
      {directory + "F.txt", WriteRows(directory + "F.txt", mesh.faces, writeFace)},
      {directory + "N.txt", WriteRows(directory + "N.txt", field.normals, WritePoint)},
      {fieldPath, WriteRows(fieldPath, field.directions, WritePoint)},
      {singularityPath, WriteRows(singularityPath, field.singularities, writeSingularity)},
  };
  for (const auto& [path, written] : results) {
    if (!written) {
      error = "cannot write " + path;
      return false;
    }
  }
  return true;
}

}  // namespace quadfield

#include "DensityMesh.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>

namespace reconstruction {
namespace {

enum class Storage { kAscii, kLittleEndian, kBigEndian };

struct Property {
  std::string name;
  std::string type;
  std::string lengthType;  ///< Empty unless it is a list.
};

struct Element {
  std::string name;
  std::uint64_t count = 0;
  std::vector<Property> properties;
};

std::optional<std::size_t> SizeOf(const std::string& type) {
  static const std::map<std::string, std::size_t> kSizes{{"char", 1},  {"int8", 1},    {"uchar", 1},  {"uint8", 1},
                                                         {"short", 2}, {"int16", 2},   {"ushort", 2}, {"uint16", 2},
                                                         {"int", 4},   {"int32", 4},   {"uint", 4},   {"uint32", 4},
                                                         {"float", 4}, {"float32", 4}, {"double", 8}, {"float64", 8}};
  const auto found = kSizes.find(type);
  return found == kSizes.end() ? std::nullopt : std::optional(found->second);
}

/// Reads the values of the body one at a time, as doubles.
class ValueReader {
 public:
  ValueReader(std::istream& in, Storage storage) : m_in(in), m_storage(storage) {}

  bool Read(const std::string& type, double& value) {
    if (m_storage == Storage::kAscii) return static_cast<bool>(m_in >> value);
    const std::size_t size = *SizeOf(type);
    unsigned char bytes[8];
    if (!m_in.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(size))) return false;
    if ((m_storage == Storage::kBigEndian) != (std::endian::native == std::endian::big))
      std::reverse(bytes, bytes + size);
    value = Decode(type, bytes);
    return true;
  }

 private:
  template <class T>
  static double As(const unsigned char* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return static_cast<double>(value);
  }

  static double Decode(const std::string& type, const unsigned char* bytes) {
    if (type == "char" || type == "int8") return As<std::int8_t>(bytes);
    if (type == "uchar" || type == "uint8") return As<std::uint8_t>(bytes);
    if (type == "short" || type == "int16") return As<std::int16_t>(bytes);
    if (type == "ushort" || type == "uint16") return As<std::uint16_t>(bytes);
    if (type == "int" || type == "int32") return As<std::int32_t>(bytes);
    if (type == "uint" || type == "uint32") return As<std::uint32_t>(bytes);
    if (type == "float" || type == "float32") return As<float>(bytes);
    return As<double>(bytes);
  }

  std::istream& m_in;
  Storage m_storage;
};

bool ReadHeader(std::istream& in, Storage& storage, std::vector<Element>& elements, std::string& error) {
  std::string line;
  if (!std::getline(in, line) || line.substr(0, 3) != "ply") return (error = "not a PLY file"), false;
  bool hasFormat = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    if (keyword == "end_header") {
      if (!hasFormat) return (error = "the header names no format"), false;
      return true;
    }
    if (keyword == "format") {
      std::string mode;
      words >> mode;
      if (mode == "ascii")
        storage = Storage::kAscii;
      else if (mode == "binary_little_endian")
        storage = Storage::kLittleEndian;
      else if (mode == "binary_big_endian")
        storage = Storage::kBigEndian;
      else
        return (error = "unknown format " + mode), false;
      hasFormat = true;
    } else if (keyword == "element") {
      Element element;
      if (!(words >> element.name >> element.count)) return (error = "malformed element: " + line), false;
      elements.push_back(element);
    } else if (keyword == "property") {
      Property property;
      words >> property.type;
      if (property.type == "list") words >> property.lengthType >> property.type;
      words >> property.name;
      if (elements.empty() || property.name.empty() || !SizeOf(property.type) ||
          (!property.lengthType.empty() && !SizeOf(property.lengthType))) {
        return (error = "malformed property: " + line), false;
      }
      elements.back().properties.push_back(property);
    }
  }
  return (error = "the header does not end"), false;
}

bool IsIndexList(const Property& property) {
  return !property.lengthType.empty() && (property.name == "vertex_indices" || property.name == "vertex_index");
}

}  // namespace

bool WriteDensityMesh(const std::string& path, const DensityMesh& mesh) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const bool withDensities = !mesh.densities.empty();
  out << "ply\nformat binary_little_endian 1.0\nelement vertex " << mesh.points.size()
      << "\nproperty float x\nproperty float y\nproperty float z\n"
      << (withDensities ? "property float value\n" : "") << "element face " << mesh.triangles.size()
      << "\nproperty list uchar int vertex_indices\nend_header\n";
  static_assert(std::endian::native == std::endian::little);
  for (std::size_t i = 0; i < mesh.points.size(); ++i) {
    out.write(reinterpret_cast<const char*>(mesh.points[i].data()), 3 * sizeof(float));
    if (withDensities) out.write(reinterpret_cast<const char*>(&mesh.densities[i]), sizeof(float));
  }
  for (const auto& triangle : mesh.triangles) {
    const char corners = 3;
    out.write(&corners, 1);
    for (const std::uint32_t corner : triangle) {
      const auto index = static_cast<std::int32_t>(corner);
      out.write(reinterpret_cast<const char*>(&index), sizeof(index));
    }
  }
  out.close();
  return static_cast<bool>(out);
}

bool ReadDensityMesh(const std::string& path, DensityMesh& mesh, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return (error = "cannot open"), false;
  Storage storage = Storage::kAscii;
  std::vector<Element> elements;
  if (!ReadHeader(in, storage, elements, error)) return false;

  ValueReader reader(in, storage);
  DensityMesh read;
  for (const Element& element : elements) {
    const bool isVertex = element.name == "vertex";
    const bool isFace = element.name == "face";
    if (isVertex) {
      const auto has = [&](const char* name) {
        return std::ranges::any_of(element.properties, [&](const Property& p) { return p.name == name; });
      };
      if (!has("x") || !has("y") || !has("z")) return (error = "the vertices have no coordinates"), false;
    }
    for (std::uint64_t item = 0; item < element.count; ++item) {
      std::array<float, 3> point{};
      std::optional<float> density;
      for (const Property& property : element.properties) {
        double value = 0;
        if (property.lengthType.empty()) {
          if (!reader.Read(property.type, value)) return (error = "the file is cut off"), false;
          if (!isVertex) continue;
          if (property.name == "x") point[0] = static_cast<float>(value);
          if (property.name == "y") point[1] = static_cast<float>(value);
          if (property.name == "z") point[2] = static_cast<float>(value);
          if (property.name == "value") density = static_cast<float>(value);
          continue;
        }
        double length = 0;
        if (!reader.Read(property.lengthType, length) || length < 0) return (error = "the file is cut off"), false;
        std::vector<std::uint32_t> corners;
        for (double k = 0; k < length; ++k) {
          if (!reader.Read(property.type, value)) return (error = "the file is cut off"), false;
          if (!(value >= 0 && value < double(std::numeric_limits<std::uint32_t>::max()))) {
            return (error = "a face names a vertex that does not exist"), false;
          }
          corners.push_back(static_cast<std::uint32_t>(value));
        }
        if (!isFace || !IsIndexList(property)) continue;
        for (std::size_t k = 2; k < corners.size(); ++k)
          read.triangles.push_back({corners[0], corners[k - 1], corners[k]});
      }
      if (!isVertex) continue;
      if (!std::isfinite(point[0]) || !std::isfinite(point[1]) || !std::isfinite(point[2])) {
        return (error = "a vertex is not finite"), false;
      }
      read.points.push_back(point);
      if (density) read.densities.push_back(*density);
    }
  }
  if (!read.densities.empty() && read.densities.size() != read.points.size()) {
    return (error = "only some vertices have a density"), false;
  }
  for (const auto& triangle : read.triangles) {
    for (const std::uint32_t corner : triangle) {
      if (corner >= read.points.size()) return (error = "a face names a vertex that does not exist"), false;
    }
  }
  mesh = std::move(read);
  return true;
}

}  // namespace reconstruction

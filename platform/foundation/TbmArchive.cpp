// A mesh in an archive, all numbers little-endian:
//
//   signature, version
//   vertices, edges, triangles: the index limit, then a record for every index (coordinates, ends, corners); the record
//                               of a dead index holds NaN or -1
//   vertex and triangle normals: whether attached, then the optional values
//   slots: the attachment counter and the number of slots; for each its id, kind, value size, name and optional values
//   a checksum of all this
//
// Optional values are a flag byte for each live element, followed by the value if there is one.
#include "foundation/TbmArchive.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <source_location>
#include <utility>

#include "MeshGeometry.h"
#include "foundation/TbuException.h"

namespace tbx {

void (*g_pfnTbxWpAssertCB)() = nullptr;

namespace {

static_assert(std::endian::native == std::endian::little, "Records are copied as they lie in memory.");

constexpr std::array<char, 8> kSignature{'M', 'h', 'M', 'e', 's', 'h', '\r', '\n'};
constexpr std::uint32_t kVersion = 1;
constexpr char kDamaged[] = "the mesh archive is damaged";

using Float3 = std::array<float, 3>;

void st_Require(bool holds, const char* otherwise, std::source_location where = std::source_location::current()) {
  if (!holds) throw TbuRuntimeError(otherwise, where);
}

/// Moves bytes to or from the file and keeps their FNV-1a checksum.
class Stream {
 public:
  explicit Stream(TbuFile& file) : m_file(file), m_unread(file.GetRemainingLength()) {}

  std::uint64_t checksum() const { return m_checksum; }

  void Write(const void* bytes, std::size_t size) {
    st_Require(m_file.Write(bytes, size), "cannot write the mesh archive");
    Sum(bytes, size);
  }
  template <class T>
  void Put(const T& value) {
    Write(&value, sizeof value);
  }

  /// To be called before any memory is taken on the strength of a number in the file.
  void Expect(std::uint64_t size) const { st_Require(size <= m_unread, "the mesh archive is cut off"); }

  void Read(void* bytes, std::size_t size) {
    Expect(size);
    st_Require(m_file.Read(bytes, size) == size, "cannot read the mesh archive");
    m_unread -= size;
    Sum(bytes, size);
  }
  template <class T>
  T Get() {
    T value;
    Read(&value, sizeof value);
    return value;
  }
  bool GetFlag() { return Get<std::uint8_t>() != 0; }
  std::uint32_t GetCount(std::size_t recordSize) {
    const auto count = Get<std::uint32_t>();
    Expect(std::uint64_t{count} * recordSize);
    return count;
  }

 private:
  void Sum(const void* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      m_checksum = (m_checksum ^ static_cast<const std::uint8_t*>(bytes)[i]) * 0x100000001B3;
    }
  }

  TbuFile& m_file;
  std::uint64_t m_unread;
  std::uint64_t m_checksum = 0xCBF29CE484222325;
};

template <class Record>
void st_PutRecords(Stream& out, const detail::LiveSet& live, const std::vector<Record>& records, const Record& dead) {
  out.Put<std::uint32_t>(live.limit());
  for (int index = 0; index < live.limit(); ++index) out.Put(live.Contains(index) ? records[index] : dead);
}

/// `find(index)` gives the address of an element's value, or null.
template <class Find>
void st_PutOptionalValues(Stream& out, const detail::LiveSet& live, std::size_t size, const Find& find) {
  for (int index = live.After(-1); index != kEndIndex; index = live.After(index)) {
    const void* value = find(index);
    out.Put<std::uint8_t>(value != nullptr);
    if (value) out.Write(value, size);
  }
}

/// `claim(index)` gives the address where an element's value goes.
template <class Claim>
void st_GetOptionalValues(Stream& in, const detail::LiveSet& live, std::size_t size, const Claim& claim) {
  for (int index = live.After(-1); index != kEndIndex; index = live.After(index)) {
    if (!in.GetFlag()) continue;
    in.Expect(size);
    in.Read(claim(index), size);
  }
}

void st_PutNormals(Stream& out, const detail::LiveSet& live, const detail::NormalStore& normals) {
  out.Put<std::uint8_t>(normals.attached);
  if (!normals.attached) return;
  st_PutOptionalValues(out, live, sizeof(Float3),
                       [&](int index) { return normals.valid[index] ? &normals.values[index] : nullptr; });
}

void st_GetNormalValues(Stream& in, const detail::LiveSet& live, detail::NormalStore& normals) {
  st_GetOptionalValues(in, live, sizeof(Float3), [&](int index) {
    normals.valid[index] = 1;
    return &normals.values[index];
  });
}

}  // namespace

class detail::MeshSerializer {
 public:
  static void Store(Stream& out, const TbmTriangleSet& mesh) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    out.Put(kSignature);
    out.Put(kVersion);
    st_PutRecords(out, mesh.m_live[kVertexKind], mesh.m_points, {kNaN, kNaN, kNaN});
    st_PutRecords(out, mesh.m_live[kEdgeKind], mesh.m_ends, {-1, -1});
    st_PutRecords(out, mesh.m_live[kTriangleKind], mesh.m_corners, {-1, -1, -1});
    st_PutNormals(out, mesh.m_live[kVertexKind], mesh.m_vertexNormals);
    st_PutNormals(out, mesh.m_live[kTriangleKind], mesh.m_triangleNormals);
    StoreSlots(out, mesh);
    out.Put(std::uint64_t{out.checksum()});
  }

  static TbmTriangleSet Load(Stream& in) {
    st_Require(in.Get<std::array<char, 8>>() == kSignature, "not a mesh archive");
    st_Require(in.Get<std::uint32_t>() == kVersion, "unknown version of the mesh archive");
    TbmTriangleSet mesh;
    LoadVertices(in, mesh);
    LoadEdges(in, mesh);
    LoadTriangles(in, mesh);
    if (in.GetFlag() && mesh.AttachVertexNormalData()) {
      st_GetNormalValues(in, mesh.m_live[kVertexKind], mesh.m_vertexNormals);
    }
    if (in.GetFlag() && mesh.AttachTriangleNormalData()) {
      st_GetNormalValues(in, mesh.m_live[kTriangleKind], mesh.m_triangleNormals);
    }
    LoadSlots(in, mesh);
    const std::uint64_t checksum = in.checksum();
    st_Require(in.Get<std::uint64_t>() == checksum, kDamaged);
    return mesh;
  }

 private:
  static void StoreSlots(Stream& out, const TbmTriangleSet& mesh) {
    out.Put<std::uint32_t>(mesh.m_attachCount);
    out.Put<std::uint32_t>(mesh.GetWorkDataCount());
    for (const WorkDataSlot& slot : mesh.m_slots) {
      if (!slot.attached()) continue;
      out.Put<std::uint32_t>(slot.id());
      out.Put<std::uint32_t>(slot.kind());
      out.Put<std::uint32_t>(slot.valueSize());
      out.Put<std::uint32_t>(slot.name().size());
      out.Write(slot.name().data(), slot.name().size());
      st_PutOptionalValues(out, mesh.m_live[slot.kind()], slot.valueSize(), [&](int at) { return slot.Find(at); });
    }
  }

  static void LoadVertices(Stream& in, TbmTriangleSet& mesh) {
    const std::uint32_t limit = in.GetCount(sizeof(Float3));
    mesh.MakeRoom(kVertexKind, limit);
    for (std::uint32_t vertex = 0; vertex < limit; ++vertex) {
      const auto point = in.Get<Float3>();
      mesh.AppendVertex(point, IsFinitePoint(point.data()));
    }
  }

  static void LoadEdges(Stream& in, TbmTriangleSet& mesh) {
    const std::uint32_t limit = in.GetCount(sizeof(std::array<int, 2>));
    mesh.MakeRoom(kEdgeKind, limit);
    for (std::uint32_t edge = 0; edge < limit; ++edge) {
      const auto [a, b] = in.Get<std::array<int, 2>>();
      const bool alive = a >= 0;
      st_Require(!alive || (a != b && mesh.IsValidVertex(a) && mesh.IsValidVertex(b) && mesh.FindEdge(a, b) < 0),
                 kDamaged);
      mesh.AppendEdge({a, b}, alive);
    }
  }

  static void LoadTriangles(Stream& in, TbmTriangleSet& mesh) {
    const std::uint32_t limit = in.GetCount(sizeof(std::array<int, 3>));
    mesh.MakeRoom(kTriangleKind, limit);
    for (std::uint32_t triangle = 0; triangle < limit; ++triangle) {
      const auto corners = in.Get<std::array<int, 3>>();
      const bool alive = corners[0] >= 0;
      std::array<int, 3> edges;
      for (int k = 0; k < 3; ++k) edges[k] = mesh.FindEdge(corners[k], corners[(k + 1) % 3]);
      st_Require(!alive || std::ranges::min(edges) >= 0, kDamaged);
      mesh.AppendTriangle(corners, edges, alive);
    }
    for (const int edge : mesh.Edges()) st_Require(!mesh.TrianglesOfEdge(edge).empty(), kDamaged);
  }

  static void LoadSlots(Stream& in, TbmTriangleSet& mesh) {
    mesh.m_attachCount = in.Get<std::uint32_t>();
    for (auto remaining = in.Get<std::uint32_t>(); remaining > 0; --remaining) {
      const auto [id, kind, valueSize] = in.Get<std::array<std::int32_t, 3>>();
      std::string name(in.GetCount(1), '\0');
      in.Read(name.data(), name.size());

      const std::size_t place = id % TbmTriangleSet::kMaxSlots;
      st_Require(id > 0 && place >= mesh.m_slots.size() && valueSize > 0, kDamaged);
      st_Require(kind >= kVertexKind && kind <= kTriangleKind, kDamaged);
      mesh.m_slots.resize(place);
      WorkDataSlot& slot = mesh.m_slots.emplace_back(id, kind, std::move(name), valueSize);
      slot.Cover(mesh.m_room[kind]);
      st_GetOptionalValues(in, mesh.m_live[kind], valueSize, [&](int index) { return slot.Claim(index); });
    }
  }
};

TbmArchive::TbmArchive(TbuFile& file, Mode mode) : m_file(&file), m_mode(mode) {}

TbmArchive& TbmArchive::operator<<(const TbmTriangleSet& mesh) {
  st_Require(m_file && m_mode == kStore, "the archive is not open for storing");
  Stream out(*m_file);
  detail::MeshSerializer::Store(out, mesh);
  return *this;
}

TbmArchive& TbmArchive::operator>>(TbmTriangleSet& mesh) {
  st_Require(m_file && m_mode == kLoad, "the archive is not open for loading");
  Stream in(*m_file);
  mesh = detail::MeshSerializer::Load(in);
  return *this;
}

void TbmArchive::Close() {
  TbuFile* const file = std::exchange(m_file, nullptr);
  st_Require(!file || m_mode != kStore || file->Flush(), "cannot write the mesh archive");
}

}  // namespace tbx

// The run of the field program and the reading of its result.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <string_view>
#include <system_error>

#include "foundation/TbmTriangleSet.h"
#include "foundation/TbmWpMultiTriangleCreator.h"
#include "foundation/TbuTemporaryDirectory.h"
#include "mh_io/MhwMt2Obj.h"
#include "mh_polygon/MhDirectedVertex.h"
#include "mh_polygon/MhExternalProgram.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/MhQuadFaceGenerator.h"
#include "reverse/quad_layout/FieldResult.h"
#include "system/System.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhQuadFaceGenerator");

constexpr const char* kProgramVariable = "CRV_REVERSE_QUAD_OPT_EXE";
constexpr const char* kWorkVariable = "CRV_REVERSE_QUAD_OPT_WORK";
constexpr const char* kTemporaryParentVariable = "ZAR_TEMP_DIR";
constexpr const char* kDefaultProgram = "Reverse/VODur.exe";

/// The scale passed to the program is this multiple of the edge length at this share of the sorted lengths.
constexpr double kScaleOfEdgeLength = 3.0;
constexpr double kScaleQuantile = 0.35;
/// The scale is raised until no more than this many of its squares fall on a triangle.
constexpr double kQuadsPerTriangle = 5.0;
/// Border vertices whose faces span more than this are concave corners.
constexpr double kConcaveCornerDegrees = 225.0;
constexpr double kAngleTolerance = 1e-12;

/// The mark of a missing directed edge.
constexpr std::uint32_t kInvalid = std::numeric_limits<std::uint32_t>::max();

/// Writes the name with " Start" at the beginning of a scope and with " End" at its end.
class st_BlockLog {
 public:
  explicit st_BlockLog(std::string name) : m_name(std::move(name)) { kLog.Info((m_name + " Start").c_str()); }
  st_BlockLog(const st_BlockLog&) = delete;
  st_BlockLog& operator=(const st_BlockLog&) = delete;
  ~st_BlockLog() {
    kLog.Guarded("st_BlockLog::~st_BlockLog", [&] { kLog.Info((m_name + " End").c_str()); });
  }

 private:
  std::string m_name;
};

/// The exchange files in the work directory.
struct st_ExchangeFiles {
  explicit st_ExchangeFiles(const std::string& directory)
      : mesh(directory + "/test.obj"),
        constraints(directory + "/const.txt"),
        singularities(directory + "/singularity.txt"),
        faces(directory + "/F.txt"),
        points(directory + "/V.txt"),
        normals(directory + "/N.txt"),
        field(directory + "/field.txt") {}

  std::string mesh, constraints, singularities, faces, points, normals, field;
};

/// A table of rows of `Columns` numbers; a line that does not begin with that many numbers is passed over.
template <class Number, std::size_t Columns>
std::optional<std::vector<std::array<Number, Columns>>> st_ReadTable(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::array<Number, Columns>> rows;
  std::string line;
  while (mhns::ReadLine(in, line)) {
    std::string_view rest = line;
    std::array<Number, Columns> row{};
    if (std::all_of(row.begin(), row.end(),
                    [&](Number& value) { return mhns::ParseNumber(mhns::NextWord(rest), value); })) {
      rows.push_back(row);
    }
  }
  if (in.bad()) return std::nullopt;
  return rows;
}

/// The singular faces, later lines replacing earlier ones: "face index x y z", of which the point is not used.
std::map<std::int32_t, std::int32_t> st_ReadSingularities(const std::string& path) {
  std::map<std::int32_t, std::int32_t> singularities;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (in && mhns::ReadLine(in, line)) {
    std::string_view rest = line;
    std::int32_t face = 0, index = 0;
    double x = 0, y = 0, z = 0;
    if (mhns::NextNumbers(rest, face, index, x, y, z)) singularities[face] = index;
  }
  return singularities;
}

/// The output of the program in memory.
struct st_DirectionField {
  std::vector<std::array<std::int32_t, 3>> faces;
  std::vector<std::array<double, 3>> points, normals, directions;
};

std::optional<st_DirectionField> LF_ReadDirectionField(const st_ExchangeFiles& files) {
  st_DirectionField field;
  auto faces = st_ReadTable<std::int32_t, 3>(files.faces);
  if (!faces) return std::nullopt;
  field.faces = std::move(*faces);
  for (auto [path, table] : {std::pair(&files.points, &field.points), std::pair(&files.normals, &field.normals),
                             std::pair(&files.field, &field.directions)}) {
    auto rows = st_ReadTable<double, 3>(*path);
    if (!rows) return std::nullopt;
    *table = std::move(*rows);
  }
  return field;
}

/// Directed edge 3 f + c runs from corner c of face f to corner c + 1.
struct st_DirectedEdges {
  std::vector<std::uint32_t> vertexToEdge;  ///< One outgoing edge of each vertex.
  std::vector<std::uint32_t> opposite;
  std::vector<bool> boundary;
  std::vector<bool> nonManifold;
};

std::uint32_t st_Next(std::uint32_t edge) { return edge - edge % 3 + (edge % 3 + 1) % 3; }
std::uint32_t st_Previous(std::uint32_t edge) { return edge - edge % 3 + (edge % 3 + 2) % 3; }

st_DirectedEdges st_BuildDirectedEdges(const std::vector<std::array<std::int32_t, 3>>& faces, std::size_t vertexCount) {
  const std::size_t edgeCount = 3 * faces.size();
  const auto from = [&](std::uint32_t edge) { return static_cast<std::uint32_t>(faces[edge / 3][edge % 3]); };
  const auto to = [&](std::uint32_t edge) { return from(st_Next(edge)); };

  // The outgoing edges of each vertex, chained through a flat array.
  st_DirectedEdges result;
  result.vertexToEdge.assign(vertexCount, kInvalid);
  std::vector<std::uint32_t> nextOutgoing(edgeCount, kInvalid);
  for (std::uint32_t edge = 0; edge < edgeCount; ++edge) {
    const std::uint32_t current = from(edge), next = to(edge);
    // Compared unsigned, so that negative indices fail as well.
    if (current >= vertexCount || next >= vertexCount) {
      kLog.Throw("vertex reference is out of range");
    }
    if (current == next) continue;
    nextOutgoing[edge] = result.vertexToEdge[current];
    result.vertexToEdge[current] = edge;
  }

  result.nonManifold.assign(vertexCount, false);
  result.opposite.assign(edgeCount, kInvalid);
  for (std::uint32_t edge = 0; edge < edgeCount; ++edge) {
    const std::uint32_t current = from(edge), next = to(edge);
    if (current == next) continue;
    std::uint32_t candidate = kInvalid;
    bool ambiguous = false;
    for (std::uint32_t other = result.vertexToEdge[next]; other != kInvalid; other = nextOutgoing[other]) {
      if (to(other) != current) continue;
      if (candidate == kInvalid) {
        candidate = other;
      } else {
        ambiguous = true;
      }
    }
    if (ambiguous) {
      result.nonManifold[current] = result.nonManifold[next] = true;
      candidate = kInvalid;
    }
    if (candidate != kInvalid && edge < candidate) {
      result.opposite[edge] = candidate;
      result.opposite[candidate] = edge;
    }
  }

  result.boundary.assign(vertexCount, false);
  for (std::size_t vertex = 0; vertex < vertexCount; ++vertex) {
    const std::uint32_t start = result.vertexToEdge[vertex];
    if (start == kInvalid) continue;
    if (result.nonManifold[vertex]) {
      result.vertexToEdge[vertex] = kInvalid;
      continue;
    }
    std::uint32_t edge = start, smallest = start;
    while (true) {
      smallest = std::min(smallest, edge);
      const std::uint32_t turned = result.opposite[st_Previous(edge)];
      if (turned == kInvalid) {
        result.boundary[vertex] = true;
        result.vertexToEdge[vertex] = edge;
        break;
      }
      edge = turned;
      if (edge == start) {
        result.vertexToEdge[vertex] = smallest;
        break;
      }
    }
  }
  return result;
}

/// The sum of the angles of the faces round a vertex, measured in the plane normal to the vertex's normal.
double st_CornerAngle(const st_DirectionField& field, const st_DirectedEdges& edges, std::size_t vertex) {
  const std::uint32_t start = edges.vertexToEdge[vertex];
  if (start == kInvalid || !edges.boundary[vertex]) return 2 * std::numbers::pi;
  const Vec3 normal = Vec3::From(field.normals[vertex].data());
  const Vec3 corner = Vec3::From(field.points[vertex].data());
  const auto projected = [&](std::int32_t other) {
    const Vec3 along = Vec3::From(field.points[other].data()) - corner;
    const double length = Dot(normal, normal);
    return length > 0 ? along - normal * (Dot(normal, along) / length) : along;
  };
  const auto angleAt = [&](std::uint32_t edge) {
    const auto& face = field.faces[edge / 3];
    double angle = 0;
    hxVecRad(kAngleTolerance, projected(face[(edge % 3 + 1) % 3]), projected(face[(edge % 3 + 2) % 3]), &angle);
    return angle;
  };

  // Both ways round from the stored edge, each until the border.
  double sum = 0;
  std::uint32_t edge = start;
  do {
    sum += angleAt(edge);
    const std::uint32_t across = edges.opposite[edge];
    edge = across == kInvalid ? kInvalid : st_Next(across);
  } while (edge != kInvalid && edge != start);
  if (edge == start) return sum;
  for (edge = edges.opposite[st_Previous(start)]; edge != kInvalid && edge != start;
       edge = edges.opposite[st_Previous(edge)]) {
    sum += angleAt(edge);
  }
  return sum;
}

/// The length that the program takes as its scale.
std::optional<double> st_Scale(const tbx::TbmTriangleSet& mesh) {
  std::vector<double> lengths;
  for (const auto edge : mesh.Edges()) {
    tbx::TbmIndex ends[2];
    double a[3], b[3];
    if (!mesh.GetVertexFromEdge(edge, ends) || !mesh.GetVertexCoord(ends[0], a) || !mesh.GetVertexCoord(ends[1], b)) {
      continue;
    }
    lengths.push_back(Length(Vec3::From(a) - Vec3::From(b)));
  }
  if (lengths.empty()) return std::nullopt;
  std::sort(lengths.begin(), lengths.end());
  double scale =
      kScaleOfEdgeLength * lengths[static_cast<std::size_t>(kScaleQuantile * static_cast<double>(lengths.size()))];

  double doubleArea = 0;
  std::size_t triangles = 0;
  for (const auto triangle : mesh.Triangles()) {
    tbx::TbmIndex corners[3];
    double p[3][3];
    if (!mesh.GetVertexFromTriangle(triangle, corners)) continue;
    for (int k = 0; k < 3; ++k) mesh.GetVertexCoord(corners[k], p[k]);
    doubleArea += Length(Cross(Vec3::From(p[1]) - Vec3::From(p[0]), Vec3::From(p[2]) - Vec3::From(p[0])));
    ++triangles;
  }
  if (triangles > 0 && scale > 0 &&
      std::floor(doubleArea / (scale * scale)) / static_cast<double>(triangles) > kQuadsPerTriangle) {
    scale = std::sqrt(doubleArea / (static_cast<double>(triangles) * kQuadsPerTriangle));
  }
  return scale;
}

/// An earlier run's results must not be taken for those of this one.
bool st_RemoveEarlierResults(const st_ExchangeFiles& files) {
  for (const std::string* path : {&files.singularities, &files.faces, &files.points, &files.normals, &files.field}) {
    std::error_code error;
    std::filesystem::remove(*path, error);
    if (error || std::filesystem::exists(*path, error)) return false;
  }
  return true;
}

/// The arguments as one line, for the log only: the program never sees a shell.
std::string st_CommandText(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) {
    if (!text.empty()) text += ' ';
    text += argument.find_first_of(" \t\"") == std::string::npos ? argument : '"' + argument + '"';
  }
  return text;
}

/// Whether the output holds together: every normal and direction has its point, every corner and singular face is a
/// row, and there is something at all.
bool st_IsConsistent(const st_DirectionField& field, const std::map<std::int32_t, std::int32_t>& singularities) {
  if (field.points.empty() || field.faces.empty()) return false;
  if (field.normals.size() < field.points.size() || field.directions.size() < field.points.size()) return false;
  for (const auto& [face, index] : singularities) {
    if (static_cast<std::uint32_t>(face) >= field.faces.size()) return false;
  }
  return true;
}

}  // namespace

namespace mhns::quadlayout {

long ReadFieldResult(const std::string& directory, bool boundary, tbx::TbmTriangleSet* pOutputMesh,
                     std::vector<MhDirectedVertex>& vDV, std::map<int, long>& mapVtx2DV,
                     std::vector<std::pair<int, int>>& vEV, std::vector<int>& vConcaveVtx) {
  MH_VERIFY(pOutputMesh != nullptr);
  const st_ExchangeFiles files(directory);
  const std::map<std::int32_t, std::int32_t> singularities = st_ReadSingularities(files.singularities);
  const std::optional<st_DirectionField> field = LF_ReadDirectionField(files);
  if (!field || !st_IsConsistent(*field, singularities)) {
    kLog.Failed("LF_ReadDirectionField");
    return 2L;
  }
  const std::size_t vertexCount = field->points.size();
  const st_DirectedEdges edges = st_BuildDirectedEdges(field->faces, vertexCount);

  std::vector<std::size_t> concave;
  if (boundary) {
    for (std::size_t vertex = 0; vertex < vertexCount; ++vertex) {
      if (edges.boundary[vertex] &&
          st_CornerAngle(*field, edges, vertex) * 180 / std::numbers::pi > kConcaveCornerDegrees) {
        concave.push_back(vertex);
      }
    }
  }

  // The mesh, with the numbers of its vertices and triangles in row order.
  tbx::TbmWpMultiTriangleCreator creator(false, -1, -1);
  creator.SetSize(static_cast<tbx::TbmIndex>(field->faces.size()), static_cast<tbx::TbmIndex>(vertexCount));
  for (std::size_t row = 0; row < vertexCount; ++row) {
    const auto& p = field->points[row];
    creator.SetPoint(static_cast<tbx::TbmIndex>(row), static_cast<float>(p[0]), static_cast<float>(p[1]),
                     static_cast<float>(p[2]));
  }
  for (std::size_t row = 0; row < field->faces.size(); ++row) {
    const auto& f = field->faces[row];
    creator.SetTriangle(static_cast<tbx::TbmIndex>(row), f[0], f[1], f[2]);
  }
  std::vector<tbx::TbmIndex> vertexIds, triangleIds;
  MH_VERIFY(creator.Create(pOutputMesh, &vertexIds, &triangleIds));

  if (!pOutputMesh->HasVertexNormalData()) pOutputMesh->AttachVertexNormalData();
  for (std::size_t row = 0; row < vertexCount; ++row) {
    const auto& n = field->normals[row];
    const float normal[3] = {static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])};
    if (vertexIds[row] >= 0) pOutputMesh->SetVertexNormal(vertexIds[row], normal);
  }
  for (std::size_t row = 0; row < vertexCount; ++row) {
    if (vertexIds[row] < 0) continue;  // A point that the mesh cannot hold carries no field.
    MhDirectedVertex directed(MhwVertexP(pOutputMesh, vertexIds[row]));
    const Vec3 normal = directed.m_vertex.normal();
    directed.SetNormal(normal.data());
    directed.SetExtendDir(field->directions[row].data());
    mapVtx2DV[static_cast<int>(vertexIds[row])] = static_cast<long>(vDV.size());
    vDV.push_back(directed);
  }
  for (const auto& [face, index] : singularities) {
    if (triangleIds[face] >= 0) vEV.emplace_back(static_cast<int>(triangleIds[face]), index);
  }
  for (const std::size_t vertex : concave) {
    if (vertexIds[vertex] >= 0) vConcaveVtx.push_back(static_cast<int>(vertexIds[vertex]));
  }
  return 0L;
}

}  // namespace mhns::quadlayout

MhQuadFaceGenerator::~MhQuadFaceGenerator() = default;

void MhQuadFaceGenerator::GetParameters(std::string* exe, std::string* workDir) {
  kLog.Traced("MhQuadFaceGenerator::GetParameters", [&] {
    const auto variable = [](const char* name) -> std::string {
      const char* value = std::getenv(name);
      return value != nullptr ? value : "";
    };
    if (exe != nullptr) {
      const std::optional<std::string> host = sys::GetExecutablePath();
      if (!host) kLog.Throw("GetModuleFileNameA");
      const std::string chosen = variable(kProgramVariable);
      *exe = chosen.empty() ? tbx::TbuFilePath(*host).GetDirectory() + kDefaultProgram : chosen;
    }
    if (workDir != nullptr) *workDir = variable(kWorkVariable);
  });
}

long MhQuadFaceGenerator::OptimizeCrossField(tbx::TbmTriangleSet* pInputMesh, const std::string& strExe,
                                             const std::string& strWorkDir, tbx::TbmTriangleSet* pOutputMesh,
                                             bool bBoundary, std::vector<MhDirectedVertex>& vDV,
                                             std::map<int, long>& mapVtx2DV, std::vector<std::pair<int, int>>& vEV,
                                             std::vector<int>& vConcaveVtx) {
  const st_BlockLog blockLog("MhQuadFaceGenerator::OptimizeCrossField");
  return kLog.Guarded("MhQuadFaceGenerator::OptimizeCrossField", 99L, [&]() -> long {
    MH_VERIFY(pInputMesh != nullptr && pOutputMesh != nullptr);

    // The work directory. It is also the program's own directory, so a relative one is made absolute.
    tbx::TbuTemporaryDirectory temporary(kTemporaryParentVariable);
    std::string directory = strWorkDir;
    if (directory.empty()) {
      if (!temporary.Open()) return kLog.FailedWith(1, "TbuTemporaryDirectory::Open");
      directory = temporary.GetDirectoryPath().str();
    }
    std::error_code error;
    directory = std::filesystem::absolute(directory, error).string();
    if (error) return kLog.FailedWith(1, "std::filesystem::absolute");
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    const st_ExchangeFiles files(directory);

    if (!st_RemoveEarlierResults(files)) return kLog.FailedWith(1, "st_RemoveEarlierResults");
    if (!MhwMt2Obj(pInputMesh).Write(files.mesh.c_str(), false)) return kLog.FailedWith(1, "MhwMt2Obj::Write");
    const std::optional<double> scale = st_Scale(*pInputMesh);
    if (!scale) return kLog.FailedWith(1, "the mesh has no edge");

    std::vector<std::string> arguments{strExe, files.mesh, "-d"};
    if (bBoundary) arguments.emplace_back("-b");
    for (const std::string& piece : {std::string("-C"), files.constraints, std::string("-r"), std::string("4"),
                                     std::string("-p"), std::string("4"), std::string("-s"), mhns::Format("%f", *scale),
                                     std::string("-T"), files.singularities, std::string("-O"), files.field}) {
      arguments.push_back(piece);
    }
    if (!mhns::g_ExecProcess(arguments, directory, false)) {
      // The launcher starts nothing once the job is being cancelled, and ends a program that is running then.
      if (mhns::Cancelled()) return kCrossFieldCancelled;
      const std::string message = mhns::Format("g_ExecProcess error : command=(%s) workdir=(%s)",
                                               st_CommandText(arguments).c_str(), directory.c_str());
      kLog.Failed(message.c_str());
      return 1L;
    }
    return mhns::quadlayout::ReadFieldResult(directory, bBoundary, pOutputMesh, vDV, mapVtx2DV, vEV, vConcaveVtx);
  });
}

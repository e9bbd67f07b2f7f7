#include "Files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "BodyElements.h"
#include "Job.h"
#include "Terminal.h"
#include "foundation/TbuStdioFile.h"
#include "foundation/WMatrix4.h"
#include "kernel/Bodies.h"
#include "kernel/Memory.h"
#include "kernel/ModelFile.h"
#include "kernel/UvCurves.h"
#include "mh_io/MhObj2Mt.h"
#include "mh_io/MhPly2Mp.h"
#include "mh_io/MhPly2Mt.h"
#include "mh_io/MhSinglePrecision.h"
#include "mh_io/MhStl2Mt.h"
#include "mh_io/MhwMt2Obj.h"
#include "mh_io/MhwMt2Ply.h"
#include "mh_io/MhwMt2Stl.h"
#include "mh_points/MhReadPtx.h"
#include "mh_polygon/MhPDQ.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/IgaLSFileWriter.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using tbx::TbmTriangleSet;

constexpr mhns::LogSource kLog("host/Files");

constexpr std::uint32_t kPointsPerChunk = 1 << 16;
constexpr char kUnknownMeshFormat[] = "the name of a mesh has to end in .stl, .ply or .obj";

struct MeshFormat {
  std::string_view extension;
  const char* description;
  bool (*read)(const char* path, TbmTriangleSet* mesh);
  bool (*write)(MhwMultiTriangle& mesh, const char* path);
};

constexpr MeshFormat kMeshFormats[] = {
    {".stl", "STL file", [](const char* path, TbmTriangleSet* mesh) { return MhStl2Mt(path).ConvStl2WpDefMt(mesh); },
     [](MhwMultiTriangle& mesh, const char* path) {
       // Whatever normals a job has left behind may be stale.
       mesh.DetachTriangleNormalData();
       return mesh.AttachTriangleNormalData() && MhwMt2Stl(&mesh).ConvMt2Stl(path);
     }},
    {".ply", "PLY file of triangles",
     [](const char* path, TbmTriangleSet* mesh) { return MhPly2Mt(path).ConvPly2WpDefMt(mesh); },
     [](MhwMultiTriangle& mesh, const char* path) { return MhwMt2Ply(&mesh).ConvMt2Ply(path, nullptr); }},
    {".obj", "OBJ file of triangles and quadrilaterals",
     [](const char* path, TbmTriangleSet* mesh) { return MhObj2Mt().Read(path, mesh); },
     [](MhwMultiTriangle& mesh, const char* path) { return MhwMt2Obj(&mesh).Write(path, false); }},
};

std::string st_ExtensionOf(const std::string& path) {
  std::string extension = fs::path(path).extension().string();
  std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
  return extension;
}

/// Null for an unknown extension.
const MeshFormat* st_MeshFormatOf(const std::string& path) {
  const auto found = std::ranges::find(kMeshFormats, st_ExtensionOf(path), &MeshFormat::extension);
  return found == std::end(kMeshFormats) ? nullptr : found;
}

std::string st_WithSystemError(const std::string& cause) {
  return errno == 0 ? cause : cause + " (" + std::generic_category().message(errno) + ')';
}

Failure st_Malformed(const std::string& path, const std::string& description) {
  return {path, "is damaged, cut off or no " + description};
}

/// The readers answer only yes or no, so the causes that lie outside the content are found here. The readers open a
/// file more than once and take its length for a bound, so a pipe or a device is refused.
void st_CheckInput(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (fs::exists(status) && !fs::is_regular_file(status)) throw Failure(path, "is no regular file");
  errno = 0;
  tbx::TbuStdioFile file(path.c_str(), "rb");
  char first;
  if (file.Read(&first, 1) == 0) throw Failure(path, file.HasFailed() ? st_WithSystemError("cannot read") : "is empty");
}

bool st_AppendAll(tbx::TbmWpPointReader& reader, Points& points) {
  for (bool end = false; !end;) {
    const std::size_t known = points.positions.size();
    const auto resize = [&](std::size_t added) {
      points.positions.resize(known + 3 * added);
      if (reader.IsUseNormal()) points.normals.resize(known + 3 * added);
    };
    std::uint32_t count = kPointsPerChunk;
    resize(count);
    float* normals = reader.IsUseNormal() ? &points.normals[known] : nullptr;
    if (!reader.Read(&count, &points.positions[known], normals, nullptr, nullptr, &end)) return false;
    resize(count);
  }
  return true;
}

/// Standard output holds only results, but the PLY reader of points reports a damaged value there. While this lives,
/// what is written to standard output is held back; then it goes to the log, since the failure says what went wrong.
class StandardOutputToLog {
 public:
  StandardOutputToLog() : m_held(std::tmpfile()) {
    std::fflush(stdout);
    m_saved = m_held ? dup(STDOUT_FILENO) : -1;
    if (m_saved >= 0 && dup2(fileno(m_held), STDOUT_FILENO) < 0) {
      close(m_saved);
      m_saved = -1;
    }
  }
  StandardOutputToLog(const StandardOutputToLog&) = delete;
  StandardOutputToLog& operator=(const StandardOutputToLog&) = delete;
  ~StandardOutputToLog() {
    std::fflush(stdout);
    if (m_saved >= 0) {
      dup2(m_saved, STDOUT_FILENO);
      close(m_saved);
    }
    if (!m_held) return;
    std::rewind(m_held);
    std::string text;
    for (int c; (c = std::fgetc(m_held)) != EOF;) text += static_cast<char>(c);
    std::fclose(m_held);
    if (!text.empty()) kLog.Info(text.c_str());
  }

 private:
  std::FILE* m_held;
  int m_saved = -1;
};

bool st_ReadPly(const std::string& path, Points& points) {
  const StandardOutputToLog diverted;
  MhPly2Mp reader(path, false);
  return st_AppendAll(reader, points);
}

bool st_ReadPtx(const std::string& path, Points& points) {
  MhPointReaderForWp reader(path.c_str());
  if (!reader.OpenFile(path.c_str())) return false;
  reader.SetImportDir(MhPointReaderForWp::MH_IMPORT_PTX_DIR_COLUMN);  // A cloud has no use for the grid.
  for (;; reader.Reset()) {
    reader.GetPointNum();
    if (reader.IsFileEOF()) return true;
    double placement[4][4];
    const std::size_t first = points.positions.size();
    if (!reader.GetTransMatrix(placement) || !st_AppendAll(reader, points)) return false;
    WMatrix4 toWorld;
    toWorld.SetElements(placement);
    for (std::size_t i = first; i < points.positions.size(); i += 3) {
      toWorld.TransformPoint(Vec3::From(&points.positions[i])).CopyTo(&points.positions[i]);
    }
  }
}

const MeshFormat& st_OutputFormatOf(const std::string& path) {
  const MeshFormat* format = st_MeshFormatOf(path);
  if (!format) throw UsageError(path + ": " + kUnknownMeshFormat);
  return *format;
}

}  // namespace

PendingFile::PendingFile(const std::string& output) : m_output(output) {
  std::error_code error;
  const fs::file_status status = fs::status(output, error);
  if (fs::exists(status) && !fs::is_regular_file(status)) throw Failure(output, "is no regular file");
  m_target = fs::exists(status) ? fs::canonical(output) : fs::path(output);  // A link stays a link.

  for (int attempt = 0;; ++attempt) {
    m_path = m_target.parent_path() / (".mh-host-" + std::to_string(attempt) + ".partial");
    if (tbx::TbuStdioFile(m_path.c_str(), "wbx").IsOpen()) break;
    if (errno != EEXIST) throw Failure(output, st_WithSystemError("cannot write"));
  }
  SetFileToRemoveOnInterrupt(m_path);
  if (fs::exists(status)) fs::permissions(m_path, status.permissions() | fs::perms::owner_write, error);
}

PendingFile::~PendingFile() {
  SetFileToRemoveOnInterrupt("");
  std::error_code ignored;
  if (!m_path.empty()) fs::remove(m_path, ignored);
}

void PendingFile::Commit() {
  // Once renamed, the name may be another job's.
  SetFileToRemoveOnInterrupt("");
  std::error_code error;
  fs::rename(m_path, m_target, error);
  if (error) throw Failure(m_output, "cannot write (" + error.message() + ')');
  m_path.clear();
}

TbmTriangleSet LoadMesh(const std::string& path) {
  st_CheckInput(path);
  const MeshFormat* format = st_MeshFormatOf(path);
  if (!format) throw Failure(path, kUnknownMeshFormat);
  TbmTriangleSet mesh;
  if (!format->read(path.c_str(), &mesh)) throw st_Malformed(path, format->description);
  if (const long long joined = mhns::g_SidesJoinedByRounding()) {
    throw Failure(path, mhns::Format("loses %lld sides of triangles to rounding in single precision, which puts their "
                                     "ends at one point; move it nearer the origin",
                                     joined));
  }
  if (mesh.Triangles().empty()) throw Failure(path, "holds no triangles");
  // A point that no triangle uses is no part of the surface, but it would widen the bounds from which the jobs take
  // their defaults and tolerances.
  MhwMultiTriangle surface(&mesh);
  MhPDQ(surface).RemoveUnusedVertices();
  StopIfInterrupted(path);
  return mesh;
}

Points LoadPoints(const std::string& path) {
  st_CheckInput(path);
  const std::string extension = st_ExtensionOf(path);
  Points points;
  if (extension == ".ply") {
    if (!st_ReadPly(path, points)) throw st_Malformed(path, "PLY file of points");
  } else if (extension == ".ptx") {
    if (!st_ReadPtx(path, points)) throw st_Malformed(path, "PTX file");
  } else {
    throw Failure(path, "the name of a point file has to end in .ply or .ptx");
  }
  if (points.size() == 0) throw Failure(path, "holds no points");
  StopIfInterrupted(path);
  return points;
}

void CheckOutput(const std::string& path) {
  st_OutputFormatOf(path);
  const PendingFile trial(path);
}

/// How many vertices of triangles lie exactly where another one does.
std::size_t st_CountCoincidentVertices(const TbmTriangleSet& mesh) {
  std::vector<std::array<float, 3>> points;
  for (const int vertex : mesh.Vertices()) {
    if (mesh.TrianglesOfVertex(vertex).empty()) continue;  // Not written.
    std::array<float, 3> point = mesh.Point(vertex);
    for (float& coordinate : point) coordinate += 0.0f;  // -0 is +0.
    points.push_back(point);
  }
  std::ranges::sort(points);
  return static_cast<std::size_t>(points.end() - std::unique(points.begin(), points.end()));
}

void SaveMesh(TbmTriangleSet& mesh, const std::string& path) {
  if (mesh.Triangles().empty()) throw Failure(path, "not written, because the result has no triangles");
  // An STL file names no vertices: those in one place become one when it is read, and the surface changes.
  if (st_ExtensionOf(path) == ".stl") {
    if (const std::size_t coincident = st_CountCoincidentVertices(mesh)) {
      throw Failure(path,
                    mhns::Format("not written, because STL would join %zu vertices with others in the same place; "
                                 "write PLY or OBJ",
                                 coincident));
    }
  }
  PendingFile file(path);
  MhwMultiTriangle wrapper(&mesh);
  errno = 0;
  if (!st_OutputFormatOf(path).write(wrapper, file.path())) throw Failure(path, st_WithSystemError("cannot write"));
  StopIfInterrupted(path);
  file.Commit();
  Print("vertices", mesh.GetValidVertexCount());
  Print("triangles", mesh.GetValidTriangleCount());
}

bool IsKeywordFileName(const std::string& path) { return st_ExtensionOf(path) == ".k"; }

void CheckBodyOutput(const std::string& path, bool keywordFile) {
  const std::string extension = st_ExtensionOf(path);
  if (keywordFile && IsKeywordFileName(path)) {
    const PendingFile trial(path);
    return;
  }
  if (extension != ".step" && extension != ".stp")
    throw UsageError(path + (keywordFile ? ": the name of a body has to end in .step or .k"
                                         : ": the name of a body has to end in .step"));
  const PendingFile trial(path);
}

namespace {

/// Why the model-file writer gave up. Only a file that cannot be made leaves errno telling why; the other causes set
/// none, and what errno holds then was left by some earlier call that went wrong, or looked for a file that is not.
std::string st_BodyWriteFailure(long code) {
  switch (code) {
    case YX_MODEL_FILE_NOT_MADE: return st_WithSystemError("cannot write");
    case YX_MODEL_FILE_NO_FORM:
      return "not written, because a face or an edge of the result takes no form in STEP, as a face whose edges "
             "cannot be laid onto its surface closely enough";
    case YX_MODEL_FILE_NOTHING_TO_WRITE: return "not written, because nothing of the result is left to write";
    case YX_MODEL_FILE_UNREADABLE_BODY:
      return "not written, because the result reaches farther than ten kilometres from the origin, or a face of it "
             "winds round its surface more than a thousand times, which no model file can hold";
    default: return "cannot write (" + std::to_string(code) + ")";
  }
}

}  // namespace

void SaveBody(_YX_BODY* body, PendingFile& file) {
  const std::string& path = file.output();
  if (!body || FacesOf(body).empty()) throw Failure(path, "not written, because the result has no faces");
  _YX_BODY* const elements[] = {body};
  // The writers stop for a signal, before a file is made. A body is written whole: a file without one of its faces
  // would pass for the body, with holes in it.
  if (const long code = yx_WriteWholeEntitiesToWNF(1, elements, file.path())) {
    StopIfInterrupted(path);
    throw Failure(path, st_BodyWriteFailure(code));
  }
  StopIfInterrupted(path);
}

long SaveKeywordFile(_YX_BODY* body, const std::string& path) {
  if (!body || FacesOf(body).empty()) throw Failure(path, "not written, because the result has no faces");
  // Ten decimals and a merge well below the point tolerance keep every surface within a micrometre of the body's.
  IgaLSFileWriter::Option option{};
  option.shellForm = 0;
  option.shellInterpolation = 2;
  option.shellIntegration = 0;
  option.coordinatePrecision = 10;
  option.mergeTolerance = 1e-7;
  option.partId = 1;
  option.materialId = 1;
  option.shellSectionId = 0;
  option.shellIntegrationPoints = 2;
  option.shearFactor = 5.0 / 6.0;
  for (double& thickness : option.shellThickness) thickness = 1.0;
  option.solidSectionId = 0;
  option.writeTiedContact = true;
  option.contactForm = 0;
  option.contactScaleFactor = 1.0;
  PendingFile file(path);
  if (const long code = IgaLSFileWriter::WriteShellBody(file.path(), body, option)) {
    StopIfInterrupted(path);
    throw Failure(path, "cannot be written as a keyword file (" + std::to_string(code) + ")");
  }
  StopIfInterrupted(path);
  file.Commit();
  // The writer leaves out the faces whose loops it cannot lay onto their surfaces or that have a hole outside their
  // outer loop. Those it wrote keep their curves, so asking again costs little more than the faces that it left out.
  const std::vector<_YX_FACE*> faces = FacesOf(body);
  return std::ranges::count_if(faces, [](_YX_FACE* face) { return !IgaLSFileWriter::WritesFace(face); });
}

}  // namespace host

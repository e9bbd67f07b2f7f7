#pragma once

// Reading and writing by extension. Every call throws Failure, with the file and the cause, when it cannot be done.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/TbmTriangleSet.h"

struct _YX_BODY;

namespace host {

/// STL, PLY or OBJ. A mesh without triangles is refused.
tbx::TbmTriangleSet LoadMesh(const std::string& path);

struct Points {
  std::vector<float> positions;  ///< Three values a point.
  std::vector<float> normals;    ///< The same, or empty when the file has none.

  std::size_t size() const { return positions.size() / 3; }
};

/// PLY, or PTX with all its scans in their places. A file without points is refused.
Points LoadPoints(const std::string& path);

/// A new file beside an output, which takes the output's place at `Commit` and vanishes otherwise, so that the output
/// is either complete or as it was.
class PendingFile {
 public:
  /// Throws Failure when no file can be made there.
  explicit PendingFile(const std::string& output);
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  /// Where the file is written until it takes the output's place.
  const char* path() const { return m_path.c_str(); }
  const std::string& output() const { return m_output; }

  /// Throws Failure when it cannot take the output's place.
  void Commit();

 private:
  std::string m_output;
  std::filesystem::path m_target;
  std::filesystem::path m_path;
};

/// Finds out, before any long work, whether SaveMesh can be expected to succeed. Throws UsageError for an unknown
/// extension.
void CheckOutput(const std::string& path);

/// Writes under another name and renames, so `path` is either complete or as it was. Prints the numbers of vertices and
/// triangles. A mesh without triangles is refused.
void SaveMesh(tbx::TbmTriangleSet& mesh, const std::string& path);

/// The same as CheckOutput for a body: the name has to end in .step or .stp, or in .k when `keywordFile` allows it.
void CheckBodyOutput(const std::string& path, bool keywordFile = false);

/// Writes a body as a STEP file into `file`, which takes the output's place once the caller, done with it, commits it:
/// a job that reads the file back does so before, and a cancel or failure meanwhile leaves the output as it was. A
/// body without faces is refused.
void SaveBody(_YX_BODY* body, PendingFile& file);

bool IsKeywordFileName(const std::string& path);
/// Writes the faces of a body as the NURBS shell patches of an LS-DYNA keyword file, one part on shared nodes with a
/// tied contact along each edge between two patches, in the same safe way. A face that cannot be laid onto its
/// surface gets no patch, and the rest are written. @return the count of such faces.
long SaveKeywordFile(_YX_BODY* body, const std::string& path);

}  // namespace host

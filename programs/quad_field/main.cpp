// Computes a smooth four-direction field on a triangle mesh for the quad layout.
//
//   VODur.exe MESH.obj -d [-b] -C CONSTRAINTS -r 4 -p 4 -s SCALE -T SINGULARITIES -O FIELD
//
// MESH.obj holds "v x y z" and "f a b c" lines. Beside FIELD, the program writes V.txt (the points), F.txt (the
// triangles as zero-based rows of V) and N.txt (a unit normal per point, on the side from which the triangles turn
// counter-clockwise); FIELD gets one of the four unit directions of the field per point, in the tangent plane, and
// SINGULARITIES one line per triangle where the field turns: "triangle index x y z", where the index is +1 where
// three lines of the field meet and -1 where five do, and x y z is the triangle's centre. With -b the field follows
// the border edges; without it, it is only drawn towards them. The mesh is kept as it is, so SCALE is taken and not
// needed; -d, -C, -r and -p are taken for the caller's sake and change nothing.
//
// Exit code 0 when all files are written, 1 when the mesh cannot be read or the files cannot be written, 2 for a
// wrong command line. The result is the same on every run.

#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "CrossField.h"
#include "FieldFiles.h"

namespace {

struct Options {
  std::string mesh;
  std::string field;
  std::string singularities;
  bool alignToBoundary = false;
};

Options st_ParseOptions(int argc, char** argv) {
  const std::set<std::string> flags{"-d", "-b"};
  const std::set<std::string> valued{"-C", "-r", "-p", "-s", "-T", "-O"};
  Options options;
  std::map<std::string, std::string> values;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (flags.contains(argument)) {
      options.alignToBoundary = options.alignToBoundary || argument == "-b";
    } else if (valued.contains(argument)) {
      if (i + 1 >= argc) throw std::invalid_argument(argument + " needs a value");
      values[argument] = argv[++i];
    } else if (argument.empty()) {
      // An empty piece stands for a flag left out.
    } else if (argument.front() == '-' || !options.mesh.empty()) {
      throw std::invalid_argument("unknown argument " + argument);
    } else {
      options.mesh = argument;
    }
  }
  if (options.mesh.empty()) throw std::invalid_argument("the mesh is missing");
  if (!values.contains("-O")) throw std::invalid_argument("-O is missing");
  options.field = values["-O"];
  const std::size_t slash = options.field.rfind('/');
  options.singularities = values.contains("-T")
                              ? values["-T"]
                              : options.field.substr(0, slash == std::string::npos ? 0 : slash + 1) + "singularity.txt";
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = st_ParseOptions(argc, argv);
  } catch (const std::exception& failure) {
    std::fprintf(stderr,
                 "VODur.exe: %s\nusage: VODur.exe MESH.obj -d [-b] -C FILE -r 4 -p 4 -s SCALE -T FILE -O FILE\n",
                 failure.what());
    return 2;
  }
  try {
    std::string error;
    quadfield::TriangleMesh mesh;
    if (!quadfield::ReadObj(options.mesh, mesh, error)) {
      std::fprintf(stderr, "VODur.exe: %s\n", error.c_str());
      return 1;
    }
    quadfield::CrossField field;
    if (!quadfield::ComputeCrossField(mesh, options.alignToBoundary, field)) {
      std::fprintf(stderr, "VODur.exe: %s: the field cannot be solved\n", options.mesh.c_str());
      return 1;
    }
    if (!quadfield::WriteField(mesh, field, options.field, options.singularities, error)) {
      std::fprintf(stderr, "VODur.exe: %s\n", error.c_str());
      return 1;
    }
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "VODur.exe: %s: %s\n", options.mesh.c_str(), failure.what());
    return 1;
  }
}

#pragma once

// The capture of a fillet's input in the debug folder, so that its surface or face can be rebuilt by itself: a text
// file of the placed sections, the fillet's strip of triangles, and model files of its boundary, whose edges are held
// in named body groups and carry what the surface and the face need to know of them as properties. All writers do
// nothing while no debug folder is set.

#include <string>
#include <vector>

#include "reverse/RvCreateFillet.h"
#include "reverse/fillet_surface/SectionSurface.h"

namespace mhns::fillet {

inline constexpr const char* kSideGroupNames[2] = {"Reverse:Fillet:SideEdges0", "Reverse:Fillet:SideEdges1"};
inline constexpr const char* kFrontGroupNames[2] = {"Reverse:Fillet:FTermEdge0", "Reverse:Fillet:FTermEdge1"};

/// A file of the debug folder: "FilletSection_<id>.txt", "Fillet_<id>.obj", "Fillet_<id>.wnf", "Fillet_<id>_V2.wnf",
/// and for a scan measured as noisy "FilletSection_<id>_Noisy.txt".
std::string st_CapturePath(const std::string& fileName);

/// The file beside a section file that holds what a noisy scan's fillet is made from beyond it: the section file's
/// name with "_Noisy" before its ".txt".
std::string st_NoisyCapturePath(const std::string& sectionPath);

/// Writes, beside the section file of the fillet, what a noisy scan's fillet is made from beyond it: the round's
/// radius and the refit's gap to twenty decimals, the number of vertices, and each vertex's coordinates to twenty
/// decimals, one value a line. A file of an earlier noisy capture of that id is removed first, so that a replay does
/// not take a clean fillet (`input` null, for which nothing is written) for a noisy one, nor read the earlier file
/// beside new sections where this one cannot be written. The file appears whole or not at all.
/// @return 0, also with no debug folder; 1 when the file cannot be written.
long st_WriteNoisyScanCapture(long filletId, const NoisyScanInput* input);

/// Reads a file of `st_WriteNoisyScanCapture`. Refuses, with the reason in the log and `input` unchanged, a value that
/// is not a finite number, a negative radius or count, a file that ends before its last vertex and one with more
/// values than its count announces.
/// @return 0; 1 when the file does not open or is not a file; 2 when it is refused.
long st_ReadNoisyScanCapture(const char* path, NoisyScanInput* input);

/// Writes the section file, the mesh (unless null, which is only reported) and, for version 1, the side edges as a
/// model file.
/// @return 0, also with no debug folder; 1 when the section file cannot be made; 10 when the model file fails.
long st_WriteDebugInput(long version, long filletId, double traceStep, double averageWidth,
                        const ZarEdgeSequence& side0, const ZarEdgeSequence& side1,
                        const std::vector<bool>& borderFlags0, const std::vector<bool>& borderFlags1,
                        const std::vector<SectionInfo>& sections, const tbx::TbmTriangleSet* mesh);

/// Appends the records of a section file to `sections`. A record that the file's end cuts off is dropped.
/// @return 0; 1 with no debug folder or a first line that is not two numbers; 2 when the file does not open or its
///         second line is not a number.
/// @throws MhException for a record with a value that is not a number.
long st_ReadDebugInput(const char* path, double* traceStep, double* averageWidth, std::vector<SectionInfo>* sections);

/// The side edges of the current body with their direction, border flag and place in their sequence, in
/// "Fillet_<id>.wnf" with the faces beside them. The groups and properties are gone again on return.
/// @return 0; 10 for a flag list of another length than its sequence; 1 to 11 when a kernel call fails.
long st_WriteDebugInputVer1Brep(const std::string& directory, long filletId, const ZarEdgeSequence& side0,
                                const ZarEdgeSequence& side1, const std::vector<bool>& borderFlags0,
                                const std::vector<bool>& borderFlags1);

/// The four boundary records of a face, in "Fillet_<id>_V2.wnf". Failures are reported, never passed on, and leave
/// the body as it was.
void st_WriteDebugInputVer2Brep(long filletId, const RvCreateFillet::RTermBoundaryInfo* rimRecords,
                                const RvCreateFillet::FTermBoundaryInfo* frontRecords);

/// Fills the four records, empty on entry, from the groups of a body loaded from such a file, and takes the capture's
/// properties off its edges; the groups stay. A missing group leaves its record empty.
/// @return 0; 99 after a reported exception, such as a second group of one name.
long st_RecreateDebugInputVer2Brep(_YX_BODY* body, RvCreateFillet::RTermBoundaryInfo* rimRecords,
                                   RvCreateFillet::FTermBoundaryInfo* frontRecords);

}  // namespace mhns::fillet

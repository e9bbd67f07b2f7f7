#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <numbers>

#include "kernel/Brep.h"
#include "kernel/Memory.h"
#include "kernel/ProcessMeter.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhText.h"
#include "nurbs/Nurbs.h"
#include "nurbs/Project.h"
#include "reverse/IgaLSFileReader.h"
#include "reverse/IgaLSFileWriter.h"
#include "reverse/iga_keyword/KeywordFiles.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Near.h"

namespace {

using ShellFile = mhtest::BrepTest;

IgaLSFileWriter::Option ShellOptions(bool contact = true) {
  IgaLSFileWriter::Option option{};
  option.shellForm = 0;
  option.shellInterpolation = 2.5;
  option.shellIntegration = 0;
  option.coordinatePrecision = 6;
  option.mergeTolerance = 1e-6;
  option.partId = 7;
  option.partTitle = "sheet";
  option.materialId = 1;
  option.shellSectionId = 0;
  option.shellIntegrationPoints = 2;
  option.shearFactor = 0.833;
  option.shellThickness[0] = option.shellThickness[1] = option.shellThickness[2] = option.shellThickness[3] = 1.5;
  option.writeTiedContact = contact;
  option.contactForm = 1;
  option.contactScaleFactor = 1.0;
  return option;
}

/// A bicubic sheet of 4 by 4 control points over [x0, x0 + 10] x [0, 10], lifted by a smooth height; its inner
/// control points are raised further, so that it is truly cubic, while its borders depend on x and y alone.
_nf_surf Sheet(double x0) {
  const nurbs::Basis basis = nurbs::Basis::FromBreaks(4, std::vector<double>{0, 1});
  std::vector<nurbs::Weighted> points;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const double x = x0 + 10.0 * i / 3, y = 10.0 * j / 3;
      const bool inner = i > 0 && i < 3 && j > 0 && j < 3;
      points.push_back(nurbs::Weighted::From({x, y, 0.01 * x * y + (inner ? 1.5 + 0.1 * i : 0.0)}));
    }
  }
  return {basis, basis, points};
}

/// Two sheets side by side, sharing the edge at x = 10.
std::vector<_YX_FACE*> TwoSheets(const _nf_surf& left, const _nf_surf& right) {
  const auto corner = [](const _nf_surf& surface, double u, double v) { return surface.PointAt({u, v}); };
  _YX_VERTEX* c00 = mhtest::NewVertex(corner(left, 0, 0));
  _YX_VERTEX* c10 = mhtest::NewVertex(corner(left, 1, 0));
  _YX_VERTEX* c11 = mhtest::NewVertex(corner(left, 1, 1));
  _YX_VERTEX* c01 = mhtest::NewVertex(corner(left, 0, 1));
  _YX_VERTEX* c20 = mhtest::NewVertex(corner(right, 1, 0));
  _YX_VERTEX* c21 = mhtest::NewVertex(corner(right, 1, 1));
  const auto edge = [](const _nf_surf& surface, nurbs::Side side, _YX_VERTEX* start, _YX_VERTEX* end) {
    return mhtest::NewEdge(nurbs::Boundary(surface, side), start, end);
  };
  _YX_EDGE* shared = edge(left, nurbs::kUMax, c10, c11);
  const mhtest::Sides leftLoop = {{edge(left, nurbs::kVMin, c00, c10), YX_DIR_FORWARD},
                                  {shared, YX_DIR_FORWARD},
                                  {edge(left, nurbs::kVMax, c01, c11), YX_DIR_AGAINST},
                                  {edge(left, nurbs::kUMin, c00, c01), YX_DIR_AGAINST}};
  const mhtest::Sides rightLoop = {{edge(right, nurbs::kVMin, c10, c20), YX_DIR_FORWARD},
                                   {edge(right, nurbs::kUMax, c20, c21), YX_DIR_FORWARD},
                                   {edge(right, nurbs::kVMax, c11, c21), YX_DIR_AGAINST},
                                   {shared, YX_DIR_AGAINST}};
  return {mhtest::NewFace(left, {leftLoop}), mhtest::NewFace(right, {rightLoop})};
}

/// The largest distance between two surfaces at 10 by 10 parameters.
double SurfaceDistance(const _nf_surf& a, const _nf_surf& b) {
  double largest = 0;
  for (int i = 0; i < 10; ++i) {
    for (int j = 0; j < 10; ++j) {
      const Vec2 uv = {i / 9.0, j / 9.0};
      largest = std::max(largest, Distance(a.PointAt(uv), b.PointAt(uv)));
    }
  }
  return largest;
}

std::vector<_YX_FACE*> FacesOf(_YX_BODY* body) { return mhtest::List(yx_GetAllFaceInBody, body); }

/// The one face of part 7 that a file of one patch reads back as, in a model cleared first; null where it reads
/// otherwise.
_YX_FACE* ReadBackSingleFace(const std::string& path) {
  yx_clrall();
  IgaLSFileReader::Result result;
  _YX_BODY* body = nullptr;
  if (IgaLSFileReader::Read(path, {}, &result) != 0 || result.patchCount != 1 || yx_ckbdid(7, &body) != 0 || !body)
    return nullptr;
  const std::vector<_YX_FACE*> faces = FacesOf(body);
  return faces.size() == 1 ? faces[0] : nullptr;
}

/// A face of the whole surface, bounded by its four borders.
void WholeFace(const _nf_surf& surface) {
  const auto corner = [&](double u, double v) { return mhtest::NewVertex(surface.PointAt({u, v})); };
  _YX_VERTEX* corners[] = {corner(0, 0), corner(1, 0), corner(1, 1), corner(0, 1)};
  const auto side = [&](nurbs::Side along, int start, int end) {
    return mhtest::NewEdge(nurbs::Boundary(surface, along), corners[start], corners[end]);
  };
  mhtest::NewFace(surface, {{{side(nurbs::kVMin, 0, 1), YX_DIR_FORWARD},
                             {side(nurbs::kUMax, 1, 2), YX_DIR_FORWARD},
                             {side(nurbs::kVMax, 3, 2), YX_DIR_AGAINST},
                             {side(nurbs::kUMin, 0, 3), YX_DIR_AGAINST}}});
}

TEST_F(ShellFile, TwoSheetsShareTheirEdgeNodesAndReadBackTheSame) {
  const mhtest::ScratchFolder folder;
  const _nf_surf left = Sheet(0), right = Sheet(10);
  TwoSheets(left, right);
  ASSERT_EQ(IgaLSFileWriter::WriteShellBody(folder / "sheets.k", m_body, ShellOptions()), 0);
  const std::vector<std::string> lines = mhtest::LinesOf(folder / "sheets.k");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "*KEYWORD  ");
  const std::size_t node = mhtest::FindLine(lines, "*NODE");
  EXPECT_EQ(mhtest::FindLine(lines, "*CONTACT_NURBS_TIED_EDGE_TO_EDGE") - node - 2, 28u);
  EXPECT_EQ(mhtest::FindLine(lines, "*ELEMENT_SHELL_NURBS_PATCH_TRIMMED"), lines.size());
  const std::size_t contact = mhtest::FindLine(lines, "*CONTACT_NURBS_TIED_EDGE_TO_EDGE");
  ASSERT_LT(contact + 4, lines.size());
  // The contact's id and empty title come first; the line of the patches has five fields.
  EXPECT_EQ(lines[contact + 2], "         1");
  EXPECT_EQ(lines[contact + 4], "         1         2         0         0         1");
  EXPECT_EQ(mhtest::FindLine(lines, "*CONTACT_NURBS_TIED_EDGE_TO_EDGE", contact + 1), lines.size());
  const std::size_t section = mhtest::FindLine(lines, "*SECTION_SHELL");
  ASSERT_LT(section + 4, lines.size());
  EXPECT_EQ(lines[section + 2], "         7       201  0.833000         2         1         0         0         1");
  const std::size_t patch = mhtest::FindLine(lines, "*ELEMENT_SHELL_NURBS_PATCH");
  EXPECT_EQ(lines[patch + 2], "         1         7         4         3         4         3");
  EXPECT_EQ(lines[patch + 4], "         0         0         0         3         3         0");

  yx_clrall();
  IgaLSFileReader::Result result;
  ASSERT_EQ(IgaLSFileReader::Read(folder / "sheets.k", {}, &result), 0);
  EXPECT_EQ(result.nodeCount, 28);
  EXPECT_EQ(result.partCount, 1);
  EXPECT_EQ(result.patchCount, 2);
  _YX_BODY* body = nullptr;
  ASSERT_EQ(yx_ckbdid(7, &body), 0);
  ASSERT_NE(body, nullptr);
  char name[256];
  ASSERT_EQ(yx_GetBodyName(body, name), 0);
  EXPECT_STREQ(name, "7_sheet");
  const std::vector<_YX_FACE*> faces = FacesOf(body);
  ASSERT_EQ(faces.size(), 2u);
  const _nf_surf* expected[] = {&left, &right};
  for (std::size_t f = 0; f < 2; ++f) {
    _nf_surf* surface = nullptr;
    ASSERT_EQ(yx_GetFaceSurfGeometryPtr(faces[f], &surface), 0);
    // Six decimals of coordinates of about ten.
    EXPECT_LT(SurfaceDistance(*surface, *expected[f]), 1e-6) << f;
    long isFull = 0;
    ASSERT_EQ(yx_IsFullBoundaryFace(faces[f], &isFull), 0);
    EXPECT_EQ(isFull, 1);
  }
}

// A face of 23 spans along a bend, as the preparation for analysis makes them: knots 1/23 apart written with six
// decimals move by up to 4.8e-7, and the patch read back runs off its face by 0.9 micrometres though the coordinates
// keep ten decimals. Each sample of the patch, its borders included, keeps to the face.
TEST_F(ShellFile, KnotsOfManySpansKeepThePatchOnItsFace) {
  const mhtest::ScratchFolder folder;
  constexpr int kSpans = 23;
  std::vector<double> breaks;
  for (int k = 0; k <= kSpans; ++k) breaks.push_back(static_cast<double>(k) / kSpans);
  const nurbs::Basis across = nurbs::Basis::FromBreaks(4, std::vector<double>{0, 1});
  const nurbs::Basis along = nurbs::Basis::FromBreaks(4, breaks);
  std::vector<nurbs::Weighted> points;
  for (int i = 0; i < across.count(); ++i) {
    for (int j = 0; j < along.count(); ++j) {
      // The control points waver about a smooth bend, by 0.3 mm from row to row, as those of a
      // surface fitted to a scan do.
      const double angle = 1.4 * along.Greville(j), height = 2.0 * across.Greville(i);
      const double radius = 20 + height + (j % 2 == 0 ? 0.3 : -0.3);
      points.push_back(nurbs::Weighted::From(
          {radius * std::cos(angle), radius * std::sin(angle), 0.5 * height * std::sin(5 * angle)}));
    }
  }
  const _nf_surf bent(across, along, points);
  WholeFace(bent);
  IgaLSFileWriter::Option option = ShellOptions(false);
  option.coordinatePrecision = 10;
  ASSERT_EQ(IgaLSFileWriter::WriteShellBody(folder / "bent.k", m_body, option), 0);

  _YX_FACE* const face = ReadBackSingleFace(folder / "bent.k");
  ASSERT_NE(face, nullptr);
  _nf_surf* read = nullptr;
  ASSERT_EQ(yx_GetFaceSurfGeometryPtr(face, &read), 0);
  double farthest = 0;
  for (int i = 0; i <= 20; ++i) {
    for (int j = 0; j <= 20; ++j) {
      const Vec2 uv = {i / 20.0, j / 20.0};
      farthest = std::max(farthest, nurbs::Project(bent, read->PointAt(uv), uv).distance);
    }
  }
  EXPECT_LT(farthest, 1e-7);
}

TEST_F(ShellFile, WithoutContactsTheNodesStay) {
  const mhtest::ScratchFolder folder;
  TwoSheets(Sheet(0), Sheet(10));
  IgaLSFileWriter::Option option = ShellOptions(false);
  option.partTitle.clear();
  option.shellInterpolation = -0.5;
  ASSERT_EQ(yx_SetBodyName(m_body, "named body"), 0);
  ASSERT_EQ(IgaLSFileWriter::WriteShellBody(folder / "sheets.k", m_body, option), 0);
  const std::vector<std::string> lines = mhtest::LinesOf(folder / "sheets.k");
  EXPECT_EQ(mhtest::FindLine(lines, "*CONTACT_NURBS_TIED_EDGE_TO_EDGE"), lines.size());
  EXPECT_EQ(mhtest::FindLine(lines, "*END") - mhtest::FindLine(lines, "*NODE") - 2, 28u);
  EXPECT_EQ(lines[mhtest::FindLine(lines, "*PART") + 2], "named body");
  const std::size_t patch = mhtest::FindLine(lines, "*ELEMENT_SHELL_NURBS_PATCH");
  EXPECT_EQ(lines[patch + 4], "         0         0         0 -0.500000 -0.500000         0");
}

/// Reads `count` values from the lines at `line`, which a list fills eight to a line, and moves past them.
std::vector<double> ListAt(const std::vector<std::string>& lines, std::size_t& line, std::size_t count) {
  std::vector<double> values;
  while (values.size() < count && line < lines.size()) {
    for (const double value : mhtest::Columns(lines[line++])) {
      if (values.size() < count) values.push_back(value);
    }
  }
  return values;
}

/// The trimming curves of a file by their ids, as curves in the parameter plane.
std::map<long, _nw_curv> CurvesOf(const std::vector<std::string>& lines) {
  std::map<long, _nw_curv> curves;
  for (std::size_t k = mhtest::FindLine(lines, "*DEFINE_NURBS_CURVE"); k < lines.size();
       k = mhtest::FindLine(lines, "*DEFINE_NURBS_CURVE", k + 1)) {
    std::size_t line = k + 1;
    while (line < lines.size() && lines[line].starts_with("$")) ++line;
    const std::vector<double> header = mhtest::Columns(lines.at(line++));
    const auto count = static_cast<std::size_t>(header.at(1)), degree = static_cast<std::size_t>(header.at(2));
    std::vector<double> knots = ListAt(lines, line, count + degree + 1);
    std::vector<nurbs::Weighted> points;
    for (std::size_t p = 0; p < count; ++p) {
      const std::vector<double> point = mhtest::Columns(lines.at(line++));
      points.push_back(nurbs::Weighted::From({point.at(0), point.at(1), point.at(2)}, point.at(3)));
    }
    curves.emplace(static_cast<long>(header[0]),
                   _nw_curv(nurbs::Basis(static_cast<int>(degree) + 1, std::move(knots)), std::move(points)));
  }
  return curves;
}

/// The trimming loops of each trimmed patch, in the order written, as lists of curve ids.
std::vector<std::vector<std::vector<long>>> LoopsOf(const std::vector<std::string>& lines) {
  std::vector<std::vector<std::vector<long>>> patches;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].starts_with("*ELEMENT_SHELL_NURBS_PATCH_TRIMMED")) patches.emplace_back();
    if (!lines[k].starts_with("trimming loop") || patches.empty()) continue;
    std::vector<long>& loop = patches.back().emplace_back();
    for (std::size_t line = k + 1;
         line < lines.size() && !lines[line].starts_with("*") && !lines[line].starts_with("trimming loop"); ++line) {
      if (lines[line].starts_with("$")) continue;
      for (const double id : mhtest::Columns(lines[line])) loop.push_back(static_cast<long>(id));
    }
  }
  return patches;
}

/// The area that a loop of curves encloses in the parameter plane, positive where it runs anticlockwise.
double SignedArea(const std::map<long, _nw_curv>& curves, const std::vector<long>& loop) {
  constexpr int kSamples = 256;
  std::vector<Vec3> points;
  for (const long id : loop) {
    const _nw_curv& curve = curves.at(id);
    const nurbs::Interval range = curve.range();
    for (int k = 0; k < kSamples; ++k) points.push_back(curve.PointAt(range.first + range.length() * k / kSamples));
  }
  double twice = 0;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const Vec3& a = points[k];
    const Vec3& b = points[(k + 1) % points.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return twice / 2;
}

// Squares whose surface is the square itself, each with a round hole. A reader takes the first loop as the one that
// bounds the patch, so the square's own border is written first and the hole after it. The left side of the second
// square wavers about the surface's border by a thousandth of a millimetre, so that its curve in the parameter plane,
// fitted to the feet on the surface, strays a little outside the parameters; it is written within them.
TEST_F(ShellFile, FacesWithHolesAreBoundedByTheirOuterLoopFirst) {
  const mhtest::ScratchFolder folder;
  const double amplitudes[] = {0.0, 1e-3};
  for (std::size_t k = 0; k < std::size(amplitudes); ++k) {
    const double x0 = 20.0 * static_cast<double>(k), a = amplitudes[k];
    const _nf_surf plane = mhtest::PlaneThrough({x0 + 5, 5, 0}, {1, 0, 0}, {0, 1, 0}, 5);
    _YX_VERTEX* corners[] = {mhtest::NewVertex({x0, 0, 0}), mhtest::NewVertex({x0 + 10, 0, 0}),
                             mhtest::NewVertex({x0 + 10, 10, 0}), mhtest::NewVertex({x0, 10, 0})};
    const _nw_curv left(nurbs::Basis::FromBreaks(4, std::vector<double>{0, 1}),
                        {nurbs::Weighted::From({x0, 10, 0}), nurbs::Weighted::From({x0 - a, 20.0 / 3, 0}),
                         nurbs::Weighted::From({x0 + a, 10.0 / 3, 0}), nurbs::Weighted::From({x0, 0, 0})});
    const mhtest::Sides outer = {{mhtest::NewLine(corners[0], corners[1]), YX_DIR_FORWARD},
                                 {mhtest::NewLine(corners[1], corners[2]), YX_DIR_FORWARD},
                                 {mhtest::NewLine(corners[2], corners[3]), YX_DIR_FORWARD},
                                 {mhtest::NewEdge(left, corners[3], corners[0]), YX_DIR_FORWARD}};
    const mhtest::Sides hole = {{mhtest::NewCircle({x0 + 5, 5, 0}, 2), YX_DIR_AGAINST}};
    mhtest::NewFace(plane, {outer, hole});
  }
  ASSERT_EQ(IgaLSFileWriter::WriteShellBody(folder / "holed.k", m_body, ShellOptions()), 0);
  const std::vector<std::string> lines = mhtest::LinesOf(folder / "holed.k");
  const std::map<long, _nw_curv> curves = CurvesOf(lines);
  const std::vector<std::vector<std::vector<long>>> patches = LoopsOf(lines);
  ASSERT_EQ(patches.size(), std::size(amplitudes));
  for (std::size_t p = 0; p < patches.size(); ++p) {
    SCOPED_TRACE(mhns::Format("amplitude %g", amplitudes[p]));
    const std::vector<std::vector<long>>& loops = patches[p];
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_EQ(loops[0].size(), 4u);
    ASSERT_EQ(loops[1].size(), 1u);
    for (const std::vector<long>& loop : loops) {
      for (std::size_t c = 0; c < loop.size(); ++c) {
        const _nw_curv& curve = curves.at(loop[c]);
        // Head to tail, and inside the patch's parameters, with no slack.
        EXPECT_LT(Distance(curve.end(), curves.at(loop[(c + 1) % loop.size()]).start()), 1e-6);
        for (const nurbs::Weighted& point : curve.controlPoints()) {
          EXPECT_GE(std::min(point.point().x, point.point().y), 0.0);
          EXPECT_LE(std::max(point.point().x, point.point().y), 1.0);
        }
      }
    }
    // The square of side 10 spans the parameters whole, and the hole of radius 2 takes pi 0.2^2 of them.
    const double bounding = SignedArea(curves, loops[0]), inner = SignedArea(curves, loops[1]);
    EXPECT_NEAR(std::abs(bounding), 1.0, 1e-4);
    EXPECT_NEAR(std::abs(inner), std::numbers::pi * 0.04, 1e-4);
    EXPECT_LT(bounding * inner, 0.0);
  }

  // Read back, each face comes in as its patch.
  yx_clrall();
  IgaLSFileReader::Result result;
  ASSERT_EQ(IgaLSFileReader::Read(folder / "holed.k", {}, &result), 0);
  EXPECT_EQ(result.patchCount, 2);
}

// A face whose hole lies outside its outer loop, as a piece of a divided face can be left, would trim its patch by a
// loop beside it: it is left out, and the sound face beside it is written as it was.
TEST_F(ShellFile, AFaceWithAHoleOutsideItsOuterLoopIsNotWritten) {
  const mhtest::ScratchFolder folder;
  std::vector<_YX_FACE*> faces;
  for (const double holeX : {5.0, 15.0}) {
    const double x0 = 40 * static_cast<double>(faces.size());
    const _nf_surf plane = mhtest::PlaneThrough({x0 + 10, 5, 0}, {1, 0, 0}, {0, 1, 0}, 10);
    faces.push_back(
        mhtest::NewFace(plane, {mhtest::NewPolygon({{x0, 0, 0}, {x0 + 10, 0, 0}, {x0 + 10, 10, 0}, {x0, 10, 0}}),
                                {{mhtest::NewCircle({x0 + holeX, 5, 0}, 2), YX_DIR_AGAINST}}}));
  }
  EXPECT_TRUE(IgaLSFileWriter::WritesFace(faces[0]));
  EXPECT_FALSE(IgaLSFileWriter::WritesFace(faces[1]));
  ASSERT_EQ(IgaLSFileWriter::WriteShellBody(folder / "beside.k", m_body, ShellOptions()), 0);
  const std::vector<std::string> lines = mhtest::LinesOf(folder / "beside.k");
  const std::map<long, _nw_curv> curves = CurvesOf(lines);
  const std::vector<std::vector<std::vector<long>>> patches = LoopsOf(lines);
  ASSERT_EQ(patches.size(), 1u);
  ASSERT_EQ(patches[0].size(), 2u);
  // The square of side 10 takes a quarter of the plane's parameters and the hole of radius 2 pi 0.1^2 of them.
  EXPECT_NEAR(std::abs(SignedArea(curves, patches[0][0])), 0.25, 1e-4);
  EXPECT_NEAR(std::abs(SignedArea(curves, patches[0][1])), std::numbers::pi * 0.01, 1e-4);
  yx_clrall();
  IgaLSFileReader::Result result;
  ASSERT_EQ(IgaLSFileReader::Read(folder / "beside.k", {}, &result), 0);
  EXPECT_EQ(result.patchCount, 1);
}

// A hole may touch its outer loop, and the point where it does lies on the curve between the corners of the outline
// that the outer loop is judged by: the face is written, as it was before holes were checked.
TEST_F(ShellFile, AFaceWhoseHoleTouchesItsRoundOuterLoopIsWritten) {
  const mhtest::ScratchFolder folder;
  const _nf_surf plane = mhtest::PlaneThrough({5, 5, 0}, {1, 0, 0}, {0, 1, 0}, 10);
  const double angle = std::numbers::pi / 6;
  const Vec3 touch = {5 + 4 * std::cos(angle), 5 + 4 * std::sin(angle), 0};
  _YX_FACE* face =
      mhtest::NewFace(plane, {{{mhtest::NewCircle({5, 5, 0}, 4)}},
                              mhtest::NewPolygon({touch, touch + Vec3{-0.5, -1, 0}, touch + Vec3{-1, 0, 0}})});
  EXPECT_TRUE(IgaLSFileWriter::WritesFace(face));
  ASSERT_EQ(IgaLSFileWriter::WriteShellBody(folder / "touching.k", m_body, ShellOptions()), 0);
  const std::vector<std::vector<std::vector<long>>> patches = LoopsOf(mhtest::LinesOf(folder / "touching.k"));
  ASSERT_EQ(patches.size(), 1u);
  EXPECT_EQ(patches[0].size(), 2u);
}

// A round hole that touches the round outer loop from inside, with four curves 0.003 long beside the touch, shorter
// than the kernel counts as short, and three long ones: the short ones fall just outside the outer loop's outline,
// and counted curve by curve they would outvote the rest and leave the face out.
TEST_F(ShellFile, AFaceWhoseHoleHasShortCurvesWhereItTouchesItsOuterLoopIsWritten) {
  const _nf_surf plane = mhtest::PlaneThrough({5, 5, 0}, {1, 0, 0}, {0, 1, 0}, 10);
  const double angle = std::numbers::pi / 6;
  const Vec3 toward = {std::cos(angle), std::sin(angle), 0};
  const Vec3 centre = Vec3{5, 5, 0} + 2 * toward;
  std::vector<Vec3> corners;
  // Corners on the hole's circle of radius 2, the first where it touches the outer one, 0.003 apart near it.
  for (const double turn : {0.0, -0.0015, -0.003, -2.2, -4.2, 0.003, 0.0015}) {
    corners.push_back(centre + 2 * Vec3{std::cos(angle + turn), std::sin(angle + turn), 0});
  }
  EXPECT_TRUE(IgaLSFileWriter::WritesFace(
      mhtest::NewFace(plane, {{{mhtest::NewCircle({5, 5, 0}, 4)}}, mhtest::NewPolygon(corners)})));
}

/// Writes a body of one face with one trimming loop of `curveCount` curves, and checks that each of them starts where
/// the one before it ends. @return the area that the loop bounds in the parameter plane.
double ClosedLoopArea(_YX_BODY* body, const std::string& path, std::size_t curveCount) {
  EXPECT_EQ(IgaLSFileWriter::WriteShellBody(path, body, ShellOptions()), 0);
  const std::vector<std::string> lines = mhtest::LinesOf(path);
  const std::map<long, _nw_curv> curves = CurvesOf(lines);
  const std::vector<std::vector<std::vector<long>>> patches = LoopsOf(lines);
  if (patches.size() != 1 || patches[0].size() != 1 || patches[0][0].empty()) {
    ADD_FAILURE() << "not one patch of one loop";
    return 0;
  }
  const std::vector<long>& loop = patches[0][0];
  EXPECT_EQ(loop.size(), curveCount);
  for (std::size_t c = 0; c < loop.size(); ++c)
    EXPECT_EQ(curves.at(loop[c]).end(), curves.at(loop[(c + 1) % loop.size()]).start()) << c;
  return std::abs(SignedArea(curves, loop));
}

// A square cut out of a larger plane whose right side starts 4 micrometres above the corner where the bottom ends, as
// the sides of a scanned face may: in the parameter plane the curve of each side is laid from its own edge, so the two
// end apart, and a reader would take the loop for open. It is written closed, by a line across the gap.
/// A face of the square 10 x 10 at the origin on a plane of the half width about its centre, whose right side starts
/// `offset` above the corner where its bottom ends.
void SquareWithRightSideApart(double halfWidth, double offset) {
  const _nf_surf plane = mhtest::PlaneThrough({5, 5, 0}, {1, 0, 0}, {0, 1, 0}, halfWidth);
  _YX_VERTEX* corners[] = {mhtest::NewVertex({0, 0, 0}), mhtest::NewVertex({10, 0, 0}), mhtest::NewVertex({10, 10, 0}),
                           mhtest::NewVertex({0, 10, 0})};
  const _nw_curv right = nurbs::Line({10, offset, 0}, {10, 10, 0});
  mhtest::NewFace(plane, {{{mhtest::NewLine(corners[0], corners[1]), YX_DIR_FORWARD},
                           {mhtest::NewEdge(right, corners[1], corners[2]), YX_DIR_FORWARD},
                           {mhtest::NewLine(corners[2], corners[3]), YX_DIR_FORWARD},
                           {mhtest::NewLine(corners[3], corners[0]), YX_DIR_FORWARD}}});
}

TEST_F(ShellFile, ALoopWhoseSidesEndApartAtACornerIsWrittenClosed) {
  const mhtest::ScratchFolder folder;
  SquareWithRightSideApart(10, 0.004);
  // The square takes a quarter of the plane's parameters.
  EXPECT_NEAR(ClosedLoopArea(m_body, folder / "gap.k", 5), 0.25, 1e-4);
}

// The same square on a plane 100 m across, with its right side starting 0.05 above the corner: in the parameter plane
// the two ends meet, but in space they lie farther apart than the model's gap, so that no part of the right side's
// curve lies near enough the corner to cross the bottom's there. The writer threw on that empty stretch and wrote no
// file, as on the faces of a body kilometres long; the face is written with its loop as it is laid.
TEST_F(ShellFile, ASideThatStartsBeyondTheGapOfACornerOnAWidePlaneIsWritten) {
  const mhtest::ScratchFolder folder;
  constexpr double kHalfWidth = 5e4;
  SquareWithRightSideApart(kHalfWidth, 0.05);
  const std::string path = folder / "wide.k";
  ASSERT_EQ(IgaLSFileWriter::WriteShellBody(path, m_body, ShellOptions()), 0);
  const std::vector<std::string> lines = mhtest::LinesOf(path);
  const std::vector<std::vector<std::vector<long>>> patches = LoopsOf(lines);
  ASSERT_EQ(patches.size(), 1U);
  ASSERT_EQ(patches[0].size(), 1U);
  const std::vector<long>& loop = patches[0][0];
  ASSERT_EQ(loop.size(), 4U);
  // The corner passed over reads back as the others: each curve starts where the one before it ends, within what the
  // file's decimals tell apart in the plane's unit range of parameters.
  const std::map<long, _nw_curv> curves = CurvesOf(lines);
  for (std::size_t c = 0; c < loop.size(); ++c)
    EXPECT_LE(Distance(curves.at(loop[c]).end(), curves.at(loop[(c + 1) % loop.size()]).start()), 1e-6) << c;
  const double share = 100 / (4 * kHalfWidth * kHalfWidth);
  EXPECT_NEAR(std::abs(SignedArea(curves, loop)), share, 0.01 * share);
}

// Sectors of a cone cut from its apex: in the parameter plane both straight sides end on the side of the surface
// that is the apex, at two different places. The loop is closed along that side by the curve that runs into the apex,
// since a line of its own there would begin and end at the apex, and a reader can make no edge of that. Round more
// than half a turn, the two places lie further apart than half the seam's period, and the line between them still
// runs along the apex and not across the surface.
TEST_F(ShellFile, ALoopThroughTheApexOfAConeIsClosedAlongTheApex) {
  for (const double turn : {0.25, 0.75}) {
    SCOPED_TRACE(mhns::Format("a sector of %g turns", turn));
    yx_clrall();
    yx_addbdy(1, -1, -1, &m_body);
    const mhtest::ScratchFolder folder;
    const double angle = 2 * std::numbers::pi * turn;
    _YX_VERTEX* apex = mhtest::NewVertex({});
    _YX_VERTEX* rim[] = {mhtest::NewVertex({5, 0, 8}),
                         mhtest::NewVertex({5 * std::cos(angle), 5 * std::sin(angle), 8})};
    _YX_EDGE* arc = mhtest::NewEdge(nurbs::Arc({0, 0, 8}, {1, 0, 0}, {0, 1, 0}, 5, {0, angle}), rim[0], rim[1]);
    const _nf_surf cone = mhtest::AboutZ(nurbs::kCone, {}, std::atan2(5, 8), {0, 10});
    mhtest::NewFace(cone, {{{mhtest::NewLine(apex, rim[0])}, {arc}, {mhtest::NewLine(rim[1], apex)}}});
    // Up to 8 of the cone's height of 10.
    EXPECT_NEAR(ClosedLoopArea(m_body, folder / "cone.k", 3), turn * 0.8, 1e-3);
    for (const auto& [id, curve] : CurvesOf(mhtest::LinesOf(folder / "cone.k"))) {
      const Vec3 start = curve.start(), end = curve.end();
      EXPECT_GT(Distance(cone.PointAt({start.x, start.y}), cone.PointAt({end.x, end.y})), 1) << id;
    }
  }
}

// A square surface, and a face of it cut off by a line from the middle of its left side to near its top right corner,
// where a short side rises straight off the surface, as an edge of a scanned face may lie beyond a corner of its
// surface: every foot of that side is the corner, so its curve in the parameter plane is one point, of which a reader
// can make no edge. The loop is written without it, closed by the curves on either side.
TEST_F(ShellFile, ASideWhoseCurveIsOnePointIsLeftOut) {
  const mhtest::ScratchFolder folder;
  const _nf_surf plane = mhtest::PlaneThrough({5, 5, 0}, {1, 0, 0}, {0, 1, 0}, 5);
  _YX_VERTEX* corners[] = {mhtest::NewVertex({0, 0, 0}), mhtest::NewVertex({10, 0, 0}), mhtest::NewVertex({10, 10, 0}),
                           mhtest::NewVertex({10, 10, 1}), mhtest::NewVertex({0, 5, 0})};
  mhtest::NewFace(plane, {{{mhtest::NewLine(corners[0], corners[1])},
                           {mhtest::NewLine(corners[1], corners[2])},
                           {mhtest::NewLine(corners[2], corners[3])},
                           {mhtest::NewLine(corners[3], corners[4])},
                           {mhtest::NewLine(corners[4], corners[0])}}});
  EXPECT_NEAR(ClosedLoopArea(m_body, folder / "corner.k", 4), 0.75, 1e-4);
  for (const auto& [id, curve] : CurvesOf(mhtest::LinesOf(folder / "corner.k")))
    EXPECT_GT(Distance(curve.start(), curve.end()), 0.1) << id;
}

// A square cut out of a larger plane, whose bottom side is a line with four knots within a hundred-millionth of each
// other, as a curve fitted across a jump of its feet has them. The side's curve in the parameter plane keeps that
// basis, and with six decimals its knots would come out as one knot repeated more often than its degree allows, which
// no reader takes. It is written with knots apart and along the side as before.
TEST_F(ShellFile, KnotsCloserThanTheDecimalsStayApart) {
  const mhtest::ScratchFolder folder;
  const _nf_surf plane = mhtest::PlaneThrough({5, 5, 0}, {1, 0, 0}, {0, 1, 0}, 10);
  const nurbs::Basis crowded(4, {0, 0, 0, 0, 0.5, 0.5 + 1e-8, 0.5 + 2e-8, 0.5 + 3e-8, 1, 1, 1, 1});
  std::vector<nurbs::Weighted> along;
  for (int k = 0; k < crowded.count(); ++k) along.push_back(nurbs::Weighted::From({10 * crowded.Greville(k), 0, 0}));
  _YX_VERTEX* corners[] = {mhtest::NewVertex({0, 0, 0}), mhtest::NewVertex({10, 0, 0}), mhtest::NewVertex({10, 10, 0}),
                           mhtest::NewVertex({0, 10, 0})};
  mhtest::NewFace(plane, {{{mhtest::NewEdge(_nw_curv(crowded, along), corners[0], corners[1])},
                           {mhtest::NewLine(corners[1], corners[2])},
                           {mhtest::NewLine(corners[2], corners[3])},
                           {mhtest::NewLine(corners[3], corners[0])}}});
  // The square takes a quarter of the plane's parameters.
  EXPECT_NEAR(ClosedLoopArea(m_body, folder / "crowded.k", 4), 0.25, 1e-6);
  for (const auto& [id, curve] : CurvesOf(mhtest::LinesOf(folder / "crowded.k"))) {
    // Only the end knots come as often as the order.
    const std::vector<double>& knots = curve.basis().knots();
    const auto order = static_cast<std::size_t>(curve.order());
    for (std::size_t k = 1; k + order < knots.size(); ++k) EXPECT_LT(knots[k], knots[k + order - 1]) << id << " " << k;
    for (int k = 0; k <= 100; ++k) {
      const Vec3 uv = curve.PointAt(curve.range().At(k / 100.0));
      EXPECT_TRUE(std::abs(uv.y - 0.25) < 1e-6 || std::abs(uv.y - 0.75) < 1e-6 || std::abs(uv.x - 0.25) < 1e-6 ||
                  std::abs(uv.x - 0.75) < 1e-6)
          << id << " strays from the square at " << uv.x << ", " << uv.y;
    }
  }
}

// A square of 10 on a plane whose parameters run from -5 to 15, with a corner at which the loop crosses itself a few
// micrometres from the corner, within the model's gap of a hundredth: the right side dips below the bottom and comes
// back across it 2 micrometres before the corner; it does so a micrometre before it, after a rise of 4 micrometres at
// the corner, an edge of its own; or the right side turns back across itself 3 micrometres from the corner. A reader
// takes a loop that crosses itself for no bound, so the loop turns at the crossing: the rise drops out, and the turn
// back is cut out of its side.
TEST_F(ShellFile, ALoopThatCrossesItselfCloseToACornerTurnsAtTheCrossing) {
  const _nf_surf plane = mhtest::PlaneThrough({5, 5, 0}, {1, 0, 0}, {0, 1, 0}, 10);
  const auto dipping = [](const Vec3& start, const Vec3& pull) {
    return _nw_curv(
        nurbs::Basis(3, {0, 0, 0, 1, 1, 1}),
        std::vector{nurbs::Weighted::From(start), nurbs::Weighted::From(pull), nurbs::Weighted::From({10, 10, 0})});
  };
  std::vector<nurbs::Weighted> hooked;
  for (const Vec3& point : {Vec3{10, 0, 0}, {9.996, 0.004, 0}, {9.996, 0.0015, 0}, {10, 0.0035, 0}, {10, 10, 0}})
    hooked.push_back(nurbs::Weighted::From(point));
  struct Case {
    const char* name;
    std::vector<_nw_curv> right;  ///< from the bottom right corner up
    std::size_t curves;           ///< of the loop written
    double area;                  ///< in the parameters
    double bottomEnd;             ///< where the bottom ends, in millimetres along it
    double rightLeast;            ///< how far to the left the right side reaches at most, in millimetres
  };
  const Case cases[] = {
      {"the next side", {dipping({10, 0, 0}, {9.9, -0.05, 0})}, 4, (100 - 1.0 / 3) / 400, 10 - 0.002, 9.9},
      // A bow of a hundredth bounds two thirds of the triangle of its control points.
      {"the side after a rise at the corner",
       {nurbs::Line({10, 0, 0}, {10, 0.004, 0}), dipping({10, 0.004, 0}, {9.99, -0.3, 0})},
       4,
       (100 - 2.0 / 3 * 0.5 * 9.996 * 0.01) / 400,
       10 - 0.00095,
       9.99},
      {"itself", {_nw_curv(nurbs::Basis(2, {0, 0, 0.25, 0.5, 0.75, 1, 1}), hooked)}, 4, 100.0 / 400, 10, 9.9976},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const mhtest::ScratchFolder folder;
    yx_clrall();
    ASSERT_EQ(yx_addbdy(1, -1, -1, &m_body), 0);
    std::vector<_YX_VERTEX*> corners = {mhtest::NewVertex({0, 0, 0}), mhtest::NewVertex({10, 0, 0})};
    mhtest::Sides sides = {{mhtest::NewLine(corners[0], corners[1])}};
    for (const _nw_curv& part : test.right) {
      _YX_VERTEX* end = mhtest::NewVertex(part.end());
      sides.push_back({mhtest::NewEdge(part, corners.back(), end)});
      corners.push_back(end);
    }
    _YX_VERTEX* topLeft = mhtest::NewVertex({0, 10, 0});
    sides.push_back({mhtest::NewLine(corners.back(), topLeft)});
    sides.push_back({mhtest::NewLine(topLeft, corners[0])});
    mhtest::NewFace(plane, {sides});
    EXPECT_NEAR(ClosedLoopArea(m_body, folder / "crossing.k", test.curves), test.area, 1e-6);
    const std::map<long, _nw_curv> curves = CurvesOf(mhtest::LinesOf(folder / "crossing.k"));
    for (const auto& [id, curve] : curves) {
      for (int k = 0; k <= 1000; ++k) {
        const Vec3 uv = curve.PointAt(curve.range().At(k / 1000.0));
        EXPECT_GE(uv.y, 0.25 - 1e-9) << id;
        if (id > 1 && uv.x > 0.5 && uv.y < 0.25 + 0.01 / 20) {
          EXPECT_GE(uv.x * 20 - 5, test.rightLeast - 1e-4) << id;
        }
      }
    }
    EXPECT_NEAR(curves.begin()->second.end().x * 20 - 5, test.bottomEnd, 1e-4);
  }
}

// A square of 10 at a corner of a plane two metres wide, whose parameters run over 2,000 millimetres: a millionth of
// them, how near two places of a loop must come to meet, is two micrometres, longer than the pieces into which the
// loop round a corner is cut to seek where it meets itself. Pieces a few apart along a straight side then come that
// near with no crossing between them, and the sides, which cross nowhere, are written as they are.
TEST_F(ShellFile, StraightSidesOnAWidePlaneAreNotCutAtTheirCorners) {
  const mhtest::ScratchFolder folder;
  const _nf_surf plane = mhtest::PlaneThrough({1000, 1000, 0}, {1, 0, 0}, {0, 1, 0}, 1000);
  _YX_VERTEX* corners[] = {mhtest::NewVertex({0, 0, 0}), mhtest::NewVertex({10, 0, 0}), mhtest::NewVertex({10, 10, 0}),
                           mhtest::NewVertex({0, 10, 0})};
  mhtest::NewFace(plane, {{{mhtest::NewLine(corners[0], corners[1])},
                           {mhtest::NewLine(corners[1], corners[2])},
                           {mhtest::NewLine(corners[2], corners[3])},
                           {mhtest::NewLine(corners[3], corners[0])}}});
  EXPECT_NEAR(ClosedLoopArea(m_body, folder / "wide.k", 4), 100.0 / 2000 / 2000, 1e-9);
  for (const auto& [id, curve] : CurvesOf(mhtest::LinesOf(folder / "wide.k"))) {
    EXPECT_EQ(curve.controlPoints().size(), 2u) << id;
  }
}

// A strip a twentieth of a millimetre wide and 12 long, of which a face takes the first 10: its right side wanders
// up to 2 micrometres to either side of the strip's border. The feet of that side lie on the border or inside, but the
// curve fitted to them in the parameter plane overshoots the border by more than a hundredth of the strip's width,
// which is still within the tolerance on the surface. A reader takes a curve that leaves the surface's parameters for
// no bound, so every curve is written within them.
TEST_F(ShellFile, ACurveAlongTheBorderOfANarrowSurfaceIsWrittenWithinItsParameters) {
  const mhtest::ScratchFolder folder;
  constexpr double kWidth = 0.05;
  const nurbs::Basis cubic = nurbs::Basis::FromBreaks(4, std::vector<double>{0, 1});
  std::vector<nurbs::Weighted> net;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) net.push_back(nurbs::Weighted::From({kWidth * i / 3, 4.0 * j, 0}));
  }
  const _nf_surf strip(cubic, cubic, net);
  std::vector<nurbs::Weighted> wandering;
  for (int k = 0; k < 10; ++k) {
    const double aside = k == 0 || k == 9 ? 0 : (k % 2 == 1 ? -0.002 : 0.001);
    wandering.push_back(nurbs::Weighted::From({kWidth + aside, 10.0 * k / 9, 0}));
  }
  const _nw_curv right(
      nurbs::Basis::FromBreaks(4, std::vector<double>{0, 1.0 / 7, 2.0 / 7, 3.0 / 7, 4.0 / 7, 5.0 / 7, 6.0 / 7, 1}),
      wandering);
  _YX_VERTEX* corners[] = {mhtest::NewVertex({0, 0, 0}), mhtest::NewVertex({kWidth, 0, 0}),
                           mhtest::NewVertex({kWidth, 10, 0}), mhtest::NewVertex({0, 10, 0})};
  mhtest::NewFace(strip, {{{mhtest::NewLine(corners[0], corners[1])},
                           {mhtest::NewEdge(right, corners[1], corners[2])},
                           {mhtest::NewLine(corners[2], corners[3])},
                           {mhtest::NewLine(corners[3], corners[0])}}});
  EXPECT_NEAR(ClosedLoopArea(m_body, folder / "strip.k", 4), 10.0 / 12, 0.02);
  for (const auto& [id, curve] : CurvesOf(mhtest::LinesOf(folder / "strip.k"))) {
    for (const nurbs::Weighted& point : curve.controlPoints()) {
      EXPECT_GE(point.x, 0) << id;
      EXPECT_LE(point.x, 1) << id;
    }
  }
}

// A square of 10 whose bottom side is a parabola that touches the square's lower border at its middle and rises to 2
// at its ends. In the parameter plane that side's curve lies inside the parameters, but its control points lie below
// the border, a long way below where its spans are long: moved onto the border as they are, they would lift the
// curve off the side by up to a few hundredths. The curve is written where the side runs.
TEST_F(ShellFile, ACurveThatTouchesTheBorderIsWrittenWhereItsSideRuns) {
  const mhtest::ScratchFolder folder;
  constexpr double kSize = 10, kRise = 2;
  const nurbs::Basis cubic = nurbs::Basis::FromBreaks(4, std::vector<double>{0, 1});
  std::vector<nurbs::Weighted> net;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) net.push_back(nurbs::Weighted::From({kSize * i / 3, kSize * j / 3, 0}));
  }
  const _nf_surf square(cubic, cubic, net);
  const auto rise = [&](double x) { return kRise * std::pow(1 - 2 * x / kSize, 2); };
  const _nw_curv parabola(
      nurbs::Basis(3, {0, 0, 0, 1, 1, 1}),
      std::vector{nurbs::Weighted::From({0, kRise, 0}), nurbs::Weighted::From({kSize / 2, -kRise, 0}),
                  nurbs::Weighted::From({kSize, kRise, 0})});
  _YX_VERTEX* corners[] = {mhtest::NewVertex({0, kRise, 0}), mhtest::NewVertex({kSize, kRise, 0}),
                           mhtest::NewVertex({kSize, kSize, 0}), mhtest::NewVertex({0, kSize, 0})};
  mhtest::NewFace(square, {{{mhtest::NewEdge(parabola, corners[0], corners[1])},
                            {mhtest::NewLine(corners[1], corners[2])},
                            {mhtest::NewLine(corners[2], corners[3])},
                            {mhtest::NewLine(corners[3], corners[0])}}});
  // Below the sides' lowest point only the parabola runs.
  const double area = 1 - (kRise * kSize / 3) / (kSize * kSize);
  EXPECT_NEAR(ClosedLoopArea(m_body, folder / "touch.k", 4), area, 1e-4);
  double farthest = 0;
  for (const auto& [id, curve] : CurvesOf(mhtest::LinesOf(folder / "touch.k"))) {
    for (int k = 0; k <= 1000; ++k) {
      const Vec3 uv = curve.PointAt(curve.range().At(k / 1000.0));
      EXPECT_GE(uv.y, 0) << id;
      if (uv.y * kSize < 0.9 * kRise) farthest = std::max(farthest, std::abs(uv.y * kSize - rise(uv.x * kSize)));
    }
  }
  EXPECT_LT(farthest, 1e-3);
}

// A square whose surface is the square itself, with its sides moved inwards, as a face that keeps its old surface
// between new edges has them. Within the model's gap of the border the kernel takes the face for one that covers its
// whole surface; a patch bounded by the border would then reach beyond the face by as much. Sides within the points'
// tolerance of the border leave the patch bounded by its border; sides farther in trim it, to the square that they
// bound.
TEST_F(ShellFile, AFaceThatStopsShortOfItsBorderIsTrimmed) {
  struct Case {
    double inset;  ///< in mm, on a square of 10
    bool trimmed;
  };
  for (const Case& test : {Case{0.0, false}, Case{4e-6, false}, Case{2e-4, true}, Case{3e-3, true}}) {
    SCOPED_TRACE(mhns::Format("sides %g mm inside", test.inset));
    yx_clrall();
    yx_addbdy(1, -1, -1, &m_body);
    const mhtest::ScratchFolder folder;
    const double low = test.inset, high = 10 - test.inset;
    _YX_VERTEX* corners[] = {mhtest::NewVertex({low, low, 0}), mhtest::NewVertex({high, low, 0}),
                             mhtest::NewVertex({high, high, 0}), mhtest::NewVertex({low, high, 0})};
    _YX_FACE* face = mhtest::NewFace(mhtest::PlaneThrough({5, 5, 0}, {1, 0, 0}, {0, 1, 0}, 5),
                                     {{{mhtest::NewLine(corners[0], corners[1])},
                                       {mhtest::NewLine(corners[1], corners[2])},
                                       {mhtest::NewLine(corners[2], corners[3])},
                                       {mhtest::NewLine(corners[3], corners[0])}}});
    long isFull = 0;
    ASSERT_EQ(yx_IsFullBoundaryFace(face, &isFull), 0);
    EXPECT_EQ(isFull, 1);
    ASSERT_EQ(IgaLSFileWriter::WriteShellBody(folder / "square.k", m_body, ShellOptions()), 0);
    const std::vector<std::string> lines = mhtest::LinesOf(folder / "square.k");
    const std::vector<std::vector<std::vector<long>>> patches = LoopsOf(lines);
    if (!test.trimmed) {
      EXPECT_TRUE(patches.empty());
      continue;
    }
    ASSERT_EQ(patches.size(), 1u);
    ASSERT_EQ(patches[0].size(), 1u);
    // The parameters run over the square of 10 from 0 to 1.
    const double side = (high - low) / 10;
    EXPECT_NEAR(std::abs(SignedArea(CurvesOf(lines), patches[0][0])), side * side, 1e-9);
  }
}

// A trimmed face of a triangle whose surface is laid over four sides, the fourth one point at the apex, as a face of
// other than four sides gets one. Its right side leaves the surface's side into the face, by 0.4 micrometres at
// most, and turns into the apex a little off that side, as an edge of a neighbour's surface can. Near the apex the
// feet of such an edge lie a share of the fan away from the side, so that its trace to the approximation tolerance
// is laid along the side instead, and the patch reached beyond the face. The trimming loop is laid as closely as the
// file holds it, and follows the edge on the surface, whichever side of the square the apex lies on and whichever
// of the two sides beside it the edge runs along: the fan is laid over its square in each of the eight ways.
TEST_F(ShellFile, ASideThatTurnsIntoAPoleOffTheSurfacesSideTrimsThePatchAlongIt) {
  const mhtest::ScratchFolder folder;
  const nurbs::Basis linear(2, {0, 0, 1, 1});
  std::vector<_nf_surf> fans;
  std::vector<std::array<_nw_curv, 3>> sidesOf;
  // Each laying turns or mirrors the square under the fan: it swaps u and v, and reverses either, or none.
  constexpr int kLayings = 8;
  for (int laying = 0; laying < kLayings; ++laying) {
    const Vec3 lift = {0, 0, 20.0 * static_cast<double>(fans.size())};
    const Vec3 apex = Vec3{5, 10, 0} + lift, right = Vec3{10, 0, 0} + lift, left = Vec3{1, 0, 0} + lift;
    // The corners of the fan laid with its apex along v = 1 and the edge along u = 1.
    const Vec3 laid[2][2] = {{lift, apex}, {right, apex}};
    std::vector<nurbs::Weighted> points;
    for (int u = 0; u <= 1; ++u) {
      for (int v = 0; v <= 1; ++v) {
        const bool swapped = (laying & 4) != 0;
        const int i = (swapped ? v : u) ^ (laying & 1), j = (swapped ? u : v) ^ ((laying >> 1) & 1);
        points.push_back(nurbs::Weighted::From(laid[i][j]));
      }
    }
    const _nf_surf& fan = fans.emplace_back(linear, linear, points);
    // The side that the edge leaves, from the apex, and the way into the face across it.
    const Vec3 along = (right - apex) / Distance(right, apex), inward = {along.y, -along.x, 0};
    constexpr double kTurn = 0.02, kOffSide = 4e-4;
    const Vec3 turn = apex + kTurn * along + kOffSide * inward;
    const double first = Distance(right, turn), second = Distance(turn, apex);
    const _nw_curv edge(nurbs::Basis(2, {0, 0, first / (first + second), 1, 1}),
                        {nurbs::Weighted::From(right), nurbs::Weighted::From(turn), nurbs::Weighted::From(apex)});
    _YX_VERTEX* corners[] = {mhtest::NewVertex(left), mhtest::NewVertex(right), mhtest::NewVertex(apex)};
    mhtest::NewFace(fan, {{{mhtest::NewLine(corners[0], corners[1])},
                           {mhtest::NewEdge(edge, corners[1], corners[2])},
                           {mhtest::NewLine(corners[2], corners[0])}}});
    sidesOf.push_back({nurbs::Line(left, right), edge, nurbs::Line(apex, left)});
  }
  ASSERT_EQ(IgaLSFileWriter::WriteShellBody(folder / "fan.k", m_body, ShellOptions()), 0);
  const std::vector<std::string> lines = mhtest::LinesOf(folder / "fan.k");
  const std::vector<std::vector<std::vector<long>>> patches = LoopsOf(lines);
  ASSERT_EQ(patches.size(), fans.size());

  // The loop on the surface keeps to the sides of the face.
  const std::map<long, _nw_curv> curves = CurvesOf(lines);
  for (std::size_t p = 0; p < patches.size(); ++p) {
    SCOPED_TRACE(mhns::Format("laying %zu", p));
    ASSERT_EQ(patches[p].size(), 1u);
    double farthest = 0;
    for (const long id : patches[p][0]) {
      const _nw_curv& curve = curves.at(id);
      for (int k = 0; k <= 1000; ++k) {
        const Vec3 uv = curve.PointAt(curve.range().At(k / 1000.0));
        const Vec3 point = fans[p].PointAt({uv.x, uv.y});
        double nearest = std::numeric_limits<double>::infinity();
        for (const _nw_curv& side : sidesOf[p]) nearest = std::min(nearest, nurbs::Project(side, point).distance);
        farthest = std::max(farthest, nearest);
      }
    }
    EXPECT_LT(farthest, 2e-5);
  }
}

// A piece of a plane from the pocket box of the scans, bounded by the four sides of its surface, whose corner at u = 0,
// v = 1 lets the two sides there run on in one direction. Near that corner the surface's parameters crowd along a
// line onto the same points, so the feet of the edges' points no longer lie in one place, and the rough trace of the
// loop reaches the corner more than a thousandth inside the border while the edges run along it. The face is its
// whole surface, and is written as that surface untrimmed.
TEST_F(ShellFile, AFaceWhoseEdgesRunAlongItsBorderIsWrittenWholeWhereItsTraceStrays) {
  const mhtest::ScratchFolder folder;
  const nurbs::Basis alongU(4, {0, 0, 0, 0, 1, 1, 1, 1});
  const nurbs::Basis alongV(4, {0, 0, 0, 0, 0.5, 1, 1, 1, 1});
  const double net[][3] = {
      {15.994522, -6.075427, 20.000971}, {15.477400, -5.815572, 20.000970}, {14.463693, -5.256413, 20.000967},
      {13.492142, -4.628504, 20.000965}, {13.015337, -4.298648, 20.000964}, {15.870862, -5.854265, 20.000970},
      {15.347540, -5.612338, 20.000969}, {14.321975, -5.089487, 20.000967}, {13.338426, -4.500622, 20.000964},
      {12.856860, -4.189129, 20.000963}, {15.747962, -5.632045, 20.000970}, {15.218446, -5.408039, 20.000969},
      {14.180862, -4.921731, 20.000966}, {13.186122, -4.370748, 20.000964}, {12.699469, -4.078089, 20.000963},
      {15.625660, -5.407951, 20.000970}, {15.090026, -5.201925, 20.000968}, {14.040566, -4.752296, 20.000966},
      {13.034936, -4.239098, 20.000964}, {12.543152, -3.965509, 20.000963},
  };
  std::vector<nurbs::Weighted> points;
  for (const auto& [x, y, z] : net) points.push_back({x, y, z, 1});
  const _nf_surf surface(alongU, alongV, points);
  WholeFace(surface);
  ASSERT_EQ(IgaLSFileWriter::WriteShellBody(folder / "corner.k", m_body, ShellOptions()), 0);
  const std::vector<std::string> lines = mhtest::LinesOf(folder / "corner.k");
  EXPECT_TRUE(LoopsOf(lines).empty());
  EXPECT_EQ(mhtest::FindLine(lines, "*ELEMENT_SHELL_NURBS_PATCH_TRIMMED"), lines.size());

  // Read back, the patch is the surface, within the file's six decimals.
  _YX_FACE* const face = ReadBackSingleFace(folder / "corner.k");
  ASSERT_NE(face, nullptr);
  _nf_surf* read = nullptr;
  ASSERT_EQ(yx_GetFaceSurfGeometryPtr(face, &read), 0);
  EXPECT_LT(SurfaceDistance(*read, surface), 1e-6);
  long isFull = 0;
  ASSERT_EQ(yx_IsFullBoundaryFace(face, &isFull), 0);
  EXPECT_EQ(isFull, 1);
}

// Faces that cover the whole of a closed surface: a cylinder's wall, whose loop runs along its seam there and back, a
// cone's, which runs into the apex too, a sphere's, round a degenerate edge at each pole, and a torus's, along both
// seams. Each side of such a loop lies on the border, the seam's on both sides of it, and each face is written as its
// whole surface, while the caps, cut out of their planes, stay trimmed.
TEST_F(ShellFile, AFaceRoundAClosedSurfaceIsWrittenWhole) {
  const std::vector<std::pair<const char*, std::function<mhtest::Faces()>>> bodies = {
      {"cylinder", [] { return mhtest::CylinderBody(5, 8); }},
      {"cone", [] { return mhtest::ConeBody(5, 8); }},
      {"sphere", [] { return mhtest::SphereBody(5, true); }},
      {"torus", [] { return mhtest::TorusBody(10, 3); }}};
  for (const auto& [name, make] : bodies) {
    SCOPED_TRACE(name);
    yx_clrall();
    yx_addbdy(1, -1, -1, &m_body);
    const mhtest::ScratchFolder folder;
    std::size_t whole = 0;
    const mhtest::Faces faces = make();
    for (_YX_FACE* face : faces) {
      long isFull = 0;
      ASSERT_EQ(yx_IsFullBoundaryFace(face, &isFull), 0);
      whole += isFull != 0;
    }
    EXPECT_EQ(whole, 1u);
    ASSERT_EQ(IgaLSFileWriter::WriteShellBody(folder / "whole.k", m_body, ShellOptions()), 0);
    EXPECT_EQ(LoopsOf(mhtest::LinesOf(folder / "whole.k")).size(), faces.size() - whole);
  }
}

// A box with a hole through it: every face is cut out of a larger plane, so each of its loops trims it, and each edge
// between two faces gives one contact.
TEST_F(ShellFile, EveryLoopOfACutFaceTrimsIt) {
  const mhtest::ScratchFolder folder;
  const mhtest::Faces faces = mhtest::BoxBody({10, 10, 10}, 2);
  ASSERT_EQ(IgaLSFileWriter::WriteShellBody(folder / "box.k", m_body, ShellOptions()), 0);
  const std::vector<std::string> lines = mhtest::LinesOf(folder / "box.k");
  std::size_t loopsWritten = 0, loopsInBody = 0, contacts = 0, sharedEdges = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    loopsWritten += lines[k].starts_with("trimming loop");
    if (lines[k] != "*CONTACT_NURBS_TIED_EDGE_TO_EDGE") continue;
    // The contacts are numbered from 1 in the order they are written.
    const std::size_t id = k + 1 < lines.size() && lines[k + 1].starts_with("$") ? k + 2 : k + 1;
    ASSERT_LT(id, lines.size());
    EXPECT_EQ(lines[id], mhns::Format("%10ld", static_cast<long>(++contacts)));
  }
  for (_YX_FACE* face : faces) loopsInBody += mhtest::List(yx_GetFaceAllLoop, face).size();
  for (_YX_EDGE* edge : mhtest::List(yx_GetAllEdgeInBody, m_body))
    sharedEdges += mhtest::List(yx_GetEdgeAllFace, edge).size() == 2;
  EXPECT_EQ(loopsWritten, loopsInBody);
  EXPECT_EQ(contacts, sharedEdges);
  EXPECT_GE(sharedEdges, 12u);

  yx_clrall();
  IgaLSFileReader::Result result;
  ASSERT_EQ(IgaLSFileReader::Read(folder / "box.k", {}, &result), 0);
  EXPECT_EQ(result.patchCount, static_cast<long>(faces.size()));
}

// The writer polls before it traces each face in its parameter plane; a cancel request stops it with no file written.
TEST_F(ShellFile, ACancelRequestWritesNothing) {
  TwoSheets(Sheet(0), Sheet(10));
  const mhtest::ScratchFolder folder;
  yx_RequestCancel();
  EXPECT_EQ(IgaLSFileWriter::WriteShellBody(folder / "sheets.k", m_body, ShellOptions()), -2);
  EXPECT_EQ(yx_GetCancelStatus(), YX_CANCEL_ACKNOWLEDGED);
  EXPECT_FALSE(std::filesystem::exists(folder / "sheets.k"));
  yx_ResetProcessMeter();
  EXPECT_EQ(IgaLSFileWriter::WriteShellBody(folder / "sheets.k", m_body, ShellOptions()), 0);
  EXPECT_TRUE(std::filesystem::exists(folder / "sheets.k"));
}

TEST_F(ShellFile, ACancelAtAnyPollWritesNothingAndAWriteAfterIsTheSame) {
  // A box with a hole: faces with loops to trace and curves to compose.
  const mhtest::Faces faces = mhtest::BoxBody({10, 10, 10}, 2);
  const mhtest::ScratchFolder folder;
  long polls = 0;
  {
    const mhtest::Host host;
    ASSERT_EQ(IgaLSFileWriter::WriteShellBody(folder / "quiet.k", m_body, ShellOptions()), 0);
    polls = host.polls();
  }
  // One a face as it is traced, one as the nodes are merged, and one a curve and a patch as the file is composed.
  const auto traced = static_cast<long>(faces.size());
  ASSERT_GE(polls, 2 * traced + 2);
  for (const long poll : {0L, traced - 1, traced, traced + 1, polls - 1}) {
    SCOPED_TRACE(poll);
    const mhtest::Host host(poll);
    EXPECT_EQ(IgaLSFileWriter::WriteShellBody(folder / "box.k", m_body, ShellOptions()), -2);
    EXPECT_EQ(host.polls(), poll + 1);
    EXPECT_EQ(yx_GetCancelStatus(), YX_CANCEL_ACKNOWLEDGED);
    EXPECT_FALSE(std::filesystem::exists(folder / "box.k"));
  }
  ASSERT_EQ(IgaLSFileWriter::WriteShellBody(folder / "box.k", m_body, ShellOptions()), 0);
  EXPECT_EQ(mhtest::ReadFile(folder / "box.k"), mhtest::ReadFile(folder / "quiet.k"));
}

TEST_F(ShellFile, ABodyWithoutFacesWritesNothing) {
  const mhtest::ScratchFolder folder;
  EXPECT_EQ(IgaLSFileWriter::WriteShellBody(folder / "none.k", m_body, ShellOptions()), -1);
  EXPECT_FALSE(std::filesystem::exists(folder / "none.k"));
}

}  // namespace

/// The surface of the first trimmed patch of a file, from its knots, nodes and weights.
_nf_surf TrimmedPatchSurface(const std::vector<std::string>& lines) {
  std::map<long, Vec3> nodes;
  for (std::size_t line = mhtest::FindLine(lines, "*NODE") + 1; line < lines.size() && !lines[line].starts_with("*");
       ++line) {
    if (lines[line].starts_with("$")) continue;
    const std::string& text = lines[line];
    nodes[std::stol(text.substr(0, 8))] = {std::stod(text.substr(8, 16)), std::stod(text.substr(24, 16)),
                                           std::stod(text.substr(40, 16))};
  }
  std::size_t line = mhtest::FindLine(lines, "*ELEMENT_SHELL_NURBS_PATCH_TRIMMED") + 1;
  const auto skipComments = [&] {
    while (line < lines.size() && lines[line].starts_with("$")) ++line;
  };
  skipComments();
  const std::vector<double> header = mhtest::Columns(lines.at(line++));
  skipComments();
  const bool rational = mhtest::Columns(lines.at(line++)).at(0) != 0;
  const auto counts = std::to_array({static_cast<std::size_t>(header.at(2)), static_cast<std::size_t>(header.at(4))});
  const auto orders = std::to_array({static_cast<int>(header.at(3)) + 1, static_cast<int>(header.at(5)) + 1});
  std::vector<std::vector<double>> knots;
  for (std::size_t direction = 0; direction < 2; ++direction) {
    skipComments();
    knots.push_back(ListAt(lines, line, counts[direction] + static_cast<std::size_t>(orders[direction])));
  }
  // Rows along r, one after another along s, each starting on a line of its own.
  const auto rows = [&] {
    std::vector<double> values;
    skipComments();
    for (std::size_t row = 0; row < counts[1]; ++row) {
      const std::vector<double> rowValues = ListAt(lines, line, counts[0]);
      values.insert(values.end(), rowValues.begin(), rowValues.end());
    }
    return values;
  };
  const std::vector<double> ids = rows();
  const std::vector<double> weights = rational ? rows() : std::vector<double>(ids.size(), 1.0);
  std::vector<nurbs::Weighted> points(ids.size());
  for (std::size_t s = 0; s < counts[1]; ++s) {
    for (std::size_t r = 0; r < counts[0]; ++r) {
      const std::size_t written = s * counts[0] + r;
      points[r * counts[1] + s] = nurbs::Weighted::From(nodes.at(static_cast<long>(ids[written])), weights[written]);
    }
  }
  return {nurbs::Basis(orders[0], knots[0]), nurbs::Basis(orders[1], knots[1]), std::move(points)};
}

// A band round a torus, of the tube's angles from -45 to 45 degrees about the outer equator, on the surface of the
// whole torus, whose seam along the tube's angle runs along that equator: the loop runs across the seam. Its trimming
// curves lie within the parameters of the patch that is written for it, where it is the band on the torus.
TEST_F(ShellFile, ALoopAcrossTheSeamOfAClosedSurfaceLiesWithinItsPatch) {
  constexpr double ring = 20, tube = 5, halfTurn = std::numbers::pi / 4;
  const mhtest::ScratchFolder folder;
  const std::vector<_YX_FACE*> band = mhtest::TorusBandAcrossSeam(ring, tube, halfTurn);
  _nf_surf* torus = nullptr;
  ASSERT_EQ(yx_GetFaceSurfGeometryPtr(band.at(0), &torus), 0);
  ASSERT_EQ(IgaLSFileWriter::WriteShellBody(folder / "band.k", m_body, ShellOptions()), 0);
  const std::vector<std::string> lines = mhtest::LinesOf(folder / "band.k");
  const std::map<long, _nw_curv> curves = CurvesOf(lines);
  const std::vector<std::vector<std::vector<long>>> patches = LoopsOf(lines);
  ASSERT_EQ(patches.size(), 1u);
  const _nf_surf patch = TrimmedPatchSurface(lines);
  const nurbs::Interval ranges[2] = {patch.range(nurbs::kU), patch.range(nurbs::kV)};
  for (const std::vector<long>& loop : patches[0]) {
    for (const long id : loop) {
      const _nw_curv& curve = curves.at(id);
      for (int k = 0; k <= 16; ++k) {
        const Vec3 uv = curve.PointAt(curve.range().first + curve.range().length() * k / 16);
        for (const std::size_t direction : {0u, 1u}) {
          const double slack = 1e-6 * ranges[direction].length();
          EXPECT_GE(uv[direction], ranges[direction].first - slack) << id << " " << k;
          EXPECT_LE(uv[direction], ranges[direction].last + slack) << id << " " << k;
        }
        // On the torus, within the band, and where the torus has that place a whole number of turns away.
        const Vec3 point = patch.PointAt({uv.x, uv.y});
        const double out = std::hypot(point.x, point.y) - ring;
        EXPECT_NEAR(std::hypot(out, point.z), tube, 1e-6) << id << " " << k;
        EXPECT_GE(out, tube * std::cos(halfTurn) - 1e-6) << id << " " << k;
        const Vec3 turned = torus->PointAt({torus->range(nurbs::kU).Wrap(uv.x), torus->range(nurbs::kV).Wrap(uv.y)});
        EXPECT_LT(Distance(point, turned), 1e-6) << id << " " << k;
      }
    }
  }
}

// A band round a cylinder between two circles, with no seam edge, the circles starting on the surface's seam or a
// quarter of a turn from it, as the kernel may leave them, where the curve of each runs on past the seam. A reader
// takes a loop that runs round, open in the parameters, for no bound: the circles are cut at the seam and written as
// one loop with the seam's two sides, which bounds the band within the parameters.
TEST_F(ShellFile, ABandRoundASeamWithoutASeamEdgeIsOneLoopWithinTheParameters) {
  struct Case {
    double startTurn;
    std::size_t curves;
  };
  for (const Case& c : {Case{0, 4}, Case{0.25, 6}}) {
    SCOPED_TRACE(c.startTurn);
    yx_clrall();
    yx_addbdy(1, -1, -1, &m_body);
    const mhtest::ScratchFolder folder;
    const double angle = 2 * std::numbers::pi * c.startTurn;
    const Vec3 x{std::cos(angle), std::sin(angle), 0}, y{-std::sin(angle), std::cos(angle), 0};
    const auto circle = [&](double z) {
      _YX_VERTEX* vertex = mhtest::NewVertex(Vec3{0, 0, z} + 5 * x);
      return mhtest::NewEdge(nurbs::Arc({0, 0, z}, x, y, 5, {0, 2 * std::numbers::pi}), vertex, vertex);
    };
    _YX_EDGE* bottom = circle(0);
    _YX_EDGE* top = circle(4);
    mhtest::NewFace(mhtest::AboutZ(nurbs::kCylinder, {}, 5, {-2, 6}), {{{bottom}}, {{top, YX_DIR_AGAINST}}});
    // Half the cylinder's height, all round: half its parameters.
    EXPECT_NEAR(ClosedLoopArea(m_body, folder / "band.k", c.curves), 0.5, 1e-4);
    const std::vector<std::string> lines = mhtest::LinesOf(folder / "band.k");
    const _nf_surf patch = TrimmedPatchSurface(lines);
    for (const auto& [id, curve] : CurvesOf(lines)) {
      for (int k = 0; k <= 16; ++k) {
        const Vec3 uv = curve.PointAt(curve.range().first + curve.range().length() * k / 16);
        EXPECT_GE(uv.x, patch.range(nurbs::kU).first - 1e-6) << id;
        EXPECT_LE(uv.x, patch.range(nurbs::kU).last + 1e-6) << id;
        const Vec3 point = patch.PointAt({uv.x, uv.y});
        EXPECT_NEAR(std::hypot(point.x, point.y), 5, 1e-6) << id;
        EXPECT_GE(point.z, -1e-6) << id;
        EXPECT_LE(point.z, 4 + 1e-6) << id;
      }
    }
  }
}

// The band round a cylinder with a square hole in it across the surface's seam, a tenth of a turn on either side. Cut
// at that seam, the band would leave the hole reaching past the parameters: it is cut where the hole does not reach,
// and written on the cylinder with its seam there, its two loops closed within the parameters.
TEST_F(ShellFile, ABandRoundASeamWithAHoleAcrossItIsCutBesideTheHole) {
  const mhtest::ScratchFolder folder;
  const auto at = [](double angle, double z) { return Vec3{5 * std::cos(angle), 5 * std::sin(angle), z}; };
  const auto circle = [&](double z) {
    _YX_VERTEX* vertex = mhtest::NewVertex(at(std::numbers::pi / 2, z));
    return mhtest::NewEdge(nurbs::Arc({0, 0, z}, {0, 1, 0}, {-1, 0, 0}, 5, {0, 2 * std::numbers::pi}), vertex, vertex);
  };
  const double from = -std::numbers::pi / 5, to = std::numbers::pi / 5;
  _YX_VERTEX* corners[] = {mhtest::NewVertex(at(from, 1.5)), mhtest::NewVertex(at(to, 1.5)),
                           mhtest::NewVertex(at(to, 2.5)), mhtest::NewVertex(at(from, 2.5))};
  const auto arc = [&](double z, _YX_VERTEX* start, _YX_VERTEX* end) {
    return mhtest::NewEdge(nurbs::Arc({0, 0, z}, {1, 0, 0}, {0, 1, 0}, 5, {from, to}), start, end);
  };
  mhtest::NewFace(mhtest::AboutZ(nurbs::kCylinder, {}, 5, {-2, 6}),
                  {{{circle(0)}},
                   {{circle(4), YX_DIR_AGAINST}},
                   {{mhtest::NewLine(corners[0], corners[3])},
                    {arc(2.5, corners[3], corners[2])},
                    {mhtest::NewLine(corners[2], corners[1])},
                    {arc(1.5, corners[0], corners[1]), YX_DIR_AGAINST}}});
  ASSERT_EQ(IgaLSFileWriter::WriteShellBody(folder / "holed.k", m_body, ShellOptions()), 0);
  const std::vector<std::string> lines = mhtest::LinesOf(folder / "holed.k");
  const std::map<long, _nw_curv> curves = CurvesOf(lines);
  const std::vector<std::vector<std::vector<long>>> patches = LoopsOf(lines);
  ASSERT_EQ(patches.size(), 1u);
  ASSERT_EQ(patches[0].size(), 2u);
  const _nf_surf patch = TrimmedPatchSurface(lines);
  const nurbs::Interval range = patch.range(nurbs::kU);
  // Half the cylinder's height all round, less the hole.
  EXPECT_NEAR(SignedArea(curves, patches[0][0]), 0.5, 1e-4);
  EXPECT_LT(SignedArea(curves, patches[0][1]), -0.02);
  for (std::size_t l = 0; l < 2; ++l) {
    const std::vector<long>& loop = patches[0][l];
    const double low = l == 0 ? 0 : 1.5, high = l == 0 ? 4 : 2.5;
    for (std::size_t c = 0; c < loop.size(); ++c) {
      const _nw_curv& curve = curves.at(loop[c]);
      EXPECT_LT(Distance(curve.end(), curves.at(loop[(c + 1) % loop.size()]).start()), 1e-6) << l << " " << c;
      for (int k = 0; k <= 16; ++k) {
        const Vec3 uv = curve.PointAt(curve.range().first + curve.range().length() * k / 16);
        EXPECT_GE(uv.x, range.first - 1e-6) << l << " " << c;
        EXPECT_LE(uv.x, range.last + 1e-6) << l << " " << c;
        const Vec3 point = patch.PointAt({uv.x, uv.y});
        EXPECT_NEAR(std::hypot(point.x, point.y), 5, 1e-6) << l << " " << c;
        EXPECT_GE(point.z, low - 1e-6) << l << " " << c;
        EXPECT_LE(point.z, high + 1e-6) << l << " " << c;
      }
    }
  }
}

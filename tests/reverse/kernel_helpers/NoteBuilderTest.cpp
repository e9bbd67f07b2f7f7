#include <gtest/gtest.h>

#include "kernel/Annotations.h"
#include "reverse/ZarNoteBuilder.h"
#include "support/Breps.h"
#include "support/Meshes.h"
#include "support/Near.h"

using namespace mhtest;
using mhns::ZarNoteBuilder;

namespace {

class NoteBuilder : public BrepTest {
 protected:
  long Annotations() const {
    KernelArray<_YX_ATTR*> attributes;
    EXPECT_EQ(yx_GetAllAttributeTypeOwner(m_body, YX_ATTR_ANNOTATION, attributes.countOut(), attributes.out()), 0);
    return static_cast<long>(attributes.size());
  }
};

TEST_F(NoteBuilder, ANoteStandsOffTheFirstTriangleAndPointsAtIt) {
  // The first triangle lies in the plane x = 1 and faces +x; the whole mesh spans a box of 3 by 4 by 12.
  Shape shape;
  shape.points = {{1, 0, 0}, {1, 3, 0}, {1, 0, 3}, {-2, 4, 12}};
  shape.triangles = {{0, 1, 2}, {1, 3, 2}};
  const tbx::TbmTriangleSet mesh = MeshOf(shape);
  const Faces box = BoxBody({1, 1, 1});

  ZarNoteBuilder builder("Fillet: 3");
  builder.SetColor(0.5, 0.5, 0.125, 1);
  builder.SetGeometryByPolygonSet(&mesh);
  EXPECT_TRUE(IsNear(builder.leaderAnchor(), Vec3{1, 1, 1}));
  EXPECT_TRUE(IsNear(builder.notePosition(), Vec3{14, 1, 1}));
  EXPECT_DOUBLE_EQ(builder.fontSize(), 1.3);
  for (_YX_FACE* face : {box[0], box[1]})
    builder.relatedElements().push_back(ZarNoteBuilder::GetElementFromBrepElement(face));

  _YX_ATTR* note = builder.Create();
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(Annotations(), 5);
  const W3Annotation& record = *w3_GetAnnotation(note);
  EXPECT_TRUE(IsNear(record.position, Vec3{14, 1, 1}));
  EXPECT_EQ(record.color, (std::array<double, 4>{0.5, 0.5, 0.125, 1}));
  EXPECT_EQ(MembersOf(note), (std::vector<void*>{box[0], box[1]}));
  EXPECT_EQ(w3_GetAnnotation(record.label)->text, "Fillet: 3");
  EXPECT_DOUBLE_EQ(w3_GetAnnotation(record.textProperty)->fontSize, 1.3);
  EXPECT_DOUBLE_EQ(w3_GetAnnotation(record.textProperty)->spacing, 0.13);
  // The leader's point is the anchor laid onto the plane z = 0.
  ASSERT_EQ(record.leaders.size(), 1u);
  EXPECT_EQ(w3_GetAnnotation(record.leaders[0])->points, (std::vector<double>{1, 1, 0}));
}

TEST_F(NoteBuilder, TheFrameFollowsTheCornersOfTheFirstPolygon) {
  struct Case {
    const char* name;
    std::vector<Vec3> points;
    Vec3 anchor, note;
    double fontSize;
  };
  const std::vector<Case> cases = {
      // Three corners in a row have no normal: the text stands off along z.
      {"degenerate", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {1, 0, 0}, {1, 0, 2}, 0.2},
      // All at one place: no box, so the text sits on the anchor at the smallest height.
      {"a point", {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}}, {5, 5, 5}, {5, 5, 5}, 0.01},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // The container refuses a triangle with repeated points only when the indices repeat.
    Shape shape{test.points, {{0, 1, 2}}};
    const tbx::TbmTriangleSet mesh = MeshOf(shape);
    ZarNoteBuilder builder("x");
    builder.SetGeometryByPolygonSet(&mesh);
    EXPECT_TRUE(IsNear(builder.leaderAnchor(), test.anchor));
    EXPECT_TRUE(IsNear(builder.notePosition(), test.note));
    EXPECT_DOUBLE_EQ(builder.fontSize(), test.fontSize);
  }

  // An empty set changes nothing, and a note without a height gets no text property.
  const tbx::TbmTriangleSet empty;
  ZarNoteBuilder builder("x");
  EXPECT_FALSE(builder.SetLeaderGeometryAndFontSizeByPolygonSet(&empty));
  EXPECT_FALSE(builder.SetLeaderGeometryAndFontSizeByPolygonSet(nullptr));
  EXPECT_DOUBLE_EQ(builder.fontSize(), -1);
  _YX_ATTR* note = builder.Create();
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(w3_GetAnnotation(note)->textProperty, nullptr);
  EXPECT_EQ(Annotations(), 4);
}

TEST_F(NoteBuilder, AFailedNoteLeavesNoAnnotation) {
  const Faces box = BoxBody({1, 1, 1});
  ZarNoteBuilder builder("x");
  // The kernel refuses to relate a note to nothing, after the note, its plane and its leader are made.
  builder.relatedElements() = {ZarNoteBuilder::GetElementFromBrepElement(box[0]), nullptr};
  EXPECT_EQ(builder.Create(), nullptr);
  EXPECT_EQ(Annotations(), 0);
}

}  // namespace

#include <gtest/gtest.h>

#include "RunHost.h"
#include "kernel/Brep.h"
#include "kernel/Memory.h"
#include "kernel/ModelFile.h"
#include "nurbs/Nurbs.h"
#include "reverse/IgaLSFileReader.h"
#include "support/Breps.h"

namespace mhtest {
namespace {

using IgaKeyword = BrepTest;

// The prepared body goes out once as STEP and once as a keyword file; the patches read back lie on its faces'
// surfaces.
TEST_F(IgaKeyword, WritesTheFacesAsShellPatchesOnTheirSurfaces) {
  const ScratchFolder folder;
  RoundedCubeBody(40, 6);
  _YX_BODY* const bodies[] = {m_body};
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, bodies, (folder / "cube.step").c_str()), 0);

  const HostResult asStep = RunHost({"iga", folder / "cube.step", folder / "prepared.step"});
  ASSERT_EQ(asStep.exitCode, 0) << asStep.errors;
  const HostResult asKeyword = RunHost({"iga", folder / "cube.step", folder / "prepared.k"});
  ASSERT_EQ(asKeyword.exitCode, 0) << asKeyword.errors;
  EXPECT_EQ(asKeyword.values.at("faces"), asStep.values.at("faces"));

  yx_clrall();
  IgaLSFileReader::Result result;
  ASSERT_EQ(IgaLSFileReader::Read(folder / "prepared.k", {}, &result), 0);
  EXPECT_EQ(result.patchCount, asStep.values.at("faces"));
  EXPECT_GE(result.patchCount, 7);
  _YX_BODY* read = nullptr;
  ASSERT_EQ(yx_ckbdid(1, &read), 0);
  _YX_BODY* prepared = nullptr;
  ASSERT_EQ(yx_ReadEntitiesFromWNF((folder / "prepared.step").c_str(), &prepared), 0);
  const std::vector<_YX_FACE*> patches = List(yx_GetAllFaceInBody, read), faces = List(yx_GetAllFaceInBody, prepared);
  ASSERT_EQ(patches.size(), faces.size());
  double largest = 0;
  for (std::size_t f = 0; f < faces.size(); ++f) {
    _nf_surf *patch = nullptr, *surface = nullptr;
    ASSERT_EQ(yx_GetFaceSurfGeometryPtr(patches[f], &patch), 0);
    ASSERT_EQ(yx_GetFaceSurfGeometryPtr(faces[f], &surface), 0);
    for (int i = 0; i < 10; ++i) {
      for (int j = 0; j < 10; ++j) {
        Vec3 foot;
        double u = i / 9.0, v = j / 9.0, distance = 0;
        ASSERT_EQ(nfSfPrp0(surface, patch->PointAt({u, v}), foot, &u, &v, &distance), 0);
        largest = std::max(largest, distance);
      }
    }
  }
  EXPECT_LT(largest, 1e-6);

  const HostResult wrongName = RunHost({"iga", folder / "cube.step", folder / "prepared.key"});
  EXPECT_EQ(wrongName.exitCode, 2);
}

}  // namespace
}  // namespace mhtest

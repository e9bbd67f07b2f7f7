// Reads arbitrary bytes as a file of points with values, which constrain a field on a small sheet.
#include <vector>

#include "FuzzInput.h"
#include "foundation/TbmTriangleSet.h"
#include "mh_polygon/MhMeshParameterizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = mhns::fuzz::WriteInput(mhns::fuzz::AsText(data, size), ".values");
  tbx::TbmTriangleSet mesh;
  mhns::fuzz::MakeSheet(mesh);
  MhMeshParameterizer field;
  field.SetTarget(&mesh, std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7});
  field.ReadParameter(path.c_str());
  double value = 0;
  for (int vertex = 0; vertex < 9; ++vertex) field.GetParameter(vertex, &value);
  return 0;
}

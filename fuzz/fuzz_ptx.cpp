// Reads arbitrary bytes as a PTX file of scans, scan by scan and in chunks.
#include <vector>

#include "FuzzInput.h"
#include "mh_points/MhReadPtx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  using Reader = MhPointReaderForWp;
  const auto direction = static_cast<Reader::MH_IMPORT_PTX_DIR>(data[0] % 3);
  const auto unit = static_cast<Reader::MH_IMPORT_POINT_CLOUD_INTENSITY_UNIT>((data[0] >> 2) % 4);
  const std::string path = mhns::fuzz::WriteInput(mhns::fuzz::AsText(data + 1, size - 1), ".ptx");

  Reader reader(path.c_str());
  reader.SetImportDir(direction);
  reader.SetIntensityUnit(unit);
  if (!reader.OpenFile(path.c_str())) return 0;
  constexpr std::uint32_t kChunk = 5;
  std::vector<float> points(3 * kChunk);
  std::vector<unsigned char> colors(4 * kChunk), layers(kChunk);
  std::vector<std::uint16_t> intensities(kChunk);
  std::vector<std::uint64_t> cells(kChunk);
  for (int scan = 0; scan < 16 && !reader.IsFileEOF(); ++scan) {
    reader.GetPointNum();
    double matrix[4][4];
    reader.GetTransMatrix(matrix);
    bool end = false;
    for (int chunk = 0; !end && chunk < 1000; ++chunk) {
      std::uint32_t count = kChunk;
      if (!reader.Read(&count, points.data(), nullptr, colors.data(), layers.data(), intensities.data(), cells.data(),
                       &end)) {
        break;
      }
    }
    reader.Reset();
  }
  return 0;
}

#pragma once

// A mesh, or anything else that the foundation's archive streams, kept in a file of its own.

#include "foundation/TbmArchive.h"

namespace mhns {

/// Opens `path` for the archive's mode, hands the archive to `transfer`, and closes the archive and then the file.
/// What the file, the archive or the transfer throws passes on; the callers differ in how they report it.
/// @return whether the file closed cleanly.
template <class Transfer>
bool TransferArchive(const char* path, tbx::TbmArchive::Mode mode, const Transfer& transfer) {
  tbx::TbuStdioFile file(path, mode == tbx::TbmArchive::kStore ? "wb" : "rb");
  tbx::TbmArchive archive(file, mode);
  transfer(archive);
  archive.Close();
  return file.Close();
}

}  // namespace mhns

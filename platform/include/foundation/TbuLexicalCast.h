#pragma once

#include <string>

namespace tbx {

/// The decimal text of an integer, whatever the locale.
inline std::string TbzLexicalCast(long value) { return std::to_string(value); }

}  // namespace tbx

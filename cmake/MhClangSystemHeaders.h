// Given to every C++ source file that clang compiles, ahead of the file itself.
//
// Clang reports a deprecated name that a template of a system header uses at the place where that template is
// instantiated from our code, warnings of system headers notwithstanding. The standard library of GCC 12 calls its own
// deprecated get_temporary_buffer inside stable_sort, stable_partition and inplace_merge, and the iterators of Open
// CASCADE's collections derive from the deprecated std::iterator, so every such call would warn, and fail a build with
// warnings as errors. Clang judges a warning by the pragmas in force where the offending line stands, so these headers
// are read here first, with that one warning off: their own use of deprecated names is silenced, while a deprecated
// name in our code still warns.

#pragma once

#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdeprecated-declarations"
#include <algorithm>
#include <memory>
#if __has_include(<NCollection_StlIterator.hxx>)
#include <NCollection_StlIterator.hxx>
#endif
#pragma clang diagnostic pop
#endif

#pragma once

/// Marks what libmh exports; everything else is hidden.
#define MH_API __attribute__((visibility("default")))

/// Has the compiler check a printf-like function's arguments. Positions count from 1, `this` included.
#define MH_PRINTF(formatPosition, firstArgument) __attribute__((format(printf, formatPosition, firstArgument)))

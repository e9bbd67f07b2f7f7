#pragma once

enum MhStlMode : int { MH_STL_ASCII = 1, MH_STL_BINARY = 2, MH_STL_UNKNOWN = 3 };

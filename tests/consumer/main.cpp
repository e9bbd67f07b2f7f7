#include <cstdio>

#include "mh_util/MhVersion.h"

int main() { std::printf("Mh %s\n", mhns::g_GetVersion()); }

// The declarations of the Wuffs GIF decoder built by wuffs_gif.c, for the benchmarks only.
#pragma once
#pragma GCC system_header

#define WUFFS_CONFIG__MODULES
#define WUFFS_CONFIG__MODULE__BASE
#define WUFFS_CONFIG__MODULE__GIF
#define WUFFS_CONFIG__MODULE__LZW
#include "wuffs-v0.4.c"

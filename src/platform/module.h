// The program's optional parts built as modules of their own (the sound device, the camera, the
// web engine): each is a shared library beside the program, loaded when first needed, so that a
// table that never plays a sound or shows a camera maps none of the libraries behind them.
#pragma once

#include <string>
#include <string_view>

namespace pelmark::platform {

// `file` in the folder of the running executable: where the build and the runtime folder put
// the modules. Not the program folder (PELMARK_HOME): that one holds the user's files.
std::string BesideProgram(std::string_view file);

// Loads the module at `path` (an absolute path, never searched for) and returns its entry point
// `entry`; nullptr, with one line on standard error saying why, when either is missing. A loaded
// module stays loaded for the rest of the process.
void* LoadModuleEntry(const std::string& path, const char* entry, const char* what);

}  // namespace pelmark::platform

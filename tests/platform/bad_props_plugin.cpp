// Libraries the props loader must refuse: one without the entry point, one of another version.
#include "platform/props_abi.h"

#ifdef PELMARK_OTHER_VERSION
namespace {
pelmark_props_v1_table Table() {
  pelmark_props_v1_table t{};
  t.version = PELMARK_PROPS_ABI_VERSION + 1;
  t.size = sizeof(pelmark_props_v1_table);
  return t;
}
const pelmark_props_v1_table kTable = Table();
}  // namespace
extern "C" __attribute__((visibility("default"))) const pelmark_props_v1_table* pelmark_props_v1() {
  return &kTable;
}
#else
extern "C" __attribute__((visibility("default"))) int pelmark_something_else() { return 1; }
#endif

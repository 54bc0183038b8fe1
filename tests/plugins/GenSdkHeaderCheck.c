/* The general plug-in header compiles as C, with its layout checks. */
#include "vpgen_plugin.h"

size_t vpgen_test_record_size(void) { return sizeof(Tvpgen_plugin_structure); }

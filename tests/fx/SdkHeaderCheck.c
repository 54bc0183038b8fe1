/* The DSP plug-in header must compile as C: plug-ins may be written in C. */
#include "vpdsp_plugin.h"

const size_t vpdsp_test_record_size = sizeof(Tvpdsp_plugin_structure);

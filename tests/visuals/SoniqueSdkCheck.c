/* The visualisation module header must compile as C (with its layout
   checks): modules may be written in C. */
#include "sonique_vis.h"

const size_t sonique_vis_test_record_size = sizeof(SoniqueVisModule);

/*
 * Passes argc and argv to RunMainProgramBlock and returns its exit code.
 */
#include "app/MainProgramBlock.h"

int main(int argc, char **argv) { return RunMainProgramBlock(argc, argv); }

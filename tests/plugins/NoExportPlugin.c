/* A library in the plug-in folder that is not an input plug-in. */
int vptest_not_a_plugin(void) { return 1; }

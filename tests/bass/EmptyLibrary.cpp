// A shared library with nothing in it: the missing-library test puts copies
// of it where the dynamic linker finds them first, under the names of the
// libraries the sound library opens on first use.
extern "C" int bass_test_empty_library_marker() { return 0; }

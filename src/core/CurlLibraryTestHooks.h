#pragma once
// Only the tests include this: they make the network library fail to load
// and put it back afterwards.

// Forgets the loaded table; the next CurlApi() opens FileName instead of
// libcurl's own (null: libcurl's own again).
void ReloadCurlLibraryForTests(const char *FileName);

// Within its scope the network library is FileName; libcurl's own again after.
struct TCurlLibraryReplacedForTests {
  explicit TCurlLibraryReplacedForTests(const char *FileName) { ReloadCurlLibraryForTests(FileName); }
  ~TCurlLibraryReplacedForTests() { ReloadCurlLibraryForTests(nullptr); }
  TCurlLibraryReplacedForTests(const TCurlLibraryReplacedForTests &) = delete;
  TCurlLibraryReplacedForTests &operator=(const TCurlLibraryReplacedForTests &) = delete;
};

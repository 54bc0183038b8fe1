// Filling a table of function pointers from a library opened on first use:
// the first file name that loads wins, a table may draw on several
// libraries, and a missing file or function leaves the whole table empty
// with a reason.
#include <zlib.h>

#include <cmath>
#include <gtest/gtest.h>

#include "LazyLibrary.h"

namespace {

#define MATH_FUNCTIONS(X) X(cos) X(sqrt)
struct TMathApi {
  MATH_FUNCTIONS(LAZYLOAD_POINTER)
};

TEST(LazyLibrary, FillsTheTableFromTheFirstFileThatLoads) {
  TMathApi api;
  std::string error;
  ASSERT_TRUE(lazyload::LoadLibrarySymbols({"libnot-there-at-all.so.9", "libm.so.6"}, {MATH_FUNCTIONS(LAZYLOAD_SYMBOL)},
                                           &error))
      << error;
  EXPECT_DOUBLE_EQ(api.cos(0.0), 1.0);
  EXPECT_DOUBLE_EQ(api.sqrt(9.0), 3.0);
}

TEST(LazyLibrary, AMissingFileOrFunctionLeavesEveryPointerEmpty) {
  struct TCase {
    std::initializer_list<const char *> files;
    const char *extraName;
    const char *reasonPart;
  };
  const TCase cases[] = {{{"libnot-there-at-all.so.9"}, "cos", "libnot-there-at-all"},
                         {{"libm.so.6"}, "no_such_function_here", "no_such_function_here"}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.reasonPart);
    TMathApi api;
    void *extra = reinterpret_cast<void *>(1);
    std::string error;
    EXPECT_FALSE(lazyload::LoadLibrarySymbols(
        c.files, {MATH_FUNCTIONS(LAZYLOAD_SYMBOL) lazyload::TSymbol{c.extraName, &extra}}, &error));
    EXPECT_EQ(api.cos, nullptr);
    EXPECT_EQ(api.sqrt, nullptr);
    EXPECT_EQ(extra, nullptr);
    EXPECT_NE(error.find(c.reasonPart), std::string::npos) << error;
  }
}

// libm and zlib do not depend on each other: each function can only come
// from its own library.
#define TWO_LIBRARY_FUNCTIONS(X) X(cos) X(zlibVersion)
struct TTwoLibraryApi {
  TWO_LIBRARY_FUNCTIONS(LAZYLOAD_POINTER)
};

TEST(LazyLibrary, TakesEachFunctionOfATableFromTheLibraryThatHasIt) {
  TTwoLibraryApi api;
  std::string error;
  ASSERT_TRUE(lazyload::LoadLibrariesSymbols({{"libm.so.6"}, {"libnot-there-at-all.so.9", "libz.so.1"}},
                                             {TWO_LIBRARY_FUNCTIONS(LAZYLOAD_SYMBOL)}, &error))
      << error;
  EXPECT_DOUBLE_EQ(api.cos(0.0), 1.0);
  EXPECT_STREQ(api.zlibVersion(), ZLIB_VERSION);
}

TEST(LazyLibrary, OneMissingLibraryOrFunctionOfSeveralLeavesEveryPointerEmpty) {
  struct TCase {
    std::initializer_list<lazyload::TFileNames> libraries;
    const char *extraName;
    const char *reasonPart;
  };
  const TCase cases[] = {{{{"libm.so.6"}, {"libnot-there-at-all.so.9"}}, "cos", "libnot-there-at-all"},
                         {{{"libnot-there-at-all.so.9"}, {"libz.so.1"}}, "cos", "libnot-there-at-all"},
                         {{{"libm.so.6"}, {"libz.so.1"}}, "no_such_function_here", "no_such_function_here"}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.reasonPart);
    TTwoLibraryApi api;
    void *extra = reinterpret_cast<void *>(1);
    std::string error;
    EXPECT_FALSE(lazyload::LoadLibrariesSymbols(
        c.libraries, {TWO_LIBRARY_FUNCTIONS(LAZYLOAD_SYMBOL) lazyload::TSymbol{c.extraName, &extra}}, &error));
    EXPECT_EQ(api.cos, nullptr);
    EXPECT_EQ(api.zlibVersion, nullptr);
    EXPECT_EQ(extra, nullptr);
    EXPECT_NE(error.find(c.reasonPart), std::string::npos) << error;
  }
}

}  // namespace

#include "CurlLibrary.h"

#include <cstdio>
#include <string>

namespace bass {

const CurlFunctions *LoadCurl() {
    static CurlFunctions api;
    static const bool loaded = [] {
        std::string error;
        // libcurl's soname has been 4 since 2006, whatever the release number.
        if (!lazyload::LoadLibrarySymbols({"libcurl.so.4"}, {BASS_CURL_FUNCTIONS(LAZYLOAD_SYMBOL)}, &error)) {
            std::fprintf(stderr, "libbass: libcurl cannot be loaded: %s\n", error.c_str());
            return false;
        }
        api.curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    return loaded ? &api : nullptr;
}

}  // namespace bass

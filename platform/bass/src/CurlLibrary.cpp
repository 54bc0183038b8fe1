#include "CurlLibrary.h"

#include "LibraryTable.h"

namespace bass {

const CurlFunctions *LoadCurl() {
    static CurlFunctions api;
    static const bool loaded = [] {
        // libcurl's soname has been 4 since 2006, whatever the release number.
        if (!LoadLibraryTable("libcurl", {{"libcurl.so.4"}}, {BASS_CURL_FUNCTIONS(LAZYLOAD_SYMBOL)})) return false;
        api.curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    return loaded ? &api : nullptr;
}

}  // namespace bass

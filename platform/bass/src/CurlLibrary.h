#pragma once
// libcurl is opened the first time an Internet stream is opened, not when
// the library is loaded. Every call goes through the table below;
// BASS_StreamCreateURL checks LoadCurl() first and fails with
// BASS_ERROR_NOTAVAIL when libcurl cannot be loaded.
#include <curl/curl.h>

#include "LazyLibrary.h"

#define BASS_CURL_FUNCTIONS(X)                                                                               \
    X(curl_easy_cleanup) X(curl_easy_getinfo) X(curl_easy_init) X(curl_easy_perform) X(curl_easy_setopt) \
    X(curl_global_init) X(curl_slist_append) X(curl_slist_free_all)

namespace bass {

struct CurlFunctions {
    BASS_CURL_FUNCTIONS(LAZYLOAD_POINTER)
};

// Loads libcurl (and runs its global set-up) on the first call; nullptr
// when it cannot be loaded (the reason is written to stderr once).
const CurlFunctions *LoadCurl();

// The table, where LoadCurl() has already succeeded.
inline const CurlFunctions &Curl() { return *LoadCurl(); }

}  // namespace bass

#pragma once
// libcurl, loaded the first time a download or a freedb request needs it
// rather than at program start: with its TLS, Kerberos, LDAP and SSH
// dependencies it costs more start-up time than the player's first window.
// Every call into libcurl goes through the table CurlApi() returns.
#include <QString>
#include <curl/curl.h>

#include "LazyLibrary.h"

// The libcurl functions the player calls. curl_easy_setopt is variadic; a
// pointer of its type is called exactly as the function is.
#define VELMORA_CURL_FUNCTIONS(X)                                                                          \
  X(curl_easy_init) X(curl_easy_setopt) X(curl_easy_perform) X(curl_easy_cleanup) X(curl_easy_strerror)     \
  X(curl_slist_append) X(curl_slist_free_all) X(curl_multi_init) X(curl_multi_add_handle)                    \
  X(curl_multi_remove_handle) X(curl_multi_perform) X(curl_multi_poll) X(curl_multi_info_read)               \
  X(curl_multi_cleanup) X(curl_multi_strerror)

struct TCurlApi {
  VELMORA_CURL_FUNCTIONS(LAZYLOAD_POINTER)
};

// The filled table, or null when libcurl cannot be loaded; *error then says
// so ("The network library libcurl.so.4 could not be loaded: <reason>").
// The first call loads the library; later calls give the same answer.
// Safe to call from any thread.
const TCurlApi *CurlApi(QString *error = nullptr);

#pragma once
// One libcurl transfer run to its end on the calling (worker) thread while
// another thread may ask it to stop.
#include <QString>
#include <curl/curl.h>

#include <atomic>

#include "CurlLibrary.h"

// How long the transfer waits on its sockets before it looks at the cancel
// flag again: a cancel is answered within this time.
constexpr int CurlCancelCheckMilliseconds = 50;

// What PerformCancellable gives when Cancel ended the transfer first.
constexpr CURLcode CurlTransferCancelled = CURLE_ABORTED_BY_CALLBACK;

// Runs the prepared easy handle Curl through libcurl's multi interface, so
// that it wakes at least every CurlCancelCheckMilliseconds whatever the
// server does (curl_easy_perform would look at a progress callback only
// about once a second while nothing arrives). Returns the transfer's own
// result, or CurlTransferCancelled once Cancel is set. When the multi
// interface itself fails, returns CURLE_FAILED_INIT and *Error (when given)
// says why; the transfer's own failures are left to its error buffer. Curl
// is left to the caller to clean up.
CURLcode PerformCancellable(const TCurlApi &Api, CURL *Curl, const std::atomic<bool> &Cancel,
                            QString *Error = nullptr);

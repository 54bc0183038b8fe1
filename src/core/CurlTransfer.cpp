/*
 * Runs one prepared easy handle through a private multi handle, polling in short slices so that a
 * cancel flag set by another thread is noticed between slices.
 */
#include "core/CurlTransfer.h"

CURLcode PerformCancellable(const TCurlApi &Api, CURL *Curl, const std::atomic<bool> &Cancel, QString *Error) {
  CURLM *multi = Api.curl_multi_init();
  if (!multi) {
    if (Error) *Error = QStringLiteral("no connection could be opened");
    return CURLE_FAILED_INIT;
  }
  const CURLMcode added = Api.curl_multi_add_handle(multi, Curl);
  if (added != CURLM_OK) {
    if (Error) *Error = QString::fromUtf8(Api.curl_multi_strerror(added));
    Api.curl_multi_cleanup(multi);
    return CURLE_FAILED_INIT;
  }
  CURLcode result = CURLE_OK;
  bool finished = false;
  // Each pass either ends the transfer or waits at most the check time; the
  // transfer's total time-out ends it at the latest.
  while (!finished) {
    int running = 0;
    const CURLMcode step = Api.curl_multi_perform(multi, &running);
    if (step != CURLM_OK) {
      if (Error) *Error = QString::fromUtf8(Api.curl_multi_strerror(step));
      result = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    while (const CURLMsg *message = Api.curl_multi_info_read(multi, &queued)) {
      // Only the DONE message for this handle ends the loop, and its result is the transfer's own
      // CURLcode.
      if (message->msg == CURLMSG_DONE && message->easy_handle == Curl) {
        result = message->data.result;
        finished = true;
      }
    }
    if (finished) break;
    if (Cancel) {
      result = CurlTransferCancelled;
      break;
    }
    Api.curl_multi_poll(multi, nullptr, 0, CurlCancelCheckMilliseconds, nullptr);
    // The flag is checked again after the poll, so a cancel set during the wait is answered
    // without another perform pass.
    if (Cancel) {
      result = CurlTransferCancelled;
      break;
    }
  }
  // The easy handle is detached before the multi handle is cleaned up, which leaves Curl intact
  // for the caller to clean up.
  Api.curl_multi_remove_handle(multi, Curl);
  Api.curl_multi_cleanup(multi);
  return result;
}

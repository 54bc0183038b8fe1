// URL streams. A download thread runs libcurl (http and https only, with
// "Icy-MetaData: 1"); it strips the ICY metadata blocks out of the data,
// keeps the header lines and the last metadata text as tags, and fills a
// bounded byte buffer. A file's own ID3v2 tag (at its start, bounded) and
// ID3v1 tag (its last 128 bytes, once the download has ended) are kept from
// the same bytes as BASS_TAG_ID3V2 and BASS_TAG_ID3. FFmpeg reads that buffer through a custom AVIO on a
// decode thread, which fills a bounded buffer of float frames; the mixer
// only ever takes from that, so a slow server stalls the channel, never the
// output.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

#include "CurlLibrary.h"
#include "FfmpegDecoder.h"
#include "FfmpegLibrary.h"
#include "IcyStream.h"
#include "Internal.h"
#include "TagStore.h"

namespace bass {

DWORD RegisterNewChannel(std::unique_ptr<Decoder> decoder, ChannelKind kind, DWORD flags, const std::string &name);

namespace {

// Audio and waiting titles together.
constexpr size_t kMaxBufferedBytes = 2 * 1024 * 1024;
constexpr size_t kMaxHeaderBytes = 64 * 1024;
// The most of a leading ID3v2 tag kept: its texts come first, a cover
// picture past this is cut off (the tag's size then says what was kept).
constexpr size_t kMaxKeptId3v2Bytes = 1024 * 1024;
constexpr size_t kId3v1Bytes = 128;
constexpr DWORD kDecodeChunk = 2048;

using Clock = std::chrono::steady_clock;

bool StartsWithNoCase(const std::string &text, const char *prefix) {
    size_t n = strlen(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// Downloads of URL streams still being created (connecting, or probed by
// the decoder): BASS_Free ends them, so that a slow server never holds up
// the caller's shut-down. A download leaves the list when its channel is
// registered or when it is destroyed.
class NetSource;
std::mutex g_pendingMutex;
std::vector<NetSource *> g_pending;
// False from BASS_Free to the next BASS_Init: a create that was already past
// its first check when BASS_Free ran fails instead of connecting unseen.
bool g_urlStreamsAllowed = true;
// User pointers of creates cancelled before they started (BASS_StreamCancelURL
// found no create with it): such a create fails as it starts. A few suffice,
// as a caller has few creates under way; the oldest goes first.
constexpr size_t kMaxCancelledUsers = 32;
std::deque<void *> g_cancelledUsers;

void ForgetPendingLocked(NetSource *net) {
    g_pending.erase(std::remove(g_pending.begin(), g_pending.end(), net), g_pending.end());
}

// The network side: one libcurl transfer on its own thread.
class NetSource : public ByteSource {
public:
    NetSource(std::string url, QWORD offset, DWORD flags, DOWNLOADPROC *proc, void *user)
        : url_(std::move(url)), offset_(offset), flags_(flags), proc_(proc), user_(user),
          timeoutMs_(NetTimeoutMs()) {}

    ~NetSource() override {
        {
            std::lock_guard<std::mutex> guard(g_pendingMutex);
            ForgetPendingLocked(this);
        }
        Abort();
        if (thread_.joinable()) thread_.join();
    }

    void Start() {
        thread_ = std::thread([this] {
            NameThread("vm5-netstream");
            Run();
        });
    }

    // Waits for the response headers; BASS_OK or the error code.
    int WaitForHeaders() {
        std::unique_lock<std::mutex> lock(mutex_);
        bool ready = wake_.wait_for(lock, std::chrono::milliseconds(timeoutMs_),
                                    [this] { return headersDone_ || finished_ || aborted_; });
        if (!ready) return BASS_ERROR_TIMEOUT;
        if (aborted_) return abortError_;
        if (!headersDone_) return error_ != BASS_OK ? error_ : BASS_ERROR_FILEOPEN;
        return error_;
    }

    // error: what a create still waiting for the headers fails with.
    // The transfer's sockets are shut down: libcurl, waiting on them, sees
    // the end now instead of at its next progress call.
    void Abort(int error = BASS_ERROR_INIT) {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!aborted_) abortError_ = error;
        aborted_ = true;
        for (int fd : sockets_) shutdown(fd, SHUT_RDWR);
        wake_.notify_all();
    }
    int AbortError() {
        std::lock_guard<std::mutex> guard(mutex_);
        return abortError_;
    }
    void *User() const { return user_; }
    bool Aborted() {
        std::lock_guard<std::mutex> guard(mutex_);
        return aborted_;
    }

    long Read(void *buffer, size_t size) override {
        std::unique_lock<std::mutex> lock(mutex_);
        auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
        while (data_.empty() && !finished_ && !aborted_) {
            if (wake_.wait_until(lock, deadline) == std::cv_status::timeout && data_.empty()) return -1;
        }
        if (aborted_) return -1;
        if (data_.empty()) return 0;
        size_t n = std::min(size, data_.size());
        std::copy_n(data_.begin(), n, static_cast<uint8_t *>(buffer));
        data_.erase(data_.begin(), data_.begin() + static_cast<long>(n));
        consumed_ += n;
        wake_.notify_all();
        return static_cast<long>(n);
    }
    bool Seek(int64_t position) override { return position == static_cast<int64_t>(consumed_); }
    int64_t Tell() override { return static_cast<int64_t>(consumed_.load()); }
    // A file on a web server tells its size: FFmpeg's length estimate from
    // the bit rate needs it. A station's never ends.
    int64_t Size() override { return size_; }
    bool Seekable() override { return false; }
    void ReachedPosition(int64_t position) override {
        std::lock_guard<std::mutex> guard(mutex_);
        std::string title;
        while (titles_.TakeReached(position, &title)) {
            tags_.SetText(BASS_TAG_META, title);
            events_ |= kEventMeta;
            wake_.notify_all();
        }
    }

    const char *Tags(DWORD type) { return tags_.Get(type); }
    unsigned TakeEvents() { return events_.exchange(0); }
    QWORD Downloaded() const { return downloaded_; }
    // Bytes of an ID3v2 tag at the start of the data (0 when there is none):
    // a cover picture there is no part of the sound.
    QWORD LeadingTagBytes() {
        std::lock_guard<std::mutex> guard(mutex_);
        if (headFilled_ < sizeof head_ || memcmp(head_, "ID3", 3) != 0 || head_[3] == 0xFF) return 0;
        if ((head_[6] | head_[7] | head_[8] | head_[9]) & 0x80) return 0;  // not a tag size
        const QWORD body = (QWORD(head_[6]) << 21) | (QWORD(head_[7]) << 14) | (QWORD(head_[8]) << 7) | head_[9];
        return 10 + body + ((head_[5] & 0x10) ? 10 : 0);
    }
    // An aborted download counts as ended at once, not only when its thread
    // has let go of the connection.
    bool Connected() {
        std::lock_guard<std::mutex> guard(mutex_);
        return !finished_ && !aborted_;
    }

private:
    static size_t HeaderCallback(char *data, size_t size, size_t count, void *self) {
        return static_cast<NetSource *>(self)->OnHeader(data, size * count);
    }
    static size_t WriteCallback(char *data, size_t size, size_t count, void *self) {
        return static_cast<NetSource *>(self)->OnData(reinterpret_cast<uint8_t *>(data), size * count);
    }
    static int ProgressCallback(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto *net = static_cast<NetSource *>(self);
        std::lock_guard<std::mutex> guard(net->mutex_);
        return net->aborted_ ? 1 : 0;
    }

    // libcurl's sockets are opened and closed here, under mutex_, so that
    // Abort only ever shuts down a socket of this transfer that is open.
    static curl_socket_t OpenSocketCallback(void *self, curlsocktype, struct curl_sockaddr *address) {
        auto *net = static_cast<NetSource *>(self);
        std::lock_guard<std::mutex> guard(net->mutex_);
        if (net->aborted_) return CURL_SOCKET_BAD;
        const int fd = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (fd >= 0) net->sockets_.push_back(fd);
        return fd >= 0 ? fd : CURL_SOCKET_BAD;
    }
    static int CloseSocketCallback(void *self, curl_socket_t fd) {
        auto *net = static_cast<NetSource *>(self);
        std::lock_guard<std::mutex> guard(net->mutex_);
        net->sockets_.erase(std::remove(net->sockets_.begin(), net->sockets_.end(), fd), net->sockets_.end());
        return close(fd);
    }

    size_t OnHeader(const char *data, size_t n) {
        std::string line(data, n);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        headerBytes_ += n;
        if (headerBytes_ > kMaxHeaderBytes) return 0;  // a hostile server: give up
        if (StartsWithNoCase(line, "HTTP/") || StartsWithNoCase(line, "ICY ")) {
            headers_.clear();  // a redirect's headers are not the stream's
            icy_ = StartsWithNoCase(line, "ICY ");
        }
        if (!line.empty()) headers_.push_back(line);
        return n;
    }

    // The first data (or the end) closes the header phase.
    void FinishHeaders() {
        if (headersSeen_) return;
        headersSeen_ = true;
        long status = 0;
        Curl().curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
        std::vector<std::string> icyLines;
        for (const std::string &h : headers_) {
            if (StartsWithNoCase(h, "icy-metaint:")) metaInterval_ = std::max(0L, atol(h.c_str() + 12));
            if (StartsWithNoCase(h, "icy-")) icyLines.push_back(h);
        }
        splitter_ = IcySplitter(static_cast<size_t>(metaInterval_));
        // Only a plain answer's Content-Length is the size of what the
        // decoder reads: a station's (if any) counts its metadata blocks.
        curl_off_t length = -1;
        if (!icy_ && metaInterval_ == 0 &&
            Curl().curl_easy_getinfo(curl_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
            size_ = static_cast<int64_t>(length);
        if (icy_) {
            tags_.SetList(BASS_TAG_ICY, headers_);
        } else {
            tags_.SetList(BASS_TAG_HTTP, headers_);
            if (!icyLines.empty()) tags_.SetList(BASS_TAG_ICY, icyLines);
        }
        if (status >= 400) {
            SetHeadersDone(BASS_ERROR_FILEOPEN);
            return;
        }
        if ((flags_ & BASS_STREAM_STATUS) && proc_) {
            std::string packed;
            for (const std::string &h : headers_) packed += h + '\0';
            packed.push_back('\0');
            proc_(packed.data(), 0, user_);
        }
        SetHeadersDone(BASS_OK);
    }

    void SetHeadersDone(int error) {
        std::lock_guard<std::mutex> guard(mutex_);
        error_ = error;
        headersDone_ = true;
        wake_.notify_all();
    }

    size_t OnData(const uint8_t *data, size_t n) {
        FinishHeaders();
        if (error_ != BASS_OK) return 0;
        const bool more = splitter_.Feed(
            data, n, [this](const uint8_t *audio, size_t size) { return Push(audio, size); },
            [this](std::string text) {
                // The title belongs to the audio that follows: it takes
                // effect when the decoder gets to that audio.
                std::lock_guard<std::mutex> guard(mutex_);
                titles_.Push(downloaded_.load(), std::move(text));
            });
        return more ? n : 0;
    }

    bool Push(const uint8_t *data, size_t n) {
        if (proc_) proc_(data, static_cast<DWORD>(n), user_);
        // The tags first: once the bytes are published, the stream's create
        // may return and its caller ask for them.
        KeepTagBytes(data, n);
        std::unique_lock<std::mutex> lock(mutex_);
        // A full buffer holds the download back (the server waits with us).
        wake_.wait(lock, [&] { return aborted_ || data_.size() + titles_.Bytes() + n <= kMaxBufferedBytes; });
        if (aborted_) return false;
        data_.insert(data_.end(), data, data + n);
        for (size_t i = 0; i < n && headFilled_ < sizeof head_; ++i) head_[headFilled_++] = data[i];
        downloaded_ += n;
        wake_.notify_all();
        return true;
    }

    // The leading ID3v2 tag and the last 128 bytes, from the audio data as
    // it arrives (a station's data starts with no tag and never ends).
    void KeepTagBytes(const uint8_t *data, size_t n) {
        size_t at = 0;
        while (!id3v2Done_ && at < n) {
            const size_t wanted = id3v2Wanted_ ? id3v2Wanted_ : 10;
            const size_t take = std::min(n - at, wanted - id3v2_.size());
            id3v2_.append(reinterpret_cast<const char *>(data + at), take);
            at += take;
            if (id3v2_.size() < wanted) break;
            auto *h = reinterpret_cast<unsigned char *>(id3v2_.data());
            if (!id3v2Wanted_) {
                const bool tag = memcmp(h, "ID3", 3) == 0 && h[3] >= 2 && h[3] <= 4 &&
                                 ((h[6] | h[7] | h[8] | h[9]) & 0x80) == 0;
                const size_t body = (size_t(h[6]) << 21) | (size_t(h[7]) << 14) | (size_t(h[8]) << 7) | h[9];
                if (!tag || body == 0) {
                    id3v2Done_ = true;
                    std::string().swap(id3v2_);
                    break;
                }
                id3v2Wanted_ = 10 + std::min(body, kMaxKeptId3v2Bytes - 10);
                continue;
            }
            // Kept whole or cut: the header tells the size kept, no footer.
            const size_t body = id3v2_.size() - 10;
            h[5] = static_cast<unsigned char>(h[5] & ~0x10);
            h[6] = (body >> 21) & 0x7f;
            h[7] = (body >> 14) & 0x7f;
            h[8] = (body >> 7) & 0x7f;
            h[9] = body & 0x7f;
            tags_.SetText(BASS_TAG_ID3V2, id3v2_);
            id3v2Done_ = true;
            std::string().swap(id3v2_);
        }
        tail_.append(reinterpret_cast<const char *>(data) + (n > kId3v1Bytes ? n - kId3v1Bytes : 0),
                     std::min(n, kId3v1Bytes));
        if (tail_.size() > kId3v1Bytes) tail_.erase(0, tail_.size() - kId3v1Bytes);
    }

    void Run() {
        const CurlFunctions &lib = Curl();
        curl_ = lib.curl_easy_init();
        CURLcode rc = CURLE_FAILED_INIT;
        if (curl_) {
            struct curl_slist *extra = lib.curl_slist_append(nullptr, "Icy-MetaData: 1");
            // SHOUTcast servers answer "ICY 200 OK" instead of an HTTP status line.
            struct curl_slist *aliases = lib.curl_slist_append(nullptr, "ICY 200");
            lib.curl_easy_setopt(curl_, CURLOPT_HTTP200ALIASES, aliases);
            lib.curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str());
            lib.curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
            lib.curl_easy_setopt(curl_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            lib.curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 1L);
            lib.curl_easy_setopt(curl_, CURLOPT_MAXREDIRS, 5L);
            lib.curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, extra);
            lib.curl_easy_setopt(curl_, CURLOPT_USERAGENT, "Velmora/5");
            lib.curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
            lib.curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs_));
            // A server that stops sending for the time-out ends the stream.
            lib.curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, 1L);
            lib.curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(timeoutMs_ / 1000)));
            lib.curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, HeaderCallback);
            lib.curl_easy_setopt(curl_, CURLOPT_HEADERDATA, this);
            lib.curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, WriteCallback);
            lib.curl_easy_setopt(curl_, CURLOPT_WRITEDATA, this);
            lib.curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
            lib.curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
            lib.curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);
            lib.curl_easy_setopt(curl_, CURLOPT_HTTP09_ALLOWED, 0L);
            lib.curl_easy_setopt(curl_, CURLOPT_OPENSOCKETFUNCTION, OpenSocketCallback);
            lib.curl_easy_setopt(curl_, CURLOPT_OPENSOCKETDATA, this);
            lib.curl_easy_setopt(curl_, CURLOPT_CLOSESOCKETFUNCTION, CloseSocketCallback);
            lib.curl_easy_setopt(curl_, CURLOPT_CLOSESOCKETDATA, this);
            if (offset_ > 0) lib.curl_easy_setopt(curl_, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(offset_));
            rc = lib.curl_easy_perform(curl_);
            if (rc == CURLE_OK) FinishHeaders();
            lib.curl_slist_free_all(extra);
            lib.curl_slist_free_all(aliases);
            lib.curl_easy_cleanup(curl_);
            curl_ = nullptr;
        }
        if (proc_ && headersSeen_) proc_(nullptr, 0, user_);
        std::lock_guard<std::mutex> guard(mutex_);
        if (!headersDone_) {
            error_ = rc == CURLE_OPERATION_TIMEDOUT ? BASS_ERROR_TIMEOUT
                     : (rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST) ? BASS_ERROR_NONET
                                                                                           : BASS_ERROR_FILEOPEN;
        }
        // A whole file's last bytes: its ID3v1 tag, before the download's end is told.
        if (rc == CURLE_OK && !icy_ && metaInterval_ == 0 && tail_.size() == kId3v1Bytes &&
            tail_.compare(0, 3, "TAG") == 0)
            tags_.SetText(BASS_TAG_ID3, tail_);
        if (rc == CURLE_OK) events_ |= kEventDownload;
        finished_ = true;
        wake_.notify_all();
    }

    std::string url_;
    QWORD offset_;
    DWORD flags_;
    DOWNLOADPROC *proc_;
    void *user_;
    int timeoutMs_;
    std::thread thread_;
    CURL *curl_ = nullptr;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<uint8_t> data_;
    IcyTitleQueue titles_;
    bool headersDone_ = false;
    bool finished_ = false;
    bool aborted_ = false;
    int abortError_ = BASS_ERROR_INIT;
    std::vector<int> sockets_;  // open sockets of the transfer
    int error_ = BASS_OK;
    std::atomic<QWORD> consumed_{0};
    std::atomic<QWORD> downloaded_{0};
    // Set by the download thread before the headers are told done.
    std::atomic<int64_t> size_{-1};
    uint8_t head_[10] = {};  // the first bytes of the data
    size_t headFilled_ = 0;

    // Download thread only.
    std::vector<std::string> headers_;
    size_t headerBytes_ = 0;
    bool headersSeen_ = false;
    bool icy_ = false;
    long metaInterval_ = 0;
    IcySplitter splitter_;
    std::string id3v2_;        // the leading ID3v2 tag while it arrives
    size_t id3v2Wanted_ = 0;   // its bytes to keep, once its header is read
    bool id3v2Done_ = false;
    std::string tail_;         // the last kId3v1Bytes of the data
    TagStore tags_;
    std::atomic<unsigned> events_{0};
};

bool AcceptNetFormat(const char *, int, bool hasVideo) { return !hasVideo; }


// The channel side: decoded frames from the decode thread.
class UrlDecoder : public Decoder {
public:
    UrlDecoder(std::unique_ptr<Decoder> inner, NetSource *net) : inner_(std::move(inner)), net_(net) {
        freq = inner_->freq;
        chans = inner_->chans;
        frames = inner_->frames;
        lengthKnown = inner_->lengthKnown;
        ctype = inner_->ctype;
        origres = inner_->origres;
        maxFrames_ = static_cast<size_t>(freq) * std::max<DWORD>(BufferLengthMs(), 500) / 1000;
        thread_ = std::thread([this] {
            NameThread("vm5-urldecode");
            Run();
        });
    }
    ~UrlDecoder() override {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            stop_ = true;
            wake_.notify_all();
        }
        net_->Abort();
        thread_.join();
    }

    long Read(float *out, DWORD maxFrames) override {
        std::lock_guard<std::mutex> guard(mutex_);
        size_t frames = std::min<size_t>(maxFrames, frames_.size() / chans);
        if (frames == 0) return ended_ ? 0 : kStalled;
        std::copy_n(frames_.begin(), frames * chans, out);
        frames_.erase(frames_.begin(), frames_.begin() + static_cast<long>(frames * chans));
        wake_.notify_all();
        return static_cast<long>(frames);
    }

    const char *Tags(DWORD type) override {
        const char *t = net_->Tags(type);
        return t ? t : inner_->Tags(type);
    }

    unsigned TakeEvents() override {
        return net_->TakeEvents() | innerEvents_.exchange(0);
    }

    // A stopped live stream is over: its download ends now rather than
    // filling the buffer for nobody.
    void Stopped() override { net_->Abort(); }

    NetSource *Net() { return net_; }

private:
    void Run() {
        std::vector<float> chunk(static_cast<size_t>(kDecodeChunk) * chans);
        for (;;) {
            long n = inner_->Read(chunk.data(), kDecodeChunk);
            innerEvents_ |= inner_->TakeEvents();
            std::unique_lock<std::mutex> lock(mutex_);
            if (n <= 0 || stop_) {
                ended_ = true;
                return;
            }
            wake_.wait(lock, [&] { return stop_ || frames_.size() / chans < maxFrames_; });
            if (stop_) {
                ended_ = true;
                return;
            }
            frames_.insert(frames_.end(), chunk.begin(), chunk.begin() + n * static_cast<long>(chans));
        }
    }

    std::unique_ptr<Decoder> inner_;
    NetSource *net_;  // owned by inner_
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<float> frames_;
    size_t maxFrames_;
    bool ended_ = false;
    bool stop_ = false;
    std::atomic<unsigned> innerEvents_{0};
};

}  // namespace

void AbortPendingUrlStreams() {
    std::lock_guard<std::mutex> guard(g_pendingMutex);
    g_urlStreamsAllowed = false;
    for (NetSource *net : g_pending) net->Abort();
}

void AllowUrlStreams() {
    std::lock_guard<std::mutex> guard(g_pendingMutex);
    g_urlStreamsAllowed = true;
}

}  // namespace bass

using namespace bass;

extern "C" {

BASSDEF(HSTREAM) BASS_StreamCreateURL(const char *url, DWORD offset, DWORD flags, DOWNLOADPROC *proc, void *user) {
    return Guarded<HSTREAM>(0u, [&]() -> HSTREAM {
        if (!OutputInitialized()) return Fail(BASS_ERROR_INIT, 0u);
        if (!url) return Fail(BASS_ERROR_ILLPARAM, 0u);
        std::string address = url;
        if (!StartsWithNoCase(address, "http://") && !StartsWithNoCase(address, "https://"))
            return Fail(BASS_ERROR_ILLPARAM, 0u);
        // The download needs libcurl and the decoder FFmpeg: both before it starts.
        if (!LoadCurl() || !LoadFfmpeg()) return Fail(BASS_ERROR_NOTAVAIL, 0u);
        auto net = std::make_unique<NetSource>(address, offset, flags, proc, user);
        NetSource *netPtr = net.get();
        {
            std::lock_guard<std::mutex> guard(g_pendingMutex);
            if (!g_urlStreamsAllowed) return Fail(BASS_ERROR_INIT, 0u);
            if (user) {
                auto cancelled = std::find(g_cancelledUsers.begin(), g_cancelledUsers.end(), user);
                if (cancelled != g_cancelledUsers.end()) {
                    g_cancelledUsers.erase(cancelled);
                    return Fail(BASS_ERROR_ENDED, 0u);
                }
            }
            g_pending.push_back(netPtr);
        }
        net->Start();
        int error = net->WaitForHeaders();
        if (error != BASS_OK) return Fail(error, 0u);
        auto inner = OpenFfmpegDecoder(std::move(net), nullptr, address, AcceptNetFormat, &error);
        if (!inner) return Fail(error, 0u);
        // Registered while BASS_Free and BASS_StreamCancelURL cannot end it
        // unseen: either it was ended before (the stream fails) or the new
        // channel is the caller's (BASS_Free frees it, a cancelling caller too).
        std::unique_lock<std::mutex> guard(g_pendingMutex);
        if (netPtr->Aborted()) {
            const int aborted = netPtr->AbortError();
            guard.unlock();  // the download leaves the list as it is destroyed
            return Fail(aborted, 0u);
        }
        auto decoder = std::make_unique<UrlDecoder>(std::move(inner), netPtr);
        DWORD handle = RegisterNewChannel(std::move(decoder), ChannelKind::Url, flags, address);
        ForgetPendingLocked(netPtr);
        SetError(BASS_OK);
        return handle;
    });
}

BASSDEF(BOOL) BASS_StreamCancelURL(void *user) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (!user) return Fail(BASS_ERROR_ILLPARAM, FALSE);
        std::lock_guard<std::mutex> guard(g_pendingMutex);
        bool found = false;
        for (NetSource *net : g_pending) {
            if (net->User() != user) continue;
            net->Abort(BASS_ERROR_ENDED);
            found = true;
        }
        // Not started yet (or already done): a create that starts later with
        // this pointer fails.
        if (!found && std::find(g_cancelledUsers.begin(), g_cancelledUsers.end(), user) == g_cancelledUsers.end()) {
            if (g_cancelledUsers.size() >= kMaxCancelledUsers) g_cancelledUsers.pop_front();
            g_cancelledUsers.push_back(user);
        }
        SetError(BASS_OK);
        return TRUE;
    });
}

BASSDEF(QWORD) BASS_StreamGetFilePosition(HSTREAM handle, DWORD mode) {
    return Guarded<QWORD>(static_cast<QWORD>(-1), [&]() -> QWORD {
        ChannelPtr ch = FindChannel(handle);
        if (!ch) return Fail(BASS_ERROR_HANDLE, static_cast<QWORD>(-1));
        std::lock_guard<std::recursive_mutex> guard(ch->lock);
        if (ch->kind == ChannelKind::Stream && !ch->filename.empty() &&
            (mode == BASS_FILEPOS_START || mode == BASS_FILEPOS_END)) {
            // A file stream: where its sound starts and ends in the file.
            QWORD start = 0, end = 0;
            if (!AudioDataSpan(ch->filename, &start, &end)) return Fail(BASS_ERROR_FILEOPEN, static_cast<QWORD>(-1));
            SetError(BASS_OK);
            return mode == BASS_FILEPOS_START ? start : end;
        }
        if (ch->kind != ChannelKind::Url) return Fail(BASS_ERROR_NOTAVAIL, static_cast<QWORD>(-1));
        NetSource *net = static_cast<UrlDecoder *>(ch->decoder.get())->Net();
        if (mode == BASS_FILEPOS_END && net->Size() < 0) return Fail(BASS_ERROR_NOTAVAIL, static_cast<QWORD>(-1));
        SetError(BASS_OK);
        switch (mode) {
        case BASS_FILEPOS_START: return net->LeadingTagBytes();
        case BASS_FILEPOS_END: return static_cast<QWORD>(net->Size());
        case BASS_FILEPOS_CURRENT: return static_cast<QWORD>(net->Tell());
        case BASS_FILEPOS_DOWNLOAD: return net->Downloaded();
        case BASS_FILEPOS_CONNECTED: return net->Connected() ? 1 : 0;
        default: return Fail(BASS_ERROR_NOTAVAIL, static_cast<QWORD>(-1));
        }
    });
}

}  // extern "C"

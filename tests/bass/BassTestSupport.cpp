/*
 * Shared helpers for the sound library tests. Fixtures come from ffmpeg rendering a generated
 * sine, or from a one-pattern tracker module written byte by byte. Decoding channels are drained
 * into float vectors that PeakOf and PeakBin then measure. IcyServer binds a loopback port the
 * kernel picks and serves exactly one connection from a background thread. Its atomic flags and
 * byte counter are read by the test thread while that thread runs. The destructor sets stop_ and
 * joins, so every wait inside Serve is bounded by stop_ or a deadline.
 */
#include "BassTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <cstring>

#include "support/TestUtil.h"

namespace basstest {

// BASS_Init returns nonzero on success. ok records the result so the destructor frees only a
// device that was actually initialised; tests assert ok before using the device.
Session::Session(int device, DWORD freq) { ok = BASS_Init(device, freq, 0, nullptr, nullptr) != 0; }
Session::~Session() {
    if (ok) BASS_Free();
}

// -nostdin keeps ffmpeg off the test's standard input, -loglevel error silences progress output,
// and -y overwrites an existing output. The caller's arguments come after these global options.
bool Ffmpeg(const QStringList &args) {
    QStringList argv{"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
    argv += args;
    return testutil::Run(argv) == 0;
}

// Returns an empty string when ffmpeg fails, so callers detect failure by emptiness.
std::string MakeSine(const QTemporaryDir &dir, const QString &name, int hz, double seconds, const QStringList &extra,
                     double amplitude) {
    QString path = dir.filePath(name);
    // Both channels get the same expression ('%1|%1'). For example, amplitude 0.5 and hz 440 give
    // 0.5*sin(2*PI*440*t) on the left and the right.
    QString wave = QString("%1*sin(2*PI*%2*t)").arg(amplitude).arg(hz);
    QStringList args{"-f", "lavfi", "-i", QString("aevalsrc=exprs='%1|%1':s=44100:d=%2").arg(wave).arg(seconds)};
    // Extra options sit after the input and before the output path, so they apply to the output
    // (for example -c:a pcm_f32le).
    args += extra;
    args << path;
    return Ffmpeg(args) ? path.toStdString() : std::string();
}

std::string WriteModule(const QTemporaryDir &dir, const QString &name, const char *title) {
    // Zero-filled header of 20 + 930 + 1 + 1 + 128 + 4 = 1084 bytes: title, 31 sample headers of
    // 30 bytes each, the order count, the byte after it, the 128-entry order table and the 4-byte
    // tag.
    std::vector<uint8_t> mod(20 + 31 * 30 + 1 + 1 + 128 + 4, 0);
    // strncpy pads with zeros up to 20 bytes and adds no terminator for a title of 20 or more
    // characters. The buffer is already zero either way.
    strncpy(reinterpret_cast<char *>(mod.data()), title, 20);
    // Sample 1: 32 bytes of square wave, looped whole, full volume.
    uint8_t *s1 = mod.data() + 20;
    strncpy(reinterpret_cast<char *>(s1), "Square", 22);
    // Two-byte big-endian fields. 16 words are 32 bytes, matching the 32 sample bytes appended at
    // the end.
    s1[22] = 0;  s1[23] = 16;   // length in words
    s1[24] = 0;  s1[25] = 64;   // finetune, volume
    s1[26] = 0;  s1[27] = 0;    // loop start
    s1[28] = 0;  s1[29] = 16;   // loop length in words
    // Offset 29 is the low byte of each header's loop length, so each of the other 30 headers gets
    // a loop length of 1 word.
    for (int i = 1; i < 31; ++i) mod[20 + i * 30 + 29] = 1;  // unused samples: loop length 1
    // 20 + 31 * 30 = 950, where the order count sits.
    size_t songAt = 20 + 31 * 30;
    mod[songAt] = 1;        // one order
    mod[songAt + 1] = 127;
    mod[songAt + 2] = 0;    // order 0 plays pattern 0
    // The tag lands at 950 + 2 + 128 = 1080, just after the order table.
    memcpy(mod.data() + songAt + 2 + 128, "M.K.", 4);
    // One pattern: 64 rows x 4 channels x 4 bytes = 1024 bytes, appended after the header.
    std::vector<uint8_t> pattern(64 * 4 * 4, 0);
    const int period = 428;  // C-2
    // A cell packs the sample number's high nibble with the period's top 4 bits, then the period's
    // low byte, then the sample's low nibble in the top of byte 2. Period 428 is 0x1AC, so the
    // bytes are 0x01, 0xAC and 0x10.
    pattern[0] = static_cast<uint8_t>((1 & 0xf0) | ((period >> 8) & 0x0f));
    pattern[1] = static_cast<uint8_t>(period & 0xff);
    pattern[2] = static_cast<uint8_t>((1 & 0x0f) << 4);
    // Row 15, channel 1: pattern break (Dxx) ends the song after 16 rows.
    uint8_t *cell = pattern.data() + (15 * 4 + 1) * 4;
    // The low nibble of byte 2 is the effect command; its parameter byte cell[3] stays 0.
    cell[2] = 0x0d;
    mod.insert(mod.end(), pattern.begin(), pattern.end());
    // The sample data is 16 bytes of 100 followed by 16 bytes of -100 (stored as 156), one
    // square-wave cycle.
    for (int i = 0; i < 32; ++i) mod.push_back(i < 16 ? 100 : static_cast<uint8_t>(-100));
    QString path = dir.filePath(name);
    // File size is 1084 + 1024 + 32 = 2140 bytes.
    testutil::WriteFile(path, QByteArray(reinterpret_cast<const char *>(mod.data()), static_cast<int>(mod.size())));
    return path.toStdString();
}

std::vector<float> DecodeAll(DWORD handle, double maxSeconds) {
    BASS_CHANNELINFO info{};
    BASS_ChannelGetInfo(handle, &info);
    // The cap is counted in floats. For example, 120 s at 44100 Hz stereo is 10,584,000. chans is
    // clamped to at least 1 so a zero count still leaves a cap. out can overshoot by up to one
    // buffer, because the check comes before the append.
    const size_t limit = static_cast<size_t>(maxSeconds * info.freq * std::max<DWORD>(info.chans, 1));
    std::vector<float> out;
    std::vector<float> buf(4096);
    int idle = 0;
    while (out.size() < limit) {
        // The length is in bytes (4096 floats = 16384), with BASS_DATA_FLOAT ORed in to ask for
        // float samples.
        DWORD got = BASS_ChannelGetData(handle, buf.data(), static_cast<DWORD>(buf.size() * sizeof(float)) | BASS_DATA_FLOAT);
        // -1 is BASS's error result, which includes reaching the end of a decoding channel.
        if (got == static_cast<DWORD>(-1)) break;
        // idle is never reset, so the 2000 waits of 5 ms (about 10 s) are a budget for the whole
        // decode. A stopped channel ends it at once.
        if (got == 0) {
            // A network stream waiting for data: wait a little, a bounded number of times.
            if (BASS_ChannelIsActive(handle) == BASS_ACTIVE_STOPPED || ++idle > 2000) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        // got is a byte count, so it is divided by sizeof(float) to get samples.
        out.insert(out.end(), buf.begin(), buf.begin() + got / sizeof(float));
    }
    return out;
}

// max_element returns the first of equal maxima. A count of 0 gives index 0.
int PeakBin(const float *values, int count) { return static_cast<int>(std::max_element(values, values + count) - values); }

// Steps through interleaved samples starting at channel, every chans samples. Empty data, or a
// channel beyond the data, returns 0.
float PeakOf(const std::vector<float> &data, int chans, int channel) {
    float peak = 0.0f;
    for (size_t i = static_cast<size_t>(channel); i < data.size(); i += static_cast<size_t>(chans))
        peak = std::max(peak, std::fabs(data[i]));
    return peak;
}

IcyServer::IcyServer(Mode mode, std::vector<char> mp3, bool icyStatusLine, int metaint)
    : mode_(mode), mp3_(std::move(mp3)), icyStatus_(icyStatusLine), metaint_(metaint) {
    // The listening socket, its port and the thread are all set up here, before any test reads
    // Url().
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname below reads the chosen one back.
    addr.sin_port = 0;
    bind(listenFd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    listen(listenFd_, 1);
    socklen_t len = sizeof addr;
    getsockname(listenFd_, reinterpret_cast<sockaddr *>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The thread starts last, so Serve sees every field already initialised.
    thread_ = std::thread([this] { Serve(); });
}

IcyServer::~IcyServer() {
    // stop_ is set before join so Serve's loops, which all check it, end within one poll timeout.
    // The listening socket is closed only after the thread can no longer poll it.
    stop_ = true;
    thread_.join();
    close(listenFd_);
}

// Serve never checks the path. request() exposes the raw request so tests can inspect it.
std::string IcyServer::Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/stream"; }

void IcyServer::Serve() {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::seconds(20);
    pollfd pfd{listenFd_, POLLIN, 0};
    // Polls in 50 ms steps. The loop leaves as soon as poll returns nonzero, on stop, or at the 20
    // s deadline.
    while (!stop_ && clock::now() < deadline && poll(&pfd, 1, 50) == 0) {
    }
    // A timeout, a stop or a poll error without POLLIN returns without accepting, so
    // clientArrived_ stays false.
    if (stop_ || !(pfd.revents & POLLIN)) return;
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    clientArrived_ = true;
    if (mode_ == Mode::Silent) {
        // Never answers; takes in the request and watches for the client's close.
        char sink[2048];
        while (!stop_ && clock::now() < deadline) {
            pollfd rp{fd, POLLIN, 0};
            // A 20 ms poll keeps stop_ and the deadline checked while the client sends nothing.
            if (poll(&rp, 1, 20) <= 0) continue;
            // recv returning 0 means the client closed; a negative result is an error. Both count
            // as gone.
            if (recv(fd, sink, sizeof sink, 0) <= 0) {
                clientGone_ = true;
                break;
            }
        }
        close(fd);
        return;
    }
    char buf[2048];
    // Reads until the blank line ending the headers, a 16 KB cap, the deadline, or a closed
    // connection. Whatever arrived stays in request_.
    while (request_.find("\r\n\r\n") == std::string::npos && request_.size() < 16384 && clock::now() < deadline) {
        pollfd rp{fd, POLLIN, 0};
        if (poll(&rp, 1, 100) <= 0) continue;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        request_.append(buf, static_cast<size_t>(n));
    }
    if (mode_ == Mode::NotFound) {
        const char *answer = "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<html>gone</html>";
        // MSG_NOSIGNAL avoids SIGPIPE if the client has already left. MSG_DONTWAIT never blocks on
        // a full buffer.
        send(fd, answer, strlen(answer), MSG_NOSIGNAL | MSG_DONTWAIT);
        close(fd);
        return;
    }
    // icyStatus_ chooses between an ICY status line and an HTTP/1.0 status line with a Server
    // header. The icy headers follow in both cases.
    std::string head = icyStatus_ ? "ICY 200 OK\r\n" : "HTTP/1.0 200 OK\r\nServer: VelmoraTestRadio/1.0\r\n";
    head += "icy-name: Velmora Test Radio\r\nicy-genre: Test\r\nicy-pub: 1\r\nicy-br: 128\r\n"
            "Content-Type: audio/mpeg\r\n";
    // icy-metaint is announced only when metadata blocks will be interleaved.
    if (metaint_ > 0) head += "icy-metaint: " + std::to_string(metaint_) + "\r\n";
    head += "\r\n";
    // File mode replaces the whole head. Setting metaint_ to 0 makes the code below send the file
    // as plain bytes.
    if (mode_ == Mode::File) {
        head = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " + std::to_string(mp3_.size()) +
               "\r\nConnection: close\r\n\r\n";
        metaint_ = 0;
    }
    // The head passed on still carries the icy-metaint line built above.
    if (mode_ == Mode::HostileTitles) {
        ServeHostileTitles(fd, head);
        close(fd);
        return;
    }
    std::string out = head;
    // Without metadata, the whole file follows the head unchanged and the block loop does not run.
    if (metaint_ <= 0) out.append(mp3_.data(), mp3_.size());
    size_t half = mp3_.size() / 2;
    bool sentFirst = false, sentSecond = false;
    // Each round appends metaint_ audio bytes, then a length byte and the padded metadata. For
    // example, metaint 4096 and a 10000-byte file give full chunks at 0 and 4096, each followed by
    // a block. The chunk at 8192 holds 1808 bytes and ends the loop.
    for (size_t pos = 0; metaint_ > 0 && pos < mp3_.size(); pos += static_cast<size_t>(metaint_)) {
        size_t n = std::min(static_cast<size_t>(metaint_), mp3_.size() - pos);
        out.append(mp3_.data() + pos, n);
        // A short final chunk is sent with no metadata block after it.
        if (n < static_cast<size_t>(metaint_)) break;
        std::string meta;
        // The first block carries First Song. Second Song goes after the first chunk that starts
        // at or past the middle. Every other block is empty.
        if (!sentFirst) {
            meta = "StreamTitle='First Song';StreamUrl='';";
            sentFirst = true;
        } else if (!sentSecond && pos >= half) {
            meta = "StreamTitle='Second Song';StreamUrl='';";
            sentSecond = true;
        }
        // The length byte counts 16-byte units. First Song's text is 38 characters, so blocks =
        // (38 + 15) / 16 = 3, padded with zeros to 48. An empty meta gives a lone zero byte.
        size_t blocks = (meta.size() + 15) / 16;
        meta.resize(blocks * 16, '\0');
        out.push_back(static_cast<char>(blocks));
        out += meta;
    }
    // Stall keeps the head and half of the body. For example, 10000 body bytes become 5000.
    if (mode_ == Mode::Stall) out.resize(head.size() + (out.size() - head.size()) / 2);
    size_t sent = 0;
    // Sends without blocking, in pieces of at most 16 KB, waiting up to 100 ms for room each time.
    // Any failed send ends the transfer.
    while (sent < out.size() && !stop_ && clock::now() < deadline) {
        pollfd wp{fd, POLLOUT, 0};
        if (poll(&wp, 1, 100) <= 0) continue;
        ssize_t n = send(fd, out.data() + sent, std::min<size_t>(out.size() - sent, 16384), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    while (mode_ == Mode::Stall && !stop_ && clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // In Stall mode the loop above holds the connection open and silent until stop or the
    // deadline. SHUT_WR then signals end of data before the socket is closed.
    shutdown(fd, SHUT_WR);
    close(fd);
}

void IcyServer::ServeHostileTitles(int fd, const std::string &head) {
    using clock = std::chrono::steady_clock;
    // This mode has its own 30 s deadline, counted from when it starts.
    const auto deadline = clock::now() + std::chrono::seconds(30);
    std::string out = head;
    size_t audio = 0;
    // A rising counter makes every title text new.
    unsigned long long title = 0;
    // Each round tops the buffer up to 256 KB. Bytes left unsent from the previous round stay at
    // its front, because only the sent prefix is erased.
    while (!stop_ && clock::now() < deadline) {
        // A batch of blocks: one audio byte, then 255 * 16 bytes of a title
        // never sent before.
        while (out.size() < 256 * 1024) {
            // Audio loops through mp3_ by index modulo its size, so mp3_ must not be empty.
            out.push_back(mp3_[audio++ % mp3_.size()]);
            std::string meta = "StreamTitle='" + std::to_string(++title) + " ";
            // The text is padded with 'x' to 4077 characters, closed with "';" to make 4079, then
            // zero-padded to 255 * 16 = 4080.
            meta.resize(255 * 16 - 3, 'x');
            meta += "';";
            meta.resize(255 * 16, '\0');
            // 255 is the largest count the length byte can hold: 4080 bytes of metadata per audio
            // byte.
            out.push_back(static_cast<char>(255));
            out += meta;
        }
        size_t sent = 0;
        while (sent < out.size() && !stop_ && clock::now() < deadline) {
            pollfd wp{fd, POLLOUT, 0};
            if (poll(&wp, 1, 100) <= 0) continue;
            // An error or hang-up on the socket means the client has left.
            if (wp.revents & (POLLERR | POLLHUP)) {
                clientGone_ = true;
                return;
            }
            ssize_t n = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            // A full socket buffer between poll and send is retried, not treated as a close.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (n <= 0) {
                clientGone_ = true;
                return;
            }
            sent += static_cast<size_t>(n);
            // Counts only bytes the kernel accepted, including the head.
            bytesSent_ += static_cast<unsigned long long>(n);
        }
        // Dropping exactly the sent prefix keeps a partial send in order for the next round.
        out.erase(0, sent);
    }
}

namespace {
// Four bytes, most significant first.
QByteArray BigEndian32(quint32 n) {
    QByteArray out(4, '\0');
    qToBigEndian(n, out.data());
    return out;
}
}  // namespace

// Layout: size field 1, the 4-byte type, the two halves of the 64-bit size, then 32 zero bytes, 48
// bytes in all. The literal is split after "\xa9" so the hex escape stops before "ART".
QByteArray Mp4WrappingItem() {
    // Size 1: the 64-bit size follows, 2^64 - 8.
    return BigEndian32(1) + "\xa9" "ART" + BigEndian32(0xffffffffu) + BigEndian32(0xfffffff8u) + QByteArray(32, '\0');
}

}  // namespace basstest

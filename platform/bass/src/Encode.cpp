// Encoders on a channel (BASS_Encode_*). Every block a channel hands out
// after its DSP chain (a decoding channel's BASS_ChannelGetData, the mixer's
// pull, a recording's capture) goes to its encoders:
// - a command-line encoder: the command line is split into arguments here
//   (double quotes group, a backslash escapes a quote or a backslash) and the
//   program is started with posix_spawn, never through a shell; it reads a
//   RIFF/WAV stream on its standard input (sizes 0xFFFFFFFF: unknown length);
// - BASS_ENCODE_PCM: the "command line" is a file name; a plain WAV file is
//   written and its sizes are set when the encoder stops;
// - a system codec (BASS_Encode_StartACMFile): a libavcodec encoder writes
//   the file in its own container (AcmCodec.cpp); the codec is chosen with
//   BASS_Encode_GetACMFormat through the chooser the host installs.
// Writes happen on the thread that produces the block, under the channel
// lock. A write that fails (encoder gone, disk full) stops the encoder.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <map>

#include "AcmCodec.h"
#include "Encoder.h"
#include "FfmpegLibrary.h"
#include "Internal.h"

extern char **environ;

namespace bass {

namespace {

std::mutex g_encoderMutex;
std::map<HENCODE, std::shared_ptr<Encoder>> g_encoders;

// What the last BASS_Encode_Stop on a thread found (BASS_Encode_GetLastReport).
struct StopReport {
    bool valid = false;
    int exitStatus = -1;
    bool writeFailed = false;
    std::string errors;
};
thread_local StopReport t_lastStop;

// How much of an encoder's standard error is kept: its first and its last bytes.
constexpr size_t kErrorHeadBytes = 2048;
constexpr size_t kErrorTailBytes = 2048;
// Read after the program has ended, from a child of it that holds the pipe.
constexpr size_t kErrorBytesAfterEnd = 1 << 20;

std::mutex g_chooserMutex;
ACMCHOOSEPROC *g_chooser = nullptr;
void *g_chooserUser = nullptr;

void PutLE(std::string &out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Folder of libbass.so: encoders named without a folder are looked for there
// first, then on the PATH.
std::string LibraryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&LibraryFolder), &info) && info.dli_fname) {
        std::string path = info.dli_fname;
        size_t slash = path.rfind('/');
        if (slash != std::string::npos) return path.substr(0, slash);
    }
    return {};
}

// Writes everything, with SIGPIPE held back on this thread so a vanished
// encoder gives EPIPE instead of ending the program.
bool WriteAll(int fd, const void *data, size_t size) {
    sigset_t pipeSet, oldSet;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &oldSet);
    const char *p = static_cast<const char *>(data);
    bool ok = true;
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    if (!ok && errno == EPIPE) {
        timespec zero{0, 0};
        sigtimedwait(&pipeSet, nullptr, &zero);  // drop the pending SIGPIPE
    }
    pthread_sigmask(SIG_SETMASK, &oldSet, nullptr);
    return ok;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string &line) {
    std::vector<std::string> args;
    std::string current;
    bool inArg = false, quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
            current.push_back(line[++i]);
            inArg = true;
        } else if (c == '"') {
            quoted = !quoted;
            inArg = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            if (inArg) args.push_back(current);
            current.clear();
            inArg = false;
        } else {
            current.push_back(c);
            inArg = true;
        }
    }
    if (inArg) args.push_back(current);
    return args;
}

std::string WavHeader(DWORD freq, DWORD chans, DWORD bits, bool isFloat, uint32_t dataBytes) {
    std::string h = "RIFF";
    PutLE(h, dataBytes == 0xffffffffu ? 0xffffffffu : dataBytes + 36, 4);
    h += "WAVEfmt ";
    PutLE(h, 16, 4);
    PutLE(h, isFloat ? 3 : 1, 2);
    PutLE(h, chans, 2);
    PutLE(h, freq, 4);
    PutLE(h, freq * chans * bits / 8, 4);
    PutLE(h, chans * bits / 8, 2);
    PutLE(h, bits, 2);
    h += "data";
    PutLE(h, dataBytes, 4);
    return h;
}

Encoder::~Encoder() { Finish(); }

bool Encoder::Feed(const float *buf, DWORD frames) {
    if (!active) return false;
    if (codec) {
        if (codec->Write(buf, frames)) return true;
        failed = true;
        Finish();
        return false;
    }
    const size_t count = static_cast<size_t>(frames) * chans;
    const DWORD sampleBytes = bits / 8;
    converted.resize(count * sampleBytes);
    if (bits == 24) {
        for (size_t i = 0; i < count; ++i) {
            float v = std::clamp(buf[i] * 8388608.0f, -8388608.0f, 8388607.0f);
            auto s = static_cast<int32_t>(std::lrintf(v));
            for (int b = 0; b < 3; ++b) converted[i * 3 + b] = static_cast<char>((s >> (8 * b)) & 0xff);
        }
    } else if (bits == 32 && !isFloat) {
        auto *o = reinterpret_cast<int32_t *>(converted.data());
        for (size_t i = 0; i < count; ++i) {
            double v = std::clamp(static_cast<double>(buf[i]) * 2147483648.0, -2147483648.0, 2147483647.0);
            o[i] = static_cast<int32_t>(std::lrint(v));
        }
    } else {
        FloatsToFormat(buf, count, sampleBytes, converted.data());
    }
    // A WAV file's sizes are 32-bit: stop cleanly before they would wrap.
    if (!toPipe && dataBytes + converted.size() > 0xffffffffull - 36) {
        Finish();
        return false;
    }
    if (!WriteAll(fd, converted.data(), converted.size())) {
        failed = true;
        Finish();
        return false;
    }
    dataBytes += converted.size();
    return true;
}

bool Encoder::ProcessRunning() {
    if (pid <= 0) return false;
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
        pid = -1;
        exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        return false;
    }
    return r == 0;
}

bool Encoder::Finish() {
    if (codec) {
        if (!codec->Finish()) failed = true;
        codec.reset();
    }
    if (fd >= 0) {
        if (!toPipe) {
            // Set the real sizes now that the data are all written.
            std::string head = WavHeader(freq, chans, bits, isFloat, static_cast<uint32_t>(dataBytes));
            if (pwrite(fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size())) failed = true;
            if (close(fd) != 0) failed = true;
        } else {
            close(fd);
        }
        fd = -1;
    }
    active = false;
    if (pid > 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        pid = -1;
    }
    // The program has ended: its standard error reaches its end at once,
    // unless a child of it still holds the pipe (the reader then gives up).
    if (errReader.joinable()) {
        errStop = true;
        errReader.join();
    }
    if (errFd >= 0) {
        close(errFd);
        errFd = -1;
    }
    return !failed && exitStatus == 0;
}

void Encoder::KeepErrors(const char *data, size_t size) {
    std::lock_guard<std::mutex> guard(errMutex);
    const size_t toHead = std::min(size, kErrorHeadBytes - std::min(errHead.size(), kErrorHeadBytes));
    errHead.append(data, toHead);
    if (toHead == size) return;
    errTail.append(data + toHead, size - toHead);
    if (errTail.size() > 2 * kErrorTailBytes) {
        errTail.erase(0, errTail.size() - kErrorTailBytes);
        errCut = true;
    }
}

void Encoder::ReadErrors() {
    char buf[4096];
    size_t afterEnd = 0;
    for (;;) {
        pollfd p{errFd, POLLIN, 0};
        const int r = poll(&p, 1, 50);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) break;
        if (r == 0) {
            if (errStop) break;  // ended, and nothing more comes
            continue;
        }
        const ssize_t n = read(errFd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the end of the pipe
        KeepErrors(buf, static_cast<size_t>(n));
        if (errStop && (afterEnd += static_cast<size_t>(n)) > kErrorBytesAfterEnd) break;
    }
}

std::string Encoder::ErrorOutput() {
    std::lock_guard<std::mutex> guard(errMutex);
    if (errTail.size() > kErrorTailBytes) {
        errTail.erase(0, errTail.size() - kErrorTailBytes);
        errCut = true;
    }
    return errHead + (errCut ? "\n...\n" : "") + errTail;
}

std::shared_ptr<Encoder> StartEncoder(Channel &ch, const std::string &cmdline, DWORD flags, int *error) {
    auto enc = std::make_shared<Encoder>();
    enc->freq = ch.Freq();
    enc->chans = ch.Chans();
    switch (flags & 0xe) {
    case BASS_ENCODE_FP_8BIT: enc->bits = 8; break;
    case BASS_ENCODE_FP_16BIT: enc->bits = 16; break;
    case BASS_ENCODE_FP_24BIT: enc->bits = 24; break;
    case BASS_ENCODE_FP_32BIT: enc->bits = 32; break;
    default:
        enc->bits = ch.SampleBytes() * 8;
        enc->isFloat = enc->bits == 32;
    }
    enc->autoFree = (flags & BASS_ENCODE_AUTOFREE) != 0;
    std::string header = WavHeader(enc->freq, enc->chans, enc->bits, enc->isFloat, 0xffffffffu);
    if (flags & BASS_ENCODE_PCM) {
        if (cmdline.empty()) {
            *error = BASS_ERROR_FILEOPEN;
            return nullptr;
        }
        enc->fd = open(cmdline.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (enc->fd < 0) {
            *error = BASS_ERROR_CREATE;
            return nullptr;
        }
        enc->toPipe = false;
        header = WavHeader(enc->freq, enc->chans, enc->bits, enc->isFloat, 0);
    } else {
        std::vector<std::string> args = SplitCommandLine(cmdline);
        if (args.empty()) {
            *error = BASS_ERROR_FILEOPEN;
            return nullptr;
        }
        std::string program = args[0];
        if (program.find('/') == std::string::npos) {
            std::string beside = LibraryFolder() + "/" + program;
            if (access(beside.c_str(), X_OK) == 0) program = beside;
        }
        int pipeFds[2], errFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0) {
            *error = BASS_ERROR_MEM;
            return nullptr;
        }
        if (pipe2(errFds, O_CLOEXEC) != 0) {
            close(pipeFds[0]);
            close(pipeFds[1]);
            *error = BASS_ERROR_MEM;
            return nullptr;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
        // Encoders that also print their output must not write into ours;
        // their banners and warnings are kept for the caller, not shown on
        // the player's standard error.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, errFds[1], STDERR_FILENO);
        std::vector<char *> argv;
        for (auto &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        int rc = program.find('/') == std::string::npos
                     ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                     : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[0]);
        close(errFds[1]);
        if (rc != 0) {
            close(pipeFds[1]);
            close(errFds[0]);
            *error = BASS_ERROR_FILEOPEN;
            return nullptr;
        }
        enc->pid = pid;
        enc->hadProgram = true;
        enc->fd = pipeFds[1];
        enc->toPipe = true;
        enc->errFd = errFds[0];
        Encoder *reading = enc.get();
        enc->errReader = std::thread([reading] {
            NameThread("vm5-encerrors");
            reading->ReadErrors();
        });
        if (flags & BASS_ENCODE_NOHEAD) header.clear();
    }
    enc->active = true;
    if (!header.empty() && !WriteAll(enc->fd, header.data(), header.size())) {
        enc->Finish();
        *error = BASS_ERROR_FILEOPEN;  // the program did not take any input
        return nullptr;
    }
    return enc;
}

void Channel::FeedEncoders(const float *buf, DWORD frames) {
    for (auto &enc : encoders) enc->Feed(buf, frames);
}

void StopChannelEncoders(Channel &ch) {
    std::vector<std::shared_ptr<Encoder>> stopping;
    {
        std::lock_guard<std::recursive_mutex> guard(ch.lock);
        stopping.swap(ch.encoders);
    }
    std::lock_guard<std::mutex> guard(g_encoderMutex);
    for (auto &enc : stopping) {
        enc->Finish();
        g_encoders.erase(enc->handle);
    }
}

}  // namespace bass

using namespace bass;

namespace {

// The encoders a handle names: one encoder, or every encoder of a channel.
std::vector<std::shared_ptr<Encoder>> EncodersOf(DWORD handle, ChannelPtr *channel) {
    std::vector<std::shared_ptr<Encoder>> found;
    {
        std::lock_guard<std::mutex> guard(g_encoderMutex);
        auto it = g_encoders.find(handle);
        if (it != g_encoders.end()) {
            found.push_back(it->second);
            *channel = FindChannel(it->second->channel);
            return found;
        }
    }
    *channel = FindChannel(handle);
    if (*channel) {
        std::lock_guard<std::recursive_mutex> guard((*channel)->lock);
        found = (*channel)->encoders;
    }
    return found;
}

// Hangs a started encoder on its channel (whose lock the caller holds).
HENCODE Attach(Channel &ch, DWORD handle, const std::shared_ptr<Encoder> &enc) {
    enc->handle = NewHandle();
    enc->channel = handle;
    ch.encoders.push_back(enc);
    {
        std::lock_guard<std::mutex> g(g_encoderMutex);
        g_encoders[enc->handle] = enc;
    }
    SetError(BASS_OK);
    return enc->handle;
}

}  // namespace

extern "C" {

BASSDEF(HENCODE) BASS_Encode_Start(DWORD handle, const char *cmdline, DWORD flags, ENCODEPROC *proc, void *) {
    return Guarded<HENCODE>(0u, [&]() -> HENCODE {
        if (proc) return Fail(BASS_ERROR_NOTAVAIL, 0u);  // the output goes where the command line says
        ChannelPtr ch = FindChannel(handle);
        if (!ch) return Fail(BASS_ERROR_HANDLE, 0u);
        if (!cmdline) return Fail(BASS_ERROR_ILLPARAM, 0u);
        std::lock_guard<std::recursive_mutex> guard(ch->lock);
        int error = BASS_OK;
        auto enc = StartEncoder(*ch, cmdline, flags, &error);
        if (!enc) return Fail(error, 0u);
        return Attach(*ch, handle, enc);
    });
}

BASSDEF(DWORD) BASS_Encode_IsActive(DWORD handle) {
    return Guarded<DWORD>(static_cast<DWORD>(BASS_ACTIVE_STOPPED), [&]() -> DWORD {
        ChannelPtr ch;
        auto encoders = EncodersOf(handle, &ch);
        if (encoders.empty()) return Fail(BASS_ERROR_HANDLE, static_cast<DWORD>(BASS_ACTIVE_STOPPED));
        SetError(BASS_OK);
        std::unique_lock<std::recursive_mutex> guard;
        if (ch) guard = std::unique_lock<std::recursive_mutex>(ch->lock);
        for (auto &enc : encoders) {
            if (!enc->active) continue;
            if (enc->toPipe && !enc->ProcessRunning()) {
                enc->Finish();  // the program ended by itself
                continue;
            }
            if (ch && ch->kind == ChannelKind::Record && ch->state == BASS_ACTIVE_PAUSED) return BASS_ACTIVE_PAUSED;
            return BASS_ACTIVE_PLAYING;
        }
        return BASS_ACTIVE_STOPPED;
    });
}

BASSDEF(BOOL) BASS_Encode_Stop(DWORD handle) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        ChannelPtr ch;
        auto encoders = EncodersOf(handle, &ch);
        if (encoders.empty()) return Fail(BASS_ERROR_HANDLE, FALSE);
        bool ok = true;
        StopReport report;
        for (auto &enc : encoders) {
            {
                std::unique_lock<std::recursive_mutex> guard;
                if (ch) guard = std::unique_lock<std::recursive_mutex>(ch->lock);
                if (ch) ch->encoders.erase(std::remove(ch->encoders.begin(), ch->encoders.end(), enc), ch->encoders.end());
            }
            const bool finished = enc->Finish();
            // Of several encoders the first that failed tells.
            if (!report.valid || (ok && !finished)) {
                report.valid = true;
                report.exitStatus = enc->hadProgram ? enc->exitStatus : -1;
                report.writeFailed = enc->failed;
                report.errors = enc->ErrorOutput();
            }
            if (!finished) ok = false;
            std::lock_guard<std::mutex> guard(g_encoderMutex);
            g_encoders.erase(enc->handle);
        }
        t_lastStop = report;
        // A failed write or an encoder that ended with an error status.
        if (!ok) return Fail(BASS_ERROR_UNKNOWN, FALSE);
        return Ok();
    });
}

BASSDEF(BOOL) BASS_Encode_GetLastReport(BASS_ENCODE_REPORT *report) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (!report) return Fail(BASS_ERROR_ILLPARAM, FALSE);
        if (!t_lastStop.valid) return Fail(BASS_ERROR_UNKNOWN, FALSE);
        report->exitStatus = t_lastStop.exitStatus;
        report->writeFailed = t_lastStop.writeFailed ? TRUE : FALSE;
        const size_t n = std::min(t_lastStop.errors.size(), sizeof report->errorOutput - 1);
        memcpy(report->errorOutput, t_lastStop.errors.data(), n);
        report->errorOutput[n] = '\0';
        return Ok();
    });
}

BASSDEF(BOOL) BASS_Encode_SetACMChooser(ACMCHOOSEPROC *proc, void *user) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        std::lock_guard<std::mutex> guard(g_chooserMutex);
        g_chooser = proc;
        g_chooserUser = user;
        return Ok();
    });
}

BASSDEF(DWORD) BASS_Encode_GetACMFormat(DWORD handle, void *form, DWORD formlen, const char *title, DWORD flags) {
    return Guarded<DWORD>(0u, [&]() -> DWORD {
        constexpr DWORD kFormatSize = sizeof(BASS_ACMFORMAT);
        if (formlen == 0) {
            SetError(BASS_OK);
            return kFormatSize;
        }
        if (!form || formlen < kFormatSize) return Fail(BASS_ERROR_ILLPARAM, 0u);
        ChannelPtr ch = FindChannel(handle);
        if (!ch) return Fail(BASS_ERROR_HANDLE, 0u);
        if (!LoadFfmpeg()) return Fail(BASS_ERROR_NOTAVAIL, 0u);
        DWORD freq, chans;
        {
            std::lock_guard<std::recursive_mutex> guard(ch->lock);
            freq = ch->Freq();
            chans = ch->Chans();
        }
        const std::vector<BASS_ACMFORMAT> formats = AvailableAcmFormats(freq, chans);
        if (formats.empty()) return Fail(BASS_ERROR_CODEC, 0u);
        auto *out = static_cast<BASS_ACMFORMAT *>(form);
        auto indexOfTag = [&](WORD tag, const char *codec) {
            for (size_t i = 0; i < formats.size(); ++i)
                if (formats[i].wFormatTag == tag && (!codec || strncmp(formats[i].codec, codec, sizeof out->codec) == 0))
                    return static_cast<DWORD>(i);
            return static_cast<DWORD>(-1);
        };
        DWORD choice = 0;
        if (flags & BASS_ACM_SUGGEST) {
            choice = indexOfTag(static_cast<WORD>(flags >> 16), nullptr);
            if (choice == static_cast<DWORD>(-1)) return Fail(BASS_ERROR_CODEC, 0u);
        } else {
            if (flags & BASS_ACM_DEFAULT) {
                const DWORD given = indexOfTag(out->wFormatTag, out->codec);
                if (given != static_cast<DWORD>(-1)) choice = given;
            }
            ACMCHOOSEPROC *chooser;
            void *user;
            {
                std::lock_guard<std::mutex> guard(g_chooserMutex);
                chooser = g_chooser;
                user = g_chooserUser;
            }
            // Without a chooser there is no dialog to show: the default stands.
            if (chooser) {
                if (!chooser(title ? title : "", formats.data(), static_cast<DWORD>(formats.size()), &choice, user))
                    return Fail(BASS_ERROR_ACM_CANCEL, 0u);
                if (choice >= formats.size()) return Fail(BASS_ERROR_ILLPARAM, 0u);
            }
        }
        *out = formats[choice];
        SetError(BASS_OK);
        return kFormatSize;
    });
}

BASSDEF(HENCODE) BASS_Encode_StartACMFile(DWORD handle, const void *form, DWORD flags, const char *file) {
    return Guarded<HENCODE>(0u, [&]() -> HENCODE {
        ChannelPtr ch = FindChannel(handle);
        if (!ch) return Fail(BASS_ERROR_HANDLE, 0u);
        if (!form || !file || !*file) return Fail(BASS_ERROR_ILLPARAM, 0u);
        if (!LoadFfmpeg()) return Fail(BASS_ERROR_NOTAVAIL, 0u);
        std::lock_guard<std::recursive_mutex> guard(ch->lock);
        int error = BASS_OK;
        auto enc = std::make_shared<Encoder>();
        enc->freq = ch->Freq();
        enc->chans = ch->Chans();
        enc->codec = CodecWriter::Open(*static_cast<const BASS_ACMFORMAT *>(form), file, enc->freq, enc->chans, &error);
        if (!enc->codec) return Fail(error, 0u);
        enc->toPipe = false;
        enc->autoFree = (flags & BASS_ENCODE_AUTOFREE) != 0;
        enc->active = true;
        return Attach(*ch, handle, enc);
    });
}

}  // extern "C"

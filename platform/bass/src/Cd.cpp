// Audio CDs over libcdio: the drives libcdio finds, then the CD images
// (CUE sheets with their BIN files) named in VELMORA_CD_IMAGES, a list of
// paths separated by ':'. Tracks are numbered from 0 in this API. Digital
// streams read the sectors through libcdio-paranoia (plain sector reads
// when paranoia can't take the source); analog playback asks the drive to
// play through its own output, which an image can't do.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>

#include "CdioLibrary.h"
#include "Internal.h"
#include "Source.h"

namespace bass {
namespace {

constexpr DWORD kSectorBytes = CDIO_CD_FRAMESIZE_RAW;   // 2352: 588 stereo 16-bit frames
constexpr DWORD kSectorFrames = kSectorBytes / 4;
constexpr const char *kImagesVariable = "VELMORA_CD_IMAGES";

struct Drive {
    std::string source;        // device path or CUE sheet
    bool image = false;
    std::string vendor, product, rev;
    DWORD rwflags = 0;
    BOOL canopen = FALSE, canlock = FALSE;
    DWORD maxspeed = 0, cache = 0;
    BOOL cdtext = FALSE;
    std::string idText;        // the text BASS_CD_GetID returned last
    CdIo_t *analog = nullptr;  // open while the drive plays through its output
};

std::mutex g_cdMutex;
std::vector<std::shared_ptr<Drive>> g_hardware;
bool g_hardwareProbed = false;
std::string g_imagesSeen;
std::vector<std::shared_ptr<Drive>> g_images;
// Images added by BASS_CD_AddImage, after those of the variable.
std::vector<std::shared_ptr<Drive>> g_added;
// Records replaced by a new image list stay alive: callers may still hold
// the texts BASS_CD_GetInfo gave them.
std::deque<std::shared_ptr<Drive>> g_retired;

struct CdioCloser {
    void operator()(CdIo_t *p) const { Cdio().cdio_destroy(p); }
};
using CdioPtr = std::unique_ptr<CdIo_t, CdioCloser>;

// A CUE sheet of a whole disc is a few KB; a bigger one is not a CUE sheet.
constexpr off_t kMaxCueSheetBytes = 1 << 20;

// The data files a CUE sheet names (FILE lines), as paths beside the sheet.
// False when the sheet can't be read whole: missing, not a regular file, too
// big. Opened without blocking and checked after the open, so a pipe in the
// sheet's place can't hold the caller.
bool CueSheetDataFiles(const std::string &cue, std::vector<std::string> *files) {
    const int fd = open(cue.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxCueSheetBytes) {
        close(fd);
        return false;
    }
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = read(fd, text.data() + got, text.size() - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    text.resize(got);
    const size_t slash = cue.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : cue.substr(0, slash + 1);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || strncasecmp(line.c_str() + first, "FILE", 4) != 0) continue;
        size_t at = line.find_first_not_of(" \t", first + 4);
        if (at == std::string::npos || at == first + 4) continue;
        std::string name;
        if (line[at] == '"') {
            // An unterminated quote runs to the end of the line.
            size_t close = line.find('"', at + 1);
            if (close == std::string::npos) close = line.find_last_not_of(" \t") + 1;
            name = line.substr(at + 1, close - at - 1);
        } else {
            name = line.substr(at, line.find_first_of(" \t", at) - at);
        }
        if (name.empty()) continue;
        files->push_back(name[0] == '/' ? name : folder + name);
    }
    return true;
}

// True when a path exists and is something else than a regular file.
bool ExistsIrregular(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// The data file libcdio reads whatever the sheet's FILE lines say: the
// sheet's own name with its last three letters "cue" made "bin" ("CUE" made
// "BIN"). Empty when the name ends otherwise (libcdio then opens nothing).
std::string SheetNamedBinFile(const std::string &cue) {
    if (cue.size() <= 3) return std::string();
    const std::string tail = cue.substr(cue.size() - 3);
    if (tail == "cue") return cue.substr(0, cue.size() - 3) + "bin";
    if (tail == "CUE") return cue.substr(0, cue.size() - 3) + "BIN";
    return std::string();
}

// An image is refused when its sheet or a data file is there but is not a
// regular file (or the sheet is too big to be one): libcdio opens them with a
// blocking open(), and a pipe in a data file's place would hold the caller
// (the player's main thread) for good. The data files are those the FILE
// lines name and the one libcdio takes from the sheet's own name. A missing
// file is a drive without a disc, as before.
bool ImageRefused(const std::string &cue) {
    struct stat st {};
    if (stat(cue.c_str(), &st) != 0) return false;
    std::vector<std::string> files;
    if (!CueSheetDataFiles(cue, &files)) return true;
    files.push_back(SheetNamedBinFile(cue));
    for (const std::string &file : files)
        if (!file.empty() && ExistsIrregular(file)) return true;
    return false;
}

CdioPtr OpenSource(const Drive &drive) {
    if (drive.image) return CdioPtr(Cdio().cdio_open_cue(drive.source.c_str()));
    return CdioPtr(Cdio().cdio_open(drive.source.c_str(), DRIVER_DEVICE));
}

std::string Trimmed(const char *text) {
    std::string s = text ? text : "";
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::shared_ptr<Drive> ProbeHardware(const char *device) {
    auto drive = std::make_shared<Drive>();
    drive->source = device;
    drive->product = device;
    CdioPtr cdio(Cdio().cdio_open(device, DRIVER_DEVICE));
    if (!cdio) return drive;
    cdio_hwinfo_t hw{};
    if (Cdio().cdio_get_hwinfo(cdio.get(), &hw)) {
        drive->vendor = Trimmed(hw.psz_vendor);
        drive->product = Trimmed(hw.psz_model);
        drive->rev = Trimmed(hw.psz_revision);
    }
    cdio_drive_read_cap_t read = 0;
    cdio_drive_write_cap_t write = 0;
    cdio_drive_misc_cap_t misc = 0;
    Cdio().cdio_get_drive_cap(cdio.get(), &read, &write, &misc);
    struct Bit {
        cdio_drive_read_cap_t cap;
        DWORD flag;
    };
    static const Bit bits[] = {
        {CDIO_DRIVE_CAP_READ_CD_R, BASS_CD_RWFLAG_READCDR},
        {CDIO_DRIVE_CAP_READ_CD_RW, BASS_CD_RWFLAG_READCDRW},
        {CDIO_DRIVE_CAP_READ_DVD_ROM, BASS_CD_RWFLAG_READDVD},
        {CDIO_DRIVE_CAP_READ_DVD_R, BASS_CD_RWFLAG_READDVDR},
        {CDIO_DRIVE_CAP_READ_DVD_RAM, BASS_CD_RWFLAG_READDVDRAM},
        {CDIO_DRIVE_CAP_READ_AUDIO, BASS_CD_RWFLAG_READANALOG},
        {CDIO_DRIVE_CAP_READ_MODE2_FORM1, BASS_CD_RWFLAG_READM2F1},
        {CDIO_DRIVE_CAP_READ_MODE2_FORM2, BASS_CD_RWFLAG_READM2F2},
        {CDIO_DRIVE_CAP_READ_CD_DA, BASS_CD_RWFLAG_READCDDA},
        {CDIO_DRIVE_CAP_READ_MCN, BASS_CD_RWFLAG_READUPC},
    };
    if (!(read & CDIO_DRIVE_CAP_ERROR)) {
        for (const Bit &b : bits)
            if (read & b.cap) drive->rwflags |= b.flag;
    }
    if (misc & CDIO_DRIVE_CAP_MISC_MULTI_SESSION) drive->rwflags |= BASS_CD_RWFLAG_READMULTI;
    drive->canopen = (misc & CDIO_DRIVE_CAP_MISC_EJECT) ? TRUE : FALSE;
    drive->canlock = (misc & CDIO_DRIVE_CAP_MISC_LOCK) ? TRUE : FALSE;
    drive->cdtext = TRUE;   // libcdio reads CD-TEXT where the disc has it
    return drive;
}

std::shared_ptr<Drive> ImageDrive(const std::string &cue) {
    auto drive = std::make_shared<Drive>();
    drive->source = cue;
    drive->image = true;
    drive->vendor = "Image";
    const size_t slash = cue.find_last_of('/');
    drive->product = slash == std::string::npos ? cue : cue.substr(slash + 1);
    drive->rev = "1";
    drive->rwflags = BASS_CD_RWFLAG_READCDR | BASS_CD_RWFLAG_READCDRW | BASS_CD_RWFLAG_READCDDA |
                     BASS_CD_RWFLAG_READCDDASIA;
    return drive;
}

// The drive list: hardware first (probed once), then the images of the
// variable as it is now. Called with g_cdMutex held.
std::vector<std::shared_ptr<Drive>> DrivesLocked() {
    // Without libcdio there are no drives, not even the images.
    if (!LoadCdio()) return {};
    if (!g_hardwareProbed) {
        g_hardwareProbed = true;
        if (char **devices = Cdio().cdio_get_devices(DRIVER_DEVICE)) {
            for (char **d = devices; *d; ++d) g_hardware.push_back(ProbeHardware(*d));
            Cdio().cdio_free_device_list(devices);
        }
    }
    const char *env = std::getenv(kImagesVariable);
    const std::string images = env ? env : "";
    if (images != g_imagesSeen) {
        for (auto &old : g_images) g_retired.push_back(old);
        g_images.clear();
        g_imagesSeen = images;
        size_t start = 0;
        while (start <= images.size()) {
            size_t end = images.find(':', start);
            if (end == std::string::npos) end = images.size();
            if (end > start) g_images.push_back(ImageDrive(images.substr(start, end - start)));
            start = end + 1;
        }
    }
    std::vector<std::shared_ptr<Drive>> all = g_hardware;
    all.insert(all.end(), g_images.begin(), g_images.end());
    all.insert(all.end(), g_added.begin(), g_added.end());
    return all;
}

std::shared_ptr<Drive> FindDrive(DWORD index) {
    std::lock_guard<std::mutex> guard(g_cdMutex);
    auto all = DrivesLocked();
    if (index >= all.size()) return nullptr;
    return all[index];
}

// An open disc with its track table: tracks from 0, as this API counts them.
struct Disc {
    CdioPtr cdio;
    track_t first = 0;
    track_t count = 0;
    track_t Number(DWORD track) const { return static_cast<track_t>(first + track); }
    bool Audio(DWORD track) const {
        return Cdio().cdio_get_track_format(cdio.get(), Number(track)) == TRACK_FORMAT_AUDIO;
    }
    lsn_t Start(DWORD track) const { return Cdio().cdio_get_track_lsn(cdio.get(), Number(track)); }
    lsn_t Sectors(DWORD track) const {
        return Cdio().cdio_get_track_last_lsn(cdio.get(), Number(track)) - Start(track) + 1;
    }
    // A track that lies on the disc: an image whose track has only an
    // INDEX 00, or whose times run backwards or past its data, gives starts
    // before sector 0 or lengths below one sector, which no read can serve.
    bool OnDisc(DWORD track) const {
        const lsn_t start = Start(track);
        const lsn_t last = Cdio().cdio_get_track_last_lsn(cdio.get(), Number(track));
        const lsn_t leadout = Cdio().cdio_get_track_lsn(cdio.get(), CDIO_CDROM_LEADOUT_TRACK);
        return start != CDIO_INVALID_LSN && last != CDIO_INVALID_LSN && leadout != CDIO_INVALID_LSN &&
               start >= 0 && last >= start && last < leadout;
    }
    // Every track on the disc, in order. The paranoia reader's set-up walks
    // the whole table and never returns from some damaged ones.
    bool TableOnDisc() const {
        for (DWORD t = 0; t < count; ++t) {
            if (!OnDisc(t)) return false;
            if (t > 0 && Start(t) <= Start(t - 1)) return false;
        }
        return true;
    }
};

// Opens the disc of a drive; false with the error set when there is none.
bool OpenDisc(DWORD index, Disc *disc, std::shared_ptr<Drive> *driveOut = nullptr) {
    auto drive = FindDrive(index);
    if (!drive) return Fail(BASS_ERROR_DEVICE, false);
    if (driveOut) *driveOut = drive;
    // An image whose files can't be opened safely: the file error, not "no disc".
    if (drive->image && ImageRefused(drive->source)) return Fail(BASS_ERROR_FILEOPEN, false);
    disc->cdio = OpenSource(*drive);
    if (!disc->cdio) return Fail(BASS_ERROR_NOCD, false);
    disc->first = Cdio().cdio_get_first_track_num(disc->cdio.get());
    disc->count = Cdio().cdio_get_num_tracks(disc->cdio.get());
    if (disc->first == CDIO_INVALID_TRACK || disc->count == CDIO_INVALID_TRACK || disc->count == 0)
        return Fail(BASS_ERROR_NOCD, false);
    return true;
}

// Opens a disc and checks an audio track; false with the error set.
bool OpenAudioTrack(DWORD index, DWORD track, Disc *disc, std::shared_ptr<Drive> *driveOut = nullptr) {
    if (!OpenDisc(index, disc, driveOut)) return false;
    if (track >= disc->count) return Fail(BASS_ERROR_CDTRACK, false);
    if (!disc->Audio(track)) return Fail(BASS_ERROR_NOTAUDIO, false);
    if (!disc->OnDisc(track)) return Fail(BASS_ERROR_CDTRACK, false);
    return true;
}

// The freedb query text: disc id, track count, the tracks' start frames
// (with the 2 s lead-in) and the disc's length in seconds.
std::string CddbQuery(const Disc &disc) {
    auto digitSum = [](int n) {
        int sum = 0;
        for (; n > 0; n /= 10) sum += n % 10;
        return sum;
    };
    CdIo_t *p = disc.cdio.get();
    const int leadout = Cdio().cdio_get_track_lba(p, CDIO_CDROM_LEADOUT_TRACK);
    const int firstLba = Cdio().cdio_get_track_lba(p, disc.first);
    int n = 0;
    std::string offsets;
    for (DWORD t = 0; t < disc.count; ++t) {
        const int lba = Cdio().cdio_get_track_lba(p, disc.Number(t));
        n += digitSum(lba / CDIO_CD_FRAMES_PER_SEC);
        offsets += ' ' + std::to_string(lba);
    }
    const int seconds = leadout / CDIO_CD_FRAMES_PER_SEC;
    const unsigned id = (static_cast<unsigned>(n % 255) << 24) |
                        (static_cast<unsigned>(seconds - firstLba / CDIO_CD_FRAMES_PER_SEC) << 8) | disc.count;
    char hex[9];
    snprintf(hex, sizeof hex, "%08x", id);
    return std::string(hex) + ' ' + std::to_string(disc.count) + offsets + ' ' + std::to_string(seconds);
}

// A digital stream of one track: 44.1 kHz 16-bit stereo read sector by
// sector; seeking lands on the exact frame.
class CdDecoder : public Decoder {
public:
    CdDecoder(Disc disc, DWORD track) : disc_(std::move(disc)) {
        freq = 44100;
        chans = 2;
        origres = 16;
        ctype = BASS_CTYPE_STREAM_CD;
        start_ = disc_.Start(track);
        sectors_ = disc_.Sectors(track);
        frames = static_cast<QWORD>(sectors_) * kSectorFrames;
        lengthKnown = true;
        if (disc_.TableOnDisc())
            drive_ = Cdio().cdio_cddap_identify_cdio(disc_.cdio.get(), CDDA_MESSAGE_FORGETIT, nullptr);
        if (drive_ && Cdio().cdio_cddap_open(drive_) == 0) {
            paranoia_ = Cdio().cdio_paranoia_init(drive_);
            Cdio().cdio_paranoia_modeset(paranoia_, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
            Cdio().cdio_paranoia_seek(paranoia_, start_, SEEK_SET);
        }
    }
    ~CdDecoder() override {
        if (paranoia_) Cdio().cdio_paranoia_free(paranoia_);
        if (drive_) Cdio().cdio_cddap_close_no_free_cdio(drive_);
    }

    long Read(float *out, DWORD maxFrames) override {
        DWORD done = 0;
        while (done < maxFrames) {
            if (offset_ >= kSectorFrames) {
                if (next_ >= sectors_) break;
                if (!ReadSector()) return done > 0 ? static_cast<long>(done) : -1;
                offset_ = skip_;
                skip_ = 0;
            }
            const DWORD n = std::min(maxFrames - done, kSectorFrames - offset_);
            for (DWORD i = 0; i < n * 2; ++i) out[done * 2 + i] = sector_[offset_ * 2 + i] / 32768.0f;
            offset_ += n;
            done += n;
        }
        return static_cast<long>(done);
    }

    bool Seek(QWORD frame) override {
        if (frame > frames) return false;
        next_ = static_cast<lsn_t>(frame / kSectorFrames);
        skip_ = static_cast<DWORD>(frame % kSectorFrames);
        offset_ = kSectorFrames;
        if (paranoia_) Cdio().cdio_paranoia_seek(paranoia_, start_ + next_, SEEK_SET);
        return true;
    }

private:
    bool ReadSector() {
        // Only sectors of the track: a read outside it would never succeed.
        if (next_ < 0 || next_ >= sectors_) return false;
        if (paranoia_) {
            const int16_t *data = Cdio().cdio_paranoia_read(paranoia_, nullptr);
            if (!data) return false;
            memcpy(sector_, data, kSectorBytes);
        } else {
            uint8_t raw[kSectorBytes];
            if (Cdio().cdio_read_audio_sectors(disc_.cdio.get(), raw, start_ + next_, 1) != DRIVER_OP_SUCCESS)
                return false;
            // CD audio is little-endian on the disc and in BIN files.
            for (DWORD i = 0; i < kSectorBytes / 2; ++i)
                sector_[i] = static_cast<int16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
        }
        ++next_;
        return true;
    }

    Disc disc_;
    cdrom_drive_t *drive_ = nullptr;
    cdrom_paranoia_t *paranoia_ = nullptr;
    lsn_t start_ = 0, sectors_ = 0;
    lsn_t next_ = 0;                   // next sector of the track to read
    DWORD offset_ = kSectorFrames;     // frame of sector_ to hand out next
    DWORD skip_ = 0;                   // frames to drop from the next sector (seek)
    int16_t sector_[kSectorBytes / 2] = {};
};

void StopAnalogLocked(Drive &drive) {
    if (!drive.analog) return;
    Cdio().cdio_audio_stop(drive.analog);
    Cdio().cdio_destroy(drive.analog);
    drive.analog = nullptr;
}

}  // namespace
}  // namespace bass

using namespace bass;

extern "C" {

BASSDEF(BOOL) BASS_CD_GetInfo(DWORD drive, BASS_CD_INFO *info) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (!info) return Fail(BASS_ERROR_ILLPARAM, FALSE);
        auto d = FindDrive(drive);
        if (!d) return Fail(BASS_ERROR_DEVICE, FALSE);
        *info = BASS_CD_INFO{};
        info->vendor = d->vendor.c_str();
        info->product = d->product.c_str();
        info->rev = d->rev.c_str();
        info->letter = -1;   // no drive letters here
        info->rwflags = d->rwflags;
        info->canopen = d->canopen;
        info->canlock = d->canlock;
        info->maxspeed = d->maxspeed;
        info->cache = d->cache;
        info->cdtext = d->cdtext;
        return Ok();
    });
}

BASSDEF(BOOL) BASS_CD_IsReady(DWORD drive) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        Disc disc;
        if (!OpenDisc(drive, &disc)) return FALSE;
        return Ok();
    });
}

BASSDEF(DWORD) BASS_CD_GetTracks(DWORD drive) {
    return Guarded<DWORD>(static_cast<DWORD>(-1), [&]() -> DWORD {
        Disc disc;
        if (!OpenDisc(drive, &disc)) return static_cast<DWORD>(-1);
        SetError(BASS_OK);
        return disc.count;
    });
}

BASSDEF(DWORD) BASS_CD_GetTrackLength(DWORD drive, DWORD track) {
    return Guarded<DWORD>(static_cast<DWORD>(-1), [&]() -> DWORD {
        Disc disc;
        if (!OpenAudioTrack(drive, track, &disc)) return static_cast<DWORD>(-1);
        SetError(BASS_OK);
        return static_cast<DWORD>(disc.Sectors(track)) * kSectorBytes;
    });
}

BASSDEF(const char *) BASS_CD_GetID(DWORD drive, DWORD id) {
    return Guarded<const char *>(static_cast<const char *>(nullptr), [&]() -> const char * {
        std::shared_ptr<Drive> d;
        Disc disc;
        if (!OpenDisc(drive, &disc, &d)) return nullptr;
        std::string text;
        if (id == BASS_CDID_CDDB) {
            text = CddbQuery(disc);
        } else if (id == BASS_CDID_UPC) {
            char *mcn = Cdio().cdio_get_mcn(disc.cdio.get());
            if (!mcn || !*mcn) {
                Cdio().cdio_free(mcn);
                return Fail(BASS_ERROR_NOTAVAIL, static_cast<const char *>(nullptr));
            }
            text = mcn;
            Cdio().cdio_free(mcn);
        } else {
            return Fail(BASS_ERROR_NOTAVAIL, static_cast<const char *>(nullptr));
        }
        std::lock_guard<std::mutex> guard(g_cdMutex);
        d->idText = text;
        SetError(BASS_OK);
        return d->idText.c_str();
    });
}

BASSDEF(HSTREAM) BASS_CD_StreamCreate(DWORD drive, DWORD track, DWORD flags) {
    return Guarded<HSTREAM>(0u, [&]() -> HSTREAM {
        if (!OutputInitialized()) return Fail(BASS_ERROR_INIT, 0u);
        std::shared_ptr<Drive> d;
        Disc disc;
        if (!OpenAudioTrack(drive, track, &disc, &d)) return 0;
        auto decoder = std::make_unique<CdDecoder>(std::move(disc), track);
        const std::string name = d->source + "#" + std::to_string(track + 1);
        DWORD handle = RegisterNewChannel(std::move(decoder), ChannelKind::Stream, flags, name);
        SetError(BASS_OK);
        return handle;
    });
}

BASSDEF(BOOL) BASS_CD_Analog_Play(DWORD drive, DWORD track, DWORD pos) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        std::shared_ptr<Drive> d;
        Disc disc;
        if (!OpenAudioTrack(drive, track, &disc, &d)) return FALSE;
        // An image has no output of its own: play it as a digital stream.
        if (d->image) return Fail(BASS_ERROR_NOTAVAIL, FALSE);
        const lsn_t sectors = disc.Sectors(track);
        if (static_cast<lsn_t>(pos) >= sectors) return Fail(BASS_ERROR_POSITION, FALSE);
        msf_t from, to;
        Cdio().cdio_lsn_to_msf(disc.Start(track) + static_cast<lsn_t>(pos), &from);
        Cdio().cdio_lsn_to_msf(disc.Start(track) + sectors - 1, &to);
        std::lock_guard<std::mutex> guard(g_cdMutex);
        StopAnalogLocked(*d);
        d->analog = disc.cdio.release();
        if (Cdio().cdio_audio_play_msf(d->analog, &from, &to) != DRIVER_OP_SUCCESS) {
            Cdio().cdio_destroy(d->analog);
            d->analog = nullptr;
            return Fail(BASS_ERROR_NOTAVAIL, FALSE);
        }
        return Ok();
    });
}

BASSDEF(BOOL) BASS_CD_Analog_Stop(DWORD drive) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto d = FindDrive(drive);
        if (!d) return Fail(BASS_ERROR_DEVICE, FALSE);
        std::lock_guard<std::mutex> guard(g_cdMutex);
        StopAnalogLocked(*d);
        return Ok();
    });
}

BASSDEF(DWORD) BASS_CD_Analog_IsActive(DWORD drive) {
    return Guarded<DWORD>(static_cast<DWORD>(BASS_ACTIVE_STOPPED), [&]() -> DWORD {
        auto d = FindDrive(drive);
        if (!d) return Fail(BASS_ERROR_DEVICE, static_cast<DWORD>(BASS_ACTIVE_STOPPED));
        std::lock_guard<std::mutex> guard(g_cdMutex);
        SetError(BASS_OK);
        if (!d->analog) return BASS_ACTIVE_STOPPED;
        cdio_subchannel_t sub{};
        if (Cdio().cdio_audio_read_subchannel(d->analog, &sub) != DRIVER_OP_SUCCESS) return BASS_ACTIVE_STOPPED;
        if (sub.audio_status == CDIO_MMC_READ_SUB_ST_PLAY) return BASS_ACTIVE_PLAYING;
        if (sub.audio_status == CDIO_MMC_READ_SUB_ST_PAUSED) return BASS_ACTIVE_PAUSED;
        return BASS_ACTIVE_STOPPED;
    });
}

namespace {
// Where the drive's own playback is: track from 0 and frame from the
// track's start; false with the error set when it isn't playing.
bool AnalogPosition(DWORD drive, DWORD *track, DWORD *frame) {
    auto d = FindDrive(drive);
    if (!d) return Fail(BASS_ERROR_DEVICE, false);
    std::lock_guard<std::mutex> guard(g_cdMutex);
    if (!d->analog) return Fail(BASS_ERROR_NOPLAY, false);
    cdio_subchannel_t sub{};
    if (Cdio().cdio_audio_read_subchannel(d->analog, &sub) != DRIVER_OP_SUCCESS) return Fail(BASS_ERROR_NOPLAY, false);
    const lsn_t at = Cdio().cdio_msf_to_lsn(&sub.abs_addr);
    const track_t number = Cdio().cdio_get_track(d->analog, at);
    const track_t first = Cdio().cdio_get_first_track_num(d->analog);
    if (number == CDIO_INVALID_TRACK || number < first) return Fail(BASS_ERROR_NOPLAY, false);
    *track = static_cast<DWORD>(number - first);
    *frame = static_cast<DWORD>(at - Cdio().cdio_get_track_lsn(d->analog, number));
    SetError(BASS_OK);
    return true;
}
}  // namespace

BASSDEF(DWORD) BASS_CD_Analog_GetPosition(DWORD drive) {
    return Guarded<DWORD>(static_cast<DWORD>(-1), [&]() -> DWORD {
        DWORD track = 0, frame = 0;
        if (!AnalogPosition(drive, &track, &frame)) return static_cast<DWORD>(-1);
        return (track << 16) | (frame & 0xFFFF);
    });
}

BASSDEF(DWORD) BASS_CD_Analog_GetTrackFrame(DWORD drive) {
    return Guarded<DWORD>(static_cast<DWORD>(-1), [&]() -> DWORD {
        DWORD track = 0, frame = 0;
        if (!AnalogPosition(drive, &track, &frame)) return static_cast<DWORD>(-1);
        return frame;
    });
}

BASSDEF(DWORD) BASS_CD_AddImage(const char *cue) {
    return Guarded<DWORD>(static_cast<DWORD>(-1), [&]() -> DWORD {
        if (!cue || !*cue) return Fail(BASS_ERROR_ILLPARAM, static_cast<DWORD>(-1));
        std::lock_guard<std::mutex> guard(g_cdMutex);
        const auto all = DrivesLocked();
        if (!LoadCdio()) return Fail(BASS_ERROR_NOTAVAIL, static_cast<DWORD>(-1));
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i]->image && all[i]->source == cue) {
                SetError(BASS_OK);
                return static_cast<DWORD>(i);
            }
        g_added.push_back(ImageDrive(cue));
        SetError(BASS_OK);
        return static_cast<DWORD>(all.size());
    });
}

BASSDEF(const char *) BASS_CD_GetDriveSource(DWORD drive) {
    return Guarded<const char *>(static_cast<const char *>(nullptr), [&]() -> const char * {
        auto d = FindDrive(drive);
        if (!d) return Fail(BASS_ERROR_DEVICE, static_cast<const char *>(nullptr));
        SetError(BASS_OK);
        return d->source.c_str();
    });
}

}  // extern "C"

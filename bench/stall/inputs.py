"""The stall bench's inputs: for every container the player reads, each
outsized part (tag bytes, item count, picture bytes, chunk bytes, text
length), long lists, deep and linked folders, many paths, big and lying
skins, and the program's own files at 1 GB.

Everything is made from a few seconds of ffmpeg output and byte-level
builders; big parts of zeros are holes (sparse files), so a 2 GiB input
costs no disk and little time. Inputs are made once into a folder that
outlives the run (reused when present)."""
import base64
import os
import struct
import subprocess
import uuid
import zipfile
import zlib


class Hole:
    """Zero bytes left as a hole in the written file."""

    def __init__(self, size):
        self.size = size


def size_of(pieces):
    return sum(p.size if isinstance(p, Hole) else len(p) for p in pieces)


def flat(*parts):
    """A list of pieces from bytes, holes and lists of pieces."""
    out = []
    for p in parts:
        if isinstance(p, list):
            out.extend(p)
        else:
            out.append(p)
    return out


def write_pieces(path, pieces):
    tmp = path + ".part"
    with open(tmp, "wb") as f:
        for p in pieces:
            if isinstance(p, Hole):
                f.seek(p.size, os.SEEK_CUR)
            else:
                f.write(p)
        f.truncate(f.tell())
    os.replace(tmp, path)


def read(path):
    with open(path, "rb") as f:
        return f.read()


# ---- ID3v2 ---------------------------------------------------------------------------

def syncsafe(n):
    return bytes([(n >> 21) & 0x7f, (n >> 14) & 0x7f, (n >> 7) & 0x7f, n & 0x7f])


def id3_frame(fid, body, version=3):
    body = flat(body)
    n = size_of(body)
    if version == 2:
        return flat(fid.encode(), struct.pack(">I", n)[1:], body)
    size = syncsafe(n) if version == 4 else struct.pack(">I", n)
    return flat(fid.encode(), size, b"\0\0", body)


def id3_tag(frames, version=3):
    body = flat(*frames)
    return flat(b"ID3", bytes([version, 0, 0]), syncsafe(size_of(body)), body)


def text_frame(fid, text, version=3):
    return id3_frame(fid, [b"\0" + text], version)


def picture_frame(data, version=3):
    if version == 2:
        return id3_frame("PIC", [b"\0JPG\x03\0", data], 2)
    return id3_frame("APIC", [b"\0image/jpeg\0\x03\0", data], version)


def many_txxx(count):
    return [id3_frame("TXXX", [b"\0" + b"KEY%06d\0value %d" % (k, k)]) for k in range(count)]


# ---- APEv2 ---------------------------------------------------------------------------

def ape_tag(items):
    """items: (key, pieces, binary)."""
    body = []
    for key, value, binary in items:
        value = flat(value)
        body += flat(struct.pack("<II", size_of(value), 2 if binary else 0), key.encode() + b"\0", value)
    size = size_of(body) + 32
    head = lambda flags: b"APETAGEX" + struct.pack("<IIII", 2000, size, len(items), flags) + b"\0" * 8
    return flat(head(0xA0000000), body, head(0x80000000))


# ---- Vorbis comments, FLAC, Ogg --------------------------------------------------------

def vorbis_comment(comments):
    vendor = b"bench"
    out = [struct.pack("<I", len(vendor)) + vendor + struct.pack("<I", len(comments))]
    for c in comments:
        out.append(struct.pack("<I", len(c)) + c)
    return b"".join(out)


def many_comments(count):
    return [b"KEY%06d=value %d" % (k, k) for k in range(count)]


def flac_picture(size):
    return flat(struct.pack(">I", 3) + struct.pack(">I", 10) + b"image/jpeg" + struct.pack(">I", 0) +
                struct.pack(">IIIII", 1, 1, 24, 0, size), Hole(size))


def flac_with(base, blocks, front=None):
    """base with blocks (type, pieces) after its stream info; front before
    "fLaC" (an ID3v2 tag)."""
    data = read(base)
    assert data[:4] == b"fLaC"
    at, kept = 4, []
    while True:
        h = data[at]
        n = int.from_bytes(data[at + 1:at + 4], "big")
        kept.append((h & 0x7f, [data[at + 4:at + 4 + n]]))
        at += 4 + n
        if h & 0x80:
            break
    all_blocks = [kept[0]] + blocks + [b for b in kept[1:] if b[0] != 1]
    out = flat(front or [], b"fLaC")
    for i, (kind, body) in enumerate(all_blocks):
        n = size_of(body)
        assert n < 1 << 24
        out += flat(bytes([kind | (0x80 if i == len(all_blocks) - 1 else 0)]) + n.to_bytes(3, "big"), body)
    return out + [data[at:]]


_CRC = []


def ogg_crc(data):
    if not _CRC:
        for i in range(256):
            r = i << 24
            for _ in range(8):
                r = ((r << 1) ^ 0x04c11db7) if r & 0x80000000 else r << 1
            _CRC.append(r & 0xffffffff)
    crc, table = 0, _CRC
    for b in data:
        crc = ((crc << 8) & 0xffffffff) ^ table[(crc >> 24) ^ b]
    return crc


def ogg_page(flags, granule, serial, seq, segments, body):
    head = b"OggS\0" + bytes([flags]) + struct.pack("<qII", granule, serial, seq) + b"\0\0\0\0"
    head += bytes([len(segments)]) + bytes(segments)
    crc = ogg_crc(head + body)
    return head[:22] + struct.pack("<I", crc) + head[26:] + body


def ogg_pages(packet, serial, seq, bos):
    """A header packet on pages of its own; returns (bytes, next seq)."""
    lacing = [255] * (len(packet) // 255) + [len(packet) % 255]
    out, at, first = [], 0, True
    while lacing:
        segs, lacing = lacing[:255], lacing[255:]
        n = sum(segs)
        flags = (0 if first else 1) | (2 if bos and first else 0)
        granule = 0 if not lacing else -1
        out.append(ogg_page(flags, granule, serial, seq, segs, packet[at:at + n]))
        at, seq, first = at + n, seq + 1, False
    return b"".join(out), seq


def ogg_with_comment(base, comment_packet):
    """base (one Ogg Vorbis or Opus stream) with its comment packet replaced."""
    data = read(base)
    pages, at = [], 0
    while at < len(data):
        assert data[at:at + 4] == b"OggS"
        nseg = data[at + 26]
        segs = data[at + 27:at + 27 + nseg]
        start = at + 27 + nseg
        pages.append((at, data[at + 5], start, segs))
        at = start + sum(segs)
    packets, current, audio_page = [], b"", None
    headers = 2 if data[pages[0][2]:pages[0][2] + 8] == b"OpusHead" else 3
    for i, (p_at, flags, start, segs) in enumerate(pages):
        if len(packets) >= headers and not (flags & 1):
            audio_page = i
            break
        pos = start
        for s in segs:
            current += data[pos:pos + s]
            pos += s
            if s < 255:
                packets.append(current)
                current = b""
    serial = struct.unpack("<I", data[14:18])[0]
    packets[1] = comment_packet
    out, seq = [], 0
    for k, packet in enumerate(packets[:headers]):
        chunk, seq = ogg_pages(packet, serial, seq, k == 0)
        out.append(chunk)
    for p_at, flags, start, segs in pages[audio_page:]:
        page = bytearray(data[p_at:start + sum(segs)])
        page[18:22] = struct.pack("<I", seq)
        page[22:26] = b"\0\0\0\0"
        page[22:26] = struct.pack("<I", ogg_crc(bytes(page)))
        out.append(bytes(page))
        seq += 1
    return [b"".join(out)]


def ogg_comment_packet(base, comments):
    prefix = b"OpusTags" if read(base)[28:36] == b"OpusHead" else b"\x03vorbis"
    return prefix + vorbis_comment(comments) + (b"" if prefix == b"OpusTags" else b"\x01")


# ---- MP4 -----------------------------------------------------------------------------

def atom(kind, *children):
    body = flat(*children)
    return flat(struct.pack(">I", 8 + size_of(body)) + kind, body)


def mp4_item(kind, value, data_type=1):
    return atom(kind, atom(b"data", struct.pack(">II", data_type, 0), value))


def mp4_freeform(name, value):
    return atom(b"----", atom(b"mean", b"\0\0\0\0com.apple.iTunes"), atom(b"name", b"\0\0\0\0" + name),
                atom(b"data", struct.pack(">II", 1, 0), value))


def mp4_with_items(base, items, raw_ilst=None):
    """base (moov last, as ffmpeg writes it) with moov/udta/meta/ilst of items."""
    data = read(base)
    at, top = 0, []
    while at < len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        top.append((at, size, kind))
        at += size
    m_at, m_size, kind = top[-1]
    assert kind == b"moov", "moov must come last"
    children, at = [], m_at + 8
    while at < m_at + m_size:
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind != b"udta":
            children.append(data[at:at + size])
        at += size
    hdlr = atom(b"hdlr", b"\0" * 8 + b"mdirappl" + b"\0" * 10)
    ilst = raw_ilst if raw_ilst is not None else atom(b"ilst", *items)
    meta = atom(b"meta", b"\0\0\0\0", hdlr, ilst)
    return flat(data[:m_at], atom(b"moov", *children, atom(b"udta", meta)))


def mp4_wrapped_size(base):
    """A small file whose tag list holds an item with a 64-bit size that
    wraps past the end of memory."""
    title = mp4_item(b"\xa9nam", b"wrapped")
    # A cover beyond the bound first: the tags are then read from a compact
    # copy, whose walk meets the wrapping size.
    cover = mp4_item(b"covr", Hole(5 * MB), 13)
    wrapped = struct.pack(">I4sQ", 1, b"\xa9ART", (1 << 64) - 8) + b"\0" * 32
    body = flat(title, cover, wrapped)
    ilst = flat(struct.pack(">I", 8 + size_of(body)) + b"ilst", body)
    return mp4_with_items(base, [], raw_ilst=ilst)


# ---- ASF -----------------------------------------------------------------------------

def guid(text):
    return uuid.UUID(text).bytes_le


ASF_HEADER = guid("75B22630-668E-11CF-A6D9-00AA0062CE6C")
ASF_HEADER_EXT = guid("5FBF03B5-A92E-11CF-8EE3-00C00C205365")
ASF_EXT_CONTENT = guid("D2D0A440-E307-11D2-97F0-00A0C95EA850")
ASF_METADATA_LIBRARY = guid("44231C94-9498-49D1-A141-1D134E457054")


def utf16z(text):
    return (text + "\0").encode("utf-16-le")


def asf_object(g, pieces):
    pieces = flat(pieces)
    return flat(g + struct.pack("<Q", 24 + size_of(pieces)), pieces)


def asf_ext_content(count, value_bytes):
    out = [struct.pack("<H", count)]
    for k in range(count):
        name = utf16z("KEY%05d" % k)
        value = ("v" * (value_bytes // 2 - 1) + "\0").encode("utf-16-le")
        out.append(struct.pack("<H", len(name)) + name + struct.pack("<HH", 0, len(value)) + value)
    return asf_object(ASF_EXT_CONTENT, [b"".join(out)])


def asf_metadata_library(name, kind, value):
    value = flat(value)
    n = utf16z(name)
    return asf_object(ASF_METADATA_LIBRARY,
                      flat(struct.pack("<HHHHHI", 1, 0, 0, len(n), kind, size_of(value)) + n, value))


def asf_with(base, header_objects=(), ext_objects=()):
    data = read(base)
    assert data[:16] == ASF_HEADER
    h_size, count = struct.unpack("<QI", data[16:28])
    objects, at = [], 30
    while at < h_size:
        g = data[at:at + 16]
        size = struct.unpack("<Q", data[at + 16:at + 24])[0]
        obj = data[at:at + size]
        if g == ASF_HEADER_EXT:
            inner = flat(obj[24:46 - 4], struct.pack("<I", struct.unpack("<I", obj[42:46])[0] +
                                                     size_of(flat(*ext_objects))), obj[46:], *ext_objects)
            objects.append(asf_object(ASF_HEADER_EXT, inner))
        elif g == ASF_EXT_CONTENT and header_objects:
            count -= 1  # replaced by the given one
        else:
            objects.append([obj])
        at += size
    body = flat(*objects, *header_objects)
    count += len(header_objects)
    return flat(ASF_HEADER + struct.pack("<QI", 30 + size_of(body), count) + b"\x01\x02", body, data[h_size:])


# ---- RIFF / AIFF ---------------------------------------------------------------------

def riff_chunk(kind, pieces, big_endian=False):
    pieces = flat(pieces)
    n = size_of(pieces)
    return flat(kind + struct.pack(">I" if big_endian else "<I", n), pieces, b"\0" if n & 1 else b"")


def with_chunks(base, chunks, front=None):
    """base (a RIFF/WAVE or FORM/AIFF file) with chunks after its format chunk
    ("fmt ", "COMM"), before the samples; front before it all."""
    data = read(base)
    big = data[:4] == b"FORM"
    assert data[:4] in (b"RIFF", b"FORM")
    number = ">I" if big else "<I"
    at, out = 12, []
    while at + 8 <= len(data):
        kind, n = data[at:at + 4], struct.unpack(number, data[at + 4:at + 8])[0]
        out.append([data[at:at + 8 + n + (n & 1)]])
        if kind in (b"fmt ", b"COMM"):
            out.extend(chunks)
        at += 8 + n + (n & 1)
    body = flat(data[8:12], *out)
    return flat(front or [], data[:4] + struct.pack(number, min(size_of(body), 0xffffffff)), body)


def riff_chunk_bytes(kind, size, big_endian=False):
    """One chunk of size zero bytes, as bytes."""
    return b"".join(riff_chunk(kind, [bytes(size)], big_endian))


def info_list(items):
    return riff_chunk(b"LIST", flat(b"INFO", *[riff_chunk(k, v) for k, v in items]))


# ---- Module --------------------------------------------------------------------------

def mod_file(sample_words):
    """A 4-channel module: 31 samples of sample_words words each, one pattern."""
    head = b"bench module".ljust(20, b"\0")
    for k in range(31):
        head += (b"sample %d" % k).ljust(22, b"\0") + struct.pack(">HBBHH", sample_words, 0, 64, 0, 1)
    head += bytes([1, 127]) + bytes(128) + b"M.K."
    pattern = bytearray(1024)
    pattern[0:4] = bytes([0x10, 0xd6, 0x10, 0x00])  # sample 1, a note
    return flat(head + bytes(pattern), Hole(31 * sample_words * 2))


# ---- Playlists and own files ---------------------------------------------------------

def vpl_record(path):
    def s(text):
        b = text.encode()
        return struct.pack("<i", len(b)) + b
    return (s(path) + s("") * 5 + struct.pack("<iiiiqi", 0, 0, 0, -1, 0, 0) +
            struct.pack("<14i", *([50] * 14)) + b"\0")


# ---- Skins ---------------------------------------------------------------------------

def zip_member_header(name, size, crc, offset=None):
    n = name.encode()
    local = struct.pack("<IHHHHHIIIHH", 0x04034b50, 20, 0, 0, 0, 0x21, crc, size, size, len(n), 0) + n
    central = None
    if offset is not None:
        central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 20, 20, 0, 0, 0, 0x21, crc, size, size, len(n),
                              0, 0, 0, 0, 0, offset) + n
    return local, central


def zip_end(count, cd_size, cd_offset):
    return struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, count, count, cd_size, cd_offset, 0)


def skin_with_member(real_size, told_size, name="main.bmp"):
    """A zip (a skin by default) of one stored member of real_size bytes
    (zeros) whose headers say told_size."""
    crc = 0
    chunk = bytes(1 << 24)
    left = told_size
    while left:
        n = min(left, len(chunk))
        crc = zlib.crc32(chunk[:n], crc)
        left -= n
    local, central = zip_member_header(name, told_size, crc, 0)
    return flat(local, Hole(real_size), central, zip_end(1, len(central), len(local) + real_size))


# ---- Making them all -----------------------------------------------------------------

MB = 1 << 20


def ffmpeg(out, *args):
    if not os.path.exists(out):
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y"] + list(args) + [out], check=True)
    return out


def make_base(folder):
    tone = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3"]
    b = {}
    for name, codec in (("mp3", ["-c:a", "libmp3lame"]), ("flac", ["-c:a", "flac"]),
                        ("ogg", ["-c:a", "libvorbis"]), ("opus", ["-c:a", "libopus"]),
                        ("m4a", ["-c:a", "aac"]), ("wma", ["-c:a", "wmav2"]), ("wav", []),
                        ("aiff", []), ("wv", ["-c:a", "wavpack"])):
        b[name] = ffmpeg(os.path.join(folder, "base." + name), *tone, *codec, "-map_metadata", "-1")
    # A WAV file the sound library opens through FFmpeg.
    b["wav-alaw"] = ffmpeg(os.path.join(folder, "base-alaw.wav"), *tone, "-c:a", "pcm_alaw", "-map_metadata", "-1")
    video = ["-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=3"] + tone
    b["mp4"] = ffmpeg(os.path.join(folder, "video.mp4"), *video, "-c:v", "mpeg4", "-c:a", "aac",
                      "-map_metadata", "-1")
    attachment = os.path.join(folder, "attachment.bin")
    if not os.path.exists(attachment):
        write_pieces(attachment, [Hole(100 * MB - 1), b"\1"])
    b["mkv-attachment"] = ffmpeg(os.path.join(folder, "video-attachment.mkv"), *video, "-attach", attachment,
                                 "-metadata:s:t", "mimetype=application/octet-stream", "-c:v", "mpeg4",
                                 "-c:a", "libvorbis")
    return b


def media_cases(folder):
    """(name, builder) for every container by outsized part; each builder
    gives the pieces of the file."""
    b = make_base(folder)
    big = Hole(100 * MB)
    text16 = b"T" * (16 * MB - 64)
    mp3, flac, ogg, opus = b["mp3"], b["flac"], b["ogg"], b["opus"]
    mb_pic = base64.b64encode(b"".join(flac_picture(20 * MB)[:1]) + bytes(20 * MB))
    cases = [
        ("mp3 ID3v2 tag bytes (100 MB frame)", "mp3", lambda: flat(id3_tag([id3_frame("PRIV", [b"x\0", big])]), read(mp3))),
        ("mp3 ID3v2 items (100,000 frames)", "mp3", lambda: flat(id3_tag(many_txxx(100000)), read(mp3))),
        ("mp3 ID3v2 picture bytes (100 MB)", "mp3", lambda: flat(id3_tag([picture_frame(big)]), read(mp3))),
        ("mp3 ID3v2 text length (16 MB title)", "mp3", lambda: flat(id3_tag([text_frame("TIT2", text16)]), read(mp3))),
        ("mp3 ID3v2.2 tag bytes (94 MB, 6 pictures)", "mp3",
         lambda: flat(id3_tag([picture_frame(Hole(15 * MB + 700000), 2) for _ in range(6)], 2), read(mp3))),
        ("mp3 APEv2 items (100,000)", "mp3",
         lambda: flat(read(mp3), ape_tag([("Key%06d" % k, b"value", False) for k in range(100000)]))),
        ("mp3 APEv2 item bytes (100 MB)", "mp3", lambda: flat(read(mp3), ape_tag([("Cover Art (Front)", big, True)]))),
        ("flac comment items (100,000)", "flac", lambda: flac_with(flac, [(4, [vorbis_comment(many_comments(100000))])])),
        ("flac comment text length (16 MB)", "flac", lambda: flac_with(flac, [(4, [vorbis_comment([b"TITLE=" + text16[:15 * MB]])])])),
        ("flac picture bytes (6 x 16 MB)", "flac", lambda: flac_with(flac, [(6, flac_picture(16 * MB - 100))] * 6)),
        ("flac block count (60,000 blocks)", "flac", lambda: flac_with(flac, [(2, [b"benc" + b"\0" * 8])] * 60000)),
        ("flac behind a 100 MB ID3v2 tag", "flac", lambda: flac_with(flac, [], front=id3_tag([id3_frame("PRIV", [b"x\0", big])]))),
        ("ogg vorbis comment items (100,000)", "ogg", lambda: ogg_with_comment(ogg, ogg_comment_packet(ogg, many_comments(100000)))),
        ("ogg vorbis text length (16 MB)", "ogg", lambda: ogg_with_comment(ogg, ogg_comment_packet(ogg, [b"TITLE=" + text16]))),
        ("ogg vorbis picture bytes (20 MB)", "ogg",
         lambda: ogg_with_comment(ogg, ogg_comment_packet(ogg, [b"METADATA_BLOCK_PICTURE=" + mb_pic]))),
        ("opus comment items (100,000)", "opus", lambda: ogg_with_comment(opus, ogg_comment_packet(opus, many_comments(100000)))),
        ("opus text length (16 MB)", "opus", lambda: ogg_with_comment(opus, ogg_comment_packet(opus, [b"TITLE=" + text16]))),
        ("opus picture bytes (20 MB)", "opus",
         lambda: ogg_with_comment(opus, ogg_comment_packet(opus, [b"METADATA_BLOCK_PICTURE=" + mb_pic]))),
        ("m4a items (100,000)", "m4a",
         lambda: mp4_with_items(b["m4a"], [mp4_freeform(b"KEY%06d" % k, b"value") for k in range(100000)])),
        ("m4a picture bytes (100 MB cover)", "m4a", lambda: mp4_with_items(b["m4a"], [mp4_item(b"covr", big, 13)])),
        ("m4a text length (16 MB title)", "m4a", lambda: mp4_with_items(b["m4a"], [mp4_item(b"\xa9nam", text16)])),
        ("m4a item size that wraps (64-bit, 5 MB sparse)", "m4a", lambda: mp4_wrapped_size(b["m4a"])),
        ("wma items (65,535 x 1.5 KB)", "wma", lambda: asf_with(b["wma"], [asf_ext_content(65535, 1536)])),
        ("wma picture bytes (100 MB)", "wma",
         lambda: asf_with(b["wma"], ext_objects=[asf_metadata_library("WM/Picture", 1, big)])),
        ("wma text length (16 MB title)", "wma",
         lambda: asf_with(b["wma"], ext_objects=[asf_metadata_library("WM/Title", 0, ("T" * (8 * MB)).encode("utf-16-le"))])),
        ("wav id3 chunk bytes (100 MB)", "wav", lambda: with_chunks(b["wav"], [riff_chunk(b"id3 ", id3_tag([picture_frame(big)]))])),
        ("wav behind a 100 MB ID3v2 tag", "wav", lambda: with_chunks(b["wav"], [], front=id3_tag([picture_frame(big)]))),
        ("wav INFO items (100,000)", "wav", lambda: with_chunks(b["wav"], [info_list([(b"I%03d" % (k % 1000), b"value\0") for k in range(100000)])])),
        ("wav INFO text length (16 MB)", "wav", lambda: with_chunks(b["wav"], [info_list([(b"INAM", text16 + b"\0")])])),
        ("wav chunk bytes (1 GB chunk)", "wav", lambda: with_chunks(b["wav"], [riff_chunk(b"junk", Hole(1024 * MB))])),
        ("aiff ID3 chunk bytes (100 MB)", "aiff", lambda: with_chunks(b["aiff"], [riff_chunk(b"ID3 ", id3_tag([picture_frame(big)]), True)])),
        ("aiff text length (16 MB NAME)", "aiff", lambda: with_chunks(b["aiff"], [riff_chunk(b"NAME", text16, True)])),
        ("aiff chunk bytes (1 GB chunk)", "aiff", lambda: with_chunks(b["aiff"], [riff_chunk(b"APPL", Hole(1024 * MB), True)])),
        ("wavpack APEv2 items (100,000)", "wv",
         lambda: flat(read(b["wv"]), ape_tag([("Key%06d" % k, b"value", False) for k in range(100000)]))),
        ("wavpack APEv2 item bytes (100 MB)", "wv", lambda: flat(read(b["wv"]), ape_tag([("Cover Art (Front)", big, True)]))),
        ("wavpack APEv2 text length (16 MB)", "wv", lambda: flat(read(b["wv"]), ape_tag([("Title", text16, False)]))),
        # Many small structures, about 12 MB of them, each of which a tag
        # reader would keep a record of.
        ("wav with 1,000,000 small chunks", "wav",
         lambda: with_chunks(b["wav"], [[riff_chunk_bytes(b"junk", 4) * 1000000],
                                        riff_chunk(b"id3 ", id3_tag([text_frame("TIT2", b"After the chunks")]))])),
        ("aiff with 1,000,000 small chunks", "aiff",
         lambda: with_chunks(b["aiff"], [[riff_chunk_bytes(b"APPL", 4, True) * 1000000],
                                         riff_chunk(b"ID3 ", id3_tag([text_frame("TIT2", b"After the chunks")]), True)])),
        ("wav INFO with 1,000,000 items of their own keys", "wav",
         lambda: with_chunks(b["wav"], [info_list([(bytes(65 + k // 26 ** i % 26 for i in range(4)), b"v\0")
                                                   for k in range(1000000)])])),
        ("wav (A-law) INFO with 100,000 items of their own keys", "wav",
         lambda: with_chunks(b["wav-alaw"], [info_list([(bytes(65 + k // 26 ** i % 26 for i in range(4)), b"v\0")
                                                        for k in range(100000)])])),
        ("m4a with 1,500,000 small atoms", "m4a", lambda: flat(read(b["m4a"]), b"\0\0\0\x08free" * 1500000)),
        ("m4a item of 250,000 values", "m4a",
         lambda: mp4_with_items(b["m4a"], [atom(b"\xa9cmt", [(struct.pack(">I", 16) + b"data" + bytes(8)) * 250000])])),
        ("flac behind an ID3v2 tag, 1,000,000 small blocks", "flac",
         lambda: flac_with(flac, [(2, [b"benc"])] * 1000000, front=id3_tag([text_frame("TIT2", b"Id3 Title")]))),
        ("wma with 500,000 small header objects", "wma",
         lambda: asf_with(b["wma"], [[b"".join(asf_object(guid("00000000-0000-0000-0000-000000000001"), []))]] * 500000)),
        ("module sample bytes (31 x 128 KB)", "mod", lambda: mod_file(0xffff)),
        ("module with 100 MB after it", "mod", lambda: flat(mod_file(1000), big)),
        ("video mp4 items (100,000)", "mp4",
         lambda: mp4_with_items(b["mp4"], [mp4_freeform(b"KEY%06d" % k, b"value") for k in range(100000)])),
        ("video mp4 text length (16 MB title)", "mp4", lambda: mp4_with_items(b["mp4"], [mp4_item(b"\xa9nam", text16)])),
        ("video mkv attachment bytes (100 MB)", "mkv", lambda: [read(b["mkv-attachment"])]),
    ]
    out = []
    for name, ext, build in cases:
        # Named after the case: a changed case is made again.
        slug = "".join(c if c.isalnum() else "-" for c in name.lower())
        path = os.path.join(folder, "media", "%s.%s" % (slug, ext))
        if not os.path.exists(path):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            write_pieces(path, build())
        out.append((name, [path]))
    # A video with a subtitle file of one 3.9 MB line beside it.
    video = os.path.join(folder, "media", "subtitled.mp4")
    if not os.path.exists(video):
        os.link(b["mp4"], video)
        with open(os.path.join(folder, "media", "subtitled.srt"), "wb") as f:
            f.write(b"1\n00:00:00,000 --> 00:00:03,000\n" + b"S" * (39 * MB // 10) + b"\n")
    out.append(("video with a 3.9 MB one-line .srt", [video]))
    out.insert(0, ("one plain mp3 (the first hand-over)", [mp3]))
    return out


def tree_files(folder, folders=116, per_folder=1000):
    """116,000 files (symbolic links to one MP3) in 116 folders."""
    root = os.path.join(folder, "tree")
    mp3 = os.path.join(folder, "base.mp3")
    paths = []
    for d in range(folders):
        sub = os.path.join(root, "d%03d" % d)
        os.makedirs(sub, exist_ok=True)
        for k in range(per_folder):
            p = os.path.join(sub, "f%04d.mp3" % k)
            if not os.path.lexists(p):
                os.symlink(mp3, p)
            paths.append(p)
    return root, paths


def write_m3u(path, paths, count):
    """An M3U of count entries, each with its #EXTINF line, made once."""
    if os.path.exists(path):
        return
    with open(path + ".part", "w") as f:
        f.write("#EXTM3U\n")
        for k in range(count):
            f.write("#EXTINF:3,Artist %d - Title %d\n%s\n" % (k, k, paths[k % len(paths)]))
    os.replace(path + ".part", path)


def write_pls(path, paths, count):
    """A PLS of count entries, each with its title, made once."""
    if os.path.exists(path):
        return
    with open(path + ".part", "w") as f:
        f.write("[playlist]\nNumberOfEntries=%d\n" % count)
        for k in range(count):
            f.write("File%d=%s\nTitle%d=Title %d\n" % (k + 1, paths[k % len(paths)], k + 1, k))
    os.replace(path + ".part", path)


def list_cases(folder):
    root, paths = tree_files(folder)
    out = []
    m3u = os.path.join(folder, "lists", "250000.m3u")
    vpl = os.path.join(folder, "lists", "250000.vpl")
    os.makedirs(os.path.dirname(m3u), exist_ok=True)
    write_m3u(m3u, paths, 250000)
    if not os.path.exists(vpl):
        write_pieces(vpl, [b"".join(vpl_record(paths[k % len(paths)]) for k in range(250000))])
    # The longest M3U the playlist plug-in reads whole (under its 16 MB).
    m3u150 = os.path.join(folder, "lists", "150000.m3u")
    write_m3u(m3u150, paths, 150000)
    out.append(("M3U of 250,000 entries", [m3u]))
    out.append(("M3U of 150,000 entries (12 MB)", [m3u150]))
    pls = os.path.join(folder, "lists", "200000.pls")
    write_pls(pls, paths, 200000)
    out.append(("PLS of 200,000 entries", [pls]))
    out.append((".vpl of 250,000 entries", [vpl]))
    # A folder holding a link to its parent, whose tree is large.
    child = os.path.join(root, "d000", "child")
    os.makedirs(child, exist_ok=True)
    if not os.path.lexists(os.path.join(child, "up")):
        for k in range(10):
            os.symlink(os.path.join(folder, "base.mp3"), os.path.join(child, "c%d.mp3" % k))
        os.symlink("../..", os.path.join(child, "up"))
    out.append(("a folder with a link to its parent's parent", [child]))
    deep = os.path.join(folder, "deep")
    if not os.path.exists(deep):
        at = deep
        os.mkdir(at)
        for _ in range(1000):
            at = os.path.join(at, "d")
            os.mkdir(at)
        os.symlink(os.path.join(folder, "base.mp3"), os.path.join(at, "deep.mp3"))
    out.append(("a folder 1,000 levels deep", [deep]))
    out.append(("a folder tree of 116,000 files", [root]))
    out.append(("116,000 paths in one hand-over", paths))
    return out


def skin_cases(folder):
    skins = os.path.join(folder, "skins")
    os.makedirs(skins, exist_ok=True)
    lying = os.path.join(skins, "lying.vsk")
    honest = os.path.join(skins, "honest.vsk")
    many = os.path.join(skins, "many.vsk")
    if not os.path.exists(lying):
        write_pieces(lying, skin_with_member(2048 * MB, 4096))
    if not os.path.exists(honest):
        write_pieces(honest, skin_with_member(2048 * MB - 1, 2048 * MB - 1))
    if not os.path.exists(many):
        with zipfile.ZipFile(many + ".part", "w", zipfile.ZIP_STORED) as z:
            for k in range(50000):
                z.writestr("skin/f%05d.txt" % k, b"x")
        os.replace(many + ".part", many)
    return [("skin .vsk: headers say 4 KB, member 2 GiB", [lying]),
            ("skin .vsk: an honest 2 GiB member", [honest]),
            ("skin .vsk of 50,000 members", [many])]


# ---- Music archives ------------------------------------------------------------------

def write_with_libarchive(path, fmt, members):
    """An archive of (name, bytes) members in a format Python cannot write
    (7z), through libarchive's writer."""
    import ctypes
    la = ctypes.CDLL("libarchive.so.13")
    la.archive_write_new.restype = ctypes.c_void_p
    la.archive_entry_new.restype = ctypes.c_void_p
    for f in ("archive_write_set_format_" + fmt, "archive_write_open_filename", "archive_write_header",
              "archive_write_close", "archive_write_free"):
        getattr(la, f).argtypes = [ctypes.c_void_p] + ([ctypes.c_char_p] if f.endswith("filename") else [])
    la.archive_write_data.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
    la.archive_write_header.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    la.archive_entry_set_pathname.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    la.archive_entry_set_size.argtypes = [ctypes.c_void_p, ctypes.c_int64]
    la.archive_entry_set_filetype.argtypes = [ctypes.c_void_p, ctypes.c_uint]
    la.archive_entry_set_perm.argtypes = [ctypes.c_void_p, ctypes.c_uint]
    la.archive_entry_free.argtypes = [ctypes.c_void_p]
    a = la.archive_write_new()
    getattr(la, "archive_write_set_format_" + fmt)(a)
    if la.archive_write_open_filename(a, (path + ".part").encode()) != 0:
        raise RuntimeError("libarchive cannot write " + path)
    for name, data in members:
        e = la.archive_entry_new()
        la.archive_entry_set_pathname(e, name.encode())
        la.archive_entry_set_size(e, len(data))
        la.archive_entry_set_filetype(e, 0o100000)
        la.archive_entry_set_perm(e, 0o644)
        la.archive_write_header(a, e)
        la.archive_write_data(a, data, len(data))
        la.archive_entry_free(e)
    la.archive_write_close(a)
    la.archive_write_free(a)
    os.replace(path + ".part", path)


def archive_cases(folder):
    """(name, paths): music archives handed over, then their first member
    played (a playable song first where there is one)."""
    out = os.path.join(folder, "archives")
    os.makedirs(out, exist_ok=True)
    song = read(os.path.join(folder, "base.mp3"))
    many_zip = os.path.join(out, "50000.zip")
    if not os.path.exists(many_zip):
        with zipfile.ZipFile(many_zip + ".part", "w", zipfile.ZIP_STORED) as z:
            z.writestr("a.mp3", song)
            for k in range(1, 50000):
                z.writestr("m%05d.mp3" % k, b"x")
        os.replace(many_zip + ".part", many_zip)
    lying = os.path.join(out, "lying.zip")
    if not os.path.exists(lying):
        write_pieces(lying, skin_with_member(2048 * MB, 4096, "song.wav"))
    honest = os.path.join(out, "honest.zip")
    if not os.path.exists(honest):
        write_pieces(honest, skin_with_member(2048 * MB - 1, 2048 * MB - 1, "song.wav"))
    bound = os.path.join(out, "1000mb.zip")
    if not os.path.exists(bound):
        write_pieces(bound, skin_with_member(1000 * MB, 1000 * MB, "song.wav"))
    members = [("a.mp3", song)] + [("m%05d.mp3" % k, b"x") for k in range(1, 9000)]
    tar = os.path.join(out, "9000.tar")
    if not os.path.exists(tar):
        import io
        import tarfile
        with tarfile.open(tar + ".part", "w", format=tarfile.USTAR_FORMAT) as t:
            for name, data in members:
                info = tarfile.TarInfo(name)
                info.size = len(data)
                t.addfile(info, io.BytesIO(data))
        os.replace(tar + ".part", tar)
    seven = os.path.join(out, "9000.7z")
    if not os.path.exists(seven):
        write_with_libarchive(seven, "7zip", members)
    return [("zip of 50,000 members", [many_zip]),
            ("zip: headers say 4 KB, member 2 GiB", [lying]),
            ("zip: an honest 2 GiB member", [honest]),
            ("zip: a 1,000 MB member (under the bound)", [bound]),
            ("tar of 9,000 members", [tar]),
            ("7z of 9,000 members", [seven])]


def sdb_record(folder, album, track):
    """One library entry as the player writes it: five texts, the numbers,
    the disc id and the path (a 45-character path, as the folder tree's)."""
    def s(text):
        b = text.encode()
        return struct.pack("<i", len(b)) + b
    return (s("Artist %04d" % (album // 10)) + s("Album %04d" % album) + s("Title %02d of album %04d" % (track, album)) +
            s("Rock") + s("1999") + struct.pack("<iiiiqi", track + 1, 0, 0, 215, 5000000, 0x5a2b6c00) + b"\0" +
            s("") + s(os.path.join(folder, "library/a%04d/track%02d.mp3" % (album, track))))


OWN_FILES = ["velmap5.sdb", "velmap5.vpl", "velmap5.ini", "velmap5.eqp", "velmap5urlfavourites.ini",
             "velmap5encoders.ini", "velmap5freedbservers.ini", "vis.ini"]


def own_cases(folder):
    """(name, own file name, source): files placed in the program folder
    before the start (linked, never copied)."""
    own = os.path.join(folder, "own")
    os.makedirs(own, exist_ok=True)
    zeros = os.path.join(own, "zeros-1g")
    if not os.path.exists(zeros):
        write_pieces(zeros, [Hole(1024 * MB)])
    records = os.path.join(own, "1000000.vpl")
    if not os.path.exists(records):
        mp3 = os.path.join(folder, "base.mp3")
        with open(records + ".part", "wb") as f:
            one = vpl_record(mp3)
            for _ in range(10):
                f.write(one * 100000)
        os.replace(records + ".part", records)
    random_sdb = os.path.join(own, "random-200m.sdb")
    if not os.path.exists(random_sdb):
        # Fixed bytes from a seeded generator: every run meets the same damage.
        import random
        rng = random.Random(5)
        with open(random_sdb + ".part", "wb") as f:
            for _ in range(200):
                f.write(rng.randbytes(MB))
        os.replace(random_sdb + ".part", random_sdb)
    library = os.path.join(own, "250000.sdb")
    if not os.path.exists(library):
        with open(library + ".part", "wb") as f:
            for album in range(2500):
                f.write(b"".join(sdb_record(folder, album, track) for track in range(100)))
        os.replace(library + ".part", library)
    out = [("own %s of 1 GB (zeros)" % name, name, zeros) for name in OWN_FILES]
    out.append(("own velmap5.vpl of 1,000,000 records", "velmap5.vpl", records))
    out.append(("own velmap5.sdb of 200 MB (random bytes)", "velmap5.sdb", random_sdb))
    out.append(("own velmap5.sdb of 250,000 entries", "velmap5.sdb", library))
    return out

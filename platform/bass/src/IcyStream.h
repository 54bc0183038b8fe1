#pragma once
// ICY metadata in a download: after every "icy-metaint" bytes of audio comes
// a length byte n and n * 16 bytes of metadata text (zero padded). The
// splitter takes the download in pieces of any size; the title queue keeps
// the titles until the decoder reaches the audio they belong to. Both are
// bounded whatever a server sends: one metadata text is at most 255 * 16
// bytes, and at most kMaxPendingTitles titles wait.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>

namespace bass {

class IcySplitter {
public:
    // Audio runs, in order; false ends the feeding (the download stops).
    using AudioSink = std::function<bool(const uint8_t *data, size_t size)>;
    // One whole metadata text, its zero padding dropped (may be empty).
    using MetaSink = std::function<void(std::string text)>;

    // metaInterval 0: no metadata, every byte is audio.
    explicit IcySplitter(size_t metaInterval = 0) : interval_(metaInterval), audioLeft_(metaInterval) {}
    // False when the audio sink refused a run.
    bool Feed(const uint8_t *data, size_t size, const AudioSink &audio, const MetaSink &meta);

    static constexpr size_t kMaxMetaBytes = 255 * 16;

private:
    size_t interval_;
    size_t audioLeft_;
    long metaLeft_ = -1;  // -1: the length byte comes next
    std::string meta_;
};

// Titles waiting for their audio: (audio offset, text). A text equal to the
// last one taken in is no new title. When kMaxPendingTitles wait, a new one
// replaces the last waiting one: a server sending a title per byte leaves
// only the latest few.
class IcyTitleQueue {
public:
    static constexpr size_t kMaxPendingTitles = 8;
    // True when the text was queued.
    bool Push(uint64_t offset, std::string text);
    // The next title whose audio the decoder has reached.
    bool TakeReached(int64_t position, std::string *text);
    size_t Count() const { return titles_.size(); }
    // Bytes of the waiting texts: they count against the download buffer.
    size_t Bytes() const { return bytes_; }

private:
    std::deque<std::pair<uint64_t, std::string>> titles_;
    size_t bytes_ = 0;
    std::string last_;
};

}  // namespace bass

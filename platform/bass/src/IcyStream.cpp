/*
 * Splits an ICY download into audio runs and metadata texts, and holds the titles until the
 * decoder reaches their audio. IcySplitter::Feed keeps its place between calls in audioLeft_,
 * metaLeft_ and meta_, so a piece may end anywhere: inside audio, before a length byte or inside a
 * text. IcyTitleQueue pairs Push on the download side with TakeReached on the decoder side.
 */
#include "IcyStream.h"

#include <algorithm>
#include <cstring>

namespace bass {

// Example with interval 4: four audio bytes go to the sink, the next byte 1 sets metaLeft_ to 16,
// and 16 text bytes complete the text and reset audioLeft_ to 4. A length byte of 0 delivers an
// empty text at once. With interval 0 the whole piece is one audio run.
bool IcySplitter::Feed(const uint8_t *data, size_t size, const AudioSink &audio, const MetaSink &meta) {
    size_t i = 0;
    while (i < size) {
        if (interval_ == 0 || audioLeft_ > 0) {
            size_t take = size - i;
            if (interval_ > 0) take = std::min(take, audioLeft_);
            if (!audio(data + i, take)) return false;
            if (interval_ > 0) audioLeft_ -= take;
            i += take;
        } else if (metaLeft_ < 0) {
            metaLeft_ = static_cast<long>(data[i++]) * 16;
            meta_.clear();
        } else {
            const size_t take = std::min(size - i, static_cast<size_t>(metaLeft_));
            meta_.append(reinterpret_cast<const char *>(data + i), take);
            metaLeft_ -= static_cast<long>(take);
            i += take;
        }
        if (metaLeft_ == 0) {
            metaLeft_ = -1;
            audioLeft_ = interval_;
            // c_str() stops at the first zero byte, which drops the padding.
            meta(std::string(meta_.c_str()));  // up to the padding
            meta_.clear();
        }
    }
    return true;
}

bool IcyTitleQueue::Push(uint64_t offset, std::string text) {
    if (text.empty() || text == last_) return false;
    last_ = text;
    // When the queue is full, the newest waiting title is dropped, so the oldest ones still reach
    // their audio.
    if (titles_.size() >= kMaxPendingTitles) {
        bytes_ -= titles_.back().second.size();
        titles_.pop_back();
    }
    bytes_ += text.size();
    titles_.emplace_back(offset, std::move(text));
    return true;
}

bool IcyTitleQueue::TakeReached(int64_t position, std::string *text) {
    // Only the front is checked, so titles come out in the order they were pushed, at most one per
    // call.
    if (titles_.empty() || static_cast<int64_t>(titles_.front().first) > position) return false;
    bytes_ -= titles_.front().second.size();
    *text = std::move(titles_.front().second);
    titles_.pop_front();
    return true;
}

}  // namespace bass

#pragma once
// Tag texts handed out by BASS_ChannelGetTags. A returned pointer must stay
// valid after the tags change (another thread may still read it), so a few
// older texts are kept alive.
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace bass {

class TagStore {
public:
    // Stores a list of lines as zero-terminated texts ended by an empty one.
    void SetList(unsigned type, const std::vector<std::string> &lines) {
        std::string packed;
        for (const auto &line : lines) {
            packed += line;
            packed.push_back('\0');
        }
        packed.push_back('\0');
        SetRaw(type, std::move(packed));
    }
    // Stores one text (META, module texts).
    void SetText(unsigned type, const std::string &text) { SetRaw(type, text); }
    void Clear(unsigned type) {
        std::lock_guard<std::mutex> guard(mutex_);
        current_.erase(type);
    }
    const char *Get(unsigned type) {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = current_.find(type);
        return it == current_.end() ? nullptr : it->second->c_str();
    }

private:
    void SetRaw(unsigned type, std::string text) {
        std::lock_guard<std::mutex> guard(mutex_);
        kept_.push_back(std::move(text));
        current_[type] = std::prev(kept_.end());
        // Drop texts that are neither current nor among the last few.
        while (kept_.size() > current_.size() + 8) {
            auto oldest = kept_.begin();
            bool inUse = false;
            for (auto &entry : current_) inUse = inUse || entry.second == oldest;
            if (inUse) break;
            kept_.pop_front();
        }
    }
    std::mutex mutex_;
    std::list<std::string> kept_;
    std::map<unsigned, std::list<std::string>::iterator> current_;
};

}  // namespace bass

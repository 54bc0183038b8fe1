// TAGS_Read over TagLib: a format text whose %XXXX fields are replaced by
// the tags of the channel's file (empty when absent).
#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <atomic>
#include <cstring>

#include "Internal.h"

namespace {

std::atomic<bool> g_utf8{false};
thread_local std::string t_result;

struct Field {
    const char *code;
    const char *property;
};

const Field kFields[] = {
    {"TITL", "TITLE"},       {"ARTI", "ARTIST"},     {"ALBM", "ALBUM"},       {"GNRE", "GENRE"},
    {"YEAR", "DATE"},        {"CMNT", "COMMENT"},    {"TRCK", "TRACKNUMBER"}, {"COMP", "COMPOSER"},
    {"COPY", "COPYRIGHT"},   {"SUBT", "SUBTITLE"},   {"AART", "ALBUMARTIST"}, {"DISC", "DISCNUMBER"},
};

std::string Text(const TagLib::String &s) { return s.to8Bit(g_utf8.load()); }

}  // namespace

using namespace bass;

extern "C" {

BASSDEF(BOOL) TAGS_SetUTF8(BOOL enable) {
    g_utf8 = enable != 0;
    return TRUE;
}

BASSDEF(DWORD) TAGS_GetVersion(void) { return 0x00010000; }

BASSDEF(const char *) TAGS_Read(DWORD handle, const char *format) {
    t_result.clear();
    if (!format) return t_result.c_str();
    std::string path;
    if (ChannelPtr ch = FindChannel(handle)) {
        std::lock_guard<std::recursive_mutex> guard(ch->lock);
        if (ch->kind != ChannelKind::Url) path = ch->filename;
    }
    TagLib::PropertyMap props;
    if (!path.empty()) {
        TagLib::FileRef file(path.c_str(), false);
        if (!file.isNull() && file.file()) props = file.file()->properties();
    }
    for (const char *p = format; *p;) {
        if (*p == '%' && p[1] == '%') {
            t_result.push_back('%');
            p += 2;
            continue;
        }
        bool replaced = false;
        if (*p == '%') {
            for (const Field &f : kFields) {
                if (strncmp(p + 1, f.code, 4) != 0) continue;
                auto it = props.find(f.property);
                if (it != props.end() && !it->second.isEmpty()) t_result += Text(it->second.front());
                p += 5;
                replaced = true;
                break;
            }
        }
        if (!replaced) t_result.push_back(*p++);
    }
    return t_result.c_str();
}

}  // extern "C"

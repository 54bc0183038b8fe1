// Parsers of Internet-stream headers and metadata, with hostile inputs. Each
// input lies in a buffer of exactly its own size, so a read past it shows up
// under AddressSanitizer.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/StreamMetadata.h"
#include "engine/EngineApi.h"

namespace {

// A tag list: the lines, each zero-terminated, then the empty line.
std::vector<char> TagList(const std::vector<std::string> &lines) {
  // For example, {"a","b"} gives a\0b\0\0. The buffer is exactly that size.
  std::vector<char> list;
  for (const std::string &line : lines) {
    list.insert(list.end(), line.begin(), line.end());
    list.push_back('\0');
  }
  list.push_back('\0');
  return list;
}

// One text with its single terminator.
std::vector<char> Text(const std::string &text) {
  std::vector<char> bytes(text.begin(), text.end());
  bytes.push_back('\0');
  return bytes;
}

// Resets under ShoutcastMutex, the same lock the tests take when they set StreamTitle.
void ClearStation() {
  std::lock_guard<std::mutex> lock(ShoutcastMutex);
  ShoutcastStationName = ShoutcastStationNameType{};
  ShoutcastMETA = ShoutcastMETARecord{};
  ShoutcastStationNameKnown = false;
  BitRateKbps = 0;
}

std::string Title() { return ShoutcastStreamTitleSnapshot().toStdString(); }

}  // namespace

// Starting from "x" shows that a failed match empties the value. Names match without regard to
// case, and spaces and tabs are trimmed. An empty value after the name still matches.
TEST(StreamMetadata, HeaderValueIgnoresCaseAndTrims) {
  QString value = "x";
  EXPECT_TRUE(GetHeaderValue("icy-name:", "ICY-Name:   My Radio \t", value));
  EXPECT_EQ(value, "My Radio");
  EXPECT_FALSE(GetHeaderValue("icy-name:", "icy-nam", value));
  EXPECT_TRUE(value.isEmpty());
  EXPECT_TRUE(GetHeaderValue("icy-name:", "icy-name:", value));
  EXPECT_TRUE(value.isEmpty());
}

TEST(StreamMetadata, IcyHeaders) {
  struct Case {
    std::vector<std::string> lines;
    std::string name, genre, serverType, bitRateText;
    int16_t kbps;
    bool known;
  };
  // icy-pub 1 or 0 gives Public or Private Server and anything else gives Unknown type. icy-br is
  // kept as text; the number is set only when the text parses and fits, so 99999999999999999999,
  // -5000000 and "128,256" give 0. Any icy-name line, even an empty one, sets Known. After a
  // 70000-byte line the later icy-name is not read.
  const Case cases[] = {
      {{"ICY 200 OK", "icy-notice1:<BR>note", "icy-name: Radio One ", "icy-genre:Jazz",
        "icy-url:http://r.example", "icy-metaint:16000", "icy-pub:1", "icy-br:128"},
       "Radio One", "Jazz", "Public Server", "128", 128, true},
      {{"icy-pub:0", "icy-br: 64"}, "", "", "Private Server", "64", 64, false},
      {{"icy-pub: 2"}, "", "", "Unknown type", "", 0, false},
      {{"icy-pub:x", "icy-br:128,256"}, "", "", "Unknown type", "128,256", 0, false},
      {{"icy-br:99999999999999999999", "icy-name:"}, "", "", "", "99999999999999999999", 0, true},
      {{"icy-br:-5000000"}, "", "", "", "-5000000", 0, false},
      {{"garbage without colon", std::string(70000, 'A'), "icy-name:after"}, "", "", "", "", 0, false},
      // 8-bit names: CP1252 when the bytes are not UTF-8.
      {{"icy-name:Caf\xE9 \x80", "icy-genre:Cha\xC3\xAEne"}, "Caf\u00e9 \u20ac", "Cha\u00eene", "", "", 0, true},
  };
  for (const Case &c : cases) {
    ClearStation();
    std::vector<char> list = TagList(c.lines);
    ParseIcyHeaders(list.data());
    ShoutcastStationNameType station = ShoutcastStationNameSnapshot();
    EXPECT_EQ(station.Name.toStdString(), c.name);
    EXPECT_EQ(station.Genre.toStdString(), c.genre);
    EXPECT_EQ(station.ServerType.toStdString(), c.serverType);
    EXPECT_EQ(station.BitRate.toStdString(), c.bitRateText);
    EXPECT_EQ(BitRateKbps, c.kbps);
    EXPECT_EQ(ShoutcastStationNameKnown, c.known);
  }
  ClearStation();
  // The remaining ICY fields are copied verbatim.
  std::vector<char> list = TagList({"icy-notice2:two", "icy-url:u", "icy-metaint:8192"});
  ParseIcyHeaders(list.data());
  ShoutcastStationNameType station = ShoutcastStationNameSnapshot();
  EXPECT_EQ(station.Notice2, "two");
  EXPECT_EQ(station.StationURL, "u");
  EXPECT_EQ(station.MetaInterval, "8192");
}

// The HTTP parser fills the server, audio info, description and bit-rate text, but leaves
// BitRateKbps at its preset 7.
TEST(StreamMetadata, HttpHeadersKeepTheRealBitRateText) {
  ClearStation();
  BitRateKbps = 7;
  std::vector<char> list =
      TagList({"HTTP/1.0 200 OK", "Server: Icecast 2.4.4", "ice-audio-info: bitrate=192",
               "icy-description: Late night", "icy-br: 192", "icy-name:Night", "icy-pub:1"});
  ParseHttpHeaders(list.data());
  ShoutcastStationNameType station = ShoutcastStationNameSnapshot();
  EXPECT_EQ(station.ServerSoftware, "Icecast 2.4.4");
  EXPECT_EQ(station.AudioInfo, "bitrate=192");
  EXPECT_EQ(station.Description, "Late night");
  EXPECT_EQ(station.BitRate, "192");
  EXPECT_EQ(BitRateKbps, 7);  // the number comes from the ICY headers
  EXPECT_EQ(station.Name, "Night");
  EXPECT_EQ(station.ServerType, "Public Server");
  EXPECT_TRUE(ShoutcastStationNameKnown);
}

TEST(StreamMetadata, OggCommentsAndWmaTags) {
  struct Case {
    bool wma;
    std::vector<std::string> lines;
    std::string title;
    int16_t kbps;
  };
  // The title is artist " - " title, so empty tags give " - ". The key must be the whole text
  // before the first '=', so ENCODER=title=… is not a title. WMA Bitrate is in bit/s, 128000 →
  // 128; invalid or too large values give 0.
  const Case cases[] = {
      {false, {"ENCODER=title=not this", "TITLE=Song", "ARTIST=Band", "ALBUM=x"}, "Band - Song", 0},
      {false, {}, " - ", 0},
      {false, {"artist=", "title=\xff\xfe", "DURATION=1"}, " - \xef\xbf\xbd\xef\xbf\xbd", 0},
      {true, {"author=A", "title=T", "Bitrate=128000", "WM/Genre=Pop"}, "A - T", 128},
      {true, {"Bitrate=abc"}, " - ", 0},
      {true, {"Bitrate=99999999999"}, " - ", 0},
  };
  for (const Case &c : cases) {
    ClearStation();
    std::vector<char> list = TagList(c.lines);
    if (c.wma)
      ParseWmaTags(list.data());
    else
      ParseOggComments(list.data());
    EXPECT_EQ(Title(), c.title);
    EXPECT_EQ(BitRateKbps, c.kbps);
  }
  ClearStation();
  // GENRE goes to Genre and comment goes to Notice1.
  std::vector<char> list = TagList({"GENRE=Ambient", "comment=from the station"});
  ParseOggComments(list.data());
  EXPECT_EQ(ShoutcastStationNameSnapshot().Genre, "Ambient");
  EXPECT_EQ(ShoutcastStationNameSnapshot().Notice1, "from the station");
}

TEST(StreamMetadata, MetaTextIsOneTextAndStaysInside) {
  struct Case {
    std::string meta, title;
  };
  // The title ends at the first ';', even inside quotes ('A;B' gives A). The key ignores case,
  // quotes are optional, and a missing end takes the rest. With no StreamTitle, the old title is
  // replaced by an empty one.
  const Case cases[] = {
      {"StreamTitle='A - B';StreamUrl='http://x';", "A - B"},
      {"StreamTitle='A;B';", "A"},
      {"streamtitle='lower case';", "lower case"},
      {"StreamTitle=NoQuotes;", "NoQuotes"},
      {"StreamTitle='no end", "no end"},
      {"StreamTitle='", ""},
      {"StreamTitle=", ""},
      {"StreamTitle='';", ""},
      {";;StreamTitle='after';", "after"},
      {"StreamUrl='http://x';", ""},  // no title: never read as a list
      {"title=Not a list", ""},
      {"", ""},
      // 8-bit titles: Latin-1 / CP1252 when the bytes are not UTF-8.
      {"StreamTitle='Beyonc\xE9 - Caf\xE9 \x80';", "Beyonc\u00e9 - Caf\u00e9 \u20ac"},
      {"StreamTitle='Beyonc\xC3\xA9';", "Beyonc\u00e9"},
  };
  for (const Case &c : cases) {
    ClearStation();
    { std::lock_guard<std::mutex> lock(ShoutcastMutex); ShoutcastMETA.StreamTitle = "old"; }
    std::vector<char> meta = Text(c.meta);
    ParseShoutcastMeta(meta.data());
    EXPECT_EQ(Title(), c.title) << c.meta;
  }
}

// A first line starting with HTTP/ or ICY followed by a space, in any case, is a status line and
// gives empty text. "ICYX" is not a status line. Long text is capped at 64 KiB.
TEST(StreamMetadata, DownloadStatusTextLeavesOutTheStatusLine) {
  struct Case {
    std::vector<std::string> lines;
    std::string text;
  };
  const Case cases[] = {
      {{"HTTP/1.0 200 OK", "icy-name:Radio"}, ""},
      {{"HTTP/1.1 302 Found", "Location: http://x"}, ""},
      {{"ICY 200 OK", "icy-name:Radio"}, ""},
      {{"icy 200 ok"}, ""},
      {{"Buffering 50%"}, "Buffering 50%"},
      {{"ICYX not a status line"}, "ICYX not a status line"},
      {{std::string(70000, 'A')}, std::string(64 * 1024, 'A')},  // bounded, no terminator needed
      {{}, ""},
  };
  for (const Case &c : cases) {
    std::vector<char> list = TagList(c.lines);
    EXPECT_EQ(DownloadStatusText(list.data()).toStdString(), c.text) << c.lines.size();
  }
  EXPECT_TRUE(DownloadStatusText(nullptr).isEmpty());
}

// A null pointer given to any parser must leave the title and the bit rate untouched.
TEST(StreamMetadata, NullTagsChangeNothing) {
  ClearStation();
  { std::lock_guard<std::mutex> lock(ShoutcastMutex); ShoutcastMETA.StreamTitle = "kept"; }
  BitRateKbps = 96;
  ParseIcyHeaders(nullptr);
  ParseHttpHeaders(nullptr);
  ParseOggComments(nullptr);
  ParseWmaTags(nullptr);
  ParseShoutcastMeta(nullptr);
  EXPECT_EQ(Title(), "kept");
  EXPECT_EQ(BitRateKbps, 96);
}

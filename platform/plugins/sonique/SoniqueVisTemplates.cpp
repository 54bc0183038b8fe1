// The player's default visualisation module: a spectrum with falling peaks,
// a two-channel oscilloscope and a radial burst over a fading trail. A left
// click steps through "all together" and each effect alone; the choice is kept
// in the module's own section of the shared settings file.
//
// It speaks only the interface of sdk/sonique_vis.h: the host knows nothing
// of it beyond what QueryModule returns.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sonique_vis.h"

namespace {

constexpr int ModeCount = 4;  // 0 all together, 1 spectrum, 2 oscilloscope, 3 burst
constexpr int BarCount = 32;
// Compared with whole header lines, ignoring case, so "[soniquevistemplates]" matches but a header
// with trailing spaces or text after the bracket does not.
constexpr const char *Section = "[SoniqueVisTemplates]";

// Clicked runs on the main thread while Render runs on the render thread.
std::atomic<int> Mode{0};

// Render-thread state.
float PeakHeight[BarCount] = {};
// Per-bar fall speed of the peak marker: reset to 0 whenever the bar reaches its peak, otherwise
// grown each frame.
float PeakSpeed[BarCount] = {};
float BarHeight[BarCount] = {};
// Counts Render calls; DrawBurst turns it into rotation at 0.01 radians per frame.
uint32_t Frame = 0;

// A view over the host's 32-bit pixel buffer. Pitch is counted in pixels, not bytes, because rows
// are indexed on uint32_t. Every write clips to Width by Height, so drawing may run off the edges.
struct TCanvas {
  uint32_t *Pixels;
  int Width, Height, Pitch;

  void Add(int x, int y, uint32_t colour) const {
    if (x < 0 || y < 0 || x >= Width || y >= Height) return;
    uint32_t &p = Pixels[static_cast<size_t>(y) * Pitch + x];
    uint32_t out = 0;
    // Each of the three low bytes is added separately and saturates, so 0xF0 + 0x20 gives 0xFF
    // rather than carrying into the next channel. The top byte always comes out 0.
    for (int shift = 0; shift <= 16; shift += 8) {
      const uint32_t sum = ((p >> shift) & 0xFF) + ((colour >> shift) & 0xFF);
      out |= std::min<uint32_t>(sum, 255) << shift;
    }
    p = out;
  }
  void Set(int x, int y, uint32_t colour) const {
    if (x < 0 || y < 0 || x >= Width || y >= Height) return;
    Pixels[static_cast<size_t>(y) * Pitch + x] = colour;
  }
  void Line(int x0, int y0, int x1, int y1, uint32_t colour) const {
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    // Bresenham stepping. The guard stops after 8192 plotted points, so no line runs longer than
    // that.
    for (int guard = 0; guard < 8192; ++guard) {
      Add(x0, y0, colour);
      if (x0 == x1 && y0 == y1) break;
      const int e2 = 2 * err;
      if (e2 >= dy) { err += dy; x0 += sx; }
      if (e2 <= dx) { err += dx; y0 += sy; }
    }
  }
  // Every pixel keeps about 7/8 of its light: what moves leaves a trail.
  void Fade() const {
    for (int y = 0; y < Height; ++y) {
      uint32_t *row = Pixels + static_cast<size_t>(y) * Pitch;
      for (int x = 0; x < Width; ++x) {
        const uint32_t p = row[x];
        // (p >> 3) & 0x1F1F1F is each channel divided by 8, with the bits that spill in from the
        // neighbouring channel masked off. Subtracting it can never borrow across channels, for
        // example 0x80 becomes 0x70. Channels below 8 lose nothing and stay at their dim value.
        row[x] = (p - ((p >> 3) & 0x1F1F1F)) & 0xFFFFFF;
      }
    }
  }
};

uint32_t Rgb(double r, double g, double b) {
  // Each component is clamped to 0..1 and rounded, so 0.5 gives 128. The result is packed as
  // 0xRRGGBB.
  auto c = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
  return (c(r) << 16) | (c(g) << 8) | c(b);
}

// A colour wheel position (0..1) at a brightness.
uint32_t Hue(double h, double brightness) {
  // Wraps h into [0,1), so a tint plus an offset above 1 comes round the wheel again.
  h -= std::floor(h);
  // Values outside 0..1 are clamped by Rgb. At h=0 this gives r=2, g=0, b=-2, which is pure red.
  // At h=1/3 it gives pure green.
  const double r = std::fabs(h * 6 - 3) - 1, g = 2 - std::fabs(h * 6 - 2), b = 2 - std::fabs(h * 6 - 4);
  return Rgb(r * brightness, g * brightness, b * brightness);
}

// The loudest of a band of spectrum values (both channels), 0..1; bands
// widen towards the high end the way the ear hears them.
double Band(const SoniqueVisData &data, int band, int bands) {
  // Log spacing over 256 bins. With 32 bands, band 0 covers index 0 only, because last is forced
  // to first+1. Band 31 covers indices 214 to 254. The result is scaled so that 127 maps to 1.0.
  const int first = static_cast<int>(std::pow(256.0, double(band) / bands)) - 1;
  const int last = std::max(first + 1, static_cast<int>(std::pow(256.0, double(band + 1) / bands)) - 1);
  int loudest = 0;
  for (int i = first; i < std::min(last, 256); ++i)
    loudest = std::max({loudest, int(data.Spectrum[0][i]), int(data.Spectrum[1][i])});
  return loudest / 127.0;
}

void DrawSpectrum(const TCanvas &c, const SoniqueVisData &data, double tint) {
  const int bottom = c.Height - 1;
  // Bars reach about 2/5 of the height when Band returns 1.
  const int room = c.Height * 2 / 5;
  const double slot = double(c.Width) / BarCount;
  for (int bar = 0; bar < BarCount; ++bar) {
    const float height = static_cast<float>(Band(data, bar, BarCount) * room);
    // A louder frame raises the bar at once. A quieter one lets it sink to 80% per frame, for
    // example 50, 40, 32.
    BarHeight[bar] = std::max(height, BarHeight[bar] * 0.8f);
    if (BarHeight[bar] >= PeakHeight[bar]) {
      PeakHeight[bar] = BarHeight[bar];
      PeakSpeed[bar] = 0;
    } else {
      PeakSpeed[bar] += 0.35f;  // peaks fall with growing speed
      // The fall grows by 0.35 each frame, so the peak drops 0.35, then 0.70, then 1.05 pixels.
      PeakHeight[bar] = std::max(0.0f, PeakHeight[bar] - PeakSpeed[bar]);
    }
    const int left = static_cast<int>(bar * slot) + 1;
    // Never narrower than one column, even when the canvas is thinner than 32 slots.
    const int right = std::max(left, static_cast<int>((bar + 1) * slot) - 2);
    const int top = bottom - static_cast<int>(BarHeight[bar]);
    for (int y = bottom; y > top; --y) {
      const double up = double(bottom - y) / std::max(1, room);
      // Colour runs from tint+0.33 at the foot to tint at the full room height. Brightness runs
      // from 0.55 to 1.0 over the same span.
      const uint32_t colour = Hue(tint + 0.33 - up * 0.33, 0.55 + 0.45 * up);
      for (int x = left; x <= right; ++x) c.Set(x, y, colour);
    }
    // The white marker sits two rows above the peak height.
    const int peak = bottom - static_cast<int>(PeakHeight[bar]) - 2;
    for (int x = left; x <= right; ++x) c.Set(x, peak, 0xFFFFFF);
  }
}

void DrawOscilloscope(const TCanvas &c, const SoniqueVisData &data, double tint) {
  const int middle = c.Height / 2;
  const double reach = c.Height / 4.0;
  for (int channel = 0; channel < 2; ++channel) {
    // The second channel sits half the colour wheel away from the first.
    const uint32_t colour = Hue(tint + 0.5 * channel, 0.9);
    int lastX = 0, lastY = middle;
    // Every second of the 512 samples is used, stretched across the width. A sample of 128 would
    // reach a quarter of the height from the middle.
    for (int i = 0; i < 512; i += 2) {
      const int x = i * (c.Width - 1) / 511;
      const int y = middle - static_cast<int>(data.Waveform[channel][i] / 128.0 * reach);
      // The first sample only sets the starting point.
      if (i) c.Line(lastX, lastY, x, y, colour);
      lastX = x;
      lastY = y;
    }
  }
}

void DrawBurst(const TCanvas &c, const SoniqueVisData &data, double tint) {
  constexpr int Rays = 48;
  const double cx = c.Width / 2.0, cy = c.Height / 2.0;
  const double inner = std::min(c.Width, c.Height) * 0.08;
  const double outer = std::min(c.Width, c.Height) * 0.45;
  const double spin = Frame * 0.01;
  // The 96 rays step by pi/48 and so fill the whole circle. Ray 0 and ray 95 share band 0.
  for (int ray = 0; ray < 2 * Rays; ++ray) {
    const int band = ray < Rays ? ray : 2 * Rays - 1 - ray;  // mirrored: lows at the top and bottom
    const double value = Band(data, band, Rays);
    const double angle = spin + ray * 3.14159265358979 / Rays;
    // A silent band still draws a stub from inner (8% of the smaller side) outward. A full band
    // reaches 45% of the smaller side.
    const double length = inner + value * (outer - inner);
    const double ca = std::cos(angle), sa = std::sin(angle);
    c.Line(int(cx + ca * inner), int(cy + sa * inner), int(cx + ca * length), int(cy + sa * length),
           Hue(tint + double(band) / Rays, 0.35 + 0.5 * value));
  }
}

uint8_t Render(uint32_t *pixels, int32_t width, int32_t height, int32_t pitch, SoniqueVisData *data) {
  // Nothing is drawn on a null buffer, null data or a pitch shorter than a row. A return of 0
  // tells the host so.
  if (!pixels || !data || width <= 0 || height <= 0 || pitch < width) return 0;
  const TCanvas canvas{pixels, width, height, pitch};
  ++Frame;
  // The tint goes once round the colour wheel every 20 seconds of MillisSec.
  const double tint = (data->MillisSec % 20000) / 20000.0;
  // Fading the host's previous picture before drawing is what leaves the trail.
  canvas.Fade();
  switch (Mode.load()) {
    case 1: DrawSpectrum(canvas, *data, tint); break;
    case 2: DrawOscilloscope(canvas, *data, tint); break;
    case 3: DrawBurst(canvas, *data, tint); break;
    default:
      // Drawing order matters here. Burst and oscilloscope add light, but the spectrum uses Set,
      // so it is drawn last and stays opaque on top.
      DrawBurst(canvas, *data, tint);
      DrawOscilloscope(canvas, *data, tint + 0.25);
      DrawSpectrum(canvas, *data, tint);
      break;
  }
  return 1;
}

// Mode is left as it was, so a restart keeps the chosen effect.
void Initialize() {
  Frame = 0;
  std::fill(std::begin(PeakHeight), std::end(PeakHeight), 0.0f);
  std::fill(std::begin(BarHeight), std::end(BarHeight), 0.0f);
}

void Clicked(int32_t, int32_t, int32_t buttons) {
  // Only a buttons value of exactly 1 counts. The mode cycles 0, 1, 2, 3 and back to 0.
  if (buttons == 1) Mode = (Mode.load() + 1) % ModeCount;
}

std::vector<std::string> ReadLines(const char *fileName) {
  std::vector<std::string> lines;
  std::ifstream in(fileName);
  // A missing file gives no lines. Stripping '\r' lets files with CRLF endings compare equal.
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool IsSection(const std::string &line) { return !line.empty() && line.front() == '['; }

bool SameText(const std::string &a, const std::string &b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

uint8_t OpenSettings(const char *fileName) {
  if (!fileName) return 0;
  bool inside = false;
  for (const std::string &line : ReadLines(fileName)) {
    if (IsSection(line)) inside = SameText(line, Section);
    else if (inside && line.rfind("Mode=", 0) == 0) Mode = std::clamp(std::atoi(line.c_str() + 5), 0, ModeCount - 1);
  }
  // A missing or unreadable file still counts as success, and the mode is left as it was.
  return 1;
}

// Rewrites only this module's section; the file is shared by all modules and
// is replaced whole (temporary file, then rename).
uint8_t SaveSettings(const char *fileName) {
  if (!fileName) return 0;
  std::vector<std::string> lines = ReadLines(fileName), out;
  bool inside = false, written = false;
  const std::string entry = "Mode=" + std::to_string(Mode.load());
  for (const std::string &line : lines) {
    if (IsSection(line)) {
      // The next header closes this section, so a missing entry is added at the section's end.
      if (inside && !written) { out.push_back(entry); written = true; }
      inside = SameText(line, Section);
    } else if (inside && line.rfind("Mode=", 0) == 0) {
      // The first Mode= line is replaced and any later ones in the section are dropped.
      if (!written) out.push_back(entry);
      written = true;
      continue;
    }
    out.push_back(line);
  }
  // This section was the last in the file.
  if (inside && !written) { out.push_back(entry); written = true; }
  // No such section existed, so one is appended at the end of the file.
  if (!written) { out.push_back(Section); out.push_back(entry); }
  const std::string temporary = std::string(fileName) + ".tmp";
  {
    std::ofstream file(temporary, std::ios::trunc);
    for (const std::string &line : out) file << line << "\r\n";
    // If the write fails, the original file is left as it was.
    if (!file.flush()) return 0;
  }
  return std::rename(temporary.c_str(), fileName) == 0;
}

SoniqueVisModule TheModule = {
    1,                                                       // Version: clicks wanted
    "Velmora Templates",                                     // Name
    SONIQUE_VIS_WANTS_WAVEFORM | SONIQUE_VIS_WANTS_SPECTRUM,  // Flags: the trail needs the old picture
    Initialize, Render, SaveSettings, OpenSettings, nullptr, Clicked,
};

}  // namespace

// Returns the same static module every time; it lives as long as the library is loaded.
extern "C" __attribute__((visibility("default"))) SoniqueVisModule *QueryModule(void) { return &TheModule; }

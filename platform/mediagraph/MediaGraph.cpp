#include "MediaGraph.h"
#include "MediaGraphTestHooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTimer>
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/navigation.h>
#include <gst/video/video.h>

#include "LazyLibrary.h"
#include "MetadataBounds.h"
#include "Source.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace mediagraph {

namespace {

// GStreamer and GObject are opened by InitialiseMediaFramework, not linked:
// the player starts without mapping them, and most runs never open a video.
// Every call into them goes through the table Gst. The header macros that
// check a cast (GST_ELEMENT, GST_APP_SINK...) call a *_get_type() function,
// and the inline unref functions call gst_mini_object_unref, so this file
// casts plainly and uses Unref instead.
#define MEDIAGRAPH_GST_FUNCTIONS(X)                                                                            \
  /* GObject */                                                                                                \
  X(g_object_class_find_property) X(g_object_get) X(g_object_ref) X(g_object_set) X(g_object_unref)          \
  X(g_signal_connect_data)                                                                                     \
  X(g_signal_emit_by_name) X(g_signal_lookup)                                                                  \
  /* GStreamer's core */                                                                                       \
  X(gst_init_check) X(gst_bus_pop) X(gst_bus_timed_pop) X(gst_caps_from_string) X(gst_caps_get_structure)      \
  X(gst_element_factory_make) X(gst_element_get_bus) X(gst_element_get_factory) X(gst_element_get_state)       \
  X(gst_element_query_duration) X(gst_element_query_position) X(gst_element_seek) X(gst_element_seek_simple)  \
  X(gst_element_send_event) X(gst_element_set_state) X(gst_format_get_by_nick) X(gst_error_get_message)      \
  X(gst_resource_error_quark)                                                                                  \
  X(gst_message_parse_error) X(gst_message_parse_tag) X(gst_mini_object_unref) X(gst_object_ref_sink)         \
  X(gst_object_unref) X(gst_pad_get_current_caps) X(gst_parse_bin_from_description) X(gst_sample_get_buffer)  \
  X(gst_sample_get_caps) X(gst_structure_get_int) X(gst_tag_list_get_uint) X(gst_registry_get)                \
  X(gst_registry_lookup_feature) X(gst_plugin_feature_set_rank) X(gst_pipeline_new) X(gst_bin_add)             \
  X(gst_element_link) X(gst_element_sync_state_with_parent) X(gst_element_get_static_pad) X(gst_pad_link)     \
  X(gst_pad_add_probe) X(gst_element_foreach_src_pad) X(gst_element_factory_get_metadata)                      \
  X(gst_structure_get_name) X(gst_structure_get_fraction) X(gst_bus_set_flushing) X(gst_event_parse_tag)        \
  X(gst_event_new_tag) X(gst_tag_list_new_empty) X(gst_tag_list_add) X(gst_tag_list_get_scope)                 \
  X(gst_tag_list_set_scope)                                                                                    \
  /* gstapp */                                                                                                 \
  X(gst_app_sink_pull_preroll) X(gst_app_sink_pull_sample) X(gst_app_sink_set_callbacks)                       \
  X(gst_app_src_set_callbacks) X(gst_app_src_push_buffer) X(gst_app_src_end_of_stream) X(gst_app_src_set_size)  \
  X(gst_app_src_set_stream_type) X(gst_buffer_new_wrapped)                                                     \
  /* gstvideo */                                                                                               \
  X(gst_navigation_event_new_command) X(gst_navigation_event_new_mouse_move)                                   \
  X(gst_navigation_event_new_mouse_button_release) X(gst_video_info_from_caps) X(gst_video_frame_map)          \
  X(gst_video_frame_unmap)

struct TGstApi {
  MEDIAGRAPH_GST_FUNCTIONS(LAZYLOAD_POINTER)
};
TGstApi Gst;

// GStreamer 1.x and GLib 2.x keep soname major 0 for their whole series.
const char *const GstreamerSoname = "libgstreamer-1.0.so.0";

struct TFrameworkState {
  const char *coreFileName = GstreamerSoname;
  bool tried = false, ok = false;
  QString reason;
};
TFrameworkState &FrameworkState() {
  static TFrameworkState state;
  return state;
}

bool LoadFrameworkLibraries(const char *coreFileName, std::string *error) {
  TGstApi &api = Gst;
  return lazyload::LoadLibrariesSymbols({{"libgobject-2.0.so.0"}, {coreFileName}, {"libgstapp-1.0.so.0"},
                                         {"libgstvideo-1.0.so.0"}},
                                        {MEDIAGRAPH_GST_FUNCTIONS(LAZYLOAD_SYMBOL)}, error);
}

// What gst_caps_unref, gst_sample_unref, gst_message_unref and
// gst_tag_list_unref do.
void Unref(void *miniObject) { Gst.gst_mini_object_unref(GST_MINI_OBJECT_CAST(miniObject)); }

QString &AudioSinkSetting() {
  static QString description;
  return description;
}

// playbin's flags: video, audio, software volume, deinterlacing and colour
// balance; its own subtitle rendering stays off (the player draws SubRip
// lines over the picture itself).
constexpr guint PlayFlagVideo = 1 << 0, PlayFlagAudio = 1 << 1, PlayFlagSoftVolume = 1 << 4,
                PlayFlagDeinterlace = 1 << 9, PlayFlagSoftColorbalance = 1 << 10;

QString ErrorMessageText(GError *error, const gchar *debug) {
  QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("Unknown error");
  Q_UNUSED(debug);
  return text;
}

GstFlowReturn OnNewSample(GstAppSink *sink, gpointer user) {
  if (GstSample *sample = Gst.gst_app_sink_pull_sample(sink)) {
    static_cast<TMediaGraph *>(user)->TakeSample(sample, true);
    Unref(sample);
  }
  return GST_FLOW_OK;
}

GstFlowReturn OnNewPreroll(GstAppSink *sink, gpointer user) {
  if (GstSample *sample = Gst.gst_app_sink_pull_preroll(sink)) {
    static_cast<TMediaGraph *>(user)->TakeSample(sample, false);
    Unref(sample);
  }
  return GST_FLOW_OK;
}

// A DVD's source reads the folder of its .IFO file.
void OnSourceSetup(GstElement *, GstElement *source, gpointer folder) {
  if (Gst.g_object_class_find_property(G_OBJECT_GET_CLASS(source), "device"))
    Gst.g_object_set(source, "device", static_cast<const char *>(folder), nullptr);
}

// A file as the framework's demuxers read it: through the bounded view of
// its metadata (MetadataBounds.h), the one the sound library's FFmpeg reads
// through, so that a region beyond kMaxFfmpegMetadataBytes (a 16 MB title)
// reads as one they skip unread; sizes and offsets stay the file's. The
// graphs never read a file by name: their source is an appsrc fed from here
// (random access, so demuxers pull and seek as they would from the file).
// A pipe, which can't seek, has no view: it is read as it comes, as before.
struct TViewSource {
  std::mutex mutex;  // appsrc calls from whichever streaming thread pulls
  std::unique_ptr<bass::ByteSource> view;  // null for a pipe
  int pipe = -1;
  uint64_t at = 0;
  ~TViewSource() {
    if (pipe >= 0) close(pipe);
  }
};
// The bytes handed over when the source is asked for "some" (pushed, not
// pulled).
constexpr uint64_t ViewBlockBytes = 64 * 1024;

void ViewNeedData(GstAppSrc *appsrc, guint length, gpointer user) {
  auto *source = static_cast<TViewSource *>(user);
  std::lock_guard<std::mutex> lock(source->mutex);
  uint64_t want = length == 0 || length == G_MAXUINT ? ViewBlockBytes : length;
  if (source->view) {
    const uint64_t size = uint64_t(std::max<int64_t>(source->view->Size(), 0));
    want = std::min(want, source->at < size ? size - source->at : 0);
  }
  auto *bytes = static_cast<uint8_t *>(want > 0 ? g_malloc(want) : nullptr);
  size_t got = 0;
  if (want > 0 && source->view) {
    got = bass::ReadBytesAt(*source->view, int64_t(source->at), bytes, size_t(want));
  } else if (want > 0) {
    ssize_t n;
    do n = read(source->pipe, bytes, size_t(want));
    while (n < 0 && errno == EINTR);
    got = n > 0 ? size_t(n) : 0;
  }
  if (got == 0) {
    g_free(bytes);
    Gst.gst_app_src_end_of_stream(appsrc);
    return;
  }
  source->at += got;
  Gst.gst_app_src_push_buffer(appsrc, Gst.gst_buffer_new_wrapped(bytes, got));
}

gboolean ViewSeekData(GstAppSrc *, guint64 offset, gpointer user) {
  auto *source = static_cast<TViewSource *>(user);
  std::lock_guard<std::mutex> lock(source->mutex);
  if (!source->view) return offset == source->at;
  if (offset > uint64_t(std::max<int64_t>(source->view->Size(), 0))) return FALSE;
  source->at = offset;
  return TRUE;
}

// Makes appsrc read the file through the view; false when it can't be
// opened (appsrc then ends at once, and the graph fails to find a type).
// Runs where the graph starts (the preroll's thread): a pipe's open waits
// for its writer there.
bool ReadThroughView(GstElement *appsrc, const QString &fileName) {
  auto *src = reinterpret_cast<GstAppSrc *>(appsrc);
  const std::string path = QFile::encodeName(fileName).toStdString();
  auto source = std::make_unique<TViewSource>();
  int error = 0;
  if (bass::IsRegularFile(path)) {
    if (std::unique_ptr<bass::ByteSource> file = bass::OpenFileSource(path, 0, 0, &error))
      source->view = bass::WithBoundedMetadata(std::move(file));
  } else {
    source->pipe = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (!source->view && source->pipe < 0) {
    Gst.gst_app_src_end_of_stream(src);
    return false;
  }
  if (source->view) {
    Gst.gst_app_src_set_stream_type(src, GST_APP_STREAM_TYPE_RANDOM_ACCESS);
    Gst.gst_app_src_set_size(src, source->view->Size());
  }
  Gst.g_object_set(appsrc, "format", GST_FORMAT_BYTES, "blocksize", guint(ViewBlockBytes), nullptr);
  GstAppSrcCallbacks callbacks{};
  callbacks.need_data = ViewNeedData;
  callbacks.seek_data = ViewSeekData;
  // The source owns the view: it lives while the graph does, abandoned or not.
  Gst.gst_app_src_set_callbacks(src, &callbacks, source.release(),
                                [](gpointer data) { delete static_cast<TViewSource *>(data); });
  return true;
}

// playbin's source for "appsrc://": the file (the closure's name) through
// the view.
void OnFileSourceSetup(GstElement *, GstElement *source, gpointer fileName) {
  ReadThroughView(source, *static_cast<const QString *>(fileName));
}

// MIDI files play with the General MIDI SoundFont, at the level of other
// media: the synthesizer's own gain leaves them about 22 dB quieter.
void OnElementSetup(GstElement *, GstElement *element, gpointer) {
  GstElementFactory *factory = Gst.gst_element_get_factory(element);
  if (!factory || g_strcmp0(GST_OBJECT_NAME(factory), "fluiddec") != 0) return;
  const QByteArray font = DefaultSoundFont().toUtf8();
  if (!font.isEmpty()) Gst.g_object_set(element, "soundfont", font.constData(), nullptr);
  if (Gst.g_object_class_find_property(G_OBJECT_GET_CLASS(element), "synth-gain"))
    Gst.g_object_set(element, "synth-gain", MidiSynthGain, nullptr);
}

GstElement *MakeAudioSink() {
  const QByteArray description = AudioSinkSetting().toUtf8();
  if (description.isEmpty()) return Gst.gst_element_factory_make("autoaudiosink", nullptr);
  GError *error = nullptr;
  GstElement *bin = Gst.gst_parse_bin_from_description(description.constData(), TRUE, &error);
  if (error) g_error_free(error);
  return bin;
}

}  // namespace

// The framework's own AIFF parser now and then stalls or fails on a file it
// read well a moment before (seen as a time-out or "Internal data stream
// error" in about one open of a hundred on a busy machine); the FFmpeg-based
// demuxer reads the same files reliably. It is preferred when present.
static void PreferReliableDemuxers() {
  GstRegistry *registry = Gst.gst_registry_get();
  GstPluginFeature *replacement = Gst.gst_registry_lookup_feature(registry, "avdemux_aiff");
  if (!replacement) return;
  Gst.gst_object_unref(replacement);
  if (GstPluginFeature *parser = Gst.gst_registry_lookup_feature(registry, "aiffparse")) {
    Gst.gst_plugin_feature_set_rank(parser, GST_RANK_NONE);
    Gst.gst_object_unref(parser);
  }
}

// The first start may run on the player's reader thread ahead of need while
// the main thread asks too: one starts it, the other waits for it.
std::mutex &FrameworkStartLock() {
  static std::mutex lock;
  return lock;
}
std::atomic<bool> FrameworkTried{false};

bool MediaFrameworkStarted() { return FrameworkTried; }

bool InitialiseMediaFramework(QString *error) {
  std::lock_guard<std::mutex> held(FrameworkStartLock());
  TFrameworkState &state = FrameworkState();
  if (!state.tried) {
    state.tried = true;
    std::string missing;
    state.ok = LoadFrameworkLibraries(state.coreFileName, &missing);
    if (!state.ok) {
      state.reason = QStringLiteral("The media framework (GStreamer) could not be loaded: ") +
                     QString::fromStdString(missing);
    } else {
      GError *gerror = nullptr;
      state.ok = Gst.gst_init_check(nullptr, nullptr, &gerror);
      if (!state.ok) state.reason = ErrorMessageText(gerror, nullptr);
      if (gerror) g_error_free(gerror);
      if (state.ok) PreferReliableDemuxers();
    }
    FrameworkTried = true;
  }
  if (!state.ok && error) *error = state.reason;
  return state.ok;
}

void ReloadMediaFrameworkForTests(const char *CoreFileName) {
  std::lock_guard<std::mutex> held(FrameworkStartLock());
  FrameworkTried = false;
  FrameworkState() = TFrameworkState{};
  if (CoreFileName) FrameworkState().coreFileName = CoreFileName;
}

void SetAudioSinkDescription(const QString &description) { AudioSinkSetting() = description; }
QString AudioSinkDescription() { return AudioSinkSetting(); }

QString DefaultSoundFont() {
  for (const char *path : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
                           "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/soundfonts/default.sf2"})
    if (QFileInfo(QString::fromLatin1(path)).isFile()) return QString::fromLatin1(path);
  return QString();
}

namespace {
// A graph given up on (the caller's wish or a time-out) while the
// framework's demuxer is deep in an outsized header is left as it is:
// stopping it waits for that demuxer's streaming thread (an MP4 with 100,000
// tag items: minutes), and nothing breaks it off. Its bus drops what comes,
// its pictures go nowhere, and it stays reachable here until its state
// change has come to an end (then its stop is quick) or the process ends.
// With this many left, no further probe or open starts.
constexpr size_t AbandonedGraphLimit = 4;
std::mutex AbandonedLock;
std::vector<GstElement *> &AbandonedGraphs() {
  static auto *abandoned = new std::vector<GstElement *>;
  return *abandoned;
}
// Stops the graphs left whose state change has ended, on the caller's
// thread (a probe's or preroll's, never the main thread), and tells whether
// too many are still left.
bool TooManyGraphsAbandoned() {
  std::vector<GstElement *> settled;
  bool tooMany = false;
  {
    std::lock_guard<std::mutex> held(AbandonedLock);
    auto &abandoned = AbandonedGraphs();
    for (auto at = abandoned.begin(); at != abandoned.end();) {
      if (Gst.gst_element_get_state(*at, nullptr, nullptr, 0) != GST_STATE_CHANGE_ASYNC) {
        settled.push_back(*at);
        at = abandoned.erase(at);
      } else {
        ++at;
      }
    }
    tooMany = abandoned.size() >= AbandonedGraphLimit;
  }
  for (GstElement *pipeline : settled) {
    Gst.gst_element_set_state(pipeline, GST_STATE_NULL);
    Gst.gst_object_unref(pipeline);
  }
  return tooMany;
}
// Takes over the caller's reference.
void AbandonGraph(GstElement *pipeline) {
  if (GstBus *bus = Gst.gst_element_get_bus(pipeline)) {
    Gst.gst_bus_set_flushing(bus, TRUE);
    Gst.gst_object_unref(bus);
  }
  std::lock_guard<std::mutex> held(AbandonedLock);
  AbandonedGraphs().push_back(pipeline);
}

void ParseErrorMessage(GstMessage *message, QString *text, int *code) {
  GError *error = nullptr;
  gchar *debug = nullptr;
  Gst.gst_message_parse_error(message, &error, &debug);
  if (text) *text = ErrorMessageText(error, debug);
  if (code) *code = error ? error->code : 0;
  if (error) g_error_free(error);
  g_free(debug);
}

int64_t BitRateOfTagMessage(GstMessage *message) {
  GstTagList *tags = nullptr;
  Gst.gst_message_parse_tag(message, &tags);
  guint rate = 0;
  if (tags && !Gst.gst_tag_list_get_uint(tags, GST_TAG_BITRATE, &rate))
    Gst.gst_tag_list_get_uint(tags, GST_TAG_NOMINAL_BITRATE, &rate);
  if (tags) Unref(tags);
  return rate;
}

// How a preroll ended, with what its bus told on the way.
struct TPrerollOutcome {
  enum { Ready, Failed, GivenUp } End = GivenUp;
  QString Error;
  int ErrorCode = 0;
  int64_t BitRate = 0;
  bool Ended = false;  // the end of the medium came with the preroll
};

// Sets the graph to paused and reads its bus in 50 ms slices until it has
// prerolled, failed, the time ran out or Cancelled() says so. Any thread.
TPrerollOutcome Preroll(GstElement *pipeline, GstBus *bus, int timeoutMs, const std::function<bool()> &Cancelled) {
  TPrerollOutcome outcome;
  const GstStateChangeReturn change = Gst.gst_element_set_state(pipeline, GST_STATE_PAUSED);
  if (change == GST_STATE_CHANGE_SUCCESS || change == GST_STATE_CHANGE_NO_PREROLL) {
    outcome.End = TPrerollOutcome::Ready;
    return outcome;
  }
  bool failed = change == GST_STATE_CHANGE_FAILURE;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0 || (Cancelled && Cancelled())) {
      outcome.Error = QStringLiteral("The media framework did not answer in time");
      return outcome;
    }
    GstMessage *message = Gst.gst_bus_timed_pop(bus, GstClockTime(std::min<int64_t>(left, 50)) * GST_MSECOND);
    if (!message) {
      // A failed change posts its error; one that posts none fails as it is.
      if (failed) {
        outcome.End = TPrerollOutcome::Failed;
        return outcome;
      }
      continue;
    }
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type == GST_MESSAGE_ERROR) {
      ParseErrorMessage(message, &outcome.Error, &outcome.ErrorCode);
      outcome.End = TPrerollOutcome::Failed;
    } else if (type == GST_MESSAGE_TAG) {
      outcome.BitRate = std::max(outcome.BitRate, BitRateOfTagMessage(message));
    } else if (type == GST_MESSAGE_EOS) {
      outcome.Ended = true;
    } else if (type == GST_MESSAGE_ASYNC_DONE && GST_MESSAGE_SRC(message) == GST_OBJECT_CAST(pipeline) && !failed) {
      outcome.End = TPrerollOutcome::Ready;
    }
    Unref(message);
    if (outcome.End != TPrerollOutcome::GivenUp) return outcome;
  }
}

// Our graphs keep no more tags than they use: a tag event is cut down where
// an element sends it (a probe's to nothing, a played medium's to its bit
// rates), so an outsized title is never copied on by the parsers and
// decoders (each merges the tags it passes) nor gathered into messages.
GstPadProbeReturn DropTagEvent(GstPad *, GstPadProbeInfo *info, gpointer) {
  GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
  return event && GST_EVENT_TYPE(event) == GST_EVENT_TAG ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}
GstPadProbeReturn KeepBitRateTags(GstPad *, GstPadProbeInfo *info, gpointer) {
  GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
  if (!event || GST_EVENT_TYPE(event) != GST_EVENT_TAG) return GST_PAD_PROBE_OK;
  GstTagList *tags = nullptr;
  Gst.gst_event_parse_tag(event, &tags);
  guint rate = 0, nominal = 0;
  const bool hasRate = tags && Gst.gst_tag_list_get_uint(tags, GST_TAG_BITRATE, &rate);
  const bool hasNominal = tags && Gst.gst_tag_list_get_uint(tags, GST_TAG_NOMINAL_BITRATE, &nominal);
  if (!hasRate && !hasNominal) return GST_PAD_PROBE_DROP;
  GstTagList *kept = Gst.gst_tag_list_new_empty();
  if (hasRate) Gst.gst_tag_list_add(kept, GST_TAG_MERGE_REPLACE, GST_TAG_BITRATE, rate, nullptr);
  if (hasNominal) Gst.gst_tag_list_add(kept, GST_TAG_MERGE_REPLACE, GST_TAG_NOMINAL_BITRATE, nominal, nullptr);
  Gst.gst_tag_list_set_scope(kept, Gst.gst_tag_list_get_scope(tags));
  GST_PAD_PROBE_INFO_DATA(info) = Gst.gst_event_new_tag(kept);
  Unref(event);
  return GST_PAD_PROBE_OK;
}
// The pad probe of a graph's tag events rides on its elements' signals.
gboolean CutTagsOnPad(GstElement *, GstPad *pad, gpointer cut) {
  Gst.gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, reinterpret_cast<GstPadProbeCallback>(cut), nullptr,
                        nullptr);
  return TRUE;
}
void CutTagsOnNewPad(GstElement *element, GstPad *pad, gpointer cut) {
  if (GST_PAD_IS_SRC(pad)) CutTagsOnPad(element, pad, cut);
}
void CutTagsOfElement(GstElement *element, GstPadProbeCallback cut) {
  Gst.g_signal_connect_data(element, "pad-added", G_CALLBACK(CutTagsOnNewPad), reinterpret_cast<gpointer>(cut),
                            nullptr, GConnectFlags(0));
  Gst.gst_element_foreach_src_pad(element, CutTagsOnPad, reinterpret_cast<gpointer>(cut));
}
void KeepBitRateTagsOfElement(GstBin *, GstBin *, GstElement *element, gpointer) {
  CutTagsOfElement(element, KeepBitRateTags);
}

// What the probes' graphs let reach their ends, for the tests.
std::atomic<int> ProbeTagEventsAtEnds{0}, ProbeDecodersMade{0};
GstPadProbeReturn CountTagEvent(GstPad *, GstPadProbeInfo *info, gpointer) {
  GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
  if (event && GST_EVENT_TYPE(event) == GST_EVENT_TAG) ++ProbeTagEventsAtEnds;
  return GST_PAD_PROBE_OK;
}
void DropTagsOfElement(GstBin *, GstBin *, GstElement *element, gpointer) {
  CutTagsOfElement(element, DropTagEvent);
  GstElementFactory *factory = Gst.gst_element_get_factory(element);
  const gchar *klass = factory ? Gst.gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
  // decodebin itself is a bin of the decoder class.
  if (klass && strstr(klass, "Decoder") && !strstr(klass, "Bin")) ++ProbeDecodersMade;
}

// decodebin's answer to "autoplug-select" (its enum is not in a public
// header): use the element, or expose the stream as it is.
constexpr int AutoplugTry = 0, AutoplugExpose = 1;
// The probe stops before the decoders: that one is offered says the stream
// can be played, and nothing is decoded (a decoder's pictures of a large
// video cost far more than the answer).
int ExposeBeforeDecoder(GstElement *, GstPad *, GstCaps *, GstElementFactory *factory, gpointer) {
  const gchar *klass = Gst.gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
  return klass && strstr(klass, "Decoder") ? AutoplugExpose : AutoplugTry;
}

// The streams a probe found; written on streaming threads.
struct TProbeStreams {
  GstElement *pipeline;
  std::atomic<bool> audio{false}, video{false};
};
// Each stream decodebin exposes ends in a sink of its own, so the graph
// prerolls; sound counts, and pictures that move (an image/ type counts
// only with a frame rate, as an MJPEG stream has).
void ProbeStreamFound(GstElement *, GstPad *pad, gpointer user) {
  auto *streams = static_cast<TProbeStreams *>(user);
  if (GstCaps *caps = Gst.gst_pad_get_current_caps(pad)) {
    if (const GstStructure *format = Gst.gst_caps_get_structure(caps, 0)) {
      const QByteArray name = Gst.gst_structure_get_name(format);
      gint num = 0, den = 0;
      if (name.startsWith("audio/")) streams->audio = true;
      if (name.startsWith("video/") ||
          (name.startsWith("image/") && Gst.gst_structure_get_fraction(format, "framerate", &num, &den) && num > 0))
        streams->video = true;
    }
    Unref(caps);
  }
  GstElement *sink = Gst.gst_element_factory_make("fakesink", nullptr);
  if (!sink) return;
  Gst.gst_bin_add(reinterpret_cast<GstBin *>(streams->pipeline), sink);
  Gst.gst_element_sync_state_with_parent(sink);
  if (GstPad *input = Gst.gst_element_get_static_pad(sink, "sink")) {
    Gst.gst_pad_add_probe(input, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, CountTagEvent, nullptr, nullptr);
    Gst.gst_pad_link(pad, input);
    Gst.gst_object_unref(input);
  }
}
}  // namespace

TProbeTraceForTests ProbeTraceForTests() { return {ProbeTagEventsAtEnds, ProbeDecodersMade}; }

TMediaProbe ProbeMedia(const QString &fileName, int timeoutMs, const std::function<bool()> &Cancelled) {
  TMediaProbe probe;
  if (!InitialiseMediaFramework() || !QFileInfo(fileName).isFile() || TooManyGraphsAbandoned()) return probe;
  // A graph of our own asks only which streams there are and how long the
  // medium is: the framework's discovery gathers and copies every tag.
  GstElement *pipeline = Gst.gst_pipeline_new(nullptr);
  GstElement *source = Gst.gst_element_factory_make("appsrc", nullptr);
  GstElement *decoder = Gst.gst_element_factory_make("decodebin", nullptr);
  if (!pipeline || !source || !decoder) {
    for (GstElement *e : {pipeline, source, decoder})
      if (e) Gst.gst_object_unref(Gst.gst_object_ref_sink(e));
    return probe;
  }
  pipeline = static_cast<GstElement *>(Gst.gst_object_ref_sink(pipeline));
  // Owned by the graph's signal: it lives while the graph does, abandoned
  // or not.
  auto *streams = new TProbeStreams{pipeline};
  Gst.g_signal_connect_data(pipeline, "deep-element-added", G_CALLBACK(DropTagsOfElement), nullptr, nullptr,
                            GConnectFlags(0));
  ReadThroughView(source, fileName);
  Gst.g_signal_connect_data(decoder, "autoplug-select", G_CALLBACK(ExposeBeforeDecoder), nullptr, nullptr,
                            GConnectFlags(0));
  Gst.g_signal_connect_data(decoder, "pad-added", G_CALLBACK(ProbeStreamFound), streams,
                            [](gpointer data, GClosure *) { delete static_cast<TProbeStreams *>(data); },
                            GConnectFlags(0));
  Gst.gst_bin_add(reinterpret_cast<GstBin *>(pipeline), source);
  Gst.gst_bin_add(reinterpret_cast<GstBin *>(pipeline), decoder);
  GstBus *bus = Gst.gst_element_get_bus(pipeline);
  TPrerollOutcome outcome;
  if (Gst.gst_element_link(source, decoder)) outcome = Preroll(pipeline, bus, timeoutMs, Cancelled);
  else outcome.End = TPrerollOutcome::Failed;
  if (outcome.End == TPrerollOutcome::Ready) {
    probe.HasAudio = streams->audio;
    probe.HasVideo = streams->video;
    probe.Opened = probe.HasAudio || probe.HasVideo;
    gint64 duration = -1;
    if (probe.Opened && Gst.gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration) && duration >= 0)
      probe.DurationNs = duration;
  }
  Gst.gst_object_unref(bus);
  if (outcome.End == TPrerollOutcome::GivenUp) {
    AbandonGraph(pipeline);
  } else {
    Gst.gst_element_set_state(pipeline, GST_STATE_NULL);
    Gst.gst_object_unref(pipeline);
  }
  return probe;
}

TDVDCommandAction DVDCommandAction(TDVDCommand command) {
  switch (command) {
    case TDVDCommand::NextChapter: return {TDVDCommandAction::ChapterStep, 1, 1.0, 0};
    case TDVDCommand::PreviousChapter: return {TDVDCommandAction::ChapterStep, -1, 1.0, 0};
    case TDVDCommand::NormalSpeed: return {TDVDCommandAction::Rate, 0, 1.0, 0};
    case TDVDCommand::FastForward: return {TDVDCommandAction::Rate, 0, 8.0, 0};
    case TDVDCommand::Rewind: return {TDVDCommandAction::Rate, 0, -8.0, 0};
    case TDVDCommand::TitleMenu:
      return {TDVDCommandAction::MenuCommand, 0, 1.0, GST_NAVIGATION_COMMAND_DVD_TITLE_MENU};
    case TDVDCommand::RootMenu:
      return {TDVDCommandAction::MenuCommand, 0, 1.0, GST_NAVIGATION_COMMAND_DVD_ROOT_MENU};
  }
  return {TDVDCommandAction::Rate, 0, 1.0, 0};
}

GstEvent *DVDCommandEvent(TDVDCommand command) {
  const TDVDCommandAction action = DVDCommandAction(command);
  if (action.kind != TDVDCommandAction::MenuCommand) return nullptr;
  if (!InitialiseMediaFramework()) return nullptr;
  return Gst.gst_navigation_event_new_command(GstNavigationCommand(action.navigationCommand));
}

QRect FitPicture(const QSize &Native, const QRect &Area, int AspectMode) {
  if (Native.isEmpty() || Area.isEmpty() || AspectMode == 0) return Area;
  const QSize size = Native.scaled(Area.size(), AspectMode == 2 ? Qt::KeepAspectRatioByExpanding
                                                                 : Qt::KeepAspectRatio);
  return QRect(Area.left() + (Area.width() - size.width()) / 2, Area.top() + (Area.height() - size.height()) / 2,
               size.width(), size.height());
}

QImage ComposePicture(const QImage &Frame, const QSize &DisplaySize, const QSize &Area, int AspectMode) {
  QImage picture(Area, QImage::Format_RGB32);
  picture.fill(Qt::black);
  if (Frame.isNull() || Area.isEmpty()) return picture;
  const QRect target = FitPicture(DisplaySize.isEmpty() ? Frame.size() : DisplaySize, QRect(QPoint(), Area),
                                  AspectMode);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, Frame);
  return picture;
}

QPointF AreaPointToPicture(const QPointF &Point, const QSize &Native, const QRect &Area, int AspectMode) {
  const QRect target = FitPicture(Native, Area, AspectMode);
  if (target.isEmpty() || Native.isEmpty()) return Point;
  return QPointF((Point.x() - target.left()) * Native.width() / target.width(),
                 (Point.y() - target.top()) * Native.height() / target.height());
}

// ---- The graph ----------------------------------------------------------------------------

TMediaGraph::TMediaGraph() {
  busTimer_ = new QTimer(this);
  busTimer_->setInterval(50);
  connect(busTimer_, &QTimer::timeout, this, [this] { PollBus(); });
}

TMediaGraph::~TMediaGraph() { Close(); }

namespace {
// One open's preroll, shared by the caller and the work, which may outlive
// the caller's wait (a road out ends it first).
struct TPrerollJob {
  GstElement *pipeline = nullptr;  // a reference of its own, until the graph takes it
  GstElement *appsink = nullptr;   // the pipeline's
  std::atomic<bool> started{false}, givenUp{false};
  TPrerollOutcome outcome;  // the work's; read once the wait came back done
  // A graph that never left its first state goes at once; one that prerolled
  // for a caller gone, or did not finish, is left (AbandonGraph), its
  // pictures going nowhere.
  void Release() {
    if (!pipeline) return;
    if (started) {
      GstAppSinkCallbacks none{};
      Gst.gst_app_sink_set_callbacks(reinterpret_cast<GstAppSink *>(appsink), &none, nullptr, nullptr);
      AbandonGraph(pipeline);
    } else {
      Gst.gst_object_unref(pipeline);
    }
    pipeline = nullptr;
  }
  ~TPrerollJob() { Release(); }
};
}  // namespace

bool TMediaGraph::Open(const QString &fileName, bool Dvd, QString *error, int timeoutMs) {
  Close();
  QString reason;
  if (!InitialiseMediaFramework(&reason)) {
    if (error) *error = reason;
    return false;
  }
  // A missing file fails with the framework's own message and code, before
  // a graph is made (its source would only find no data).
  if (!Dvd && !QFileInfo::exists(fileName)) {
    gchar *message = Gst.gst_error_get_message(Gst.gst_resource_error_quark(), GST_RESOURCE_ERROR_NOT_FOUND);
    errorText_ = QString::fromUtf8(message);
    errorCode_ = GST_RESOURCE_ERROR_NOT_FOUND;
    g_free(message);
    if (error) *error = errorText_;
    return false;
  }
  GstElement *playbin = Gst.gst_element_factory_make("playbin", nullptr);
  GstElement *appsink = Gst.gst_element_factory_make("appsink", nullptr);
  GstElement *audioSink = MakeAudioSink();
  if (!playbin || !appsink || !audioSink) {
    for (GstElement *e : {playbin, appsink, audioSink})
      if (e) Gst.gst_object_unref(e);
    if (error) *error = QStringLiteral("The media framework's playback elements are missing");
    return false;
  }
  dvd_ = Dvd;
  ended_ = false;
  errorText_.clear();
  errorCode_ = 0;
  bitRate_ = 0;
  framesDelivered_ = 0;
  lastFrame_ = QImage();
  displaySize_ = QSize();

  GstCaps *caps = Gst.gst_caps_from_string("video/x-raw,format=BGRx");
  Gst.g_object_set(appsink, "caps", caps, "max-buffers", 2u, "drop", TRUE, "sync", TRUE, nullptr);
  Unref(caps);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_preroll = OnNewPreroll;
  callbacks.new_sample = OnNewSample;
  Gst.gst_app_sink_set_callbacks(reinterpret_cast<GstAppSink *>(appsink), &callbacks, this, nullptr);

  GstElement *panorama = Gst.gst_element_factory_make("audiopanorama", nullptr);
  guint flags = PlayFlagVideo | PlayFlagAudio | PlayFlagSoftVolume | PlayFlagDeinterlace | PlayFlagSoftColorbalance;
  Gst.g_object_set(playbin, "video-sink", appsink, "audio-sink", audioSink, "flags", flags, nullptr);
  if (panorama) Gst.g_object_set(playbin, "audio-filter", panorama, nullptr);
  Gst.g_signal_connect_data(playbin, "element-setup", G_CALLBACK(OnElementSetup), nullptr, nullptr,
                            GConnectFlags(0));
  Gst.g_signal_connect_data(playbin, "deep-element-added", G_CALLBACK(KeepBitRateTagsOfElement), nullptr, nullptr,
                            GConnectFlags(0));

  gchar *uri = nullptr;
  if (Dvd) {
    dvdFolder_ = QFileInfo(fileName).absolutePath();
    uri = g_strdup("dvd://");
    Gst.g_signal_connect_data(playbin, "source-setup", G_CALLBACK(OnSourceSetup),
                          g_strdup(QFile::encodeName(dvdFolder_).constData()),
                          [](gpointer data, GClosure *) { g_free(data); }, GConnectFlags(0));
  } else {
    // The file is read through the view (ReadThroughView), never by name.
    uri = g_strdup("appsrc://");
    Gst.g_signal_connect_data(playbin, "source-setup", G_CALLBACK(OnFileSourceSetup),
                              new QString(QFileInfo(fileName).absoluteFilePath()),
                              [](gpointer data, GClosure *) { delete static_cast<QString *>(data); }, GConnectFlags(0));
  }
  Gst.g_object_set(playbin, "uri", uri, nullptr);
  g_free(uri);

  // The preroll reads the file (a demuxer may take long over an outsized
  // header): it runs where the caller says, the main thread waiting in its
  // event loop meanwhile. The graph becomes this one's only once it is ready.
  auto job = std::make_shared<TPrerollJob>();
  job->pipeline = static_cast<GstElement *>(Gst.gst_object_ref_sink(playbin));
  job->appsink = appsink;
  auto work = [job, timeoutMs, Cancelled = Cancelled] {
    if (TooManyGraphsAbandoned()) {
      job->outcome.End = TPrerollOutcome::Failed;
      job->outcome.Error = QStringLiteral("The media framework is still busy with earlier files");
      return;  // the graph never started: it goes with the job
    }
    job->started = true;
    GstBus *bus = Gst.gst_element_get_bus(job->pipeline);
    job->outcome = Preroll(job->pipeline, bus, timeoutMs, [&job, &Cancelled] {
      return job->givenUp || (Cancelled && Cancelled());
    });
    Gst.gst_object_unref(bus);
    if (job->outcome.End == TPrerollOutcome::Failed) {
      // The failure stopped its streams: the stop is quick.
      Gst.gst_element_set_state(job->pipeline, GST_STATE_NULL);
      Gst.gst_object_unref(job->pipeline);
      job->pipeline = nullptr;
    } else if (job->outcome.End == TPrerollOutcome::GivenUp) {
      job->Release();
    }
  };
  const bool waited = WaitElsewhere ? WaitElsewhere(work) : (work(), true);
  if (!waited) {
    job->givenUp = true;
    if (error) *error = QStringLiteral("The wait for the media framework was ended");
    return false;
  }
  const TPrerollOutcome &outcome = job->outcome;
  errorText_ = outcome.Error;
  errorCode_ = outcome.ErrorCode;
  if (outcome.End != TPrerollOutcome::Ready) {
    if (error) *error = errorText_.isEmpty() ? QStringLiteral("The file could not be opened") : errorText_;
    return false;
  }
  pipeline_ = job->pipeline;
  job->pipeline = nullptr;
  panorama_ = panorama;
  bus_ = Gst.gst_element_get_bus(pipeline_);
  bitRate_ = outcome.BitRate;
  ended_ = outcome.Ended;
  busTimer_->start();
  return true;
}

bool TMediaGraph::RunWaiting(const std::function<bool(GstElement *pipeline)> &Work) {
  if (!pipeline_) return false;
  // The work keeps the graph alive: a road out may close it meanwhile.
  auto pipeline = std::shared_ptr<GstElement>(static_cast<GstElement *>((Gst.g_object_ref)(pipeline_)),
                                              [](GstElement *p) { Gst.gst_object_unref(p); });
  auto result = std::make_shared<bool>(false);
  auto work = [pipeline, result, Work] { *result = Work(pipeline.get()); };
  if (WaitElsewhere ? !WaitElsewhere(work) : (work(), false)) return false;
  return *result;
}

void TMediaGraph::Close() {
  if (busTimer_) busTimer_->stop();
  if (pipeline_) {
    Gst.gst_element_set_state(pipeline_, GST_STATE_NULL);
    Gst.gst_object_unref(pipeline_);
    pipeline_ = nullptr;
  }
  if (bus_) {
    Gst.gst_object_unref(bus_);
    bus_ = nullptr;
  }
  panorama_ = nullptr;  // owned by the graph
  std::lock_guard<std::mutex> lock(frameMutex_);
  pendingFrame_ = QImage();
}

bool TMediaGraph::Play() {
  if (!pipeline_) return false;
  ended_ = false;
  return Gst.gst_element_set_state(pipeline_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

bool TMediaGraph::Pause() {
  if (!pipeline_) return false;
  pausePosted_ = false;
  return Gst.gst_element_set_state(pipeline_, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE;
}

// A flushing seek to where the graph stands makes every sink preroll anew,
// and a prerolled sink waits for play.
void TMediaGraph::PauseAgain() {
  // Left set until the next pause: once per pause is enough, and a medium
  // that draws while paused by its nature (a menu) is not sought over and over.
  if (!pipeline_ || GST_STATE_TARGET(pipeline_) != GST_STATE_PAUSED) return;
  gint64 position = 0;
  if (!Gst.gst_element_query_position(pipeline_, GST_FORMAT_TIME, &position)) return;
  // A demuxer that reads by itself seeks on the caller's thread, after its
  // own read: as every seek, through WaitElsewhere.
  RunWaiting([position](GstElement *pipeline) {
    return bool(Gst.gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                            GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), position));
  });
}

namespace {
// Waits in 50 ms slices until the graph's state change has completed, at
// most timeoutMs or until Cancelled() (then ASYNC).
GstStateChangeReturn SettleState(GstElement *pipeline, int timeoutMs, const std::function<bool()> &Cancelled) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const GstStateChangeReturn state = Gst.gst_element_get_state(pipeline, nullptr, nullptr, 50 * GST_MSECOND);
    if (state != GST_STATE_CHANGE_ASYNC || std::chrono::steady_clock::now() >= deadline ||
        (Cancelled && Cancelled()))
      return state;
  }
}
}  // namespace

bool TMediaGraph::Stop() {
  if (!pipeline_) return false;
  if (Gst.gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) return false;
  return RunWaiting([Cancelled = Cancelled](GstElement *pipeline) {
    SettleState(pipeline, 2000, Cancelled);
    return bool(Gst.gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH), 0));
  });
}

bool TMediaGraph::Seek(int64_t positionNs, int timeoutMs) {
  if (!pipeline_) return false;
  ended_ = false;
  // A seek right after a state change waits for that change first; the
  // flushing seek then prerolls anew, which the second wait sees through.
  return RunWaiting([positionNs, timeoutMs, Cancelled = Cancelled](GstElement *pipeline) {
    SettleState(pipeline, timeoutMs, Cancelled);
    if (!Gst.gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                     GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                     std::max<int64_t>(positionNs, 0)))
      return false;
    const GstStateChangeReturn settled = SettleState(pipeline, timeoutMs, Cancelled);
    return settled == GST_STATE_CHANGE_SUCCESS || settled == GST_STATE_CHANGE_NO_PREROLL;
  });
}

bool TMediaGraph::SetRate(double rate) {
  if (!pipeline_) return false;
  gint64 position = 0;
  if (!Gst.gst_element_query_position(pipeline_, GST_FORMAT_TIME, &position)) position = 0;
  return RunWaiting([rate, position](GstElement *pipeline) {
    const GstSeekFlags flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    return bool(rate >= 0 ? Gst.gst_element_seek(pipeline, rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET,
                                                 position, GST_SEEK_TYPE_NONE, 0)
                          : Gst.gst_element_seek(pipeline, rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, 0,
                                                 GST_SEEK_TYPE_SET, position));
  });
}

bool TMediaGraph::StepChapter(int step) {
  if (!pipeline_) return false;
  const GstFormat chapter = Gst.gst_format_get_by_nick("chapter");
  if (chapter == GST_FORMAT_UNDEFINED) return false;
  gint64 current = 0;
  if (!Gst.gst_element_query_position(pipeline_, chapter, &current)) return false;
  return RunWaiting([chapter, target = std::max<gint64>(current + step, 0)](GstElement *pipeline) {
    return bool(Gst.gst_element_seek_simple(pipeline, chapter, GST_SEEK_FLAG_FLUSH, target));
  });
}

bool TMediaGraph::SendDVDCommand(TDVDCommand command) {
  if (!pipeline_) return false;
  const TDVDCommandAction action = DVDCommandAction(command);
  switch (action.kind) {
    case TDVDCommandAction::ChapterStep: return StepChapter(action.chapterStep);
    case TDVDCommandAction::Rate:
      if (command == TDVDCommand::NormalSpeed) Play();
      return SetRate(action.rate);
    case TDVDCommandAction::MenuCommand: return Gst.gst_element_send_event(pipeline_, DVDCommandEvent(command));
  }
  return false;
}

bool TMediaGraph::SendPointerMove(double x, double y) {
  if (!pipeline_) return false;
  return Gst.gst_element_send_event(pipeline_,
                                    Gst.gst_navigation_event_new_mouse_move(x, y, GST_NAVIGATION_MODIFIER_NONE));
}

bool TMediaGraph::SendPointerRelease(double x, double y) {
  if (!pipeline_) return false;
  return Gst.gst_element_send_event(
      pipeline_, Gst.gst_navigation_event_new_mouse_button_release(1, x, y, GST_NAVIGATION_MODIFIER_NONE));
}

int64_t TMediaGraph::DurationNs() {
  gint64 duration = -1;
  if (!pipeline_ || !Gst.gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &duration)) return -1;
  return duration;
}

int64_t TMediaGraph::PositionNs() {
  PollBus();
  gint64 position = -1;
  if (!pipeline_ || !Gst.gst_element_query_position(pipeline_, GST_FORMAT_TIME, &position)) return -1;
  return position;
}

int64_t TMediaGraph::BitRate() {
  PollBus();
  return bitRate_;
}

void TMediaGraph::SetVolume(double linear) {
  if (pipeline_) Gst.g_object_set(pipeline_, "volume", std::clamp(linear, 0.0, 10.0), nullptr);
}

void TMediaGraph::SetBalance(double pan) {
  if (panorama_) Gst.g_object_set(panorama_, "panorama", gfloat(std::clamp(pan, -1.0, 1.0)), nullptr);
}

int TMediaGraph::AudioSampleRate() {
  // Only the playing bin hands out its sound pads; a DVD bin reports none.
  if (!pipeline_ || !Gst.g_signal_lookup("get-audio-pad", G_OBJECT_TYPE(pipeline_))) return 0;
  GstPad *pad = nullptr;
  Gst.g_signal_emit_by_name(pipeline_, "get-audio-pad", 0, &pad);
  if (!pad) return 0;
  gint rate = 0;
  if (GstCaps *caps = Gst.gst_pad_get_current_caps(pad)) {
    if (const GstStructure *format = Gst.gst_caps_get_structure(caps, 0))
      Gst.gst_structure_get_int(format, "rate", &rate);
    Unref(caps);
  }
  Gst.gst_object_unref(pad);
  return rate;
}

bool TMediaGraph::HasVideo() {
  if (!pipeline_) return false;
  gint videoStreams = 0;
  Gst.g_object_get(pipeline_, "n-video", &videoStreams, nullptr);
  return videoStreams > 0;
}

QSize TMediaGraph::VideoSize() {
  std::lock_guard<std::mutex> lock(frameMutex_);
  return lastFrame_.isNull() ? pendingFrame_.size() : lastFrame_.size();
}

QSize TMediaGraph::DisplaySize() {
  std::lock_guard<std::mutex> lock(frameMutex_);
  return displaySize_;
}

bool TMediaGraph::Ended() {
  PollBus();
  return ended_;
}

QImage TMediaGraph::LastFrame() const {
  std::lock_guard<std::mutex> lock(frameMutex_);
  return lastFrame_;
}

void TMediaGraph::PollBus() {
  if (!bus_) return;
  const bool wasEnded = ended_;
  while (GstMessage *message = Gst.gst_bus_pop(bus_)) {
    HandleMessage(message);
    Unref(message);
  }
  if (!wasEnded && ended_ && Finished) Finished();
}

void TMediaGraph::HandleMessage(void *opaque) {
  GstMessage *message = static_cast<GstMessage *>(opaque);
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS: ended_ = true; break;
    case GST_MESSAGE_ERROR: {
      QString text;
      int code = 0;
      ParseErrorMessage(message, &text, &code);
      if (errorText_.isEmpty()) {
        errorText_ = text;
        errorCode_ = code;
      }
      ended_ = true;
      break;
    }
    case GST_MESSAGE_TAG: bitRate_ = std::max(bitRate_, BitRateOfTagMessage(message)); break;
    default: break;
  }
}

void TMediaGraph::TakeSample(void *opaque, bool Rendered) {
  // A pause that lands just after a flushing seek, while the picture sink is
  // still drawing the picture it prerolled on, leaves that sink counting
  // itself paused yet drawing on at the clock's pace. A picture drawn under a
  // graph that has settled paused is that case: it is paused again.
  if (Rendered && GST_STATE_TARGET(pipeline_) == GST_STATE_PAUSED) {
    GstState current = GST_STATE_VOID_PENDING, pending = GST_STATE_VOID_PENDING;
    Gst.gst_element_get_state(pipeline_, &current, &pending, 0);
    if (current == GST_STATE_PAUSED && pending == GST_STATE_VOID_PENDING && !pausePosted_.exchange(true))
      QMetaObject::invokeMethod(this, [this] { PauseAgain(); }, Qt::QueuedConnection);
  }
  GstSample *sample = static_cast<GstSample *>(opaque);
  GstBuffer *buffer = Gst.gst_sample_get_buffer(sample);
  GstCaps *caps = Gst.gst_sample_get_caps(sample);
  GstVideoInfo info;
  if (!buffer || !caps || !Gst.gst_video_info_from_caps(&info, caps)) return;
  GstVideoFrame frame;
  if (!Gst.gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) return;
  const int width = GST_VIDEO_FRAME_WIDTH(&frame), height = GST_VIDEO_FRAME_HEIGHT(&frame);
  const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
  const uchar *pixels = static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    memcpy(image.scanLine(y), pixels + qsizetype(y) * stride, size_t(width) * 4);
  Gst.gst_video_frame_unmap(&frame);
  const int parN = std::max(GST_VIDEO_INFO_PAR_N(&info), 1), parD = std::max(GST_VIDEO_INFO_PAR_D(&info), 1);
  const QSize display(int(int64_t(width) * parN / parD), height);
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(frameMutex_);
    pendingFrame_ = image;
    displaySize_ = display;
    post = !deliveryPosted_;
    deliveryPosted_ = true;
  }
  if (post) QMetaObject::invokeMethod(this, [this] { DeliverFrame(); }, Qt::QueuedConnection);
}

void TMediaGraph::DeliverFrame() {
  QImage frame;
  {
    std::lock_guard<std::mutex> lock(frameMutex_);
    deliveryPosted_ = false;
    frame = pendingFrame_;
    pendingFrame_ = QImage();
    if (!frame.isNull()) lastFrame_ = frame;
  }
  if (frame.isNull()) return;
  ++framesDelivered_;
  if (FrameReady) FrameReady(frame);
}

}  // namespace mediagraph

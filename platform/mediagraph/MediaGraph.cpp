#include "MediaGraph.h"
#include "MediaGraphTestHooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTimer>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <gst/video/navigation.h>
#include <gst/video/video.h>

#include "LazyLibrary.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>
#include <chrono>
#include <cmath>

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
  X(gst_element_send_event) X(gst_element_set_state) X(gst_filename_to_uri) X(gst_format_get_by_nick)         \
  X(gst_message_parse_error) X(gst_message_parse_tag) X(gst_mini_object_unref) X(gst_object_ref_sink)         \
  X(gst_object_unref) X(gst_pad_get_current_caps) X(gst_parse_bin_from_description) X(gst_sample_get_buffer)  \
  X(gst_sample_get_caps) X(gst_structure_get_int) X(gst_tag_list_get_uint) X(gst_registry_get)                \
  X(gst_registry_lookup_feature) X(gst_plugin_feature_set_rank)                                                \
  /* gstapp */                                                                                                 \
  X(gst_app_sink_pull_preroll) X(gst_app_sink_pull_sample) X(gst_app_sink_set_callbacks)                       \
  /* gstpbutils */                                                                                             \
  X(gst_discoverer_new) X(gst_discoverer_start) X(gst_discoverer_stop) X(gst_discoverer_discover_uri_async)    \
  X(gst_discoverer_info_get_result)                                                                            \
  X(gst_discoverer_info_get_audio_streams) X(gst_discoverer_info_get_video_streams)                            \
  X(gst_discoverer_info_get_duration) X(gst_discoverer_stream_info_list_free) X(gst_discoverer_video_info_is_image) \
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
                                         {"libgstpbutils-1.0.so.0"}, {"libgstvideo-1.0.so.0"}},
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
// One probe's answer, written by the discoverer's signals on the probing
// thread's own main context.
struct TDiscovery {
  GstDiscovererInfo *info = nullptr;
  bool finished = false;
};
void OnDiscovered(GstDiscoverer *, GstDiscovererInfo *info, GError *, gpointer user) {
  auto *discovery = static_cast<TDiscovery *>(user);
  // g_object_ref is also a macro: the parentheses call the loaded function.
  if (!discovery->info && info) discovery->info = static_cast<GstDiscovererInfo *>((Gst.g_object_ref)(info));
}
void OnFinished(GstDiscoverer *, gpointer user) { static_cast<TDiscovery *>(user)->finished = true; }
gboolean KeepNothing(gpointer) { return G_SOURCE_REMOVE; }

// A discovery given up on (the caller's wish or our time-out) is left as it
// is: stopping it waits for the demuxer's streaming thread, and a demuxer
// deep in an outsized header (an MP4 with 100,000 tag items: minutes)
// cannot be broken off. Its answers arrive only on its own main context,
// which nobody looks at again, so they touch nothing; it stays reachable
// here until the process ends. The time-out is ours for the same reason: the
// discoverer's own one stops the pipeline on this thread. With this many
// left, no further probe starts (nothing found).
constexpr size_t AbandonedDiscoveryLimit = 4;
struct TAbandonedDiscovery {
  GstDiscoverer *discoverer;
  std::unique_ptr<TDiscovery> discovery;
};
std::mutex AbandonedLock;
std::vector<TAbandonedDiscovery> &AbandonedDiscoveries() {
  static auto *abandoned = new std::vector<TAbandonedDiscovery>;
  return *abandoned;
}
}  // namespace

TMediaProbe ProbeMedia(const QString &fileName, int timeoutMs, const std::function<bool()> &Cancelled) {
  TMediaProbe probe;
  if (!InitialiseMediaFramework() || !QFileInfo(fileName).isFile()) return probe;
  {
    std::lock_guard<std::mutex> held(AbandonedLock);
    if (AbandonedDiscoveries().size() >= AbandonedDiscoveryLimit) return probe;
  }
  gchar *uri = Gst.gst_filename_to_uri(QFile::encodeName(fileName).constData(), nullptr);
  if (!uri) return probe;
  // The discovery runs on a main context of this thread's own, looked at
  // every 50 ms, so that a caller that gives up (a road out of the program)
  // stops it at once rather than after the time-out.
  GMainContext *context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GError *error = nullptr;
  // The largest the discoverer takes (an hour; a larger one is refused and
  // its default of 15 s used): our own time-out below comes first.
  GstDiscoverer *discoverer = Gst.gst_discoverer_new(3600 * GST_SECOND, &error);
  if (error) g_error_free(error);
  auto owned = std::make_unique<TDiscovery>();
  TDiscovery &discovery = *owned;
  if (discoverer) {
    Gst.g_signal_connect_data(discoverer, "discovered", G_CALLBACK(OnDiscovered), &discovery, nullptr, GConnectFlags(0));
    Gst.g_signal_connect_data(discoverer, "finished", G_CALLBACK(OnFinished), &discovery, nullptr, GConnectFlags(0));
    Gst.gst_discoverer_start(discoverer);
    bool givenUp = false;
    if (Gst.gst_discoverer_discover_uri_async(discoverer, uri)) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
      while (!discovery.finished &&
             !(givenUp = (Cancelled && Cancelled()) || std::chrono::steady_clock::now() >= deadline)) {
        GSource *tick = g_timeout_source_new(50);
        g_source_set_callback(tick, KeepNothing, nullptr, nullptr);
        g_source_attach(tick, context);
        g_main_context_iteration(context, TRUE);
        g_source_destroy(tick);
        g_source_unref(tick);
      }
    }
    if (givenUp) {
      std::lock_guard<std::mutex> held(AbandonedLock);
      AbandonedDiscoveries().push_back({discoverer, std::move(owned)});
      g_free(uri);
      g_main_context_pop_thread_default(context);
      g_main_context_unref(context);
      return probe;
    }
    Gst.gst_discoverer_stop(discoverer);
    Gst.g_object_unref(discoverer);
  }
  GstDiscovererInfo *info = discovery.finished ? discovery.info : nullptr;
  if (info && Gst.gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
    GList *audio = Gst.gst_discoverer_info_get_audio_streams(info);
    GList *video = Gst.gst_discoverer_info_get_video_streams(info);
    probe.HasAudio = audio != nullptr;
    for (GList *s = video; s; s = s->next)
      if (!Gst.gst_discoverer_video_info_is_image(static_cast<GstDiscovererVideoInfo *>(s->data)))
        probe.HasVideo = true;
    Gst.gst_discoverer_stream_info_list_free(audio);
    Gst.gst_discoverer_stream_info_list_free(video);
    probe.Opened = probe.HasAudio || probe.HasVideo;
    const GstClockTime duration = Gst.gst_discoverer_info_get_duration(info);
    if (GST_CLOCK_TIME_IS_VALID(duration)) probe.DurationNs = int64_t(duration);
  }
  if (discovery.info) Gst.g_object_unref(discovery.info);
  g_free(uri);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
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

bool TMediaGraph::Open(const QString &fileName, bool Dvd, QString *error, int timeoutMs) {
  Close();
  QString reason;
  if (!InitialiseMediaFramework(&reason)) {
    if (error) *error = reason;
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

  panorama_ = Gst.gst_element_factory_make("audiopanorama", nullptr);
  guint flags = PlayFlagVideo | PlayFlagAudio | PlayFlagSoftVolume | PlayFlagDeinterlace | PlayFlagSoftColorbalance;
  Gst.g_object_set(playbin, "video-sink", appsink, "audio-sink", audioSink, "flags", flags, nullptr);
  if (panorama_) Gst.g_object_set(playbin, "audio-filter", panorama_, nullptr);
  Gst.g_signal_connect_data(playbin, "element-setup", G_CALLBACK(OnElementSetup), nullptr, nullptr,
                            GConnectFlags(0));

  gchar *uri = nullptr;
  if (Dvd) {
    dvdFolder_ = QFileInfo(fileName).absolutePath();
    uri = g_strdup("dvd://");
    Gst.g_signal_connect_data(playbin, "source-setup", G_CALLBACK(OnSourceSetup),
                          g_strdup(QFile::encodeName(dvdFolder_).constData()),
                          [](gpointer data, GClosure *) { g_free(data); }, GConnectFlags(0));
  } else {
    uri = Gst.gst_filename_to_uri(QFile::encodeName(QFileInfo(fileName).absoluteFilePath()).constData(), nullptr);
  }
  Gst.g_object_set(playbin, "uri", uri, nullptr);
  g_free(uri);

  pipeline_ = static_cast<GstElement *>(Gst.gst_object_ref_sink(playbin));
  bus_ = Gst.gst_element_get_bus(pipeline_);
  const GstStateChangeReturn result = Gst.gst_element_set_state(pipeline_, GST_STATE_PAUSED);
  bool ok = result != GST_STATE_CHANGE_FAILURE;
  if (ok && result == GST_STATE_CHANGE_ASYNC) ok = WaitForAsyncDone(timeoutMs, &reason);
  if (ok && result == GST_STATE_CHANGE_NO_PREROLL) ok = true;
  if (!ok) {
    if (reason.isEmpty()) {
      PollBus();
      reason = errorText_.isEmpty() ? QStringLiteral("The file could not be opened") : errorText_;
    }
    if (error) *error = reason;
    Close();
    return false;
  }
  busTimer_->start();
  return true;
}

// Reads the bus until the graph finished changing state, failed, or the
// time ran out (counted as a failure: nothing may wait for ever).
bool TMediaGraph::WaitForAsyncDone(int timeoutMs, QString *error) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      if (error) *error = QStringLiteral("The media framework did not answer in time");
      return false;
    }
    GstMessage *message = Gst.gst_bus_timed_pop(bus_, GstClockTime(left.count()) * GST_MSECOND);
    if (!message) continue;
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    HandleMessage(message);
    Unref(message);
    if (type == GST_MESSAGE_ASYNC_DONE) return true;
    if (type == GST_MESSAGE_ERROR) {
      if (error) *error = errorText_;
      return false;
    }
  }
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
  Gst.gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                              position);
}

bool TMediaGraph::Stop() {
  if (!pipeline_) return false;
  if (Gst.gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) return false;
  Gst.gst_element_get_state(pipeline_, nullptr, nullptr, 2 * GST_SECOND);
  return Gst.gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH), 0);
}

bool TMediaGraph::Seek(int64_t positionNs, int timeoutMs) {
  if (!pipeline_) return false;
  // A seek right after a state change waits for that change first.
  Gst.gst_element_get_state(pipeline_, nullptr, nullptr, GstClockTime(timeoutMs) * GST_MSECOND);
  if (!Gst.gst_element_seek_simple(pipeline_, GST_FORMAT_TIME,
                               GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                               std::max<int64_t>(positionNs, 0)))
    return false;
  ended_ = false;
  return WaitForAsyncDone(timeoutMs, nullptr);
}

bool TMediaGraph::SetRate(double rate) {
  if (!pipeline_) return false;
  gint64 position = 0;
  if (!Gst.gst_element_query_position(pipeline_, GST_FORMAT_TIME, &position)) position = 0;
  const GstSeekFlags flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
  const bool ok = rate >= 0 ? Gst.gst_element_seek(pipeline_, rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET,
                                                   position, GST_SEEK_TYPE_NONE, 0)
                            : Gst.gst_element_seek(pipeline_, rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, 0,
                                                   GST_SEEK_TYPE_SET, position);
  return ok;
}

bool TMediaGraph::StepChapter(int step) {
  if (!pipeline_) return false;
  const GstFormat chapter = Gst.gst_format_get_by_nick("chapter");
  if (chapter == GST_FORMAT_UNDEFINED) return false;
  gint64 current = 0;
  if (!Gst.gst_element_query_position(pipeline_, chapter, &current)) return false;
  return Gst.gst_element_seek_simple(pipeline_, chapter, GST_SEEK_FLAG_FLUSH,
                                     std::max<gint64>(current + step, 0));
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
      GError *error = nullptr;
      gchar *debug = nullptr;
      Gst.gst_message_parse_error(message, &error, &debug);
      if (errorText_.isEmpty()) {
        errorText_ = ErrorMessageText(error, debug);
        errorCode_ = error ? error->code : 0;
      }
      if (error) g_error_free(error);
      g_free(debug);
      ended_ = true;
      break;
    }
    case GST_MESSAGE_TAG: {
      GstTagList *tags = nullptr;
      Gst.gst_message_parse_tag(message, &tags);
      guint rate = 0;
      if (tags && (Gst.gst_tag_list_get_uint(tags, GST_TAG_BITRATE, &rate) ||
                   Gst.gst_tag_list_get_uint(tags, GST_TAG_NOMINAL_BITRATE, &rate)))
        bitRate_ = std::max<int64_t>(bitRate_, rate);
      if (tags) Unref(tags);
      break;
    }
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

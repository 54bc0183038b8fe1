// The whole program under an X server: files given on the command line and
// by a later start show in the playlist window with the titles of their
// tags. The program runs from a copy of the build's program folder; it
// reports what it does through VELMAP5_TEST_EVENT_LOG, and the playlist it
// saves at close shows what the window read.
#include "core/IniFile.h"
#include "core/Settings.h"
#include "core/ProgramPaths.h"
#include "core/UserPrompts.h"
#include "engine/BassCD.h"
#include "engine/EngineApi.h"
#include "plugins/PlaylistEntry.h"
#include "skin/DefaultSkin.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinLoading.h"
#include "skin/SkinWindow.h"
#include "skin/SkinState.h"
#include "support/BuiltInSkinRects.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

using testutil::ReadFile;

namespace {

// Runs the built program as a separate process under a real X server and checks the playlist
// behaviour from outside. The fixture copies the program folder into a temporary root and starts
// processes with a shared event log. The tests wait on that log, read the playlist file saved at
// close and find the program's windows by PID and title. The XdndSource helper performs
// drag-and-drop and screen grabs over its own X connection, and xdotool drives the real pointer
// and keys. Each process is given the same limit of 60000 ms for start, wait and finish.
constexpr int ProcessWaitMs = 60000;

// Each test gets a fresh temporary root holding "runtime", "events.log" and the "program" copy, so
// settings and playlist files written by one test never reach another.
class PlaylistProcess : public ::testing::Test {
protected:
  void SetUp() override {
    // The test is skipped rather than failed on machines without a display, because every process
    // is started on the xcb platform.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X server (DISPLAY is not set)";
    ASSERT_TRUE(root_.isValid());
    ASSERT_TRUE(QDir(root_.path()).mkpath(QStringLiteral("runtime")));
    // The runtime folder is limited to owner access, as Qt expects of XDG_RUNTIME_DIR.
    QFile::setPermissions(root_.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    logPath_ = root_.filePath(QStringLiteral("events.log"));
    program_ = root_.filePath(QStringLiteral("program"));
    // The executable, its libraries and the input plug-ins.
    ASSERT_TRUE(testutil::CopyProgramFolder(program_, true));
  }
  // Any process a test left running, for example after a failed ASSERT, is killed here so that it
  // cannot outlive the temporary root it runs from.
  void TearDown() override {
    for (auto &p : processes_) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(ProcessWaitMs);
      }
    }
  }

  // Writes a one-second 440 Hz tone at name under the root, with artist and title tags. Parent
  // folders such as "in/" are created first. The path is returned even when making the tone fails;
  // that failure is recorded only as a non-fatal EXPECT.
  QString MakeTaggedMp3(const QString &name, const QString &artist, const QString &title) {
    const QString path = root_.filePath(name);
    EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    EXPECT_TRUE(testutil::MakeTone(path, 440, 1.0,
                                   {QStringLiteral("-metadata"), QStringLiteral("artist=") + artist,
                                    QStringLiteral("-metadata"), QStringLiteral("title=") + title}));
    return path;
  }

  // Starts the program copy with args and owns the QProcess in processes_, so the returned pointer
  // stays valid until the fixture is destroyed. Every process writes to the same event log, and
  // lines are told apart by PID.
  QProcess *Start(const QStringList &args, const QStringList &extraEnvironment = {}) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Each extra entry is split at its first '=', so "A=b=c" sets A to "b=c". The fixed variables
    // are inserted after these and take precedence.
    for (const QString &pair : extraEnvironment) env.insert(pair.section('=', 0, 0), pair.section('=', 1));
    // The xcb platform is forced so that the windows are real X windows that XdndSource and
    // xdotool can find. The dummy audio driver keeps playback from needing a sound device.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root_.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("VELMAP5_TEST_EVENT_LOG"), logPath_);
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(root_.path());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(program_ + QStringLiteral("/velmap5"), args);
    EXPECT_TRUE(process->waitForStarted(ProcessWaitMs));
    // The PID is stored as a property because QProcess::processId() returns 0 once the process has
    // ended, while Events must still match that process's log lines afterwards.
    process->setProperty("pid", process->processId());
    processes_.push_back(std::move(process));
    return processes_.back().get();
  }

  // The details of one process's events of a kind, in order.
  QStringList Events(QProcess *process, const QString &event) const {
    QStringList details;
    // Log lines read "<pid> <event>" or "<pid> <event> <detail>". For pid 1234 and event
    // "converted", the line "1234 converted /a.mp3" yields "/a.mp3" and a bare "1234 converted"
    // yields "". "1234 not-converted …" does not match, because the prefix starts with the PID.
    // The whole log is read again on each call.
    const QString prefix = QString::number(process->property("pid").toLongLong()) + QLatin1Char(' ') + event;
    for (const QString &line : QString::fromUtf8(ReadFile(logPath_)).split(QLatin1Char('\n')))
      if (line == prefix || line.startsWith(prefix + QLatin1Char(' '))) details.append(line.mid(prefix.size() + 1));
    return details;
  }
  // Polls done every 50 ms for up to ProcessWaitMs, which is about 1200 rounds. If the process has
  // ended, done is checked one last time and its answer is returned, so a condition already
  // written to the log before exit still counts.
  bool WaitFor(QProcess *process, const std::function<bool()> &done) {
    for (int waited = 0; waited < ProcessWaitMs; waited += 50) {
      if (done()) return true;
      if (process->waitForFinished(50) || process->state() == QProcess::NotRunning) return done();
    }
    return false;
  }
  // Asks the process to quit with terminate(), not kill(), so the program takes its normal close
  // path. It returns the exit code, or -1 after a timeout or a crash.
  int CloseNormally(QProcess *process) {
    process->terminate();
    if (!process->waitForFinished(ProcessWaitMs)) return -1;
    return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
  }

  // A first start writes the settings file with the first-start layout;
  // then the given settings are put into it.
  void PrepareSettings(const QList<QPair<QString, QString>> &settings) {
    // The start with no arguments must reach first-show-done and close with code 0 so that the
    // settings file exists before it is edited. Tests therefore call this before starting the
    // player they examine.
    QProcess *first = Start({});
    ASSERT_TRUE(WaitFor(first, [&] { return !Events(first, QStringLiteral("first-show-done")).isEmpty(); }));
    ASSERT_EQ(CloseNormally(first), 0);
    // The values are written into the [Settings] section of the ini file in the program copy. They
    // take effect only for processes started after this returns.
    TIniFile ini(program_ + QStringLiteral("/velmap5.ini"));
    ASSERT_TRUE(ini.Load());
    for (const auto &setting : settings) ini.WriteString(QStringLiteral("Settings"), setting.first, setting.second);
    ASSERT_TRUE(ini.Save());
  }

  QTemporaryDir root_;
  QString logPath_;
  QString program_;
  // Owns every started process in start order. The raw pointers handed out by Start point into
  // this vector.
  std::vector<std::unique_ptr<QProcess>> processes_;
};

// Drops a list of local files on a window of another client through the
// X drag-and-drop protocol (version 5), as a file manager would: enter,
// position, drop, hand over the "text/uri-list" data, wait for finished.
class XdndSource {
public:
  // Opens a separate X connection on DISPLAY. On error it returns early, leaving screen_ null so
  // that Ok() reports false. Otherwise it creates a 1×1 input-only child of the root window, which
  // acts as drag source and selection owner.
  XdndSource() {
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_)) return;
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen_->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(connection_);
  }
  ~XdndSource() { xcb_disconnect(connection_); }
  bool Ok() const { return connection_ && !xcb_connection_has_error(connection_) && screen_; }

  // Interns name with only_if_exists set to 0, so the atom is created if the server lacks it.
  // XCB_ATOM_NONE is returned only when no reply arrives.
  xcb_atom_t Atom(const char *name) {
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
  }

  // The mapped top-level window of process Pid whose title is Title.
  xcb_window_t FindWindow(qint64 Pid, const QByteArray &Title) {
    const xcb_atom_t pidAtom = Atom("_NET_WM_PID");
    xcb_window_t found = XCB_WINDOW_NONE;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, screen_->root), nullptr);
    if (!tree) return found;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    // Walks only the root's direct children and stops at the first match. Windows nested under a
    // window-manager frame are not visited.
    for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_WINDOW_NONE; ++i) {
      // _NET_WM_PID is a 32-bit CARDINAL. Its raw bytes are compared with the first four bytes of
      // Pid as stored in memory, and the WM_NAME property (any type) must equal Title exactly, so
      // "Converting" does not match "Converting File: ".
      if (Property(children[i], pidAtom, XCB_ATOM_CARDINAL) != QByteArray::fromRawData(
              reinterpret_cast<const char *>(&Pid), 4) ||
          Property(children[i], XCB_ATOM_WM_NAME, 0) != Title)
        continue;
      xcb_get_window_attributes_reply_t *attributes =
          xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
      // A window that matches PID and title but is not viewable, such as a hidden dialog, is
      // skipped and the search goes on.
      if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) found = children[i];
      free(attributes);
    }
    free(tree);
    return found;
  }

  // Drops Files at the middle of Target; true when the target took the drop.
  bool Drop(xcb_window_t Target, const QStringList &Files) {
    const xcb_atom_t selection = Atom("XdndSelection"), uriList = Atom("text/uri-list");
    QByteArray data;
    for (const QString &file : Files) data += QUrl::fromLocalFile(file).toEncoded() + "\r\n";
    // Owning XdndSelection is what makes the target send its SelectionRequest for the data to this
    // window later in the loop.
    xcb_set_selection_owner(connection_, window_, selection, XCB_CURRENT_TIME);
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, Target), nullptr);
    if (!geometry) return false;
    xcb_translate_coordinates_reply_t *middle = xcb_translate_coordinates_reply(
        connection_,
        xcb_translate_coordinates(connection_, Target, screen_->root, int16_t(geometry->width / 2),
                                  int16_t(geometry->height / 2)),
        nullptr);
    free(geometry);
    if (!middle) return false;
    // XdndPosition packs root coordinates as x in the high 16 bits and y in the low 16 bits. A
    // middle at (300, 120) gives 0x012C0078.
    const uint32_t point = (uint32_t(middle->dst_x) << 16) | uint32_t(middle->dst_y);
    free(middle);
    // In XdndEnter the second word holds the protocol version in its top byte (5 << 24, with no
    // "more types" bit), and the first offered type is text/uri-list.
    Send(Target, "XdndEnter", {window_, 5u << 24, uriList, 0, 0});
    Send(Target, "XdndPosition", {window_, 0, point, XCB_CURRENT_TIME, Atom("XdndActionCopy")});
    bool accepted = false, dropped = false, finished = false;
    const xcb_atom_t status = Atom("XdndStatus"), finishedAtom = Atom("XdndFinished");
    // The count advances by 10 ms each round, including rounds that handle an event, so the loop
    // ends after at most 6000 rounds if no XdndFinished arrives.
    for (int waited = 0; waited < ProcessWaitMs && !finished; waited += 10) {
      xcb_generic_event_t *event = xcb_poll_for_event(connection_);
      if (!event) {
        QThread::msleep(10);
        continue;
      }
      // The top bit of response_type marks events delivered through SendEvent. Masking it off lets
      // the target's XdndStatus and XdndFinished client messages match.
      const uint8_t type = event->response_type & 0x7f;
      if (type == XCB_CLIENT_MESSAGE) {
        auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
        if (message->type == status && !dropped) {
          // Bit 0 of the status's second word is the target's accept flag. On a refusal the loop
          // ends at once and Drop returns false without sending XdndDrop.
          accepted = message->data.data32[1] & 1;
          // Only the first status before the drop is acted on, because dropped is set right after
          // XdndDrop is sent. Later statuses are ignored.
          if (!accepted) {
            free(event);
            break;
          }
          Send(Target, "XdndDrop", {window_, 0, XCB_CURRENT_TIME, 0, 0});
          dropped = true;
        } else if (message->type == finishedAtom) {
          finished = true;
        }
      } else if (type == XCB_SELECTION_REQUEST) {
        // The target asks for the data by SelectionRequest. The payload is written to the property
        // it named, as 8-bit data of the requested type, and then announced with a
        // SelectionNotify.
        auto *request = reinterpret_cast<xcb_selection_request_event_t *>(event);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request->requestor, request->property,
                            request->target, 8, uint32_t(data.size()), data.constData());
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request->time;
        notify.requestor = request->requestor;
        notify.selection = request->selection;
        notify.target = request->target;
        notify.property = request->property;
        xcb_send_event(connection_, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&notify));
        xcb_flush(connection_);
      }
      free(event);
    }
    // The drop counts only if the target both accepted it and reported XdndFinished within the
    // time limit.
    return accepted && finished;
  }

  // Returns the window's size from its geometry, or an invalid QSize when the server sends no
  // reply.
  QSize Size(xcb_window_t Window) {
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, Window), nullptr);
    if (!geometry) return QSize();
    const QSize size(geometry->width, geometry->height);
    free(geometry);
    return size;
  }

  // The window's pixels as the X server holds them (24-bit depth).
  QImage Grab(xcb_window_t Window) {
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, Window), nullptr);
    if (!geometry) return QImage();
    const int width = geometry->width, height = geometry->height;
    free(geometry);
    // Reads the whole window as a Z-pixmap with every plane (~0u).
    xcb_get_image_reply_t *reply = xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, Window, 0, 0, uint16_t(width), uint16_t(height), ~0u),
        nullptr);
    if (!reply) return QImage();
    QImage image;
    // The reply is used only if it holds at least 4 bytes per pixel; otherwise a null QImage is
    // returned. copy() detaches the image from the reply buffer before that buffer is freed.
    if (xcb_get_image_data_length(reply) >= width * height * 4)
      image = QImage(xcb_get_image_data(reply), width, height, width * 4, QImage::Format_RGB32).copy();
    free(reply);
    return image;
  }

private:
  // Reads up to 256 32-bit units of the property. A Type of 0 means any type. A missing window or
  // property gives an empty array.
  QByteArray Property(xcb_window_t Window, xcb_atom_t Name, xcb_atom_t Type) {
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, Window, Name, Type ? Type : xcb_atom_t(XCB_GET_PROPERTY_TYPE_ANY), 0, 256), nullptr);
    QByteArray value;
    if (reply)
      value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    free(reply);
    return value;
  }
  // Sends a format-32 client message carrying five data words directly to Target. With the
  // NO_EVENT mask and no propagation, it goes to the client that created Target.
  void Send(xcb_window_t Target, const char *Message, std::array<uint32_t, 5> Data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = Target;
    event.type = Atom(Message);
    for (int i = 0; i < 5; ++i) event.data.data32[i] = Data[size_t(i)];
    xcb_send_event(connection_, 0, Target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    xcb_flush(connection_);
  }

  // Stays null when xcb_connect fails to return a connection, so Ok() and every helper depend on
  // it.
  xcb_connection_t *connection_ = nullptr;
  xcb_screen_t *screen_ = nullptr;
  xcb_window_t window_ = XCB_WINDOW_NONE;
};

// Three files on the first command line and a fourth handed over by a second start must all end up
// in the running copy's playlist. The check uses both the log's "Artist - Title" tag lines and the
// playlist file saved at close.
TEST_F(PlaylistProcess, CommandLineAndLaterStartFillThePlaylistWithTagTitles) {
  const QStringList titles = {QStringLiteral("First Light"), QStringLiteral("Second Wind"),
                              QStringLiteral("Third Time"), QStringLiteral("Fourth Wall")};
  QStringList files;
  for (int k = 0; k < 4; ++k)
    files.append(MakeTaggedMp3(QStringLiteral("in/track%1.mp3").arg(k), QStringLiteral("Tester"), titles[k]));

  // Events are matched with contains, so the order of the three tag lines in the log does not
  // matter here. The order is checked later through the saved playlist.
  QProcess *player = Start(files.mid(0, 3));
  ASSERT_TRUE(WaitFor(player, [&] { return Events(player, QStringLiteral("playlist-tags")).size() >= 3; }))
      << ReadFile(logPath_).toStdString();
  QStringList shown = Events(player, QStringLiteral("playlist-tags"));
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(shown.contains(QStringLiteral("Tester - ") + titles[k])) << k;

  // A later start hands its file over and ends; the running copy appends it.
  QProcess *second = Start({files[3]});
  // The second start must hand the file over and exit with 0 on its own, without ever being
  // terminated.
  ASSERT_TRUE(second->waitForFinished(ProcessWaitMs));
  EXPECT_EQ(second->exitCode(), 0);
  ASSERT_TRUE(WaitFor(player, [&] { return Events(player, QStringLiteral("playlist-tags")).size() >= 4; }));

  // A picture of the running program's playlist window, for a look by eye.
  XdndSource display;
  ASSERT_TRUE(display.Ok());
  // The window is found by the player's stored PID and the exact title "Playlist".
  const xcb_window_t playlist = display.FindWindow(player->property("pid").toLongLong(), "Playlist");
  ASSERT_NE(playlist, xcb_window_t(XCB_WINDOW_NONE));
  QThread::msleep(500);  // the last repaint after the fourth line's tags
  const QImage picture = display.Grab(playlist);
  ASSERT_FALSE(picture.isNull());
  // The picture is saved only for inspection. Nothing in the test compares its pixels.
  EXPECT_TRUE(picture.save(QStringLiteral(VELMORA_BINARY_DIR "/pledit-program-playlist.png")));

  // The playlist file is written at close, so it can only be read after a normal exit with code 0.
  ASSERT_EQ(CloseNormally(player), 0);
  QList<TPlayListBoxItem> saved;
  ReadPlayListBoxItems(ReadFile(program_ + QStringLiteral("/velmap5.vpl")), saved);
  ASSERT_EQ(saved.size(), 4);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    // Entry k must be files[k]: the three command-line files in order, followed by the handed-over
    // fourth. Each must carry its tag values and a tags-read flag of 1.
    EXPECT_EQ(saved[k].PlaylistItemFileName, files[k]);
    EXPECT_EQ(saved[k].PlaylistItemTitle, titles[k]);
    EXPECT_EQ(saved[k].PlaylistItemArtist, QStringLiteral("Tester"));
    EXPECT_EQ(saved[k].PlaylistItemTagsRead, 1);
  }
}

// Dropping a single folder must add the files it holds, including those in subfolders.
TEST_F(PlaylistProcess, DroppingAFolderOnThePlaylistWindowAddsItsFiles) {
  const QString first = MakeTaggedMp3(QStringLiteral("dropped/one.mp3"), QStringLiteral("Dropper"), QStringLiteral("One"));
  const QString second =
      MakeTaggedMp3(QStringLiteral("dropped/inner/two.mp3"), QStringLiteral("Dropper"), QStringLiteral("Two"));
  QProcess *player = Start({});
  // Waiting for first-show-done before searching gives the playlist window time to exist. The
  // search itself is retried through WaitFor until the window is viewable.
  ASSERT_TRUE(WaitFor(player, [&] { return !Events(player, QStringLiteral("first-show-done")).isEmpty(); }));
  XdndSource source;
  ASSERT_TRUE(source.Ok());
  xcb_window_t playlist = XCB_WINDOW_NONE;
  ASSERT_TRUE(WaitFor(player, [&] {
    playlist = source.FindWindow(player->property("pid").toLongLong(), "Playlist");
    return playlist != XCB_WINDOW_NONE;
  }));
  // The drop offers the folder path, not the files inside it.
  ASSERT_TRUE(source.Drop(playlist, {root_.filePath(QStringLiteral("dropped"))}));
  ASSERT_TRUE(WaitFor(player, [&] { return Events(player, QStringLiteral("playlist-tags")).size() >= 2; }));
  ASSERT_EQ(CloseNormally(player), 0);
  QList<TPlayListBoxItem> saved;
  ReadPlayListBoxItems(ReadFile(program_ + QStringLiteral("/velmap5.vpl")), saved);
  QStringList names;
  for (const TPlayListBoxItem &item : saved) names.append(item.PlaylistItemFileName);
  names.sort();
  // The names are sorted before comparing, so the order in which files were added does not matter.
  // "…/dropped/inner/two.mp3" sorts before "…/dropped/one.mp3" because 'i' comes before 'o'.
  EXPECT_EQ(names, (QStringList{second, first}));
}

// Where the playlist's lines start inside its window: below the title bar,
// right of the left edge, as the built-in skin draws them.
QPoint PlaylistLinesOrigin() {
  // The x offset is the width of the left-edge image and the y offset is the height of the
  // title-bar left image, both taken from the built-in skin's rectangles. Under a different skin
  // this point would not line up.
  return QPoint(BuiltInSkinControlRect(PlayListEditorForm_PLVerticalLeftImage).width(),
                BuiltInSkinControlRect(PlayListEditorForm_PLTitleBarLeftImage).height());
}

// xdotool with its arguments (real pointer and keys on the test's display).
void Xdotool(const QStringList &args) {
  // A non-zero exit from the tool is only an EXPECT, so the test goes on and later waits catch the
  // result. The 300 ms pause follows every call, including failed ones.
  EXPECT_EQ(testutil::Run(QStringList{QStringLiteral("xdotool")} + args), 0) << args.join(' ').toStdString();
  QThread::msleep(300);  // the program reacts before the next step
}

// Every line of the program's playlist window selected (a click on the
// first, Ctrl+A) and "Convert File(s) to..." chosen from their pop-up menu,
// where the first Up lands on the last entry. False without the window.
bool ConvertAllLines(XdndSource &display, qint64 pid) {
  const xcb_window_t playlist = display.FindWindow(pid, "Playlist");
  if (playlist == XCB_WINDOW_NONE) return false;
  // Adding (40, 14) to the origin gives a point inside the first line, which both the left click
  // and the right click use.
  const QPoint line0 = PlaylistLinesOrigin() + QPoint(40, 14);
  const QStringList onLine0{QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(playlist),
                            QString::number(line0.x()), QString::number(line0.y())};
  Xdotool(onLine0 + QStringList{QStringLiteral("click"), QStringLiteral("1")});
  Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
  Xdotool(onLine0 + QStringList{QStringLiteral("click"), QStringLiteral("3")});
  // Up then Return picks the last entry of a freshly opened pop-up menu.
  Xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")});
  return true;
}

// An OGG conversion is run twice. First a single long WAV is cancelled through the progress
// dialog, and the test checks that no output remains. Then the remaining two MP3s are converted,
// and each output must start with the Ogg page marker "OggS".
TEST_F(PlaylistProcess, ConvertFilesToMakesEverySelectedFileAndCancelLeavesNone) {
  const QString out = root_.filePath(QStringLiteral("converted"));
  ASSERT_TRUE(QDir().mkpath(out));
  // Encoder setting "2" and the output folder are written before the player starts, so the
  // conversion dialog runs with no further choices.
  PrepareSettings({{QStringLiteral("Options_LastUsedEncoder"), QStringLiteral("2")},  // OGGEnc
                   {QStringLiteral("Options_RecordingOutputDir"), out}});
  const QString first = MakeTaggedMp3(QStringLiteral("in/first.mp3"), QStringLiteral("Tester"), QStringLiteral("First"));
  const QString second =
      MakeTaggedMp3(QStringLiteral("in/second.mp3"), QStringLiteral("Tester"), QStringLiteral("Second"));
  const QString long_ = root_.filePath(QStringLiteral("in/long.wav"));
  // A 600-second stereo WAV makes the first conversion last long enough for the Cancel click to
  // land while it is still running.
  ASSERT_TRUE(testutil::MakeTone(long_, 440, 600.0, {QStringLiteral("-ac"), QStringLiteral("2")}));

  QProcess *player = Start({long_, first, second});
  ASSERT_TRUE(WaitFor(player, [&] { return Events(player, QStringLiteral("playlist-tags")).size() >= 3; }));
  XdndSource display;
  ASSERT_TRUE(display.Ok());
  const qint64 pid = player->property("pid").toLongLong();
  const xcb_window_t playlist = display.FindWindow(pid, "Playlist");
  ASSERT_NE(playlist, xcb_window_t(XCB_WINDOW_NONE));
  // This is the same point inside the first line that ConvertAllLines uses.
  const QPoint line0 = PlaylistLinesOrigin() + QPoint(40, 14);
  const QStringList onLine0{QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(playlist),
                            QString::number(line0.x()), QString::number(line0.y())};
  // The pop-up menu of the lines, then an entry counted from its last one
  // ("Convert File(s) to..."; two up is "Remove Selected"): the first Up
  // in a fresh menu lands on the last entry.
  auto popUpEntry = [&](int upFromLast) {
    // Each use opens the menu afresh, so counting Up presses from the last entry stays correct.
    // With upFromLast 0 one Up is sent; with 2, three are sent.
    Xdotool(onLine0 + QStringList{QStringLiteral("click"), QStringLiteral("3")});
    QStringList keys{QStringLiteral("key"), QStringLiteral("Up")};
    for (int i = 0; i < upFromLast; ++i) keys << QStringLiteral("Up");
    Xdotool(keys << QStringLiteral("Return"));
  };

  // The long file alone: the progress dialog shows, and its Cancel stops
  // the conversion and takes the partial file away.
  Xdotool(onLine0 + QStringList{QStringLiteral("click"), QStringLiteral("1")});
  // The left click selected only the first line, the long WAV, so just that file goes to
  // conversion.
  popUpEntry(0);
  xcb_window_t progress = XCB_WINDOW_NONE;
  // The progress dialog is found by the exact title "Converting File: ". It is retried until it is
  // mapped.
  ASSERT_TRUE(WaitFor(player, [&] {
    progress = display.FindWindow(pid, "Converting File: ");
    return progress != XCB_WINDOW_NONE;
  }));
  QThread::msleep(500);
  const QImage picture = display.Grab(progress);
  ASSERT_FALSE(picture.isNull());
  EXPECT_TRUE(picture.save(QStringLiteral(VELMORA_BINARY_DIR "/pledit-program-convert.png")));
  const QSize size = display.Size(progress);
  // Cancel is clicked at 50 px from the right edge and 24 px from the bottom of the dialog, using
  // the size read from the server.
  Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(progress),
           QString::number(size.width() - 50), QString::number(size.height() - 24), QStringLiteral("click"),
           QStringLiteral("1")});
  ASSERT_TRUE(WaitFor(player, [&] { return !Events(player, QStringLiteral("not-converted")).isEmpty(); }))
      << ReadFile(logPath_).toStdString();
  // The cancelled file appears once as not-converted, with no converted event, and the output
  // folder holds no partial file.
  EXPECT_EQ(Events(player, QStringLiteral("not-converted")), QStringList{long_});
  EXPECT_TRUE(Events(player, QStringLiteral("converted")).isEmpty());
  EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());

  // The long line removed, the other two selected with Ctrl+A and converted.
  popUpEntry(2);
  // "Remove Selected" has taken the long line away, so the first line is now first.mp3. Ctrl+A
  // then selects both remaining lines.
  Xdotool(onLine0 + QStringList{QStringLiteral("click"), QStringLiteral("1")});
  Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
  popUpEntry(0);
  ASSERT_TRUE(WaitFor(player, [&] { return Events(player, QStringLiteral("converted")).size() >= 2; }))
      << ReadFile(logPath_).toStdString();
  // The converted events must name the files in playlist order, first and then second. The output
  // files are named after the sources, with an .ogg extension.
  EXPECT_EQ(Events(player, QStringLiteral("converted")), (QStringList{first, second}));
  EXPECT_EQ(QDir(out).entryList(QDir::Files), (QStringList{QStringLiteral("first.ogg"), QStringLiteral("second.ogg")}));
  for (const QString &name : {QStringLiteral("first.ogg"), QStringLiteral("second.ogg")})
    EXPECT_TRUE(ReadFile(out + QLatin1Char('/') + name).startsWith("OggS")) << name.toStdString();
  ASSERT_EQ(CloseNormally(player), 0);
}

// A skin folder that holds only its position file: every file it leaves out
// (text settings, pictures, masks) is the built-in skin's, so the playlist
// and the library look as they do in the built-in skin, not bright blue.
TEST_F(PlaylistProcess, ASkinThatLeavesFilesOutTakesThemFromTheBuiltInSkin) {
  // The engine is set up in the test process so that the built-in skin's position file can be read
  // and copied.
  InitialiseSkinEngine();
  QByteArray positions;
  // Only the built-in position file is copied into the skin folder. Every other skin file is
  // absent, so the program must fall back to the built-in ones.
  ASSERT_TRUE(ReadBuiltInSkinFile(QStringLiteral("velmapskin"), positions));
  const QString skin = root_.filePath(QStringLiteral("skins/Sparse"));
  ASSERT_TRUE(QDir().mkpath(skin));
  testutil::WriteFile(skin + QStringLiteral("/velmapskin.ini"), positions);
  // The skin is chosen through its position file's path, written into the settings before the
  // player starts.
  PrepareSettings({{QStringLiteral("Options_SkinToBeLoaded"), skin + QStringLiteral("/velmapskin.ini")}});
  const QString tone = MakeTaggedMp3(QStringLiteral("in/one.mp3"), QStringLiteral("Tester"), QStringLiteral("One"));

  QProcess *player = Start({tone});
  ASSERT_TRUE(WaitFor(player, [&] { return !Events(player, QStringLiteral("playlist-tags")).isEmpty(); }));
  // Any "message" event would mean the program reported a problem with the sparse skin. The whole
  // log is printed on failure.
  EXPECT_TRUE(Events(player, QStringLiteral("message")).isEmpty()) << ReadFile(logPath_).toStdString();
  XdndSource display;
  ASSERT_TRUE(display.Ok());
  const qint64 pid = player->property("pid").toLongLong();
  // The bare defaults' list background, and the built-in skin's.
  const QRgb bareBlue = qRgb(0x4A, 0xA5, 0xFF), builtInBackground = qRgb(0x04, 0x04, 0x04);
  // Both the playlist window and the window titled "VELMAP_Database" are checked against the same
  // two colours.
  for (const char *title : {"Playlist", "VELMAP_Database"}) {
    SCOPED_TRACE(title);
    const xcb_window_t window = display.FindWindow(pid, title);
    ASSERT_NE(window, xcb_window_t(XCB_WINDOW_NONE));
    QThread::msleep(500);  // painted once mapped
    const QImage picture = display.Grab(window);
    ASSERT_FALSE(picture.isNull());
    picture.save(QStringLiteral(VELMORA_BINARY_DIR "/sparse-skin-%1.png").arg(QLatin1String(title)));
    int blue = 0, dark = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        // Only the RGB bits are compared, because the grabbed 24-bit depth leaves the alpha byte
        // meaningless.
        const QRgb p = picture.pixel(x, y) & 0xFFFFFF;
        blue += p == (bareBlue & 0xFFFFFF);
        dark += p == (builtInBackground & 0xFFFFFF);
      }
    EXPECT_EQ(blue, 0);
    // No pixel may be the bare-default blue, and more than a tenth of the pixels must be the
    // built-in background. For a 200×100 picture that means more than 2000 dark pixels.
    EXPECT_GT(dark, picture.width() * picture.height() / 10);
  }
  ASSERT_EQ(CloseNormally(player), 0);
}

// A fresh install's encoder is the system codec, which only records: a run
// of three files is refused with one box that says where to choose another
// encoder, and nothing is converted.
TEST_F(PlaylistProcess, AConversionRunWithTheDefaultEncoderGivesOneBox) {
  // Only the output folder is set, so the encoder stays at the value a first start writes.
  const QString out = root_.filePath(QStringLiteral("converted"));
  ASSERT_TRUE(QDir().mkpath(out));
  // Three files are converted at once so the test can show a single refusal covers the whole run.
  PrepareSettings({{QStringLiteral("Options_RecordingOutputDir"), out}});
  QStringList files;
  for (const char *name : {"one", "two", "three"})
    files << MakeTaggedMp3(QStringLiteral("in/%1.mp3").arg(QLatin1String(name)), QStringLiteral("Tester"),
                           QLatin1String(name));

  QProcess *player = Start(files);
  ASSERT_TRUE(WaitFor(player, [&] { return Events(player, QStringLiteral("playlist-tags")).size() >= 3; }));
  XdndSource display;
  ASSERT_TRUE(display.Ok());
  const qint64 pid = player->property("pid").toLongLong();
  ASSERT_TRUE(ConvertAllLines(display, pid));
  xcb_window_t box = XCB_WINDOW_NONE;
  ASSERT_TRUE(WaitFor(player, [&] {
    box = display.FindWindow(pid, "Error");
    return box != XCB_WINDOW_NONE;
  })) << ReadFile(logPath_).toStdString();
  // The box titled "Error" is given focus before Return is pressed, so the key goes to that box
  // and not to the playlist.
  Xdotool({QStringLiteral("windowfocus"), QString::number(box)});
  Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
  ASSERT_TRUE(WaitFor(player, [&] { return !Events(player, QStringLiteral("conversion-run-refused")).isEmpty(); }));
  // The refusal is logged once, with detail "3", and exactly one message names the encoder
  // options. Nothing is marked not-converted and nothing is written.
  EXPECT_EQ(Events(player, QStringLiteral("conversion-run-refused")), QStringList{QStringLiteral("3")});
  const QStringList told = Events(player, QStringLiteral("message"));
  ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
  EXPECT_TRUE(told[0].contains(QStringLiteral("Encoders Options"))) << told[0].toStdString();
  EXPECT_TRUE(Events(player, QStringLiteral("not-converted")).isEmpty());
  EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
  ASSERT_EQ(CloseNormally(player), 0);
  // The stored choice stays the system codec: recording relies on it.
  TIniFile ini(program_ + QStringLiteral("/velmap5.ini"));
  ASSERT_TRUE(ini.Load());
  // The stored encoder is read back with "0" as the default, so a missing key would pass as well
  // as an explicit "0".
  EXPECT_EQ(ini.ReadString(QStringLiteral("Settings"), QStringLiteral("Options_LastUsedEncoder"), QStringLiteral("0")),
            QStringLiteral("0"));
}

// A close request that arrives during a conversion must show a question. Answering it cancels the
// running file and keeps the second selected file from starting. The program then saves the
// playlist and exits with 0, and the "closed" event comes after "not-converted".
TEST_F(PlaylistProcess, ClosingDuringAConversionAsksCancelsItAndThenCloses) {
  const QString out = root_.filePath(QStringLiteral("converted"));
  ASSERT_TRUE(QDir().mkpath(out));
  PrepareSettings({{QStringLiteral("Options_LastUsedEncoder"), QStringLiteral("2")},  // OGGEnc
                   {QStringLiteral("Options_RecordingOutputDir"), out}});
  const QString long_ = root_.filePath(QStringLiteral("in/long.wav"));
  ASSERT_TRUE(QDir().mkpath(root_.filePath(QStringLiteral("in"))));
  ASSERT_TRUE(testutil::MakeTone(long_, 440, 600.0, {QStringLiteral("-ac"), QStringLiteral("2")}));
  const QString first = MakeTaggedMp3(QStringLiteral("in/first.mp3"), QStringLiteral("Tester"), QStringLiteral("First"));

  // The long WAV is first in the list, so it is the file being converted when the close request
  // arrives.
  QProcess *player = Start({long_, first});
  ASSERT_TRUE(WaitFor(player, [&] { return Events(player, QStringLiteral("playlist-tags")).size() >= 2; }));
  XdndSource display;
  ASSERT_TRUE(display.Ok());
  const qint64 pid = player->property("pid").toLongLong();
  // Both lines selected: the close must also keep the second from starting.
  ASSERT_TRUE(ConvertAllLines(display, pid));
  // The close request is sent only once the progress dialog is mapped, so the conversion is
  // certainly running.
  ASSERT_TRUE(WaitFor(player, [&] { return display.FindWindow(pid, "Converting File: ") != XCB_WINDOW_NONE; }));

  // A close request (as at log-out): the program asks, and Yes cancels the
  // conversion; the shut-down runs once it has returned.
  player->terminate();
  // "Converting" is an exact title match, so this finds the question box and not the "Converting
  // File: " progress dialog.
  xcb_window_t question = XCB_WINDOW_NONE;
  ASSERT_TRUE(WaitFor(player, [&] {
    question = display.FindWindow(pid, "Converting");
    return question != XCB_WINDOW_NONE;
  })) << ReadFile(logPath_).toStdString();
  // While the question is open the program must not have logged "closed" yet.
  EXPECT_TRUE(Events(player, QStringLiteral("closed")).isEmpty());
  Xdotool({QStringLiteral("windowfocus"), QString::number(question)});
  // Return presses the question's default button, which must be Yes for the cancel-then-close
  // order checked below.
  Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
  ASSERT_TRUE(player->waitForFinished(ProcessWaitMs));
  EXPECT_EQ(player->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(player->exitCode(), 0);
  EXPECT_EQ(Events(player, QStringLiteral("not-converted")), QStringList{long_});
  EXPECT_TRUE(Events(player, QStringLiteral("converted")).isEmpty());
  EXPECT_EQ(Events(player, QStringLiteral("closed")).size(), 1);
  // Cancelled cleanly: no partial file; the playlist was saved at the close.
  EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
  QList<TPlayListBoxItem> saved;
  ReadPlayListBoxItems(ReadFile(program_ + QStringLiteral("/velmap5.vpl")), saved);
  ASSERT_EQ(saved.size(), 2);
  EXPECT_EQ(saved[0].PlaylistItemFileName, long_);
  const QString log = QString::fromUtf8(ReadFile(logPath_));
  const QString ours = QString::number(pid) + QLatin1Char(' ');
  // The comparison uses the first position of each event for this PID. A missing "not-converted"
  // gives -1 and fails the check. A missing "closed" also gives -1, which the earlier size check
  // catches.
  EXPECT_LT(log.indexOf(ours + QStringLiteral("not-converted ")), log.indexOf(ours + QStringLiteral("closed")));
}

// A CUE sheet on the command line adds the tracks of its CD image (it need
// not be named in VELMORA_CD_IMAGES); one handed over by a later start
// whose BIN file is missing adds nothing and is named in a message.
TEST_F(PlaylistProcess, ACueSheetGivenAsAFileAddsItsImagesTracksOrSaysWhyNot) {
  // The CD image is written into its own "disc" folder, so the expected playlist names are that
  // folder plus Track01.CDA and Track02.CDA.
  const QString disc = root_.filePath(QStringLiteral("disc"));
  ASSERT_TRUE(QDir().mkpath(disc));
  const QString cue = testutil::WriteCdImage(disc, QStringLiteral("disc"), {{75, 441}, {75, 882}});
  ASSERT_FALSE(cue.isEmpty());
  // This sheet names a BIN file that is never written, which is what makes the second start's
  // sheet fail.
  const QString broken = root_.filePath(QStringLiteral("broken/gone.cue"));
  testutil::WriteFile(broken, "FILE \"gone.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  // The disc is nowhere stored: neither the freedb window nor its login
  // box is to hold the second adding.
  PrepareSettings({{QStringLiteral("Options_UsefreedbSupportState"), QStringLiteral("0")},
                   {QStringLiteral("Options_freedbUserEmail"), QStringLiteral("listener@mailhost")}});

  // Here VELMORA_CD_IMAGES is not set for the player, so the sheet is found only because it was
  // given on the command line.
  QProcess *player = Start({cue});
  // This waits for a "playlist-saved" event whose whole detail is "2", compared as an exact list
  // entry.
  ASSERT_TRUE(WaitFor(player, [&] { return Events(player, QStringLiteral("playlist-saved")).contains("2"); }))
      << ReadFile(logPath_).toStdString();
  QProcess *second = Start({broken});
  ASSERT_TRUE(second->waitForFinished(ProcessWaitMs));
  // The second start's sheet must be named in a message that starts with this text. Any text after
  // "was not added" is allowed.
  const QString refusal = QStringLiteral("The CUE sheet ") + broken + QStringLiteral(" was not added");
  ASSERT_TRUE(WaitFor(player, [&] {
    const QStringList messages = Events(player, QStringLiteral("message"));
    return std::any_of(messages.begin(), messages.end(), [&](const QString &m) { return m.startsWith(refusal); });
  })) << ReadFile(logPath_).toStdString();

  ASSERT_EQ(CloseNormally(player), 0);
  QList<TPlayListBoxItem> saved;
  ReadPlayListBoxItems(ReadFile(program_ + QStringLiteral("/velmap5.vpl")), saved);
  QStringList names;
  for (const TPlayListBoxItem &item : saved) names << item.PlaylistItemFileName;
  // Only the two tracks of the good image are present, in order. The broken sheet added no entry.
  EXPECT_EQ(names, (QStringList{disc + QStringLiteral("/Track01.CDA"), disc + QStringLiteral("/Track02.CDA")}));
}

TEST_F(PlaylistProcess, ACDImagesTracksShowTheTitlesOfTheLocalCDDatabase) {
  const QString disc = root_.filePath(QStringLiteral("disc"));
  ASSERT_TRUE(QDir().mkpath(disc));
  const QString cue = testutil::WriteCdImage(disc, QStringLiteral("disc"), {{150, 441}, {225, 882}, {75, 1323}});
  ASSERT_FALSE(cue.isEmpty());
  // The disc id as the program will compute it, for the stored entry's name.
  const QByteArray previous = qgetenv("VELMORA_CD_IMAGES");
  // VELMORA_CD_IMAGES is set only while BASSAPI_GetCDDiscID runs in the test process. That call
  // reads the image through the global CDDiscIDFileName and leaves its result in CDDBDiscID.
  qputenv("VELMORA_CD_IMAGES", cue.toUtf8());
  CDDiscIDFileName = disc + QStringLiteral("/Track00.CDA");
  BASSAPI_GetCDDiscID();
  // The previous value is put back before any process starts. The player later receives the image
  // path through Start's extra environment instead.
  qputenv("VELMORA_CD_IMAGES", previous);
  const QString discId = CDDBDiscID;
  ASSERT_EQ(discId.size(), 8);

  PrepareSettings({{QStringLiteral("Options_freedbUserEmail"), QStringLiteral("listener@mailhost")}});
  // The entry is stored under the program copy's localcddatabase/rock folder and named by the
  // eight-character disc id.
  const QString stored = program_ + QStringLiteral("/localcddatabase/rock/") + discId;
  ASSERT_TRUE(QDir().mkpath(QFileInfo(stored).path()));
  const QStringList titles{QStringLiteral("First Lamp"), QStringLiteral("Second Light"), QStringLiteral("Last Bus")};
  // The DTITLE line is "artist / album". The checks below expect it split into "The Lanterns" and
  // "Night Roads", with TTITLEn giving the title of track n+1.
  testutil::WriteFile(stored, "# xmcd\n#\n# Revision: 1\n#\nDISCID=" + discId.toLatin1() +
                                  "\nDTITLE=The Lanterns / Night Roads\nDYEAR=2004\nDGENRE=Indie\nTTITLE0=" +
                                  titles[0].toLatin1() + "\nTTITLE1=" + titles[1].toLatin1() + "\nTTITLE2=" +
                                  titles[2].toLatin1() + "\nEXTD=\nEXTT0=\nEXTT1=\nEXTT2=\nPLAYORDER=\n");
  QStringList tracks;
  for (int t = 1; t <= 3; ++t) tracks << disc + QStringLiteral("/Track0%1.CDA").arg(t);
  // The three track paths are given directly, and the image is found through the variable passed
  // only to this process.
  QProcess *player = Start(tracks, {QStringLiteral("VELMORA_CD_IMAGES=") + cue});
  ASSERT_TRUE(WaitFor(player, [&] { return Events(player, QStringLiteral("playlist-saved")).contains("3"); }))
      << ReadFile(logPath_).toStdString();

  XdndSource display;
  ASSERT_TRUE(display.Ok());
  const xcb_window_t playlist = display.FindWindow(player->property("pid").toLongLong(), "Playlist");
  ASSERT_NE(playlist, xcb_window_t(XCB_WINDOW_NONE));
  QThread::msleep(500);
  const QImage picture = display.Grab(playlist);
  ASSERT_FALSE(picture.isNull());
  EXPECT_TRUE(picture.save(QStringLiteral(VELMORA_BINARY_DIR "/pledit-program-cd-playlist.png")));

  ASSERT_EQ(CloseNormally(player), 0);
  QList<TPlayListBoxItem> saved;
  ReadPlayListBoxItems(ReadFile(program_ + QStringLiteral("/velmap5.vpl")), saved);
  ASSERT_EQ(saved.size(), 3);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(saved[k].PlaylistItemFileName, tracks[k]);
    // Every track carries the disc's artist and album from the stored entry, and its own title
    // from TTITLEk.
    EXPECT_EQ(saved[k].PlaylistItemArtist, QStringLiteral("The Lanterns"));
    EXPECT_EQ(saved[k].PlaylistItemTitle, titles[k]);
    EXPECT_EQ(saved[k].PlaylistItemAlbum, QStringLiteral("Night Roads"));
    EXPECT_EQ(saved[k].PlaylistItemTrack, k + 1);  // from 1, as a file's track tag
  }
}

}  // namespace

#include "cd/FreedbClient.h"
#include "core/OwnThreads.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "core/CurlLibrary.h"
#include "core/CurlTransfer.h"
#include "core/UserPrompts.h"

QString TCDDBConnect::GetWordFromServerLine(const QString &Line, int N, bool RestOfLine) {
  return GetWordFromEntryLine(Line, N, RestOfLine);
}

QString TCDDBConnect::SpacesToPlus(const QString &Text) { return QString(Text).replace(' ', '+'); }

QString TCDDBConnect::SpacesToUnderscores(const QString &Text) { return QString(Text).replace(' ', '_'); }

// Percent-encoded for a form body: nothing a server sends or a user types
// can add fields or break the command.
static QString Encoded(const QString &Text) { return QString::fromLatin1(QUrl::toPercentEncoding(Text)); }

// The words of a command argument encoded one by one, joined by "+".
static QString EncodedWords(const QString &Text) {
  QStringList words = Text.split(' ');
  for (QString &word : words) word = Encoded(word);
  return words.join('+');
}

// A header value on one line: control characters would start new headers.
static QString HeaderValue(const QString &Text) {
  QString value;
  for (const QChar c : Text)
    if (c.unicode() >= 0x20 && c.unicode() != 0x7f) value += c;
  return value.trimmed();
}

namespace {
// The hourglass while a request runs; restored however the request ends.
class BusyCursor {
 public:
  BusyCursor() : shown_(qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr) {
    if (shown_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~BusyCursor() {
    if (shown_) QGuiApplication::restoreOverrideCursor();
  }
  BusyCursor(const BusyCursor &) = delete;
  BusyCursor &operator=(const BusyCursor &) = delete;

 private:
  bool shown_;
};

// Below protocol level 6 freedb texts are ISO-8859-1; from level 6 on UTF-8.
bool UsesLatin1(int ProtocolLevel) { return ProtocolLevel < 6; }

bool FitsLatin1(const QString &Text) {
  for (const QChar c : Text)
    if (c.unicode() > 0xff) return false;
  return true;
}

const char kLatin1Charset[] = "Charset: ISO-8859-1";
}  // namespace

QString TCDDBConnect::BaseUrl() const {
  QString url = ServerType == TServerType1::HTTP ? QStringLiteral("http://") : QString();
  url += ServerAddress;
  if (ServerPort > 0 && ServerPort != 80) url += ':' + QString::number(ServerPort);
  return url;
}

// One request as the worker thread sees it: what to send, copied before the
// thread starts, and what came back, read only after it has been joined.
struct TFreedbPost {
  QByteArray url;
  QByteArray body;
  QList<QByteArray> headers;
  long connectTimeoutSeconds = 10;
  long totalTimeoutSeconds = 30;
  qint64 maxResponseBytes = 1024 * 1024;
  std::atomic<bool> cancel{false};  // set by the main thread
  QByteArray response;
  QString error;  // empty when the request completed
  bool tooLarge = false;
  bool cancelled = false;
  std::thread worker;  // main thread only: started and joined there
};

namespace {
size_t KeepBytes(char *data, size_t size, size_t count, void *user) {
  auto *post = static_cast<TFreedbPost *>(user);
  const size_t bytes = size * count;
  if (post->response.size() + qint64(bytes) > post->maxResponseBytes) {
    post->tooLarge = true;
    return 0;
  }
  post->response.append(data, qsizetype(bytes));
  return bytes;
}

// The worker: one POST, answering a cancel within CurlCancelCheckMilliseconds
// whatever the server does.
void RunFreedbPost(const TCurlApi *api, TFreedbPost &post) {
  CURL *curl = api->curl_easy_init();
  if (!curl) {
    post.error = QStringLiteral("no connection could be opened");
    return;
  }
  curl_slist *headers = api->curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
  headers = api->curl_slist_append(headers, "Expect:");  // no waiting for "100 Continue"
  for (const QByteArray &header : post.headers) headers = api->curl_slist_append(headers, header.constData());
  char error[CURL_ERROR_SIZE] = {};
  api->curl_easy_setopt(curl, CURLOPT_URL, post.url.constData());
  api->curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  api->curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  api->curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  api->curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, post.connectTimeoutSeconds);
  api->curl_easy_setopt(curl, CURLOPT_TIMEOUT, post.totalTimeoutSeconds);
  api->curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  api->curl_easy_setopt(curl, CURLOPT_POST, 1L);
  api->curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post.body.constData());
  api->curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(post.body.size()));
  api->curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  api->curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepBytes);
  api->curl_easy_setopt(curl, CURLOPT_WRITEDATA, &post);
  api->curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  const CURLcode result = PerformCancellable(*api, curl, post.cancel, &post.error);
  post.cancelled = result == CurlTransferCancelled;
  api->curl_slist_free_all(headers);
  api->curl_easy_cleanup(curl);
  if (post.cancelled) post.error = QStringLiteral("the request was cancelled");
  else if (post.tooLarge) post.error = QStringLiteral("the answer is too large");
  else if (post.error.isEmpty() && result != CURLE_OK)
    post.error = QString::fromUtf8(*error ? error : api->curl_easy_strerror(result));
  if (!post.error.isEmpty()) post.response.clear();
}

// Every request under way, of any client (main thread only): the program's
// end joins their workers though it never returns to their loops.
std::vector<std::shared_ptr<TFreedbPost>> &RunningPosts() {
  static auto &posts = *new std::vector<std::shared_ptr<TFreedbPost>>;
  return posts;
}

void CancelAndJoin(TFreedbPost &Post) {
  Post.cancel = true;  // no effect when the worker has ended already
  if (Post.worker.joinable()) Post.worker.join();
}

// Clears the client's running request however Post ends.
class RunningPostScope {
 public:
  RunningPostScope(std::shared_ptr<TFreedbPost> &Slot, std::shared_ptr<TFreedbPost> Post) : slot_(Slot) {
    slot_ = std::move(Post);
    RunningPosts().push_back(slot_);
  }
  ~RunningPostScope() {
    std::erase(RunningPosts(), slot_);
    slot_.reset();
  }
  RunningPostScope(const RunningPostScope &) = delete;
  RunningPostScope &operator=(const RunningPostScope &) = delete;

 private:
  std::shared_ptr<TFreedbPost> &slot_;
};
}  // namespace

void TCDDBConnect::CancelRequest() {
  if (RunningPost) RunningPost->cancel = true;
}

bool FreedbRequestRunning() { return !RunningPosts().empty(); }

void CancelAndJoinFreedbRequests() {
  for (const std::shared_ptr<TFreedbPost> &post : RunningPosts()) CancelAndJoin(*post);
}

bool TCDDBConnect::Post(const QString &Url, const QByteArray &Body, const QStringList &ExtraHeaders,
                        QByteArray &Response) {
  Response.clear();
  LastTransferError.clear();
  LastRequestCancelled = false;
  if (RunningPost) {
    // Only reachable from an event handled while a request waits.
    LastTransferError = QStringLiteral("another freedb request is under way");
    return false;
  }
  if (!Url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
      !Url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
    LastTransferError = QStringLiteral("only http and https addresses can be used");
    return false;
  }
  const TCurlApi *api = CurlApi(&LastTransferError);
  if (!api) return false;
  auto post = std::make_shared<TFreedbPost>();
  post->url = Url.toUtf8();
  post->body = Body;
  for (const QString &header : ExtraHeaders) post->headers << header.toUtf8();
  post->connectTimeoutSeconds = ConnectTimeoutSeconds;
  post->totalTimeoutSeconds = TotalTimeoutSeconds;
  post->maxResponseBytes = MaxResponseBytes;
  const RunningPostScope running(RunningPost, post);

  // Without an application on this thread there are no events to keep going:
  // the caller simply waits for the worker.
  QCoreApplication *app = QCoreApplication::instance();
  const bool waitInLoop = app && QThread::currentThread() == app->thread();
  std::optional<QEventLoop> loop;
  if (waitInLoop) loop.emplace();
  QEventLoop *wake = loop ? &*loop : nullptr;
  post->worker = std::thread([api, post = post.get(), wake] {
    NameOwnThread("vm5-freedb");
    RunFreedbPost(api, *post);
    // The loop lives until the worker has been joined.
    if (wake) QMetaObject::invokeMethod(wake, "quit", Qt::QueuedConnection);
  });
  // Returns early when the program quits meanwhile: the request is then
  // cancelled, and the worker joined all the same.
  if (loop) loop->exec();
  CancelAndJoin(*post);
  LastRequestCancelled = post->cancelled;
  LastTransferError = post->error;
  Response = post->response;
  return LastTransferError.isEmpty();
}

void TCDDBConnect::TakeResponse(bool Completed, const QByteArray &Response) {
  QString text;
  if (Completed) text = UsesLatin1(ServerProtocolLevel) ? QString::fromLatin1(Response) : QString::fromUtf8(Response);
  ResponseLines = text.isEmpty() ? QStringList() : QString(text).remove('\r').split('\n');
  while (!ResponseLines.isEmpty() && ResponseLines.last().isEmpty()) ResponseLines.removeLast();
  bool ok = false;
  LastResponseCode = text.left(3).toInt(&ok);
  if (!ok || text.size() < 3) LastResponseCode = 0;
  if (OnReceiveData) OnReceiveData(text);
}

QStringList &TCDDBConnect::CDDBHttpCommand(const QString &Cmd) {
  const BusyCursor busy;
  ResponseLines.clear();
  const QString body = "cmd=" + Cmd + "&hello=" + Encoded(UserName) + "+" + Encoded(HostName) + "+" +
                       Encoded(SpacesToUnderscores(ClientName)) + "+" + Encoded(ClientVersion) +
                       "&proto=" + QString::number(ServerProtocolLevel);
  if (OnSendData) OnSendData(body);
  QByteArray response;
  const bool completed = Post(BaseUrl() + ServerAdditionalAddress, body.toUtf8(), {}, response);
  TakeResponse(completed, response);
  return ResponseLines;
}

QStringList &TCDDBConnect::CDDBSubmitEntry(const QStringList &Lines) {
  const BusyCursor busy;
  ResponseLines.clear();
  const QString body = Lines.join(QStringLiteral("\r\n"));
  if (OnSendData) OnSendData(body);
  QByteArray response;
  const QStringList headers = SubmitHeaders.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  // The bytes are those the charset header names.
  const QByteArray bytes = headers.contains(QLatin1String(kLatin1Charset)) && FitsLatin1(body) ? body.toLatin1()
                                                                                               : body.toUtf8();
  const bool completed = Post(BaseUrl() + QStringLiteral("/~cddb/submit.cgi"), bytes, headers, response);
  TakeResponse(completed, response);
  return ResponseLines;
}

QStringList &TCDDBConnect::CDDBSites() { return CDDBHttpCommand(QStringLiteral("sites")); }

// A server's answer as a message box shows it: the answer may be up to
// MaxResponseBytes long, the box gets a sane length.
static QString ShownResponse(const QStringList &Lines) {
  constexpr int MaxShownCharacters = 1000;
  const QString text = Lines.join(QStringLiteral("\r\n"));
  return text.size() > MaxShownCharacters ? text.left(MaxShownCharacters) + QStringLiteral("...") : text;
}

void TCDDBConnect::ReportUnexpectedResponse() {
  // The user ended the request: there is nothing to tell.
  if (LastRequestCancelled) return;
  if (!LastTransferError.isEmpty())
    ShowError(QStringLiteral("The freedb server did not answer: ") + LastTransferError);
  else
    ShowError(QStringLiteral("Unexpected response - ") + ShownResponse(ResponseLines));
}

int TCDDBConnect::ChooseCDDBMatch(const QStringList &Response) {
  QStringList matches;
  for (int i = 1; i < Response.size() && Response[i] != QLatin1String("."); ++i) matches << Response[i];
  if (!ChooseMatch || matches.isEmpty()) return -1;
  const int chosen = ChooseMatch(matches);
  return chosen >= 0 && chosen < matches.size() ? chosen : -1;
}

bool TCDDBConnect::CDDBRead(TCDDBEntry &Entry, const QString &Category, const QString &DiscId) {
  // The category becomes a folder name of the local database.
  if (!IsFreedbCategory(Category)) {
    ShowError(QStringLiteral("Unexpected response - ") + ShownResponse(ResponseLines));
    return false;
  }
  CDDBHttpCommand("cddb+read+" + Encoded(Category) + "+" + Encoded(DiscId));
  if (LastResponseCode != 210) {
    if (!LastTransferError.isEmpty()) ReportUnexpectedResponse();
    return false;
  }
  ParseXmcdEntry(Entry, ResponseLines, Entry.DiscID);
  Entry.Category = Category;
  ShowMessage(QStringLiteral("OK, received CD information from freedb servers."));
  return true;
}

bool TCDDBConnect::CDDBQuery(TCDDBEntry &Entry) {
  CDDBHttpCommand("cddb+query+" + EncodedWords(Entry.QueryString));
  switch (LastResponseCode) {
    case 200:
      return CDDBRead(Entry, GetWordFromServerLine(ResponseLines.value(0), 1, false), Entry.DiscID);
    case 202: {
      if (!SetEntryToUnknown(Entry)) {
        ShowError(QStringLiteral("The disc's track count is not known."));
        return false;
      }
      if (!EditEntry || !EditEntry(Entry)) return false;
      SubmitCDEntry(Entry);
      return true;
    }
    case 210:
    case 211: {
      const QStringList response = ResponseLines;
      const int chosen = ChooseCDDBMatch(response);
      // An inexact answer is no result until the user picks a match.
      if (chosen < 0) return false;
      const QString &line = response[chosen + 1];
      return CDDBRead(Entry, GetWordFromServerLine(line, 0, false), GetWordFromServerLine(line, 1, false));
    }
    default: ReportUnexpectedResponse(); return false;
  }
}

bool TCDDBConnect::SubmitCDEntry(TCDDBEntry &Entry) {
  std::optional<QStringList> lines = BuildXmcdLines(Entry, ClientName, ClientVersion);
  if (!lines) {
    ShowError(QStringLiteral("The CD entry can't be sent: its tracks and titles don't match."));
    return false;
  }
  // ISO-8859-1 as the protocol level asks, unless the texts hold characters
  // it has no place for: then UTF-8, and the header says so.
  const bool latin1 = UsesLatin1(ServerProtocolLevel) && FitsLatin1(lines->join(QString()));
  SubmitHeaders = "Category: " + HeaderValue(Entry.Category) + "\r\n" + "Discid: " + HeaderValue(Entry.DiscID) +
                  "\r\n" + "User-Email: " + HeaderValue(UserName.trimmed() + "@" + HostName.trimmed()) + "\r\n" +
                  "Submit-Mode: " + (SubmitMode == TSubmitMode::smHttpTest ? "test" : "submit") + "\r\n" +
                  (latin1 ? QString::fromLatin1(kLatin1Charset) : QStringLiteral("Charset: UTF-8")) + "\r\n" +
                  "X-Cddbd-Note: Sent by " + HeaderValue(Entry.SubmittedVia) + "\r\n";
  CDDBSubmitEntry(*lines);
  if (LastResponseCode != 200) {
    if (!LastTransferError.isEmpty()) ReportUnexpectedResponse();
    return false;
  }
  ShowMessage(QStringLiteral("OK, submission has been sent to freedb servers."));
  lines->prepend("200 " + Entry.Category + " " + Entry.DiscID + " CD database entry follows (until terminating `.')");
  lines->append(QStringLiteral("."));
  const QString category = Entry.Category;
  ParseXmcdEntry(Entry, *lines, Entry.DiscID);
  Entry.Category = category;
  SaveCDEntryToLocalDatabase(Entry);
  return true;
}

#pragma once
// The freedb client: protocol level 5 over HTTP (query, read, a choice
// among matches, submit, sites), and the local CD database it keeps.
// Requests are form posts through libcurl with connect and total time-outs
// and a size cap, to http or https addresses only. Texts are ISO-8859-1 below
// protocol level 6 and UTF-8 from it; a submission whose texts ISO-8859-1
// cannot hold goes in UTF-8, and its Charset header says so.
//
// Threads. Called on the main thread. Each request runs on a worker thread
// of its own while the caller waits in a local event loop, so windows keep
// repainting and a Cancel button can end it (CancelRequest); the worker is
// joined before the request returns, also when the program quits meanwhile.
// One request at a time per client: a second one asked for while the first
// runs is refused.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "cd/CDDBEntry.h"
#include "cd/CDEntryEditor.h"

enum class TServerType1 { HTTP, CDDBP };
enum class TSubmitMode { smHttpTest, smHttpSubmit };

struct TFreedbPost;

class TCDDBConnect : public TLocalCDDB {
 public:
  QString UserName = QStringLiteral("Unknown");
  QString HostName = QStringLiteral("Unknown");
  QString ClientName = QStringLiteral("Unknown");
  QString ClientVersion = QStringLiteral("1.0");
  TSubmitMode SubmitMode = TSubmitMode::smHttpTest;
  QString ServerAddress = QStringLiteral("freedb.freedb.org");
  QString ServerAdditionalAddress = QStringLiteral("/~cddb/cddb.cgi");
  TServerType1 ServerType = TServerType1::HTTP;
  int ServerProtocolLevel = 5;
  int ServerPort = 80;  // a port other than 80 goes into the address
  QString ServerLocationLatitude = QStringLiteral("N000.00");
  QString ServerLocationLongitude = QStringLiteral("W000.00");
  QString ServerLocationDescription = QStringLiteral("Random freedb server");
  QString ProxyServer;
  int ProxyPort = 80;
  std::function<void(const QString &)> OnSendData;
  // Limits of one request.
  long ConnectTimeoutSeconds = 10;
  long TotalTimeoutSeconds = 30;
  qint64 MaxResponseBytes = 1024 * 1024;

  // The window parts the look-up asks (the dialogs; tests answer instead):
  // the chosen match line's index (-1 for none), and the entry editor (true
  // when the user submits the entry).
  std::function<int(const QStringList &Matches)> ChooseMatch = ChooseMatchInDialog;
  std::function<bool(TCDDBEntry &Entry)> EditEntry = ShowEntryInEditForm;

  int LastResponseCode = 0;
  QStringList ResponseLines;
  QString SubmitHeaders;
  QString LastTransferError;  // empty when the last request completed
  bool LastRequestCancelled = false;  // the last request was ended by CancelRequest

  // Ends the request under way within about a tenth of a second; nothing
  // is said about it to the user. Does nothing while none runs.
  void CancelRequest();
  bool RequestRunning() const { return static_cast<bool>(RunningPost); }

  QStringList &CDDBHttpCommand(const QString &Cmd);
  QStringList &CDDBSubmitEntry(const QStringList &Lines);
  QStringList &CDDBSites();
  bool CDDBQuery(TCDDBEntry &Entry);
  int ChooseCDDBMatch(const QStringList &Response);
  bool CDDBRead(TCDDBEntry &Entry, const QString &Category, const QString &DiscId);
  bool SubmitCDEntry(TCDDBEntry &Entry);

  static QString GetWordFromServerLine(const QString &Line, int N, bool RestOfLine);
  static QString SpacesToPlus(const QString &Text);
  static QString SpacesToUnderscores(const QString &Text);

 private:
  QString BaseUrl() const;
  // Posts a body; false with LastTransferError set when it did not complete.
  bool Post(const QString &Url, const QByteArray &Body, const QStringList &ExtraHeaders, QByteArray &Response);
  void TakeResponse(bool Completed, const QByteArray &Response);
  // Shows why the last request gave no usable answer (nothing after a cancel).
  void ReportUnexpectedResponse();

  std::shared_ptr<TFreedbPost> RunningPost;  // the request under way
};

// Whether any client's request is under way (its caller waits in a local
// event loop further down the main thread's stack).
bool FreedbRequestRunning();
// Ends every request under way and joins its worker (main thread): the
// program ends without returning to those loops. The waiting callers find
// their request cancelled, should they return.
void CancelAndJoinFreedbRequests();

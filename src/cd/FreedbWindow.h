#pragma once
// The freedb window ("Retrieve CD Information"): a small modal dialog that
// looks the disc of the shared CD entry up on the chosen freedb server. It
// owns the program's one freedb client and the shared entry
// CurrentCDDBEntry, and holds the steps every CD look-up starts with (the
// server into the client, the local database first, the e-mail login only
// before a request to a server).
//
// Threads. Main thread only. While a search waits for its server the window
// keeps repainting; Cancel (the button, Escape or closing the window) then
// ends the request, and the Search button stays off so no second search
// starts.
#include <QDialog>
#include <QString>
#include <functional>

#include "cd/FreedbClient.h"
#include "cd/FreedbServers.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QStatusBar;

// Prepares the client for a look-up or submission: client name and version,
// real submissions, and the user's address split at its first "@". While the
// address is the built-in placeholder or holds no "@", the user is asked for
// one; false (nothing changed) when the user cancels, which ends the
// operation.
bool SetfreedbUserLogin(TCDDBConnect &Client, const QString &ClientName, const QString &ClientVersion,
                        QString &EMail);
// The server a search uses: entry Options_freedbLastUsedServer of the list;
// the first entry when that is outside it; the first built-in server while
// the list is empty.
freedbServerStructure ChosenfreedbServer();

class TFreeDBInterfaceForm : public QDialog {
 public:
  explicit TFreeDBInterfaceForm(QWidget *Parent = nullptr);
  ~TFreeDBInterfaceForm() override;

  // Search: the chosen server, its query with the shared entry; a found
  // entry read from the server is stored in the local database. Found says
  // how it went (false after any failure); the window closes either way.
  void SearchfreedbButtonClick();
  // Cancel: ends a search under way (the search then closes the window), or
  // closes the window.
  void Button2Click();
  // Escape and the window's close box: as Cancel.
  void reject() override;
  bool Searching() const { return SearchRunning; }

  TCDDBConnect *CDDBClient = nullptr;  // owned
  bool Found = false;

  QStatusBar *StatusBar1 = nullptr;
  QGroupBox *GroupBox1 = nullptr, *GroupBox3 = nullptr;
  QLabel *Image1 = nullptr, *Label1 = nullptr;
  QPushButton *SearchfreedbButton = nullptr, *Button2 = nullptr;

 private:
  bool SearchRunning = false;
};

extern TFreeDBInterfaceForm *FreeDBInterfaceForm;
// The one CD entry of the program, created with the window.
extern TCDDBEntry *CurrentCDDBEntry;

// Created once at start-up (creates the shared entry too).
void CreateFreeDBInterfaceForm();
// Shows the window modally and returns its Found; tests replace it.
std::function<bool()> &ShowFreeDBInterfaceModally();

// The start of every CD look-up: the disc's id and query string into the
// shared entry, the local database and artwork folders below the program
// folder. No login: the local database needs none.
void PrepareCDLookup(const QString &DiscId, const QString &QueryString);
// The login of the program's client, asked for just before a request to a
// freedb server (a search or a submission), never for the local database.
// False when the user cancelled: the request is then not made.
bool LoginForfreedbRequest();

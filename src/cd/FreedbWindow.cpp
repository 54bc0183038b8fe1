/*
 * Holds the one lookup dialog, the entry it fills and the calls that prepare and run a freedb
 * lookup through it. Callers create the form with CreateFreeDBInterfaceForm or a function that
 * calls it, set the disc ID, query string and local database paths with PrepareCDLookup, set the
 * user login on the dialog's client with LoginForfreedbRequest, and run the dialog with
 * ShowFreeDBInterfaceModally. The Search button applies the chosen server to the client and runs
 * CDDBQuery, which waits in a local event loop. During that wait, Cancel or Escape ends the
 * request instead of closing the dialog, and the result decides between accept and reject.
 */
#include "cd/FreedbWindow.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "core/ProgramPaths.h"
#include "core/ProgramVersionInfo.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"

// Created on first use by CreateFreeDBInterfaceForm and not destroyed in this file.
TFreeDBInterfaceForm *FreeDBInterfaceForm = nullptr;
// Owned by the form: its constructor creates the entry, and its destructor deletes it and sets
// this pointer back to null.
TCDDBEntry *CurrentCDDBEntry = nullptr;

bool SetfreedbUserLogin(TCDDBConnect &Client, const QString &ClientName, const QString &ClientVersion,
                        QString &EMail) {
  QString address = EMail;
  // Asks again until the address contains '@' and differs from the option's default; cancelling
  // the prompt returns false and leaves EMail and the client unchanged.
  while (address == Options_freedbUserEmail.Default || !address.contains(QLatin1Char('@'))) {
    QString answer;
    if (!Prompts().input(QStringLiteral("freedb User Login E-mail"),
                         QStringLiteral("Enter a Valid E-mail for freedb user login"), answer))
      return false;
    address = answer;
  }
  Client.ClientName = ClientName;
  Client.ClientVersion = ClientVersion;
  // Replaces the smHttpTest default on success only.
  Client.SubmitMode = TSubmitMode::smHttpSubmit;
  // The text is split at the first '@': the trimmed part before it becomes UserName and the
  // trimmed rest becomes HostName.
  const int at = address.indexOf(QLatin1Char('@'));
  Client.UserName = address.left(at).trimmed();
  Client.HostName = address.mid(at + 1).trimmed();
  EMail = address;
  return true;
}

freedbServerStructure ChosenfreedbServer() {
  const int index = Options_freedbLastUsedServer.Value;
  // An out-of-range option picks the first server instead of failing.
  if (freedbServers.count > 0)
    return freedbServers.servers[index >= 0 && index < freedbServers.count ? index : 0];
  // With an empty list the first built-in row is parsed, so a search always has a server.
  QStringList defaults;
  ResetServerListToDefault(defaults);
  freedbServerStructure server;
  SetServerVariablesFromString(server, defaults.value(0));
  return server;
}

TFreeDBInterfaceForm::TFreeDBInterfaceForm(QWidget *Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Retrieve CD Information"));
  CDDBClient = new TCDDBConnect();
  CurrentCDDBEntry = new TCDDBEntry();

  auto *layout = new QVBoxLayout(this);
  GroupBox1 = new QGroupBox(QStringLiteral("Retrieve CD information"), this);
  auto *inner = new QVBoxLayout(GroupBox1);
  Image1 = new QLabel(QStringLiteral("freedb"), GroupBox1);
  Image1->setAlignment(Qt::AlignCenter);
  Image1->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: bold; color: #1f4e9c"));
  inner->addWidget(Image1);
  auto *buttons = new QHBoxLayout();
  SearchfreedbButton = new QPushButton(QStringLiteral("Search freedb"), GroupBox1);
  Button2 = new QPushButton(QStringLiteral("Cancel"), GroupBox1);
  SearchfreedbButton->setDefault(true);
  buttons->addWidget(SearchfreedbButton);
  buttons->addWidget(Button2);
  inner->addLayout(buttons);
  GroupBox3 = new QGroupBox(QStringLiteral("freedb status:"), GroupBox1);
  auto *status = new QVBoxLayout(GroupBox3);
  Label1 = new QLabel(QStringLiteral("Ready"), GroupBox3);
  status->addWidget(Label1);
  inner->addWidget(GroupBox3);
  layout->addWidget(GroupBox1);
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setSizeGripEnabled(false);
  layout->addWidget(StatusBar1);
  // A dialog border: the window keeps the size its contents need, wide
  // enough that a window manager shows its title whole beside its buttons.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  GroupBox1->setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) + 160);
  QObject::connect(SearchfreedbButton, &QPushButton::clicked, this, [this] { SearchfreedbButtonClick(); });
  QObject::connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

TFreeDBInterfaceForm::~TFreeDBInterfaceForm() {
  delete CurrentCDDBEntry;
  CurrentCDDBEntry = nullptr;
  delete CDDBClient;
}

void TFreeDBInterfaceForm::SearchfreedbButtonClick() {
  // The window stays live while the request waits: no second search.
  if (SearchRunning) return;
  // A failed look-up must not leave the outcome of an earlier one.
  Found = false;
  // The server is applied again on every search, so a choice changed since the last search takes
  // effect.
  SetCDDBComponentServerVariables(*CDDBClient, ChosenfreedbServer());
  Label1->setText(QStringLiteral("Searching ") + CDDBClient->ServerAddress);
  SearchfreedbButton->setEnabled(false);
  SearchRunning = true;
  // Blocks here while the worker runs; the local event loop keeps this window live, which is why
  // SearchRunning guards both buttons.
  Found = CDDBClient->CDDBQuery(*CurrentCDDBEntry);
  SearchRunning = false;
  // Only an entry just read is stored here: after a submission the client
  // stored it already, and a failed submission leaves another disc's lines.
  if (Found && CDDBClient->LastResponseCode == 210) CDDBClient->SaveCDEntryToLocalDatabase(*CurrentCDDBEntry);
  Label1->setText(QStringLiteral("Ready"));
  SearchfreedbButton->setEnabled(true);
  // Either way the exec() in ShowFreeDBInterfaceModally ends, and that function then reads Found.
  if (Found) accept();
  else QDialog::reject();
}

void TFreeDBInterfaceForm::Button2Click() {
  if (SearchRunning) {
    // While a search runs, Cancel only stops the request; the dialog is closed by the search's own
    // path once CDDBQuery returns.
    Label1->setText(QStringLiteral("Cancelling..."));
    CDDBClient->CancelRequest();
    return;
  }
  Found = false;
  QDialog::reject();
}

// Escape and the window's close button call reject(), so during a search they cancel it instead of
// closing the dialog while the search waits.
void TFreeDBInterfaceForm::reject() { Button2Click(); }

void CreateFreeDBInterfaceForm() {
  if (!FreeDBInterfaceForm) FreeDBInterfaceForm = new TFreeDBInterfaceForm();
}

std::function<bool()> &ShowFreeDBInterfaceModally() {
  // Returned by reference, so assigning to the result changes what every later call runs.
  static std::function<bool()> show = [] {
    CreateFreeDBInterfaceForm();
    FreeDBInterfaceForm->exec();
    return FreeDBInterfaceForm->Found;
  };
  return show;
}

bool LoginForfreedbRequest() {
  CreateFreeDBInterfaceForm();
  // On success, the address that was entered is written back into the option value.
  return SetfreedbUserLogin(*FreeDBInterfaceForm->CDDBClient, ProgramVersion.ProductName,
                            ProgramVersion.ProductVersion, Options_freedbUserEmail.Value);
}

void PrepareCDLookup(const QString &DiscId, const QString &QueryString) {
  CreateFreeDBInterfaceForm();
  // Fills the shared entry that the next search queries with; the form is created first because
  // its constructor creates that entry.
  CurrentCDDBEntry->DiscID = DiscId;
  CurrentCDDBEntry->QueryString = QueryString;
  TCDDBConnect &client = *FreeDBInterfaceForm->CDDBClient;
  // Both paths are fixed under the program folder, and the artwork path ends with a slash.
  client.LocalCDDBPath = ProgramFolderPath() + QStringLiteral("/localcddatabase");
  client.LocalCDArtWorkPath = ProgramFolderPath() + QStringLiteral("/cdartwork/");
}

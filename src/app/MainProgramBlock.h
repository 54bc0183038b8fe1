#pragma once
// The main program block: the first start-up phase, the message loop, and
// what follows it. The second phase starts at the deck's first show and ends
// after its first paint; the shut-down runs in the deck's close query (DeckWindow.h).
// SIGTERM is a close of the deck, so a log-out saves what a close saves.
// Windows reach the X server without its shared memory (QT_XCB_NO_MITSHM,
// unless the user set it): each shared-memory put waits for the server, a
// round trip per window and analyser frame.
#include <QString>
#include <QStringList>

// The whole program; returns the exit code when the message loop ends.
int RunMainProgramBlock(int argc, char **argv);

// The working folders under the program folder, in creation order.
extern const QStringList ProgramWorkingFolders;
// Creates each working folder that does not exist, with missing parents.
void EnsureProgramFolders();

// The command-line parameters of this start (argv[1..], as given).
extern QStringList CommandLineParameters;
// Opens each command-line parameter, in order, through the external-control
// form; an exception ends the loop silently.
void OpenCommandLineFiles();

// Creates the preferences dialog and fills every way into it: the main-menu
// buttons, the deck's pop-up menu, F1 and the recording window's Settings
// button; and what the dialog asks of the player's windows.
void CreatePreferencesWindow();

#pragma once
// The effect bridge DSP plug-in: lets the user choose an effect and attaches
// it through the effect add-on (bass_vst.so) to every stream the player plays.
// Its Process entry is empty; the add-on processes on the player's channel.
// Messages go through the host's prompts, which the host publishes on the
// application object (kPluginPromptsProperty, core/UserPrompts.h): a plug-in
// cannot link the host's own copy of the core library.
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <vector>

#include "vpdsp_plugin.h"

class TBASS_VST_wrapper_Form;

namespace vstbridge {

// Module state, one set per loaded library; main thread only.
struct BridgeState {
    bool addonReady = false;
    TBASS_VST_wrapper_Form *form = nullptr;
    uint32_t vstHandle = 0;
    uint32_t effectChannel = 0;     // the channel the effect runs on
    QWidget *editorWindow = nullptr;
    bool hasEditor = false;
    bool showEditorAtAttach = false;  // a newly chosen effect, or the editor was open
    int32_t programCount = 0;
    int32_t paramCount = 0;
    std::vector<float> savedParams;  // of the effect last detached; empty when none
    QWindow *hostWindow = nullptr;   // the host's main window, owner of the chooser
    uint32_t currentChannel = 0;
};
BridgeState &State();

}  // namespace vstbridge

extern "C" {
int32_t VstBridgeInit(const char *root);
void VstBridgeConfig();
void VstBridgeChannelAttach(uint32_t channel);
void VstBridgeChannelDetach(uint32_t channel);
void VstBridgeQuit();
void VstBridgeBeforeQuit();
void VstBridgeAfterInit();
}

void SelectVstProgram(int32_t index);
void DetachFromCurrentChannel();
// Shows the running effect's editor window (brought to the front when it
// already shows); says why when there is none to show: no effect chosen, the
// effect waits for a stream, or it has no editor of its own.
void ShowVstEditorWindow();

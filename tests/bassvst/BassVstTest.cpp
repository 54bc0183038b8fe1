// The effect add-on on real libbass channels (no-sound device, decoding
// channels pulled by the test): LV2 effects from the system's packaged
// bundles, parameters, presets as programs, and the same samples as lv2apply.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "BassTestSupport.h"
#include "BassVstBinding.h"

using namespace basstest;
namespace vst = dyn_Bassvst;

namespace {

// A bundle path. kSplitter below appends '#' and a plugin URI to pick one plugin out of a bundle.
const char *kAmp = "/usr/lib/lv2/eg-amp.lv2";
const char *kAmpUri = "http://lv2plug.in/plugins/eg-amp";
const char *kSplitter = "/usr/lib/lv2/mda.lv2#http://drobilla.net/plugins/mda/Splitter";

// The amp's gain port runs from -90 to +24 dB.
float AmpGain(double db) { return float((db + 90.0) / 114.0); }

// Runs first: the binding is process-wide and the fixture below binds it.
TEST(BassVstBinding, AMissingFileOrEntryPointBindsNothingAndALoadedAddOnIsKept) {
    // The binding cannot be undone in a process, so the failure checks only mean something before
    // anything has bound it.
    if (vst::Loaded()) GTEST_SKIP() << "bound earlier in this process";
    const std::string addon = std::string(VELMORA_PROGRAM_DIR) + "/" + vst::kLibraryName;
    std::string error;
    // On failure, the error text is filled in.
    EXPECT_FALSE(vst::LoadBassVstLibrary("/nowhere/bass_vst.so", &error));
    EXPECT_FALSE(error.empty());
    // The partial add-on lacks one entry point. The test checks that the error names it and that
    // no function pointer is left set.
    EXPECT_FALSE(vst::LoadBassVstLibrary(BASSVST_PARTIAL_ADDON, &error));
    EXPECT_NE(error.find("BASS_VST_ProcessEventRaw"), std::string::npos) << error;
    EXPECT_FALSE(vst::Loaded());
    EXPECT_EQ(vst::BASS_VST_ChannelSetDSP, nullptr) << "nothing half-bound";
    EXPECT_EQ(vst::BASS_VST_ProcessEvent, nullptr);
    ASSERT_TRUE(vst::LoadBassVstLibrary(addon, &error)) << error;
    EXPECT_NE(vst::BASS_VST_ProcessEventRaw, nullptr);
    // Once bound, any path returns true without loading again.
    EXPECT_TRUE(vst::LoadBassVstLibrary("/nowhere/bass_vst.so")) << "kept, not loaded again";
}

class BassVst : public ::testing::Test {
protected:
    // SetUp asks for a binding every time. Calls after the first keep the existing one.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(vst::LoadBassVstLibrary(std::string(VELMORA_PROGRAM_DIR) + "/" + vst::kLibraryName, &error)) << error;
        ASSERT_TRUE(session.ok);
        ASSERT_TRUE(dir.isValid());
    }
    // A decoding float channel of a file made with ffmpeg.
    DWORD Open(const std::string &path) {
        // A decoding channel produces data only when the test pulls it, so the effect runs in step
        // with Pull.
        return BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    }
    // Pulls up to `seconds` of interleaved floats.
    static std::vector<float> Pull(DWORD h, double seconds, int chans = 2) {
        // Sized in floats: 1.0 s stereo is 88200. One GetData call may return fewer. -1 (error or
        // end) gives an empty vector.
        std::vector<float> out(size_t(seconds * 44100) * chans);
        DWORD got = BASS_ChannelGetData(h, out.data(), DWORD(out.size() * sizeof(float)) | BASS_DATA_FLOAT);
        out.resize(got == DWORD(-1) ? 0 : got / sizeof(float));
        return out;
    }
    Session session{0};
    QTemporaryDir dir;
};

TEST_F(BassVst, AmpAtMinusSixDecibelsHalvesBothChannelsAndAChangeTakesEffectAtOnce) {
    // The tone is written as 32-bit float samples.
    std::string path = MakeSine(dir, "tone.wav", 440, 2.0, {"-c:a", "pcm_f32le"});
    DWORD h = Open(path);
    ASSERT_NE(h, 0u);
    DWORD vst = vst::BASS_VST_ChannelSetDSP(h, kAmp, BASS_UNICODE, 0);
    ASSERT_NE(vst, 0u);
    // The amp has exactly one parameter, at index 0.
    ASSERT_EQ(vst::BASS_VST_GetParamCount(vst), 1);
    BASS_VST_PARAM_INFO info;
    ASSERT_TRUE(vst::BASS_VST_GetParamInfo(vst, 0, &info));
    EXPECT_STREQ(info.name, "Gain");
    EXPECT_STREQ(info.unit, "dB");
    // 0 dB maps to 90 / 114, about 0.789, on the normalized scale.
    EXPECT_NEAR(info.defaultValue, AmpGain(0), 1e-6);

    // -6 dB is 84 / 114, about 0.737, and scales amplitude by about 0.501. The 0.5 sine then peaks
    // near 0.25 on both channels.
    ASSERT_TRUE(vst::BASS_VST_SetParam(vst, 0, AmpGain(-6)));
    EXPECT_NEAR(vst::BASS_VST_GetParam(vst, 0), AmpGain(-6), 1e-6);
    std::vector<float> first = Pull(h, 1.0);
    for (int c = 0; c < 2; ++c) EXPECT_NEAR(PeakOf(first, 2, c), 0.25f, 0.0025f) << "channel " << c;

    // The next block after the change is at the new level.
    ASSERT_TRUE(vst::BASS_VST_SetParam(vst, 0, AmpGain(-20)));
    // -20 dB is a factor of 0.1, so the peak falls from 0.5 to 0.05.
    std::vector<float> second = Pull(h, 0.5);
    EXPECT_NEAR(PeakOf(second, 2, 0), 0.05f, 0.0005f);

    // Bypassed: the tone as it is.
    ASSERT_TRUE(vst::BASS_VST_SetBypass(vst, TRUE));
    EXPECT_TRUE(vst::BASS_VST_GetBypass(vst));
    // Bypass passes the input through, so channel 1 peaks at the source's 0.5.
    EXPECT_NEAR(PeakOf(Pull(h, 0.3), 2, 1), 0.5f, 0.001f);

    EXPECT_TRUE(vst::BASS_VST_ChannelRemoveDSP(h, vst));
    // After removal the handle is invalid, so a second removal fails and the parameter count reads
    // 0.
    EXPECT_FALSE(vst::BASS_VST_ChannelRemoveDSP(h, vst)) << "a handle is freed once";
    EXPECT_EQ(vst::BASS_VST_GetParamCount(vst), 0);
    BASS_StreamFree(h);
}

TEST_F(BassVst, InfoNamesTheEffectAndBadNamesOrHandlesFailWithoutEffect) {
    DWORD h = Open(MakeSine(dir, "tone.wav", 440, 0.5));
    ASSERT_NE(h, 0u);
    DWORD vst = vst::BASS_VST_ChannelSetDSP(h, kAmp, 0, 0);
    ASSERT_NE(vst, 0u);
    BASS_VST_INFO info;
    ASSERT_TRUE(vst::BASS_VST_GetInfo(vst, &info));
    EXPECT_STREQ(info.effectName, "Simple Amplifier");
    EXPECT_EQ(info.channelHandle, h);
    // The effect reports one input channel, yet the first test saw both stereo channels processed.
    EXPECT_EQ(info.chansIn, 1u);
    EXPECT_EQ(info.hasEditor, 0u);
    // The amp has no presets, so every program query fails.
    EXPECT_EQ(vst::BASS_VST_GetProgramCount(vst), 0);
    EXPECT_EQ(vst::BASS_VST_GetProgramName(vst, 0), nullptr);
    EXPECT_FALSE(vst::BASS_VST_SetProgram(vst, -1));
    EXPECT_FALSE(vst::BASS_VST_SetParam(vst, 1, 0.5f));
    // h + 1 is another handle number. Removal succeeds only with the channel the effect was set
    // on.
    EXPECT_FALSE(vst::BASS_VST_ChannelRemoveDSP(h + 1, vst)) << "only from its own channel";
    EXPECT_TRUE(vst::BASS_VST_ChannelRemoveDSP(h, vst));

    // The same plug-in in another folder is a bundle of its own.
    ASSERT_TRUE(QFile::link(kAmp, dir.filePath("copy.lv2")));
    DWORD copy = vst::BASS_VST_ChannelSetDSP(h, dir.filePath("copy.lv2").toUtf8().constData(), 0, 0);
    EXPECT_NE(copy, 0u);
    EXPECT_TRUE(vst::BASS_VST_ChannelRemoveDSP(h, copy));

    // An empty name, a missing path, an unknown URI in a real bundle, a bare URI, and a bundle
    // whose plugin takes no audio are all refused with 0.
    for (const char *name : {"", "/nowhere/none.lv2", "/usr/lib/lv2/eg-amp.lv2#http://example.org/none",
                             "http://example.org/none", "/usr/lib/lv2/eg-metro.lv2"})
        EXPECT_EQ(vst::BASS_VST_ChannelSetDSP(h, name, 0, 0), 0u) << name;  // the metronome takes no audio
    EXPECT_EQ(vst::BASS_VST_ChannelSetDSP(0, kAmp, 0, 0), 0u);
    EXPECT_FALSE(vst::BASS_VST_GetInfo(0, &info));
    EXPECT_FALSE(vst::BASS_VST_EmbedEditor(0, 1));
    BASS_StreamFree(h);
}

TEST_F(BassVst, PresetsAreProgramsAndSwitchingThemChangesTheSound) {
    // A fresh channel and effect per program, so each output starts from the same input and new
    // plugin state.
    std::string path = MakeSine(dir, "tone.wav", 220, 1.0);
    std::vector<std::vector<float>> outputs;
    std::vector<std::string> names;
    for (int program : {0, 1, 2}) {
        DWORD h = Open(path);
        DWORD vst = vst::BASS_VST_ChannelSetDSP(h, kSplitter, 0, 0);
        ASSERT_NE(vst, 0u);
        ASSERT_EQ(vst::BASS_VST_GetProgramCount(vst), 3);
        // Names are collected per program and sorted below, so the check does not depend on
        // program order.
        names.push_back(vst::BASS_VST_GetProgramName(vst, program));
        ASSERT_TRUE(vst::BASS_VST_SetProgram(vst, program));
        EXPECT_EQ(vst::BASS_VST_GetProgram(vst), program);
        // The running values are the preset's.
        const float *preset = vst::BASS_VST_GetProgramParam(vst, program);
        ASSERT_NE(preset, nullptr);
        for (int i = 0; i < vst::BASS_VST_GetParamCount(vst); ++i)
            EXPECT_NEAR(vst::BASS_VST_GetParam(vst, i), preset[i], 1e-5) << "program " << program << " param " << i;
        outputs.push_back(Pull(h, 1.0));
        vst::BASS_VST_ChannelRemoveDSP(h, vst);
        BASS_StreamFree(h);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Frequency/Level Splitter", "Pass Peaks Only", "Stereo Crossover"}));
    // The largest absolute difference over the common length of both outputs.
    auto differs = [](const std::vector<float> &a, const std::vector<float> &b) {
        double most = 0;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) most = std::max(most, double(std::fabs(a[i] - b[i])));
        return most;
    };
    // Only neighbouring programs are compared: 0 with 1 and 1 with 2.
    EXPECT_GT(differs(outputs[0], outputs[1]), 0.01);
    EXPECT_GT(differs(outputs[1], outputs[2]), 0.01);
}

TEST_F(BassVst, SameSamplesAsLv2applyOnTheSameInput) {
    QString in = dir.filePath("mono.wav"), out = dir.filePath("applied.wav");
    // A mono 1.5 s, 0.6-amplitude, 330 Hz tone stored as floats, shared by both paths.
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "aevalsrc=exprs='0.6*sin(2*PI*330*t)':s=44100:d=1.5", "-c:a",
                        "pcm_f32le", in}));
    // The reference: lv2apply runs the same plugin by URI with its gain port at -6.
    ASSERT_EQ(QProcess::execute("lv2apply", {"-i", in, "-o", out, "-c", "gain", "-6", kAmpUri}), 0);

    DWORD h = Open(in.toStdString());
    DWORD vst = vst::BASS_VST_ChannelSetDSP(h, kAmp, 0, 0);
    ASSERT_NE(vst, 0u);
    // The same -6 dB, set through the normalized scale.
    vst::BASS_VST_SetParam(vst, 0, AmpGain(-6));
    std::vector<float> ours = DecodeAll(h);
    vst::BASS_VST_ChannelRemoveDSP(h, vst);
    BASS_StreamFree(h);

    DWORD ref = BASS_StreamCreateFile(FALSE, out.toUtf8().constData(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    ASSERT_NE(ref, 0u);
    std::vector<float> theirs = DecodeAll(ref);
    BASS_StreamFree(ref);
    ASSERT_EQ(ours.size(), theirs.size());
    // 1.5 s at 44100 Hz mono is 66150 samples, so a much shorter decode fails here.
    ASSERT_GT(ours.size(), 60000u);
    // ASSERT_NEAR stops at the first mismatch and reports that sample's index.
    for (size_t i = 0; i < ours.size(); ++i) ASSERT_NEAR(ours[i], theirs[i], 1e-6) << "sample " << i;
}

TEST_F(BassVst, RemovingTheEffectWhilePlayingLeavesTheStreamPlaying) {
    std::string path = MakeSine(dir, "tone.wav", 440, 3.0);
    // Without the decode flag, the stream plays on the no-sound device and its position advances
    // by itself.
    HSTREAM h = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_SAMPLE_FLOAT);
    ASSERT_NE(h, 0u);
    DWORD vst = vst::BASS_VST_ChannelSetDSP(h, kAmp, 0, 0);
    ASSERT_NE(vst, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    // Waits until playback has actually started before removing the effect.
    ASSERT_TRUE(WaitFor([&] { return BASS_ChannelGetPosition(h, BASS_POS_BYTE) > 0; }));
    EXPECT_TRUE(vst::BASS_VST_ChannelRemoveDSP(h, vst));
    QWORD at = BASS_ChannelGetPosition(h, BASS_POS_BYTE);
    // The position must still advance after removal.
    EXPECT_TRUE(WaitFor([&] { return BASS_ChannelGetPosition(h, BASS_POS_BYTE) > at; }));
    EXPECT_EQ(BASS_ChannelIsActive(h), DWORD(BASS_ACTIVE_PLAYING));
    // An effect left on a channel that is freed goes with it.
    DWORD again = vst::BASS_VST_ChannelSetDSP(h, kAmp, 0, 0);
    ASSERT_NE(again, 0u);
    BASS_StreamFree(h);
    // The test expects removal of the effect handle to report success even after its stream has
    // been freed.
    EXPECT_TRUE(vst::BASS_VST_ChannelRemoveDSP(h, again));
}

}  // namespace

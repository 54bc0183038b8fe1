#pragma once
// Watches the calls of a loaded archive plug-in from a test: the thread its
// OpenFile and ExtractFile ran on, with the thread-safe flag set or cleared as
// the test asks. Given a RoadOut (the close's end of a wait), each call
// holds as a long listing or extraction would, RoadOut comes once one
// holds, and the call goes on when the host's cancel query says yes: the
// plug-in then sees the cancel at once.
#include <pthread.h>

#include <QThread>
#include <QTimer>
#include <atomic>
#include <string>

#include "plugins/InputPluginHost.h"

class TArchiveCallSpy {
public:
  TArchiveCallSpy(tVELMAP_input_PLUGIN_API_LOADED_DLL_Structure *Record, uint32_t Flags,
                  void (*RoadOut)() = nullptr)
      : Record_(Record) {
    Tvpinput_plugin_structure *Plugin = Record->Plugin;
    Info_ = *Plugin->Info;
    Info_.Flags = Flags;
    OriginalInfo_ = Plugin->Info;
    Plugin->Info = &Info_;
    RealOpen = Plugin->OpenFile;
    RealExtract = Plugin->ExtractFile;
    RealSetQuery = Record->SetCancelQuery;
    Plugin->OpenFile = &Open;
    Plugin->ExtractFile = &Extract;
    Record->SetCancelQuery = &SetQuery;
    OpenThread.clear();
    ExtractThread.clear();
    HoldUntilCancelled = RoadOut != nullptr;
    Holding = false;
    if (!RoadOut) return;
    QObject::connect(&RoadOutTimer_, &QTimer::timeout, [RoadOut] {
      if (Holding) RoadOut();
    });
    RoadOutTimer_.start(1);
  }
  ~TArchiveCallSpy() {
    Record_->Plugin->Info = OriginalInfo_;
    Record_->Plugin->OpenFile = RealOpen;
    Record_->Plugin->ExtractFile = RealExtract;
    Record_->SetCancelQuery = RealSetQuery;
  }
  TArchiveCallSpy(const TArchiveCallSpy &) = delete;
  TArchiveCallSpy &operator=(const TArchiveCallSpy &) = delete;

  static inline std::string OpenThread, ExtractThread;

  static std::string ThisThreadName() {
    char Name[16] = {};
    pthread_getname_np(pthread_self(), Name, sizeof Name);
    return Name;
  }

private:
  static void Hold() {
    Holding = HoldUntilCancelled;
    // Bounded, should the cancel never come.
    for (int i = 0; HoldUntilCancelled && i < 600000; ++i) {
      if (Query && Query(Context)) break;
      QThread::usleep(100);
    }
    Holding = false;
  }
  static int32_t Open(const char *Name) {
    OpenThread = ThisThreadName();
    Hold();
    return RealOpen(Name);
  }
  static int32_t Extract(const char *Name, const char *Folder) {
    ExtractThread = ThisThreadName();
    Hold();
    return RealExtract(Name, Folder);
  }
  static void SetQuery(Tvpinput_Cancel_Query Cancelled, void *QueryContext) {
    Query = Cancelled;
    Context = QueryContext;
    if (RealSetQuery) RealSetQuery(Cancelled, QueryContext);
  }

  static inline int32_t (*RealOpen)(const char *) = nullptr;
  static inline int32_t (*RealExtract)(const char *, const char *) = nullptr;
  static inline Tvpinput_Set_Cancel_Query RealSetQuery = nullptr;
  static inline Tvpinput_Cancel_Query Query = nullptr;
  static inline void *Context = nullptr;
  static inline bool HoldUntilCancelled = false;
  static inline std::atomic<bool> Holding{false};  // the road out comes then

  tVELMAP_input_PLUGIN_API_LOADED_DLL_Structure *Record_;
  Tvpinput_plugin_INFO Info_{};
  const Tvpinput_plugin_INFO *OriginalInfo_ = nullptr;
  QTimer RoadOutTimer_;
};

#pragma once
// A listener that records every call it gets, and a fixture that plays a script through the
// binding and the simulator.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "leap/LeapListener.h"
#include "leap/LeapWrappers.h"

namespace brivell::leap {

struct TEvent {
  std::string Kind;
  std::thread::id Thread;
};

class TRecordingListener : public TLeapListener {
 public:
  // Runs inside OnFrame on the tracking thread (under no lock of the listener).
  std::function<void(const ILeapControllerRef&)> FrameHook;
  // Runs inside OnInit. Playback starts with the first listener, so a test adds any further
  // listener from there: the library adds it before it plays the first step.
  std::function<void(const ILeapControllerRef&)> InitHook;
  bool EnableSwipes = true;

  void OnInit(const ILeapControllerRef& Controller) override {
    Record("init");
    if (InitHook) InitHook(Controller);
  }
  void OnConnect(const ILeapControllerRef& Controller) override {
    if (EnableSwipes) Controller->EnableGesture(kGestureTypeSwipe);
    Record(Controller->IsConnected() ? "connect" : "connect while not connected");
  }
  void OnDisconnect(const ILeapControllerRef& Controller) override {
    const bool finished = Controller->Config()->GetBool("Simulator.ScriptFinished");
    Record("disconnect");
    if (finished) {
      std::lock_guard lock(FMutex);
      FFinished = true;
      FChanged.notify_all();
    }
  }
  void OnExit(const ILeapControllerRef&) override { Record("exit"); }
  void OnFrame(const ILeapControllerRef& Controller) override {
    Record("frame");
    if (FrameHook) FrameHook(Controller);
  }
  void OnFocusGained(const ILeapControllerRef&) override { Record("focus gained"); }
  void OnFocusLost(const ILeapControllerRef&) override { Record("focus lost"); }

  // Waits for the end of the script (a bound only so that a fault fails instead of hanging).
  void WaitForEnd() {
    std::unique_lock lock(FMutex);
    ASSERT_TRUE(FChanged.wait_for(lock, std::chrono::seconds(60), [&] { return FFinished; }))
        << "the script did not end";
  }
  // Waits until a call of Kind has been recorded.
  void WaitFor(const std::string& Kind) {
    std::unique_lock lock(FMutex);
    ASSERT_TRUE(FChanged.wait_for(lock, std::chrono::seconds(60),
                                  [&] {
                                    for (const auto& e : FEvents)
                                      if (e.Kind == Kind) return true;
                                    return false;
                                  }))
        << "no " << Kind;
  }
  std::vector<TEvent> Events() {
    std::lock_guard lock(FMutex);
    return FEvents;
  }
  std::vector<std::string> Kinds() {
    std::vector<std::string> kinds;
    for (const auto& e : Events()) kinds.push_back(e.Kind);
    return kinds;
  }

 private:
  void Record(const std::string& Kind) {
    std::lock_guard lock(FMutex);
    FEvents.push_back({Kind, std::this_thread::get_id()});
    FChanged.notify_all();
  }

  std::mutex FMutex;
  std::condition_variable FChanged;
  std::vector<TEvent> FEvents;
  bool FFinished = false;
};

struct TLeapFixture : ::testing::Test {
  static void SetUpTestSuite() { ASSERT_TRUE(BindLeapLibrary()) << LeapLibraryError(); }
  // A controller made without UseScript has no script: its device never connects.
  void SetUp() override {
    ::unsetenv("BRIVELL_LEAP_SCRIPT");
    ::unsetenv("BRIVELL_LEAP_PACE");
  }

  // Points the simulator at a script file holding Text.
  void UseScript(const std::string& Text) {
    const std::string path = Dir / ("script" + std::to_string(++FScripts) + ".leap");
    std::ofstream(path) << Text;
    UseScriptFile(path);
  }
  static void UseScriptFile(const std::string& Path) {
    ::setenv("BRIVELL_LEAP_SCRIPT", Path.c_str(), 1);
    ::setenv("BRIVELL_LEAP_PACE", "fast", 1);
  }
  // Plays the current script to its end with Listener added; returns the controller.
  ILeapControllerRef Play(TRecordingListener& Listener) {
    ILeapControllerRef controller = TLeapController::New();
    EXPECT_TRUE(controller->AddListener(Listener));
    Listener.WaitForEnd();
    return controller;
  }

  testing::TTempDir Dir;
  int FScripts = 0;
};

}  // namespace brivell::leap

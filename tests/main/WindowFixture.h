#pragma once
// The window under test: a real TMainForm on Qt's offscreen platform, with a fake book and
// driver and a real settings store in a temporary folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QMenu>
#include <QMenuBar>
#include "FakeBook.h"
#include "config/Config.h"
#include "main/BookLoader.h"
#include "main/ImageViewer.h"
#include "main/MainForm.h"
#include "main/MainMenus.h"
#include "main/Navigator.h"
#include "main/SpreadDisplay.h"

namespace brivell::test {

// Real book files for the tests on the real engine.
// A PNG page of the given size, filled with one colour.
std::vector<uint8_t> Png(int W, int H, TColor32 Color);
void WriteFile(const std::filesystem::path& P, const std::vector<uint8_t>& Bytes);
// A zip of the named entries, in the order given.
void WriteZip(const std::filesystem::path& P,
              const std::vector<std::pair<std::string, std::vector<uint8_t>>>& Entries);

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates the window (after the test has put rows into the store) with the fake engine,
  // or with Engine when given, and shows it at the given view size. Paths are opened as the
  // command line would.
  void CreateWindow(std::vector<std::string> CommandLine = {}, int ViewWidth = 1000,
                    int ViewHeight = 700, std::unique_ptr<IReaderEngine> Engine = nullptr);
  // The window as the program starts it: built from the store with the fake engine (or
  // Engine), given the command line and shown at the size the store asks for.
  void StartWindow(std::vector<std::string> CommandLine = {},
                   std::unique_ptr<IReaderEngine> Engine = nullptr);
  // Lets queued calls and animations run.
  void Settle();
  void Key(Qt::Key K, Qt::KeyboardModifiers Mods = Qt::NoModifier);
  void Open(const std::vector<std::string>& Paths);

  TCommand& Cmd(TCommandId Id) { return Form->Command(Id); }
  int Current() const { return Form->Book().CurrentImage(); }

  std::filesystem::path Dir;
  std::unique_ptr<TConfig> Config;
  TFakeEngine* Book = nullptr;
  std::unique_ptr<TMainForm> Form;
  std::vector<std::string> Errors;
  int OpenDialogs = 0;
};

}  // namespace brivell::test

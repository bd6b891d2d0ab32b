// A scratch directory as the current directory, a fake clock, captured error
// reports and a fresh file layer, for the file-layer tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dos_names.h"
#include "platform/fs.h"
#include "support/errout.h"
#include "support/files.h"
#include "testlib/door_state.h"
#include "testlib/fake_clock.h"
#include "testlib/settings.h"

// Each test gets its own new directory, so the relative names it passes to the file layer resolve
// there, while put and get reach the same files through standard streams, past the layer under
// test. SetUp clears the settings and installs the report sink before init_file_layer runs, so
// start-up sees neither the caller's environment nor a leftover sink. TearDown undoes the
// process-wide state again.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    std::string tmpl = (std::filesystem::temp_directory_path() / "vfiles_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    // Symbolic links in the temporary path are resolved here because tests compare path() with the
    // host paths that reports print.
    dir_ = std::filesystem::canonical(tmpl);
    std::filesystem::current_path(dir_);
    testlib::unset_setting("KELDRIVES");
    testlib::unset_setting("RETRY_COUNT");
    testlib::fresh_door_state(clock_);
    // The fixed-form report lines, and apart from them the lines saying what they were.
    support::set_file_error_output([this](std::string_view l) {
      (l.substr(0, 11) == " DOS error " ? reports_ : details_).emplace_back(l);
    });
    support::init_file_layer();  // retry count 5, start directory = dir_
  }
  void TearDown() override {
    // Hooks set by tests often capture locals by reference, and those are gone by now.
    platform::set_fs_fault_hook({});
    support::set_file_error_output({});
    platform::set_clock(nullptr);
    std::filesystem::current_path(old_cwd_);
    std::filesystem::remove_all(dir_);
    testlib::unset_setting("KELDRIVES");
    testlib::unset_setting("RETRY_COUNT");
    support::reset_file_layer_for_tests();
    testlib::reset_dos_names();
  }

  std::string path(const std::string& rel) const { return (dir_ / rel).string(); }
  void put(const std::string& rel, const std::string& bytes) {
    std::filesystem::create_directories((dir_ / rel).parent_path());
    std::ofstream(dir_ / rel, std::ios::binary) << bytes;
  }
  // A missing file gives an empty string, just as an empty one does.
  std::string get(const std::string& rel) const {
    std::ifstream in(dir_ / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::filesystem::path dir_, old_cwd_;
  testlib::FakeClock clock_;
  std::vector<std::string> reports_;
  std::vector<std::string> details_;
};

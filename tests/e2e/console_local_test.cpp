// The door run LOCAL on a real terminal: the sysop's console drawn by
// ncursesw, read back through libvterm as the sysop sees it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testlib/pty_driver.h"
#include "testlib/sample_system.h"
#include "testlib/vterm_screen.h"

#ifdef VARDELO_HAVE_VTERM
#include <vterm.h>

namespace {

std::string row_text(VTermScreen* screen, int r) {
  std::string s;
  for (int c = 0; c < 80; ++c) {
    VTermScreenCell cell;
    if (!vterm_screen_get_cell(screen, VTermPos{r, c}, &cell)) break;
    char32_t ch = cell.chars[0] ? cell.chars[0] : U' ';
    s += ch < 128 ? static_cast<char>(ch) : '?';
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(ConsoleLocal, BannerInTheScrollWindowStatusRowsKept) {
  const std::string bin = VARDELO_BIN_DIR;
  if (!std::filesystem::exists(bin + "/vardelo") || !std::filesystem::exists(bin + "/pcbhost"))
    GTEST_SKIP() << "the door or pcbhost is not built";
  std::string why;
  const std::string dir = testlib::make_sample_system("console-local", &why);
  ASSERT_FALSE(dir.empty()) << why;
  testlib::PtyProcess door;
  ASSERT_TRUE(door.start({bin + "/vardelo", "C:\\DOOR\\VARDELO.CFG", dir, "LOCAL"},
                         {"TERM=xterm-256color", "KELDRIVES=C=" + dir, "EXTUSER=C:\\MAIN\\EXTUSER",
                          "CONFINFO=C:\\MAIN\\CONFINFO", "-KELCOMM", "-KELCONSOLE",
                          "-PCB", "-OVCRT"},
                         dir, 25, 80));
  ASSERT_TRUE(door.expect("Vardelo 1.2", 10000))
      << door.output() << " exit " << door.wait_exit(1000);
  // The status area drawn below the scroll window.
  auto screen_text = [](const std::string& o) {
    testlib::VtermScreen sc(25, 80, testlib::VtermScreen::Bytes::Utf8);
    sc.feed(o);
    return sc.text();
  };
  auto status_row = [](const std::string& o) {
    testlib::VtermScreen sc(25, 80, testlib::VtermScreen::Bytes::Utf8);
    sc.feed(o);
    return sc.row(23);
  };
  ASSERT_TRUE(door.wait_until([&](const std::string& o) { return status_row(o).find("SYSOP") != std::string::npos; }))
      << screen_text(door.output());

  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  vterm_input_write(vt, door.output().data(), door.output().size());
  vterm_screen_flush_damage(screen);

  int banner_row = -1;
  for (int r = 0; r < 25; ++r)
    if (row_text(screen, r).find("Vardelo 1.2 (4-14-92)") != std::string::npos) banner_row = r;
  std::string shown;
  for (int r = 0; r < 25; ++r) shown += row_text(screen, r) + "\n";
  EXPECT_GE(banner_row, 0) << shown;
  EXPECT_LE(banner_row, 22) << shown;            // inside the scroll window, rows 1-23
  // The two status rows hold the status area, not the door's text.
  EXPECT_EQ(row_text(screen, 23).find("Vardelo 1.2 (4-14-92)"), std::string::npos) << shown;
  EXPECT_EQ(row_text(screen, 24).find("Vardelo 1.2 (4-14-92)"), std::string::npos) << shown;
  vterm_free(vt);

  // Leaving: the terminal gets its screen and modes back.
  // (The local sysop answers the pause, then a blank subject.)
  for (const char* prompt : {"Press (Enter) to continue", "Subject:"}) {
    ASSERT_TRUE(door.wait_until([&](const std::string& o) { return screen_text(o).find(prompt) != std::string::npos; }))
        << prompt << "\n" << screen_text(door.output());
    door.send("\r");
  }
  EXPECT_EQ(door.wait_exit(10000), 0) << screen_text(door.output());
  EXPECT_NE(door.output().rfind("\x1b[?1049l"), std::string::npos);
  testlib::remove_tree(dir);
}

}  // namespace
#endif

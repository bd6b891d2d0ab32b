// pcbhost: a small stand-in for the host BBS, to try the door and to test it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "call.h"
#include "check_cmd.h"
#include "fill_cmd.h"
#include "sample_msgbase.h"
#include "sample_system.h"
#include "support/fatal.h"
#include "support/settings.h"

namespace {

// Printed to stderr, and run_command returns 2 after each call. The text is itself the format
// string, with no arguments behind it, so a literal percent sign has to be doubled: %%# in the
// source reaches the reader as %#. A single % added here would be taken as a conversion with no
// value to print.
void usage() {
  std::fprintf(stderr,
               "usage: pcbhost --version\n"
               "       pcbhost init DIR [--with-confinfo]\n"
               "       pcbhost call DIR [--user NAME|NUMBER] [--graphics|--no-graphics]\n"
               "                        [--speed N] [--minutes N] [--local] [--mode X] [--node N]\n"
               "                        [--door PROGRAM] [--console TTY] [--hangup-at-eof]\n"
               "                        [--host-logoff]\n"
               "                        [--line pty|stdio|socket] [--hangup-kill SECONDS]\n"
               "                        [--telnet | --relay wwiv] [--charset cp437|utf8|auto]\n"
               "                        [--drop-file pcboard|sync|icy|wwiv] [--seconds N]\n"
               "                        [--total-minutes N] [--record N]\n"
               "                        [--drop-at PATH] [--host-command COMMAND]\n"
               "                        [-- extra door arguments]\n"
               "       pcbhost prepare DIR [the options of call]\n"
               "       pcbhost messages DIR [CONF]\n"
               "       pcbhost check DIR [CONF]\n"
               "       pcbhost fill DIR COUNT [--conf N] [--from NAME] [--to NAME] [--private]\n"
               "       pcbhost node DIR [--node N (--status X | --chat-request M)\n"
               "                        [--name NAME] [--city CITY]]\n"
               "\n"
               "init builds a sample system in DIR.  The conference table is the door's to\n"
               "build on its first call (after ten one-second waits for another node);\n"
               "--with-confinfo builds it at once.  call writes PCBOARD.SYS for the user\n"
               "(record 2 unless --user says otherwise), runs the door with you as the\n"
               "caller (Ctrl-] hangs up) and reports what it changed and what it left for\n"
               "the host (ENDPCB, EVENT.BAT, $DOOR.BAT); --host-logoff sets PCB-G, so the\n"
               "logoff is the host's.  prepare only writes\n"
               "PCBOARD.SYS and prints how to run the door by hand.  messages lists a\n"
               "conference's message base (0, the main board, by default); check says\n"
               "whether its message file, index and counts agree.  fill appends COUNT\n"
               "short messages (from SYSOP to ALL unless told; --private: for the\n"
               "addressee only) to a conference's base at once.  node writes\n"
               "node N's record of the node status file as another node would (a status\n"
               "letter, or a chat request for node M), or lists the file.\n"
               "\n"
               "The door's line is a pseudo-terminal it opens by name (--line pty, the\n"
               "default), a pseudo-terminal as its standard input and output (--line stdio)\n"
               "or a socket handle (--line socket).  --hangup-kill SECONDS ends the door\n"
               "after a hang-up as a killing host does: SIGHUP at once, SIGTERM after\n"
               "SECONDS, then SIGKILL.  --telnet: you type into a real telnet client\n"
               "(inetutils telnet) connected over 127.0.0.1 to the socket the door has as\n"
               "its line.  --relay wwiv: you type into that telnet client, and a relay\n"
               "passes its bytes to the door's pseudo-terminal as WWIV's STDIO door mode\n"
               "does (commands dropped, LF as CR LF, CR NUL as it is).\n"
               "--drop-at PATH: PCBOARD.SYS is written and read back there (%%# is the\n"
               "node number), as a host that keeps its own node directories does.\n"
               "--host-command COMMAND runs COMMAND (%%# the node, %%H the socket's\n"
               "descriptor) as a host's door entry would, with no door settings.\n"
               "--charset: cp437 (the default; pcbhost shows it in UTF-8 on a\n"
               "UTF-8 terminal), utf8 (the door sends UTF-8 itself) or auto (the door\n"
               "asks your terminal).\n");
}

// After init: where the door's configuration is explained, and the exact
// command a host runs for node 1 of the new system.
void print_init_help(const std::string& dir) {
  // Options left at their defaults, so the command shown is the one for a plain call with nothing
  // after DIR.
  pcbhost::CallOptions o;
  std::printf(
      "Door configuration: %s/DOOR/VARDELO.CFG (VARDELO.CFG.txt beside it explains\n"
      "its three lines).  A host writes PCBOARD.SYS for the caller ('pcbhost prepare\n"
      "%s' writes one), then runs the door with the caller on standard I/O:\n"
      "  %s\n"
      "'pcbhost call %s' does both, with you as the caller.\n",
      dir.c_str(), dir.c_str(), pcbhost::door_command(dir, dir, o).c_str(), dir.c_str());
}

}  // namespace

namespace pcbhost {
// Declared by hand because no header included here does it, so its parameter list must stay the
// same as in the definition or the program will not link. The unnamed namespace is closed before
// this and opened again after it, since a declaration inside would name a different, file-local
// function.
int cmd_node(const std::string& dir, int argc, char** argv, int first);  // node_cmd.cpp
}

namespace {

// Chooses the command by argv[1] and takes argv[2] as DIR, so whatever a command adds starts at
// index 3. The result becomes the exit status: 0 for success, 1 when the work failed, 2 when the
// command line was wrong. A known command with the wrong number of arguments matches none of the
// tests that check the count and falls through to the usage text at the end.
int run_command(int argc, char** argv) {
  // Tested before the argument count, as this is the one form without DIR. With anything after it,
  // --version is taken as a command name and ends in the usage text.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("pcbhost %s\n", VARDELO_VERSION);
    return 0;
  }
  if (argc < 3) {
    usage();
    return 2;
  }
  std::string cmd = argv[1];
  std::string dir = argv[2];
  std::string err;
  // Just two shapes pass: init DIR, or init DIR --with-confinfo. Any other fourth argument makes
  // the whole condition false, so a misspelt option builds nothing and shows the usage.
  if (cmd == "init" && (argc == 3 || (argc == 4 && std::strcmp(argv[3], "--with-confinfo") == 0))) {
    // Having got past the test above, argc == 4 can only mean that --with-confinfo was given, so
    // it serves as the flag itself.
    if (!pcbhost::init_sample_system(dir, err, argc == 4)) {
      std::fprintf(stderr, "pcbhost: %s\n", err.c_str());
      return 1;
    }
    std::printf("Sample system written to %s\n", dir.c_str());
    print_init_help(dir);
    return 0;
  }
  if (cmd == "call" || cmd == "prepare") {
    pcbhost::CallOptions o;
    // Both commands go through the same parser, which is why prepare takes the options of call.
    // The reason for a refusal is printed from err ahead of the usage text, so both are seen.
    if (!pcbhost::parse_call_options(argc, argv, 3, o, err)) {
      std::fprintf(stderr, "pcbhost: %s\n", err.c_str());
      usage();
      return 2;
    }
    return cmd == "call" ? pcbhost::cmd_call(dir, o) : pcbhost::cmd_prepare(dir, o);
  }
  if ((cmd == "messages" || cmd == "check") && argc <= 4) {
    // Without a CONF argument the main board, conference 0, is meant.
    int conf = 0;
    if (argc == 4) {
      char* end = nullptr;
      long v = std::strtol(argv[3], &end, 10);
      // The whole argument has to be a number from 0 to 65535. An empty argument leaves end at its
      // start, and "12x" leaves end on the 'x', so both are refused. A number too large for long
      // is clamped by strtol to the largest long, which the upper bound then rejects. The cast to
      // int below relies on this range.
      if (end == argv[3] || *end != '\0' || v < 0 || v > 65535) {
        std::fprintf(stderr, "pcbhost: %s is not a conference number\n", argv[3]);
        return 2;
      }
      conf = static_cast<int>(v);
    }
    return cmd == "messages" ? pcbhost::cmd_messages(dir, conf) : pcbhost::cmd_check(dir, conf);
  }
  // The 3 is the index of the first argument after DIR, which for fill is COUNT.
  if (cmd == "fill") return pcbhost::cmd_fill(argv[2], argc, argv, 3);
  // With nothing after DIR, cmd_node lists the node status file instead of writing to it.
  if (cmd == "node") return pcbhost::cmd_node(dir, argc, argv, 3);
  // Reached by an unknown command, and by init, messages or check with arguments they do not
  // accept.
  usage();
  return 2;
}

}  // namespace

// A host file the door's readers cannot take ends the command with their report.
int main(int argc, char** argv) {
  // Done once before any command runs, and outside the try, so the handler below covers just what
  // run_command throws.
  support::read_settings_from_environment();
  try {
    return run_command(argc, argv);
  } catch (const support::FatalError& e) {
    // The message and its optional detail go to stderr with status 1, the same status a command
    // returns when its work fails. The second line is left out when there is no detail.
    std::fprintf(stderr, "pcbhost: %s\n", e.what());
    if (!e.detail().empty()) std::fprintf(stderr, "   %s\n", e.detail().c_str());
    return 1;
  }
}

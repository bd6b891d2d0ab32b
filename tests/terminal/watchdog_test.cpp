// The watchdogs: time left with the event reduction and the sysop's credit,
// the time limit and the mode letters, the disconnect warning, the carrier
// watch with its one-second wait, and the modem sequences on a line in memory.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <cstdlib>
#include <string>

#include "hostfiles/door_record.h"
#include "hostfiles/system_config.h"
#include "input_fixture.h"
#include "platform/clock.h"
#include "platform/signals.h"
#include "support/caller_gone.h"
#include "support/session_state.h"
#include "terminal/input.h"
#include "terminal/more.h"
#include "terminal/watchdogs.h"
#include "testlib/settings.h"

namespace {

namespace h = hostfiles::host;

// Drives the watchdogs with a fake clock and an in-memory caller, so minutes pass by advancing the
// clock and waits are measured as idled milliseconds. Tests set fields of the host record, the
// system configuration or the session state, call a watchdog, then look at session_ending and at
// the text collected in line and screen. Several watchdogs remember what they have already
// reported, so the order of calls within a test matters. The derived fixture adds a scripted modem
// for the off-hook sequence.
class WatchdogTest : public InputFixture {
 protected:
  // An event at 14:45 with callers gone 10 minutes before: 30 minutes away.
  void event_in_30_minutes() {
    auto& cfg = hostfiles::system_config();
    cfg.event_active = true;
    cfg.event_time = "14:45";
    cfg.event_lead_minutes = 10;
  }
  void advance_minutes(int m) { clock_.advance_ms(m * 60000LL); }
  int count(const std::string& hay, const std::string& needle) {
    int c = 0;
    // The search resumes one character after each hit, so overlapping matches are counted as well.
    for (auto p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++c;
    return c;
  }
};

TEST_F(WatchdogTest, TimeLeftAddsEveryAllowanceAndCrossesMidnight) {
  auto& rec = hostfiles::host_record();
  // This record field is added to the time left; the minutes spent on the call come from
  // terminal::minutes_used() instead. Here 60 + 4 + 3 - 2 - 10 gives 55.
  rec.set_i16(h::minutes_used, 4);    // extra minutes
  rec.set_i16(h::conf_add_time, 3);
  rec.set_i16(h::credit_minutes, -2);
  advance_minutes(10);
  EXPECT_EQ(terminal::minutes_used(), 10);
  EXPECT_EQ(terminal::time_left(), 60 + 4 + 3 - 2 - 10);
  EXPECT_EQ(rec.i16(h::minutes_left), 55);

  rec.set_i16(h::logon_minute, 23 * 60 + 50);  // logged on at 23:50, now 14:15 next day
  // Ten minutes run from 23:50 to midnight and 14 * 60 + 15 = 855 after it, 865 in all. A plain
  // subtraction of the two clock times would be negative.
  EXPECT_EQ(terminal::minutes_used(), 14 * 60 + 15 + 10);
}

TEST_F(WatchdogTest, EventReducesTimeOnceAndTheLimitEndsAtTheEvent) {
  event_in_30_minutes();
  EXPECT_EQ(terminal::minutes_to_event(), 30);
  // Callers must be gone at 14:35, 30 minutes from now, while 60 are left, so the check cuts the
  // time to 30 and tells the caller.
  EXPECT_TRUE(terminal::event_check(1));
  EXPECT_EQ(terminal::time_left(), 30);
  EXPECT_EQ(count(line, "Time limit reduced from ("), 1);
  EXPECT_NE(line.find("because an event is scheduled in 30 minutes."), std::string::npos) << line;

  advance_minutes(5);
  // Time left and time to the event have both shrunk to 25. The check still answers true, but
  // there is nothing to cut and no second message.
  EXPECT_TRUE(terminal::event_check(1));
  EXPECT_EQ(count(line, "Time limit reduced"), 1);
  EXPECT_EQ(terminal::time_left(), 25);
  EXPECT_FALSE(terminal::event_check(0));  // not due yet

  // Thirty minutes have now passed since the start, so the reduced time is used up and the
  // ordinary time limit ends the session.
  advance_minutes(25);
  terminal::check_time_limit();
  EXPECT_TRUE(support::session_state().session_ending);
  EXPECT_NE(screen.find("Time Limit Exceeded!"), std::string::npos);
  advance_minutes(10);
  // The clock is now at 14:45, the event time itself, 40 minutes after the start. The same call
  // answered false at 14:10.
  EXPECT_TRUE(terminal::event_check(0));  // the event time has come
}

TEST_F(WatchdogTest, NoReduceAndNoEvent) {
  // 9999 stands for no event.
  EXPECT_EQ(terminal::minutes_to_event(), 9999);
  EXPECT_FALSE(terminal::event_check(1));
  event_in_30_minutes();
  hostfiles::system_config().event_no_reduce = true;
  // A true answer does not imply a reduction: with event_no_reduce set, the 60 minutes stay and
  // nothing is sent.
  EXPECT_TRUE(terminal::event_check(1));  // the time left still reaches the event
  EXPECT_EQ(terminal::time_left(), 60);
  EXPECT_EQ(line, "");
}

TEST_F(WatchdogTest, TimeCreditGainRunsTheEventCheckLossDoesNot) {
  event_in_30_minutes();
  auto& rec = hostfiles::host_record();
  // The credit is given in seconds and kept in minutes: -300 becomes -5. The 55 minutes left still
  // run past the event, yet the silence shows that a loss starts no event check.
  terminal::add_time_credit(-300);
  EXPECT_EQ(rec.i16(h::credit_minutes), -5);
  EXPECT_EQ(line, "");
  EXPECT_EQ(terminal::time_left(), 55);
  // 359 seconds hold 5 whole minutes, which bring the credit from -5 to 0. As this is a gain, the
  // event check runs and cuts 60 to 30.
  terminal::add_time_credit(359);  // whole minutes only
  EXPECT_EQ(rec.i16(h::credit_minutes), 0);
  EXPECT_NE(line.find("Time limit reduced"), std::string::npos);
  EXPECT_EQ(terminal::time_left(), 30);
  // The division goes toward zero; rounding down would have charged a whole minute for 59 seconds.
  terminal::add_time_credit(-59);
  EXPECT_EQ(rec.i16(h::credit_minutes), 0);
}

TEST_F(WatchdogTest, TimeLimitFollowsTheModeLetterAndChat) {
  // No time is left from here on, so only the mode letter or an active chat can keep the session
  // going.
  hostfiles::host_record().set_i16(h::time_allowed, 0);
  auto& s = support::session_state();
  s.door_mode_letter = 'K';
  terminal::check_time_limit();
  EXPECT_FALSE(s.session_ending);
  s.door_mode_letter = '-';
  terminal::input_hooks().chat_active = [] { return true; };
  terminal::check_time_limit();
  EXPECT_FALSE(s.session_ending);
  // The hook has to go before the last case, or the chat would go on holding off the limit.
  terminal::input_hooks().chat_active = nullptr;
  s.door_mode_letter = 'N';
  terminal::check_time_limit();
  EXPECT_TRUE(s.session_ending);
  EXPECT_EQ(count(screen, "Time Limit Exceeded!"), 1);
  terminal::check_time_limit();
  EXPECT_EQ(count(screen, "Time Limit Exceeded!"), 1);
}

// The check after every line skips its work while its answer cannot change;
// whatever changes it is noticed at the next check: the minute turning, time
// taken away, the clock set forward.
TEST_F(WatchdogTest, TimeLimitNoticedAtTheFirstCheckThatCanSeeIt) {
  auto& s = support::session_state();
  auto& rec = hostfiles::host_record();
  struct Case {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"time taken away in the same minute", [&] { rec.set_i16(h::credit_minutes, -100); }},
      {"the minute turns on the last minute", [&] {
         rec.set_i16(h::time_allowed, static_cast<std::int16_t>(terminal::minutes_used() + 1));
         terminal::check_time_limit();
         ASSERT_FALSE(s.session_ending);
         const auto t = platform::clock().now();
         clock_.advance_ms(59999 - (t.second * 1000 + t.hundredths * 10));
         terminal::check_time_limit();
         ASSERT_FALSE(s.session_ending) << "a moment before the minute turns";
         clock_.advance_ms(1);
       }},
      {"the clock set forward", [&] {
         auto t = platform::clock().now();
         t.hour += 2;
         clock_.set(t);
       }},
  };
  for (const Case& c : cases) {
    s.session_ending = false;
    screen.clear();
    rec.set_i16(h::time_allowed, 60);
    rec.set_i16(h::credit_minutes, 0);
    terminal::check_time_limit();
    terminal::check_time_limit();
    ASSERT_FALSE(s.session_ending) << c.what;
    c.change();
    terminal::check_time_limit();
    EXPECT_TRUE(s.session_ending) << c.what;
    EXPECT_EQ(count(screen, "Time Limit Exceeded!"), 1) << c.what;
  }
}

TEST_F(WatchdogTest, DisconnectWarningOncePerMinute) {
  auto& rec = hostfiles::host_record();
  rec.set_i16(h::time_allowed, 3);
  terminal::disconnect_warning();
  EXPECT_NE(line.find("Warning: Automatic disconnect in (3) minutes! \r\n\a"), std::string::npos) << line;
  EXPECT_EQ(terminal::more_state().line_count, 2000);
  line.clear();
  // Neither the clock nor the allowance has moved, so the figure is still 3 and the warning is not
  // repeated. It is the minutes left that count: the change to 1 below warns again with the clock
  // standing still.
  terminal::disconnect_warning();
  EXPECT_EQ(line, "");

  rec.set_i16(h::time_allowed, 1);
  terminal::disconnect_warning();
  EXPECT_NE(line.find("Warning: Automatic disconnect in (1) minute! \r\n"), std::string::npos) << line;
  line.clear();
  // Time already overrun is shown as 0, not as a negative number.
  rec.set_i16(h::time_allowed, -2);
  terminal::disconnect_warning();
  EXPECT_NE(line.find("(0) minutes! "), std::string::npos) << line;

  line.clear();
  // The empty line at the end covers both calls: 5 minutes is too early for a warning, and at 2
  // the mode letter N suppresses it.
  rec.set_i16(h::time_allowed, 5);
  terminal::disconnect_warning();
  rec.set_i16(h::time_allowed, 2);
  support::session_state().door_mode_letter = 'N';
  terminal::disconnect_warning();
  EXPECT_EQ(line, "");
}

TEST_F(WatchdogTest, CarrierDropEndsTheSessionTheWaitOnlyDecidesTheMessage) {
  auto& s = support::session_state();
  caller->carrier_on = false;
  // The first idle step restores the carrier, so the wait ends early. The session ends all the
  // same; only the message is left out.
  clock_.on_idle = [this](int) { caller->carrier_on = true; };  // back within the second
  terminal::carrier_lost_check();
  EXPECT_TRUE(s.session_ending);
  EXPECT_EQ(screen.find("Carrier Lost"), std::string::npos);
  EXPECT_GE(clock_.idled_ms(), 50);
  EXPECT_LE(clock_.idled_ms(), 1000);
}

TEST_F(WatchdogTest, CarrierLostMessageOnlyInOrdinaryRuns) {
  struct Case { char mode; bool message; };
  for (Case c : {Case{'-', true}, Case{'N', true}, Case{'K', false}}) {
    // session_ending stays set once a case has run, so each case needs a fresh session state
    // before the remote caller is set up again.
    support::reset_session_state_for_tests();
    remote_caller(false);
    support::session_state().door_mode_letter = c.mode;
    screen.clear();
    caller->carrier_on = false;
    auto before = clock_.idled_ms();
    terminal::carrier_lost_check();
    EXPECT_TRUE(support::session_state().session_ending) << c.mode;
    EXPECT_EQ(screen.find("Carrier Lost ...") != std::string::npos, c.message) << c.mode;
    // The carrier never returns here, so the full second is waited out in each mode, also where no
    // message follows.
    EXPECT_GE(clock_.idled_ms() - before, 1000) << c.mode;
  }
  // A local caller has no carrier to lose.
  support::reset_session_state_for_tests();
  terminal::carrier_lost_check();
  EXPECT_FALSE(support::session_state().session_ending);
}

// The question the waits below the terminal ask (a busy base, a file's
// retries), as the door installs it: the carrier test, which sees a line
// that has ended (an end of input, a closed socket) and the host's signal,
// and ends the session as the carrier check does.  A local caller has no
// line to lose, but the host's signal still counts.
TEST_F(WatchdogTest, WaitsBelowAskTheCarrierTest) {
  struct Case {
    bool local, carrier, signalled, gone;
  };
  for (Case c : {Case{false, true, false, false}, Case{false, false, false, true}, Case{false, true, true, true},
                 Case{true, false, false, false}, Case{true, false, true, true}}) {
    SCOPED_TRACE(std::string(c.local ? "local" : "remote") + (c.carrier ? ", carrier" : ", no carrier") +
                 (c.signalled ? ", SIGHUP" : ""));
    support::reset_session_state_for_tests();
    terminal::reset_watchdogs_for_tests();
    if (!c.local) remote_caller(false);
    screen.clear();
    caller->modem_on = false;  // a line without a modem: no second to wait
    caller->carrier_on = c.carrier;
    platform::install_hangup_signals();
    if (c.signalled) raise(SIGHUP);
    EXPECT_EQ(c.gone, support::caller_gone());
    EXPECT_EQ(c.gone, support::session_state().session_ending);
    EXPECT_EQ(c.gone && !c.local, screen.find("Carrier Lost ...") != std::string::npos) << screen;
    platform::clear_hangup_for_tests();
  }
}

// Port 5 has no address of its own: without COMBASE there is no line.  A
// remote call on no line is over at the first carrier check, as after a
// hang-up; with NOCD it goes on.  Why the port did not open is logged once.
TEST_F(WatchdogTest, RemoteCallWithoutALineEndsUnlessNocd) {
  for (const char* v : {"KELCOMM", "COMBASE", "COMIRQ", "NOCD"}) testlib::unset_setting(v);
  for (bool nocd : {false, true}) {
    if (nocd) testlib::set_setting("NOCD", "1");
    support::reset_session_state_for_tests();
    terminal::reset_watchdogs_for_tests();
    remote_caller(false);
    screen.clear();
    ASSERT_FALSE(terminal::com_open(5, false));
    terminal::carrier_lost_check();
    terminal::carrier_lost_check();
    EXPECT_EQ(count(screen, "Port not open: no serial port 5"), 1) << nocd << screen;
    EXPECT_EQ(support::session_state().session_ending, !nocd);
    EXPECT_EQ(screen.find("Carrier Lost ...") != std::string::npos, !nocd) << screen;
    EXPECT_EQ(terminal::key_waiting(), !nocd);
    if (!nocd) {
      EXPECT_EQ(terminal::get_key(), terminal::KEY_CARRIER_LOST);
    }
  }
  testlib::unset_setting("NOCD");
}

TEST_F(WatchdogTest, DropCarrierWaitsByTheLineSpeeds) {
  auto& rec = hostfiles::host_record();
  rec.set_field(h::port_speed, 5, "38400");
  rec.set_field(h::connect_speed, 5, "38400");
  terminal::drop_carrier();
  EXPECT_FALSE(caller->dtr_on);
  EXPECT_LT(clock_.idled_ms(), 1000);
  EXPECT_NE(screen.find("Drop Carrier ....  "), std::string::npos) << screen;
  EXPECT_EQ(line, "");

  // The port runs at 38400 and the connection at 14400; the difference alone brings a wait of at
  // least 5.5 seconds, where equal speeds stayed under one.
  rec.set_field(h::connect_speed, 5, "14400");
  auto before = clock_.idled_ms();
  terminal::drop_carrier();
  EXPECT_GE(clock_.idled_ms() - before, 5500);
}

// Without a modem behind the line (a pseudo-terminal, standard I/O, a socket)
// or once the host has signalled the hang-up, nothing waits for a modem: no
// second for the carrier to come back, no speed-difference or DTR waits, no
// off-hook commands.  The session ends and is reported as on a lost carrier.
TEST_F(WatchdogTest, NoModemWaitsWithoutAModemOrAfterTheHostsHangUpSignal) {
  auto& rec = hostfiles::host_record();
  rec.set_field(h::port_speed, 5, "57600");
  // The two speed fields differ, so the speed-difference wait would be due if a modem were being
  // waited for.
  rec.set_field(h::connect_speed, 5, "Telne");
  hostfiles::system_config().comm_port = 1;
  for (bool signalled : {false, true}) {
    support::reset_session_state_for_tests();
    remote_caller(false);
    screen.clear();
    caller->sent.clear();
    caller->modem_on = signalled;
    // The two rounds are opposites: first no modem and no carrier, then a modem with its carrier
    // still up, where only the signal tells of the hang-up.
    caller->carrier_on = signalled;
    // The handler must be in place before the raise, as the default action of SIGHUP ends the
    // process.
    platform::install_hangup_signals();
    if (signalled) raise(SIGHUP);
    auto before = clock_.idled_ms();
    terminal::carrier_lost_check();
    EXPECT_TRUE(support::session_state().session_ending) << signalled;
    EXPECT_NE(screen.find("Carrier Lost ..."), std::string::npos) << signalled << screen;
    terminal::drop_carrier();
    terminal::go_off_hook();
    EXPECT_FALSE(caller->dtr_on) << signalled;
    EXPECT_NE(screen.find("Drop Carrier ....  "), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Going Off-Hook"), std::string::npos) << screen;
    EXPECT_EQ(caller->sent, "") << signalled;
    // One limit covers all three calls, so none of them may fall into a modem wait.
    EXPECT_LT(clock_.idled_ms() - before, 100) << signalled;
    platform::clear_hangup_for_tests();
  }
}

class OffHookTest : public WatchdogTest {
 protected:
  void SetUp() override {
    WatchdogTest::SetUp();
    hostfiles::system_config().comm_port = 1;
    hostfiles::system_config().modem_offhook_cmd = "ATH1M0";
    // With a carrier up go_off_hook sends nothing, so the modem tests need it down.
    caller->carrier_on = false;  // the caller has gone
  }
  // The modem answers each off-hook command with `reply`.
  void modem_replies(const std::string& reply) {
    clock_.on_idle = [this, reply](int) {
      int asked = count(caller->sent, "ATH1M0\r");
      // The idle hook runs many times for one command. Comparing the commands sent with those
      // answered gives each command one reply, sent as the modem's echo followed by the result.
      if (asked > answered_) {
        answered_ = asked;
        type("ATH1M0\r\n" + reply);
      }
    };
  }
  int answered_ = 0;
};

TEST_F(OffHookTest, ModemAnswersOk) {
  modem_replies("OK\r\n");
  terminal::go_off_hook();
  EXPECT_EQ(count(caller->sent, "ATH1M0\r"), 1);
  EXPECT_NE(screen.find("Going Off-Hook ... "), std::string::npos);
  EXPECT_NE(screen.find("OK "), std::string::npos);
  EXPECT_TRUE(caller->dtr_on);
}

TEST_F(OffHookTest, ErrorRepliesAreTriedSixTimes) {
  modem_replies("ERROR\r\n");
  terminal::go_off_hook();
  // Six is the total number of commands, the first one included.
  EXPECT_EQ(count(caller->sent, "ATH1M0\r"), 6);
}

TEST_F(OffHookTest, SilentModemIsGivenUpAfterItsFirstSilence) {
  terminal::go_off_hook();
  // Silence is treated differently from an error reply: one unanswered command ends the attempt,
  // without the retries.
  EXPECT_EQ(count(caller->sent, "ATH1M0\r"), 1);
  EXPECT_LT(clock_.idled_ms(), 20000);
}

TEST_F(OffHookTest, NothingWithoutAPortForALocalCallerOrWhenACallIsUp) {
  hostfiles::system_config().comm_port = 0;
  terminal::go_off_hook();
  hostfiles::system_config().comm_port = 1;
  support::session_state().local_caller = true;
  terminal::go_off_hook();
  EXPECT_EQ(caller->sent, "");
  // The caller is made remote again before the carrier goes up, so the carrier is the only reason
  // left for sending nothing.
  support::session_state().local_caller = false;
  caller->carrier_on = true;
  terminal::go_off_hook();
  EXPECT_EQ(caller->sent, "");
}

}  // namespace

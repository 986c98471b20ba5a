// Unit tests of console output and of the terminal settings of standard input.
#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ending_signals.h"
#include "platform/threads.h"

namespace plat {
namespace {

// --- console_print_line -----------------------------------------------------------------------

// Sends standard output into a temporary file for the life of the object.
class CapturedStdout {
 public:
  CapturedStdout() {
    std::fflush(stdout);
    char name[] = "/tmp/console_test.XXXXXX";
    file_ = mkstemp(name);
    unlink(name);
    saved_ = dup(STDOUT_FILENO);
    dup2(file_, STDOUT_FILENO);
  }
  ~CapturedStdout() {
    restore();
    close(file_);
  }
  CapturedStdout(const CapturedStdout&) = delete;
  CapturedStdout& operator=(const CapturedStdout&) = delete;

  std::string text() {
    restore();
    std::string all;
    char buffer[65536];
    ssize_t n;
    lseek(file_, 0, SEEK_SET);
    while ((n = read(file_, buffer, sizeof buffer)) > 0) all.append(buffer, n);
    return all;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
  }
  int file_ = -1;
  int saved_ = -1;
};

TEST(ConsolePrintLine, Table) {
  struct Case {
    Text text;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {u"", "\n"},
      {u"hello", "hello\n"},
      {u"ends in LF\n", "ends in LF\n\n"},
      {u"\u00E9\u20AC\U0001F600", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n"},
      {u"stray \xDCFF byte", "stray \xFF byte\n"},
      // A file is no terminal: control characters reach it as they are.
      {u"esc \x1B[31m bel \a cr \r tab \t c1 \u009B",
       "esc \x1B[31m bel \a cr \r tab \t c1 \xC2\x9B\n"},
  };
  for (const auto& c : cases) {
    CapturedStdout out;
    console_print_line(c.text);
    EXPECT_EQ(out.text(), c.bytes) << to_utf8(c.text);
  }
}

TEST(ConsoleHideControls, Table) {
  struct Case {
    Text text;
    std::string bytes;  // to_utf8 of the result
  };
  const std::vector<Case> cases = {
      {u"", ""},
      {u"plain name-1.2.so", "plain name-1.2.so"},
      {u"\x1B]0;title\a\x1B[2J", "?]0;title??[2J"},
      {u"bel \a cr \r tab \t vt \v ff \f bs \b", "bel ? cr ? tab ? vt ? ff ? bs ?"},
      {Text(u"nul ") + u'\0' + u" end", "nul ? end"},
      {u"\x01\x1F\x7F", "???"},
      {u"line\nend", "line\nend"},
      // The C1 controls as characters (UTF-8 C2 80 to C2 9F); U+00A0 is none.
      {u"\u0080\u009B\u009F\u00A0", "???\xC2\xA0"},
      {u"\u00E9\u20AC\U0001F600 ~ \\", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 ~ \\"},
      // Bytes that are no UTF-8 are hidden one by one, a lone 0x9B (CSI) among them, and so
      // are other unpaired surrogates; a pair is a character and stays.
      {u"stray \xDC9B[31m \xDCFF\xDCC2", "stray ?[31m ??"},
      {u"lone \xD83D high, \xDE00 low", "lone ? high, ? low"},
      {u"pair \xD83D\xDE00", "pair \xF0\x9F\x98\x80"},
      // The invisible format characters: the bidirectional controls, one by one...
      {u"\u061C\u200E\u200F\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069", "????????????"},
      {u"lib\u202Eos.exe.1", "lib?os.exe.1"},
      // ...the zero-width ones, the soft hyphen, the annotation marks, the line and paragraph
      // separators...
      {u"a\u200Bb\u200Cc\u200Dd\u2060e\u2064f\uFEFFg\u00ADh", "a?b?c?d?e?f?g?h"},
      {u"\uFFF9\uFFFA\uFFFB \u2028\u2029", "??? ??"},
      // ...and the tags beyond U+FFFF, one "?" for each pair.
      {u"t\U000E0001\U000E0020\U000E0041\U000E007Fz", "t????z"},
      // Their neighbours are visible and stay: the dashes and quotes around U+200B-U+202E,
      // U+2065 (unassigned), the replacement character, a private use character, a letter
      // from beyond U+FFFF and the variation selectors that follow the tags.
      {u"\u2010\u2027\u202F\u2065\uFFFD\uE000\U00010400\U000E0100",
       "\xE2\x80\x90\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xEF\xBF\xBD\xEE\x80\x80"
       "\xF0\x90\x90\x80\xF3\xA0\x84\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_utf8(console_hide_controls(c.text)), c.bytes) << to_utf8(c.text);
  }
}

// Everything that can be read from fd until its writers are gone (a terminal's master side
// then reports an error instead of the end).
std::string ReadAll(int fd) {
  std::string all;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) all.append(buffer, n);
  return all;
}

// Each printer hides controls when its own stream is a terminal, whatever the other one is:
// a child prints with one of its two streams on a terminal (raw, so the bytes read are the
// bytes written) and the other on a pipe.
TEST(ConsolePrintLine, EachStreamIsJudgedByItsOwnTerminal) {
  const Text line = u"a\x1B[2J \xDC9B b";
  const std::string unchanged = "a\x1B[2J \x9B b\n";
  const std::string hidden = "a?[2J ? b\n";
  const struct {
    const char* what;
    void (*print)(const Text&);
    int stream;    // the printer's stream
    int terminal;  // the stream on the terminal
    const std::string& expected;
  } cases[] = {
      {"an output line, output on a terminal", console_print_line, 1, 1, hidden},
      {"an output line, error on a terminal", console_print_line, 1, 2, unchanged},
      {"an error line, error on a terminal", console_print_error_line, 2, 2, hidden},
      {"an error line, output on a terminal", console_print_error_line, 2, 1, unchanged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    termios raw = {};
    cfmakeraw(&raw);
    int master = -1;
    int slave = -1;
    int pipe_ends[2];
    ASSERT_EQ(openpty(&master, &slave, nullptr, &raw, nullptr), 0);
    ASSERT_EQ(pipe(pipe_ends), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(c.terminal == 1 ? slave : pipe_ends[1], STDOUT_FILENO);
      dup2(c.terminal == 2 ? slave : pipe_ends[1], STDERR_FILENO);
      c.print(line);
      _exit(0);
    }
    close(slave);
    close(pipe_ends[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string got = ReadAll(c.stream == c.terminal ? master : pipe_ends[0]);
    close(master);
    close(pipe_ends[0]);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(got, c.expected);
  }
}

TEST(ConsolePrintLine, LinesOfThreadsNeverMix) {
  constexpr int kThreads = 6;
  constexpr int kLines = 300;
  std::string all;
  {
    CapturedStdout out;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        // Longer than the C library's output buffer, so a line takes several writes.
        const Text line(9000 + t, static_cast<char16_t>(u'a' + t));
        for (int i = 0; i < kLines; ++i) console_print_line(line);
      });
    }
    for (auto& thread : threads) thread.join();
    all = out.text();
  }
  std::istringstream lines(all);
  std::string line;
  int counts[kThreads] = {};
  while (std::getline(lines, line)) {
    ASSERT_FALSE(line.empty());
    const int t = line[0] - 'a';
    ASSERT_TRUE(t >= 0 && t < kThreads);
    ASSERT_EQ(line, std::string(9000 + t, line[0]));
    ++counts[t];
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(counts[t], kLines);
}

// --- terminal settings --------------------------------------------------------------------------

// A pseudo-terminal whose slave side a child process uses as its standard input.
class Terminal {
 public:
  Terminal() {
    termios initial = {};
    cfmakeraw(&initial);  // start from a known state, then the flags that matter here
    initial.c_iflag |= ICRNL | IXON;
    initial.c_oflag |= OPOST | ONLCR;
    initial.c_lflag |= ICANON | ECHO | ECHOE | ISIG | IEXTEN;
    initial.c_cc[VMIN] = 1;
    initial.c_cc[VTIME] = 5;
    ok_ = openpty(&master_, &slave_, nullptr, &initial, nullptr) == 0;
  }
  ~Terminal() {
    if (ok_) {
      close(master_);
      close(slave_);
    }
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool ok() const { return ok_; }
  int slave() const { return slave_; }
  termios settings() const {
    termios t = {};
    tcgetattr(slave_, &t);
    return t;
  }

 private:
  bool ok_ = false;
  int master_ = -1;
  int slave_ = -1;
};

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

// Runs body in a child process whose controlling terminal and standard input is the
// terminal's slave side, as the leader of a new session and so in the terminal's
// foreground; body's result is the child's exit status. Returns the raw wait status.
int run_in_child(const Terminal& terminal, const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit no_core = {0, 0};  // SIGQUIT and SIGABRT would leave core files behind
    setrlimit(RLIMIT_CORE, &no_core);
    setsid();
    if (ioctl(terminal.slave(), TIOCSCTTY, 0) != 0) _exit(98);
    dup2(terminal.slave(), STDIN_FILENO);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// Runs body in a grandchild placed in a process group of its own, which is not the
// terminal's foreground group: a background job. The child reports 0 when the grandchild
// ended with status 0, 1 when it ended otherwise, 2 when it was stopped (then killed).
int run_in_background(const Terminal& terminal, const std::function<int()>& body) {
  return run_in_child(terminal, [&body] {
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      _exit(body());
    }
    setpgid(job, job);
    int status = 0;
    waitpid(job, &status, WUNTRACED);
    if (WIFSTOPPED(status)) {
      kill(job, SIGKILL);
      waitpid(job, &status, 0);
      return 2;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
  });
}

TEST(ConsoleTerminal, OpenSwitchesToRawInputAndShutdownRestores) {
  Terminal terminal;
  ASSERT_TRUE(terminal.ok());
  const termios before = terminal.settings();
  // The child reports each failed check as a bit of its exit status.
  const int status = run_in_child(terminal, [] {
    termios recorded = {};
    tcgetattr(STDIN_FILENO, &recorded);
    console_startup();
    int failures = 0;
    termios now = {};
    tcgetattr(STDIN_FILENO, &now);
    if (!same_settings(now, recorded)) failures |= 1;  // start-up changes nothing

    console_open();
    tcgetattr(STDIN_FILENO, &now);
    if (now.c_lflag & (ICANON | ECHO)) failures |= 2;
    if (now.c_cc[VMIN] != 0 || now.c_cc[VTIME] != 0) failures |= 4;
    termios expected = recorded;  // everything else as recorded
    expected.c_lflag &= ~(ICANON | ECHO);
    expected.c_cc[VMIN] = 0;
    expected.c_cc[VTIME] = 0;
    if (!same_settings(now, expected)) failures |= 8;

    console_shutdown();
    tcgetattr(STDIN_FILENO, &now);
    if (!same_settings(now, recorded)) failures |= 16;
    return failures;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(same_settings(terminal.settings(), before));
}

// What others set on the terminal is theirs: a program that changed nothing writes nothing.
TEST(ConsoleTerminal, ShutdownWithoutOpenWritesNothing) {
  Terminal terminal;
  ASSERT_TRUE(terminal.ok());
  termios changed = terminal.settings();
  changed.c_lflag &= ~ECHO;
  const int status = run_in_child(terminal, [&changed] {
    console_startup();
    tcsetattr(STDIN_FILENO, TCSANOW, &changed);  // someone else changes the terminal
    console_shutdown();
    return 0;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_TRUE(same_settings(terminal.settings(), changed));
}

// A background job (`prog &` in an interactive shell) neither changes the terminal nor
// stops on SIGTTOU, whatever it calls.
TEST(ConsoleTerminal, BackgroundJobNeverStopsAndChangesNothing) {
  const struct {
    const char* what;
    bool open;
  } cases[] = {{"start-up and end only", false}, {"input mode asked for", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Terminal terminal;
    ASSERT_TRUE(terminal.ok());
    const termios before = terminal.settings();
    const bool open = c.open;
    const int status = run_in_background(terminal, [open] {
      console_startup();
      if (open) console_open();
      termios now = {};
      tcgetattr(STDIN_FILENO, &now);
      console_shutdown();
      return (now.c_lflag & ECHO) ? 0 : 3;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the job was stopped, 1: it changed the terminal";
    EXPECT_TRUE(same_settings(terminal.settings(), before));
  }
}

// A job sent to the background after it changed the terminal (Ctrl-Z, bg) ends without
// stopping; the shell that has the terminal now keeps its own settings.
TEST(ConsoleTerminal, JobMovedToTheBackgroundEndsWithoutStopping) {
  Terminal terminal;
  ASSERT_TRUE(terminal.ok());
  const int status = run_in_child(terminal, [] {
    int opened[2], moved[2];
    if (pipe(opened) != 0 || pipe(moved) != 0) return 10;
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      char byte = 0;
      if (read(moved[0], &byte, 1) != 1) _exit(11);  // in the foreground now
      console_startup();
      console_open();
      if (write(opened[1], "o", 1) != 1) _exit(12);
      if (read(moved[0], &byte, 1) != 1) _exit(13);  // back in the background
      console_shutdown();
      _exit(0);
    }
    setpgid(job, job);
    signal(SIGTTOU, SIG_IGN);  // this shell stand-in hands the terminal around
    tcsetpgrp(STDIN_FILENO, job);
    char byte = 'f';
    if (write(moved[1], &byte, 1) != 1) return 14;
    if (read(opened[0], &byte, 1) != 1) return 15;
    termios raw = {};
    tcgetattr(STDIN_FILENO, &raw);
    tcsetpgrp(STDIN_FILENO, getpgrp());
    termios shell = raw;  // the shell puts its own settings back
    shell.c_lflag |= ECHO | ICANON;
    shell.c_cc[VTIME] = 7;
    tcsetattr(STDIN_FILENO, TCSANOW, &shell);
    if (write(moved[1], &byte, 1) != 1) return 16;
    int job_status = 0;
    waitpid(job, &job_status, WUNTRACED);
    if (WIFSTOPPED(job_status)) {
      kill(job, SIGKILL);
      return 2;
    }
    if (raw.c_lflag & ECHO) return 3;  // the job had changed the terminal
    termios now = {};
    tcgetattr(STDIN_FILENO, &now);
    if (!same_settings(now, shell)) return 5;  // the job overwrote the shell's settings
    return WIFEXITED(job_status) ? WEXITSTATUS(job_status) : 4;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the job was stopped, 5: it overwrote the settings";
}

TEST(ConsoleTerminal, ExitRestoresTheTerminal) {
  Terminal terminal;
  ASSERT_TRUE(terminal.ok());
  const termios before = terminal.settings();
  const int status = run_in_child(terminal, [] {
    console_startup();
    console_open();
    std::exit(3);
    return 99;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_TRUE(same_settings(terminal.settings(), before));
}

// The earlier action that a child sets before the console takes the signal: none (the
// default action), or a handler of its own that ends the child with status 64, as a
// sanitizer's or a caller's handler would act. A sanitizer build's own fault handlers are
// not inherited: they would write a report for a fault that the test raises on purpose.
void end_with_64(int) { _exit(64); }

// Every signal whose default action ends a process (all but SIGKILL, which no one can catch),
// the first, second and last real-time signal among them.
std::vector<int> ending_signals() {
  return {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,  SIGABRT,      SIGBUS,  SIGFPE,  SIGUSR1,
          SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,  SIGSTKFLT,    SIGXCPU, SIGXFSZ, SIGVTALRM,
          SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGRTMIN, SIGRTMIN + 1, SIGRTMAX};
}

std::string signal_name(int signal_number) {
  return std::to_string(signal_number) + " " + strsignal(signal_number);
}

TEST(ConsoleTerminal, EndingSignalsRestoreTheTerminalAndStillEnd) {
  for (int signal_number : ending_signals()) {
    for (const bool earlier_handler : {false, true}) {
      SCOPED_TRACE(signal_name(signal_number) +
                   (earlier_handler ? ", earlier handler" : ", default action"));
      Terminal terminal;
      ASSERT_TRUE(terminal.ok());
      const termios before = terminal.settings();
      const int status = run_in_child(terminal, [signal_number, earlier_handler] {
        struct sigaction earlier = {};
        earlier.sa_handler = earlier_handler ? end_with_64 : SIG_DFL;
        sigemptyset(&earlier.sa_mask);
        sigaction(signal_number, &earlier, nullptr);
        console_startup();
        console_open();
        raise(signal_number);
        return 99;  // not reached when the signal ends the process
      });
      if (earlier_handler) {
        // The earlier handler still got the signal.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 64);
      } else {
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal_number);
      }
      EXPECT_TRUE(same_settings(terminal.settings(), before));
    }
  }
}

// Marks itself as in the middle of a change, then sends itself SIGTERM and stays.
void mark_and_send_sigterm(std::int32_t) {
  if (!thread_must_finish()) return;
  raise(SIGTERM);
  while (thread_pause(1000)) {
  }
}

// A SIGTERM held back while a worker finishes its change leaves the terminal switched until
// the end path, which writes it back; then the signal ends the process.
TEST(ConsoleTerminal, HeldSignalEndsTheProcessAfterTheTerminalIsWrittenBack) {
  Terminal terminal;
  ASSERT_TRUE(terminal.ok());
  const termios before = terminal.settings();
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const int status = run_in_child(terminal, [&report] {
    close(report[0]);
    console_startup();
    console_open();
    if (thread_create(mark_and_send_sigterm, 0) == 0) return 10;
    for (int waited = 0; ending_signal_held() != SIGTERM; ++waited) {
      if (waited == 60000) return 11;  // never held
      thread_pause(1);
    }
    termios now = {};
    tcgetattr(STDIN_FILENO, &now);
    const char* seen = (now.c_lflag & (ICANON | ECHO)) == 0 ? "held, switched" : "held, restored";
    if (write(report[1], seen, std::strlen(seen)) < 0) return 12;
    thread_stop_all(10000);
    console_shutdown();
    ending_signal_raise_held();
    return 13;
  });
  close(report[1]);
  char seen[64] = {};
  const ssize_t got = read(report[0], seen, sizeof seen - 1);
  close(report[0]);
  EXPECT_STREQ(got > 0 ? seen : "", "held, switched");
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(same_settings(terminal.settings(), before));
}

TEST(ConsoleTerminal, AbortRestoresTheTerminal) {
  Terminal terminal;
  ASSERT_TRUE(terminal.ok());
  const termios before = terminal.settings();
  const int status = run_in_child(terminal, [] {
    console_startup();
    console_open();
    std::abort();
    return 99;
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  EXPECT_TRUE(same_settings(terminal.settings(), before));
}

// A signal ignored at start-up (nohup, a script's background job) gets no handler: it neither
// ends the process nor gives the terminal back before the end.
TEST(ConsoleTerminal, IgnoredSignalStaysIgnored) {
  for (int signal_number : ending_signals()) {
    SCOPED_TRACE(signal_name(signal_number));
    Terminal terminal;
    ASSERT_TRUE(terminal.ok());
    const termios before = terminal.settings();
    const int status = run_in_child(terminal, [signal_number] {
      signal(signal_number, SIG_IGN);
      console_startup();
      console_open();
      raise(signal_number);
      termios now = {};
      tcgetattr(STDIN_FILENO, &now);
      if (now.c_lflag & (ICANON | ECHO)) return 3;  // the signal gave the terminal back
      console_shutdown();
      return 7;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "the ignored signal ended the process";
    EXPECT_EQ(WEXITSTATUS(status), 7) << "3: the terminal was switched back by the signal";
    EXPECT_TRUE(same_settings(terminal.settings(), before));
  }
}

// A program that starts another on its terminal (bundlerun starting the crash reporter) has
// switched it already; the started one finds it switched. Whichever of the two ends first,
// once both have ended the terminal is as it was before the first one started.
TEST(ConsoleTerminal, StartedProgramLeavesTheTerminalToItsStarter) {
  const struct {
    const char* what;
    bool starter_ends_first;
  } cases[] = {{"starter ends first", true}, {"started program ends first", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Terminal terminal;
    ASSERT_TRUE(terminal.ok());
    const termios before = terminal.settings();
    const bool starter_first = c.starter_ends_first;
    const int status = run_in_child(terminal, [starter_first] {
      console_startup();
      console_open();
      int opened[2], go[2];
      if (pipe(opened) != 0 || pipe(go) != 0) return 10;
      const pid_t started = fork();
      if (started == 0) {
        console_startup();  // a program of its own: it records what it finds
        console_open();
        char byte = 'o';
        if (write(opened[1], &byte, 1) != 1) _exit(11);
        if (read(go[0], &byte, 1) != 1) _exit(12);
        console_shutdown();
        _exit(0);
      }
      char byte = 0;
      if (read(opened[0], &byte, 1) != 1) return 13;
      if (starter_first) console_shutdown();
      if (write(go[1], &byte, 1) != 1) return 14;
      int started_status = 0;
      waitpid(started, &started_status, 0);
      if (!starter_first) console_shutdown();
      return WIFEXITED(started_status) ? WEXITSTATUS(started_status) : 15;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(same_settings(terminal.settings(), before));
  }
}

TEST(ConsoleTerminal, NothingWithoutATerminal) {
  const int null_fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(null_fd, 0);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(null_fd, STDIN_FILENO);
    console_startup();
    console_open();
    console_shutdown();
    struct sigaction action = {};
    sigaction(SIGINT, nullptr, &action);
    _exit(action.sa_handler == SIG_DFL ? 0 : 1);  // no handler without a terminal
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(null_fd);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace plat

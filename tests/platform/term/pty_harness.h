// A pseudo-terminal for running the ncurses back end without a real
// terminal: the back end reads and writes the slave side, the test writes
// keys into the master side and reads back everything the back end sent.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace moldar::term::testing {

class PtyHarness {
 public:
  PtyHarness() = default;
  PtyHarness(const PtyHarness&) = delete;
  PtyHarness& operator=(const PtyHarness&) = delete;
  ~PtyHarness() { Close(); }

  // With start_reader false the output is not read until StartReader():
  // a test that forks must do so before any thread runs, or the child may
  // inherit a lock the reader held.
  bool Open(int cols, int rows, bool start_reader = true) {
    struct winsize ws {};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return false;
    in_ = fdopen(dup(slave_), "r");
    out_ = fdopen(dup(slave_), "w");
    if (start_reader) StartReader();
    return in_ && out_;
  }
  void StartReader() {
    if (!reader_.joinable()) reader_ = std::thread([this] { ReadLoop(); });
  }

  FILE* In() const { return in_; }
  FILE* Out() const { return out_; }
  int SlaveFd() const { return slave_; }

  // Types bytes at the terminal.
  void Send(std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  // Everything the program wrote since the last call, once the output has
  // been quiet for `quiet_ms`.
  std::string TakeOutput(int quiet_ms = 30) {
    size_t last = SIZE_MAX;
    for (;;) {
      size_t now;
      {
        std::lock_guard<std::mutex> lock(mu_);
        now = output_.size();
      }
      if (now == last) break;
      last = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(quiet_ms));
    }
    std::lock_guard<std::mutex> lock(mu_);
    std::string out;
    out.swap(output_);
    return out;
  }

  void SetSize(int cols, int rows) {
    struct winsize ws {};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);
  }

  // Hangs up: the program's side sees the end of input.
  void CloseMaster() {
    if (master_ >= 0) {
      stop_ = true;
      if (reader_.joinable()) reader_.join();
      close(master_);
      master_ = -1;
    }
  }

  void Close() {
    CloseMaster();
    if (in_) fclose(in_);
    if (out_) fclose(out_);
    if (slave_ >= 0) close(slave_);
    in_ = out_ = nullptr;
    slave_ = -1;
  }

 private:
  void ReadLoop() {
    int fd = master_;
    char buf[4096];
    while (!stop_) {
      struct pollfd pfd = {fd, POLLIN, 0};
      int r = poll(&pfd, 1, 20);
      if (r <= 0) continue;
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) {
        if (stop_) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      std::lock_guard<std::mutex> lock(mu_);
      output_.append(buf, static_cast<size_t>(n));
    }
  }

  int master_ = -1;
  int slave_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
  std::thread reader_;
  std::mutex mu_;
  std::string output_;
  std::atomic<bool> stop_{false};
};

}  // namespace moldar::term::testing

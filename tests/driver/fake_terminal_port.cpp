// The terminal and process ports in memory, on a clock that moves only when the driver waits.
// The grid is shown as on a POSIX terminal, through the VT writer; its bytes are captured.

#include "fake_terminal_port.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "velloran/port/process_port.hpp"
#include "velloran/vt_output.hpp"

FakeTerminal Fake;

namespace {

// Events only leave marks for the driver to pick up through PortTakeEvent; a resize, though,
// changes the reported size at once. The first nonzero end code wins: after 15, a later 1 is not
// taken.
void Deliver(const FakeEvent& e) {
  switch (e.Event) {
    case PortEndAsked:
      if (Fake.EndCode == 0) Fake.EndCode = e.Code;
      Fake.EndPending = true;
      break;
    case PortSuspendAsked:
      Fake.SuspendPending = true;
      break;
    case PortResumed:
      Fake.ResumePending = true;
      break;
    case PortResized:
      Fake.Width = e.Width;
      Fake.Height = e.Height;
      Fake.ResizePending = true;
      break;
    case PortNoEvent:
      break;
  }
  if (e.RoomAfter != -2) Fake.Room = e.RoomAfter;
}

void DeliverDue() {
  while (!Fake.Events.empty() && Fake.Events.front().At <= Fake.Now) {
    // Events must be queued in order of time, since only the front is looked at.
    FakeEvent e = Fake.Events.front();
    Fake.Events.pop_front();
    Deliver(e);
  }
}

bool AnyPending() {
  return Fake.EndPending || Fake.SuspendPending || Fake.ResumePending || Fake.ResizePending;
}

// Moves the clock to the next event within the limit (-1: none) and delivers it; false when
// the limit ran out first.
bool AwaitEvent(int timeoutMs) {
  int64_t limit = timeoutMs < 0 ? INT64_MAX : Fake.Now + timeoutMs;
  if (Fake.Events.empty() || Fake.Events.front().At > limit) {
    // With no event left, an endless wait could never finish; the throw turns a hanging test into
    // a failing one.
    if (timeoutMs < 0) throw std::runtime_error("the driver waits for ever");
    Fake.Now = limit;
    return false;
  }
  Fake.Now = std::max(Fake.Now, Fake.Events.front().At);
  DeliverDue();
  return true;
}

// A write call: what the terminal takes of the bytes within the time limit.
int FakeWrite(const char* bytes, int count, int timeoutMs) {
  DeliverDue();
  if (Fake.WriteError != 0) return -Fake.WriteError;
  int64_t start = Fake.Now;
  std::string taken;
  int done = 0;
  // With Room 300, a longer write takes 300 bytes, then waits. If an end event comes at 40 ms,
  // within the limit, the clock goes to 40, the loop stops and 300 is returned.
  while (done < count && !PortEndPending()) {
    int n = Fake.Room < 0 ? count - done : std::min(Fake.Room, count - done);
    if (n > 0) {
      taken.append(bytes + done, static_cast<size_t>(n));
      done += n;
      if (Fake.Room >= 0) Fake.Room -= n;
      continue;
    }
    // The terminal takes nothing: wait for an event that changes that, or the limit.
    int left = timeoutMs < 0 ? -1 : static_cast<int>(start + timeoutMs - Fake.Now);
    // An event that makes no room leads back here with less time: a limit of 100 ms and a resize
    // after 30 leave 70.
    if (left == 0 || !AwaitEvent(left)) break;
  }
  // Calls that took nothing are recorded as empty strings too, so the size of Writes counts calls;
  // only those refused with WriteError are missing.
  Fake.Writes.push_back(taken);
  return done;
}

}  // namespace

void ResetFake() {
  Fake = FakeTerminal{};
  Fake.Input.push_back({0, "\x1b[1;1R"});
}

std::string WrittenSince(size_t index) {
  std::string all;
  for (size_t i = index; i < Fake.Writes.size(); ++i) all += Fake.Writes[i];
  return all;
}

PortTerminalStatus PortTerminalCheck(int* width, int* height, int* error) {
  *width = Fake.Width;
  *height = Fake.Height;
  *error = 0;
  return Fake.IsTerminal ? PortTerminalReady : PortTerminalNotTerminal;
}

int PortTerminalTake() {
  Fake.Taken = true;
  // The VT writer sends its bytes through FakeWrite, which is how the driver's output reaches
  // Fake.Writes.
  VtStart({FakeWrite, PortEndPending}, Fake.Width, Fake.Height);
  return 0;
}

void PortTerminalGiveBack() {
  // Giving back twice counts once, so GiveBacks tells how often a taken terminal was really
  // released.
  if (!Fake.Taken) return;
  Fake.Taken = false;
  ++Fake.GiveBacks;
}

void PortTerminalRetake() {
  ++Fake.Retakes;
}

bool PortTerminalSize(int* width, int* height) {
  *width = Fake.Width;
  *height = Fake.Height;
  return true;
}

bool PortTerminalCursor(int*, int*) {
  return false;
}

PortReadResult PortTerminalRead(unsigned char* buffer, int capacity, int timeoutMs) {
  DeliverDue();
  // A pending event makes the read return empty until PortTakeEvent clears it, even when input is
  // waiting.
  if (AnyPending()) return {0, 0};
  if (Fake.Input.empty() && Fake.ReadError != 0) return {0, Fake.ReadError};
  int64_t limit = timeoutMs < 0 ? INT64_MAX : Fake.Now + timeoutMs;
  // At equal times the input goes first; the event is delivered by the next port call that looks
  // for due events.
  bool chunkFirst = !Fake.Input.empty() &&
                    (Fake.Events.empty() || Fake.Input.front().At <= Fake.Events.front().At);
  if (!chunkFirst) {
    AwaitEvent(timeoutMs);
    return {0, 0};
  }
  FakeChunk& chunk = Fake.Input.front();
  if (chunk.At > limit) {
    Fake.Now = limit;
    return {0, 0};
  }
  // A chunk whose time has passed is read at the present time; the clock never goes back.
  Fake.Now = std::max(Fake.Now, chunk.At);
  int count = std::min(capacity, static_cast<int>(chunk.Bytes.size()));
  std::memcpy(buffer, chunk.Bytes.data(), static_cast<size_t>(count));
  // Bytes beyond the capacity stay in the chunk for the next read, as with a real terminal's
  // queue.
  chunk.Bytes.erase(0, static_cast<size_t>(count));
  if (chunk.Bytes.empty()) Fake.Input.pop_front();
  return {count, 0};
}

bool PortTerminalWaitEnd(int timeoutMs) {
  DeliverDue();
  int64_t start = Fake.Now;
  // Other events may end a single wait, but not this loop; they stay pending while it waits out
  // the remaining time.
  while (!Fake.EndPending) {
    int left = timeoutMs < 0 ? -1 : static_cast<int>(start + timeoutMs - Fake.Now);
    if (left == 0 || !AwaitEvent(left)) break;
  }
  return PortEndPending();
}

PortEvent PortTakeEvent() {
  DeliverDue();
  // One event is handed out per call, an end before all others. Several resizes before a call
  // count as one. EndCode is kept when the mark is cleared, so PortEndCode still answers
  // afterwards.
  if (Fake.EndPending) {
    Fake.EndPending = false;
    return PortEndAsked;
  }
  if (Fake.SuspendPending) {
    Fake.SuspendPending = false;
    return PortSuspendAsked;
  }
  if (Fake.ResumePending) {
    Fake.ResumePending = false;
    return PortResumed;
  }
  if (Fake.ResizePending) {
    Fake.ResizePending = false;
    return PortResized;
  }
  return PortNoEvent;
}

bool PortEndPending() {
  return Fake.EndPending;
}

int PortEndCode() {
  return Fake.EndCode;
}

void PortSuspend() {
  ++Fake.Suspends;
}

// The terminal is given back before the throw, so a test that catches FakeEnd can already check
// GiveBacks.
void PortDieByEnd(int code) {
  PortTerminalGiveBack();
  throw FakeEnd{code, true};
}

int64_t PortNowMs() {
  return Fake.Now;
}

void PortSay(const char* line) {
  Fake.Said += line;
}

void PortErrorText(int code, char* buffer, int size) {
  std::snprintf(buffer, static_cast<size_t>(size), "error %d", code);
}

// Unlike PortDieByEnd, this does not give the terminal back; the caller must have done so.
void PortExit(int code) {
  throw FakeEnd{code, false};
}

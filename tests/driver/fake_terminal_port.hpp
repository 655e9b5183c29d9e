// An in-memory terminal port for the tests of the neutral terminal driver: input arrives in
// chunks at given times of a clock of its own, events come at given times, every write is
// captured, and the terminal can stop taking output. The end of the run (death by an end
// event, exit after a run-time error) throws FakeEnd instead of ending the test. Its output can
// fail and its input can be lost.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "velloran/port/terminal_port.hpp"

struct FakeChunk {
  int64_t At;  // ms on the fake clock
  std::string Bytes;
};

struct FakeEvent {
  int64_t At;
  PortEvent Event;
  int Code = 0;   // of an end event
  int Width = 0;  // of a resize
  int Height = 0;
  int RoomAfter = -2;  // when not -2: the terminal's room for output from then on
};

struct FakeEnd {
  int Code;
  bool ByEvent;  // PortDieByEnd; otherwise PortExit
};

struct FakeTerminal {
  bool IsTerminal = true;
  int Width = 80;
  int Height = 25;
  int64_t Now = 0;
  std::deque<FakeChunk> Input;
  std::deque<FakeEvent> Events;
  int Room = -1;                    // bytes the terminal still takes; -1: no limit
  int WriteError = 0;               // when not 0: every write fails with this error
  int ReadError = 0;                // when not 0: once the input is used up, reads fail so
  std::vector<std::string> Writes;  // the bytes each write call passed on
  bool Taken = false;
  int GiveBacks = 0;
  int Retakes = 0;
  int Suspends = 0;
  std::string Said;  // what went to standard error
  // Pending events, as the port keeps them.
  bool EndPending = false;
  int EndCode = 0;
  bool SuspendPending = false;
  bool ResumePending = false;
  bool ResizePending = false;
};

extern FakeTerminal Fake;

// A fresh fake terminal whose answer to the cursor position request is waiting.
void ResetFake();
// Everything written from the write with this index on, as one string.
std::string WrittenSince(size_t index);

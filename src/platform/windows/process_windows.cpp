// The process on Windows: the wide command line in UTF-8, standard input, output and error as
// bytes, the system's texts of error codes, the immediate end of the run.

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "velloran/port/process_port.hpp"

namespace {

std::string Utf8(const wchar_t* wide) {
  int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string text(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
  text.resize(static_cast<size_t>(size - 1));
  return text;
}

}  // namespace

void PortArguments(int* argc, char*** argv) {
  static std::vector<std::string> texts;
  static std::vector<char*> pointers;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return;  // the narrow arguments are the best there is
  for (int i = 0; i < count; ++i) texts.push_back(Utf8(wide[i]));
  LocalFree(wide);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  *argc = count;
  *argv = pointers.data();
}

// A pipe whose writer has closed it reports a broken pipe: that is the end of the input.
int PortReadInput(char* bytes, int capacity, int* got) {
  *got = 0;
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == INVALID_HANDLE_VALUE || input == nullptr) return 0;
  DWORD read = 0;
  if (!ReadFile(input, bytes, static_cast<DWORD>(capacity), &read, nullptr)) {
    DWORD error = GetLastError();
    return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : static_cast<int>(error);
  }
  *got = static_cast<int>(read);
  return 0;
}

void PortSay(const char* line) {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == INVALID_HANDLE_VALUE || error == nullptr) return;
  DWORD length = static_cast<DWORD>(std::strlen(line));
  while (length > 0) {
    DWORD written = 0;
    if (!WriteFile(error, line, length, &written, nullptr) || written == 0) return;
    line += written;
    length -= written;
  }
}

int PortWriteOutput(const char* bytes, int count) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == INVALID_HANDLE_VALUE || output == nullptr) return ERROR_INVALID_HANDLE;
  while (count > 0) {
    DWORD written = 0;
    if (!WriteFile(output, bytes, static_cast<DWORD>(count), &written, nullptr)) {
      DWORD error = GetLastError();
      // The reader is gone: the run ends quietly, as command-line tools end there.
      if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED)
        ExitProcess(0);
      return static_cast<int>(error);
    }
    if (written == 0) return ERROR_WRITE_FAULT;
    bytes += written;
    count -= static_cast<int>(written);
  }
  return 0;
}

// The text as FormatMessage gives it, without its line end, cut to the buffer.
void PortErrorText(int code, char* buffer, int size) {
  if (size <= 0) return;
  DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  char* text = nullptr;
  DWORD length = FormatMessageA(flags, nullptr, static_cast<DWORD>(code), 0,
                                reinterpret_cast<char*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) {
    std::snprintf(buffer, static_cast<size_t>(size), "Unknown error %d", code);
    return;
  }
  while (length > 0 &&
         (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' '))
    --length;
  DWORD kept = length < static_cast<DWORD>(size - 1) ? length : static_cast<DWORD>(size - 1);
  std::memcpy(buffer, text, kept);
  buffer[kept] = '\0';
  LocalFree(text);
}

namespace {

// The console's control events while they are held: the first that came, plus one (0: none).
// The handler runs on a thread of its own; the close, log-off and shut-down events end the
// process once the handler returns, so it waits there until the hold ends.
volatile LONG HeldEvent = 0;
volatile LONG Holding = 0;
HANDLE HoldEnded = nullptr;

BOOL WINAPI HoldControlEvent(DWORD event) {
  if (Holding == 0) return FALSE;
  InterlockedCompareExchange(&HeldEvent, static_cast<LONG>(event) + 1, 0);
  if (HoldEnded != nullptr) WaitForSingleObject(HoldEnded, INFINITE);
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace

void PortHoldEndEvents() {
  if (HoldEnded == nullptr) HoldEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (HoldEnded != nullptr) ResetEvent(HoldEnded);
  InterlockedExchange(&Holding, 1);
  SetConsoleCtrlHandler(HoldControlEvent, TRUE);
}

int PortHeldEndEvent() {
  return static_cast<int>(HeldEvent);
}

void PortEndEventName(int event, char* buffer, int size) {
  if (size <= 0) return;
  const char* name = event == CTRL_C_EVENT + 1       ? "Ctrl+C"
                     : event == CTRL_BREAK_EVENT + 1 ? "Ctrl+Break"
                     : event == CTRL_CLOSE_EVENT + 1 ? "the console's close"
                                                     : "the session's end";
  std::snprintf(buffer, static_cast<size_t>(size), "%s", name);
}

void PortReleaseEndEvents() {
  if (HeldEvent != 0) ExitProcess(STATUS_CONTROL_C_EXIT);
  InterlockedExchange(&Holding, 0);
  SetConsoleCtrlHandler(HoldControlEvent, FALSE);
}

void PortExit(int code) {
  ExitProcess(static_cast<UINT>(code));
}

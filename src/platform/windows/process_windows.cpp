// The process on Windows: the wide command line in UTF-8, standard input, output and error as
// bytes (as UTF-16 text when they are the console), the system's texts of error codes, the
// immediate end of the run.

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

// Whether the handle is a console. A console reads the bytes of WriteFile in its code page,
// which garbles the UTF-8 of a dump's glyphs; it is given the text as UTF-16 instead. Output
// to a file or a pipe stays the same bytes as on every other system.
bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// How many of the bytes end on a character boundary: a UTF-8 character begun at the end is
// held back until the next write brings the rest of it.
size_t WholeCharacters(const char* bytes, size_t count) {
  for (size_t back = 1; back <= 3 && back <= count; ++back) {
    auto c = static_cast<unsigned char>(bytes[count - back]);
    if ((c & 0xC0) == 0x80) continue;
    size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? count - back : count;
  }
  return count;
}

// Writes UTF-8 text to a console as UTF-16, in pieces of a bounded size; the bytes of a
// character left incomplete stay in pending for the next write.
int WriteConsoleText(HANDLE console, std::string& pending, const char* bytes, size_t count) {
  constexpr size_t Piece = 8192;
  pending.append(bytes, count);
  size_t whole = WholeCharacters(pending.data(), pending.size());
  size_t done = 0;
  std::vector<wchar_t> wide(Piece);
  while (done < whole) {
    size_t length = whole - done < Piece ? whole - done : Piece;
    length = WholeCharacters(pending.data() + done, length);
    if (length == 0) length = whole - done < 4 ? whole - done : 4;  // no character fits: malformed
    int units = MultiByteToWideChar(CP_UTF8, 0, pending.data() + done, static_cast<int>(length),
                                    wide.data(), static_cast<int>(wide.size()));
    if (units <= 0) return static_cast<int>(GetLastError());
    const wchar_t* next = wide.data();
    while (units > 0) {
      DWORD written = 0;
      if (!WriteConsoleW(console, next, static_cast<DWORD>(units), &written, nullptr))
        return static_cast<int>(GetLastError());
      if (written == 0) return ERROR_WRITE_FAULT;
      next += written;
      units -= static_cast<int>(written);
    }
    done += length;
  }
  pending.erase(0, whole);
  return 0;
}

std::string PendingOutput;
std::string PendingError;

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
  if (IsConsole(error)) {
    WriteConsoleText(error, PendingError, line, std::strlen(line));
    return;
  }
  DWORD length = static_cast<DWORD>(std::strlen(line));
  while (length > 0) {
    DWORD written = 0;
    if (!WriteFile(error, line, length, &written, nullptr) || written == 0) return;
    line += written;
    length -= written;
  }
}

namespace {

// A reader that is gone ends the run quietly, as command-line tools end there, unless the
// caller still has something to say after the write.
int WriteAllOutput(const char* bytes, int count, bool endWhenReaderGone) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == INVALID_HANDLE_VALUE || output == nullptr) return ERROR_INVALID_HANDLE;
  if (IsConsole(output))
    return WriteConsoleText(output, PendingOutput, bytes, static_cast<size_t>(count));
  while (count > 0) {
    DWORD written = 0;
    if (!WriteFile(output, bytes, static_cast<DWORD>(count), &written, nullptr)) {
      DWORD error = GetLastError();
      bool readerGone =
          error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED;
      if (readerGone && endWhenReaderGone) ExitProcess(0);
      return static_cast<int>(error);
    }
    if (written == 0) return ERROR_WRITE_FAULT;
    bytes += written;
    count -= static_cast<int>(written);
  }
  return 0;
}

}  // namespace

int PortWriteOutput(const char* bytes, int count) {
  return WriteAllOutput(bytes, count, true);
}

int PortWriteReport(const char* bytes, int count) {
  return WriteAllOutput(bytes, count, false);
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

// The process on Windows: standard error, the system's texts of error codes, the immediate
// end of the run.

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "velloran/port/process_port.hpp"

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
    if (!WriteFile(output, bytes, static_cast<DWORD>(count), &written, nullptr))
      return static_cast<int>(GetLastError());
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

void PortExit(int code) {
  ExitProcess(static_cast<UINT>(code));
}

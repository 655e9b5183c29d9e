// The call through which the Windows file port writes the game file: WriteFile, unless a test
// of the port puts a write that stops short or fails in its place.
#pragma once

#include <windows.h>

using WriteFileFunction = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
extern WriteFileFunction GameFileWriteCall;

#include "platform/console.h"

#include "platform/console_escape.h"
#include "platform/windows/wide.h"

#include <algorithm>
#include <string>
#include <windows.h>

namespace tarvo::platform {
namespace {

enum class Kind { None, Console, Redirected };

struct Target {
  HANDLE handle = nullptr;
  Kind kind = Kind::None;
};

bool usable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

// A windowed program owns no console: it borrows the one of the process that started it.
Target resolve_target() {
  HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!usable(h)) {
    AttachConsole(ATTACH_PARENT_PROCESS);
    h = GetStdHandle(STD_OUTPUT_HANDLE);
  }
  if (!usable(h)) return {};
  DWORD mode = 0;
  return {h, GetConsoleMode(h, &mode) ? Kind::Console : Kind::Redirected};
}

// Each call asks for at most what a DWORD counts; a failed or empty write ends the line.
template <class Char, class WriteFn>
void write_loop(const Char* data, std::size_t size, WriteFn write) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD));
    DWORD written = 0;
    if (!write(data, chunk, &written) || written == 0) return;
    data += written;
    size -= written;
  }
}

}  // namespace

void console_println(std::string_view text) {
  static const Target target = resolve_target();
  if (target.kind == Kind::None) return;
  if (target.kind == Kind::Redirected) {
    std::string line(text);
    line += '\n';
    write_loop(line.data(), line.size(), [](const char* p, DWORD n, DWORD* done) {
      return WriteFile(target.handle, p, n, done, nullptr) != 0;
    });
    return;
  }
  std::wstring line = windows::to_wide(escape_controls(text));
  line += L"\r\n";
  write_loop(line.data(), line.size(), [](const wchar_t* p, DWORD n, DWORD* done) {
    return WriteConsoleW(target.handle, p, n, done, nullptr) != 0;
  });
}

}  // namespace tarvo::platform

#include "platform/logon_task.h"

#include "core/encoding.h"
#include "platform/file.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tarvo::platform {
namespace {

// An XDG autostart entry in the user's configuration directory.
constexpr const char* kEntryName = "io.dessa.tarvo.desktop";
constexpr const char* kGroup = "[Desktop Entry]";
constexpr const char* kGnomeEnabledKey = "X-GNOME-Autostart-enabled";
constexpr std::size_t kReadCap = std::size_t{64} * 1024;

AppError invalid_argument(const char* text) {
  return AppError::source(text, {}, IoKind::InvalidData, EINVAL);
}

// String values escape backslashes and control characters; a leading space keeps its form.
std::string escape_string_value(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\r')
      out += "\\r";
    else if (c == ' ' && i == 0)
      out += "\\s";
    else
      out += c;
  }
  return out;
}

std::string unescape_string_value(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    switch (s[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: out += '\\'; out += s[i];
    }
  }
  return out;
}

// One word of Exec: quoted, with the characters that quoting reserves escaped and percent signs
// doubled so that none reads as a field code.
std::string exec_word(std::string_view word) {
  std::string quoted = "\"";
  for (const char c : word) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';
  }
  return quoted + "\"";
}

// Characters that no Exec word carries alike to GLib's loader and to systemd's generator and
// units: the generator looks for the program before it turns "%%" back into "%", and writes "$",
// "`" and a backslash into its unit in forms that keep a backslash or read as a C escape; systemd
// refuses a program whose name holds a quote or a control character.
bool loaders_differ_on(unsigned char c) {
  return c < 0x20 || c == 0x7f || c == '%' || c == '$' || c == '`' || c == '\\' || c == '"' ||
         c == '\'';
}

// Where the program's path holds such a character, awk starts it; elsewhere the entry starts the
// program itself, with no process in between, as desktops' lists of startup programs show it.
// Awk's arguments carry the path as runs of text, each but the first led by three decimal digits
// that give the character before it; its program puts the path together again and runs it, in
// its directory, through the shell, every part single-quoted. The only escapes left are the
// program's quotes and doubled percent signs, which both loaders read alike.
constexpr const char* kLoader = "awk";

std::string loader_program() {
  return std::string(
             "function q(s, a, n, r, j) { n = split(s, a, \"'\"); r = \"'\" a[1]; "
             "for (j = 2; j <= n; j++) r = r \"'\" sprintf(\"%c\", 92) \"''\" a[j]; "
             "return r \"'\" } "
             "BEGIN { p = ARGV[1]; for (i = 2; i < ARGC; i++) "
             "p = p sprintf(\"%c\", substr(ARGV[i], 1, 3) + 0) substr(ARGV[i], 4); "
             "for (k = length(p); substr(p, k, 1) != \"/\"; k--); "
             "exit system(\"cd \" q(substr(p, 1, k)) \" && exec \" q(p) \" ") +
         kLogonTaskArguments + "\") }";
}

std::vector<std::string> loader_arguments(std::string_view path) {
  std::vector<std::string> out(1);
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (loaders_differ_on(byte)) {
      out.push_back({static_cast<char>('0' + byte / 100), static_cast<char>('0' + byte / 10 % 10),
                     static_cast<char>('0' + byte % 10)});
    } else {
      out.back() += c;
    }
  }
  return out;
}

std::optional<std::string> path_from_loader_arguments(std::span<const std::string> args) {
  if (args.empty()) return std::nullopt;
  std::string path = args[0];
  for (const std::string& arg : args.subspan(1)) {
    if (arg.size() < 3) return std::nullopt;
    int code = 0;
    for (const char digit : std::string_view(arg).substr(0, 3)) {
      if (digit < '0' || digit > '9') return std::nullopt;
      code = code * 10 + (digit - '0');
    }
    if (code > 0xff) return std::nullopt;
    path += static_cast<char>(code);
    path += arg.substr(3);
  }
  return path;
}

bool needs_loader(std::string_view path) {
  for (const char c : path)
    if (loaders_differ_on(static_cast<unsigned char>(c))) return true;
  return false;
}

// The whole Exec value, before its escapes as a string value.
std::string exec_value(const std::filesystem::path& exe) {
  if (!needs_loader(exe.string())) return exec_word(exe.string()) + " " + kLogonTaskArguments;
  std::string exec = std::string(kLoader) + " " + exec_word(loader_program());
  for (const std::string& arg : loader_arguments(exe.string())) exec += " " + exec_word(arg);
  return exec;
}

// The words of an Exec value (already unescaped as a string), quotes and escapes removed but
// field codes kept, or nothing when it cannot be parsed.
std::optional<std::vector<std::string>> exec_words(std::string_view exec) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < exec.size()) {
    if (exec[i] == ' ') {
      ++i;
      continue;
    }
    std::string word;
    if (exec[i] == '"') {
      for (++i;; ++i) {
        if (i >= exec.size()) return std::nullopt;
        if (exec[i] == '"') break;
        if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
        word += exec[i];
      }
      ++i;
      if (i < exec.size() && exec[i] != ' ') return std::nullopt;
    } else {
      for (; i < exec.size() && exec[i] != ' '; ++i) word += exec[i];
    }
    words.push_back(std::move(word));
  }
  return words;
}

// A word with its doubled percent signs made single; nothing when it holds a field code.
std::optional<std::string> without_field_codes(std::string_view word) {
  std::string out;
  for (std::size_t k = 0; k < word.size(); ++k) {
    out += word[k];
    if (word[k] == '%') {
      if (k + 1 >= word.size() || word[k + 1] != '%') return std::nullopt;
      ++k;
    }
  }
  return out;
}

// The program an Exec value starts: its first word, or the path that our awk form rebuilds.
std::optional<std::string> exec_program(std::string_view exec) {
  const auto words = exec_words(exec);
  if (!words || words->empty()) return std::nullopt;
  if (words->size() >= 3 && (*words)[0] == kLoader &&
      without_field_codes((*words)[1]) == loader_program()) {
    std::vector<std::string> args;
    for (std::size_t k = 2; k < words->size(); ++k) {
      auto arg = without_field_codes((*words)[k]);
      if (!arg) return std::nullopt;
      args.push_back(std::move(*arg));
    }
    return path_from_loader_arguments(args);
  }
  auto program = without_field_codes(words->front());
  if (!program || program->empty()) return std::nullopt;
  return program;
}

// Whether both loaders start `program`, which exec_program read from this Exec value. An entry
// can name the program and still not start it: an earlier build quoted every path, which for a
// path the loaders read apart gives a word they do not both start, and both drop an Exec that is
// not UTF-8. A path they read alike is started from its first word written bare or quoted as
// ours, with no escape.
bool loaders_start(std::string_view exec, const std::string& program) {
  if (!encoding::is_valid_utf8(exec)) return false;
  if (needs_loader(program)) return exec == exec_value(program);
  for (const std::string& word : {exec_word(program), program}) {
    if (exec.starts_with(word) && (exec.size() == word.size() || exec[word.size()] == ' '))
      return true;
  }
  return false;
}

std::string entry_text(const std::filesystem::path& exe) {
  std::string text = kGroup;
  text += "\nType=Application\nName=";
  text += kLogonTaskName;
  text += "\nExec=" + escape_string_value(exec_value(exe)) + "\n";
  // The awk form changes directory itself: systemd's generator would not carry such a Path.
  const std::filesystem::path dir = exe.parent_path();
  if (!dir.empty() && !needs_loader(exe.string()))
    text += "Path=" + escape_string_value(dir.string()) + "\n";
  text += "Terminal=false\n";
  text += std::string(kGnomeEnabledKey) + "=true\n";
  return text;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

Status write_entry(const std::filesystem::path& path, std::string_view text, bool replace) {
  auto temp = create_temp_file(path);
  if (!temp) return std::move(temp).error();
  Status done = temp->file.write_all(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (done) done = temp->file.sync();
  if (done) done = replace ? replace_file(temp->path, path) : rename_no_replace(temp->path, path);
  if (!done) (void)remove_file(temp->path);
  return done;
}

class AutostartEntry final : public LogonTask {
 public:
  AutostartEntry(std::filesystem::path path, std::vector<std::string> lines)
      : path_(std::move(path)), lines_(std::move(lines)) {}

  // Hidden as either loader reads it, or turned off for GNOME. systemd's generator takes the
  // last valid boolean of every form it knows; GLib the first word of the last value, "true" or
  // "1" (and "false" or "0").
  Result<bool> enabled() override {
    bool systemd_hidden = false;
    for (std::size_t i : group_lines()) {
      if (key_of(lines_[i]) != "Hidden") continue;
      if (auto b = systemd_boolean(trimmed(value_of(lines_[i])))) systemd_hidden = *b;
    }
    const auto first_word = [](std::string_view v) {
      return v.substr(0, std::min(v.find_first_of(" \t\r"), v.size()));
    };
    const auto hidden = last_value("Hidden");
    const auto gnome = last_value(kGnomeEnabledKey);
    const bool glib_hidden =
        hidden && (first_word(*hidden) == "true" || first_word(*hidden) == "1");
    const bool gnome_off = gnome && (first_word(*gnome) == "false" || first_word(*gnome) == "0");
    return !systemd_hidden && !glib_hidden && !gnome_off;
  }

  Status set_enabled(bool enabled) override {
    std::vector<std::string> out;
    bool in_group = false;
    for (const std::string& l : lines_) {
      if (!l.empty() && l[0] == '[') in_group = l == kGroup;
      if (in_group && (key_of(l) == "Hidden" || key_of(l) == kGnomeEnabledKey)) continue;
      out.push_back(l);
      if (l == kGroup) {
        out.push_back(std::string("Hidden=") + (enabled ? "false" : "true"));
        out.push_back(std::string(kGnomeEnabledKey) + "=" + (enabled ? "true" : "false"));
      }
    }
    std::string text;
    for (const std::string& l : out) text += l + "\n";
    if (auto w = write_entry(path_, text, true); !w) return w;
    lines_ = std::move(out);
    return {};
  }

  Result<std::filesystem::path> action_path() override {
    std::optional<std::string> exec;
    int count = 0;
    for (std::size_t i : group_lines()) {
      if (key_of(lines_[i]) != "Exec") continue;
      ++count;
      exec = unescape_string_value(value_of(lines_[i]));
    }
    std::optional<std::string> program = count == 1 ? exec_program(*exec) : std::nullopt;
    if (!program) return invalid_argument("登录启动任务必须有且只有一个可执行操作");
    if (!loaders_start(*exec, *program)) return std::filesystem::path();
    // Both loaders skip an entry of another type, or whose TryExec program is not there.
    if (last_value("Type") != "Application") return std::filesystem::path();
    if (const auto try_exec = last_value("TryExec"); try_exec && !try_exec->empty()) {
      if (!executable_found(unescape_string_value(*try_exec))) return std::filesystem::path();
    }
    return std::filesystem::path(*program);
  }

 private:
  // "Key=value" and "Key = value" both name Key.
  static std::string key_of(const std::string& line) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos || line.empty() || line[0] == '#') return {};
    std::string key = line.substr(0, eq);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    return key;
  }

  // The value of a "Key=value" line, without the spaces after "=" that readers drop.
  static std::string_view value_of(const std::string& line) {
    std::string_view value = std::string_view(line).substr(line.find('=') + 1);
    value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
    return value;
  }

  static std::string_view trimmed(std::string_view v) {
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r'))
      v.remove_suffix(1);
    return v;
  }

  // A boolean as systemd reads it, nothing when it is not one.
  static std::optional<bool> systemd_boolean(std::string_view v) {
    std::string lower(v);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* t : {"1", "yes", "y", "true", "t", "on"})
      if (lower == t) return true;
    for (const char* f : {"0", "no", "n", "false", "f", "off"})
      if (lower == f) return false;
    return std::nullopt;
  }

  // A program found as GLib finds it (an absolute path, or a name looked up in PATH); systemd's
  // generator looks alike.
  static bool executable_found(const std::string& program) {
    gchar* found = g_find_program_in_path(program.c_str());
    const bool there = found != nullptr;
    g_free(found);
    return there;
  }

  // The value of the group's last line of `key`, without its trailing blanks.
  std::optional<std::string> last_value(std::string_view key) const {
    std::optional<std::string> value;
    for (std::size_t i : group_lines())
      if (key_of(lines_[i]) == key) value = std::string(trimmed(value_of(lines_[i])));
    return value;
  }

  std::vector<std::size_t> group_lines() const {
    std::vector<std::size_t> out;
    bool in_group = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      if (!lines_[i].empty() && lines_[i][0] == '[')
        in_group = lines_[i] == kGroup;
      else if (in_group)
        out.push_back(i);
    }
    return out;
  }

  std::filesystem::path path_;
  std::vector<std::string> lines_;
};

class AutostartDirectory final : public LogonTaskScheduler {
 public:
  explicit AutostartDirectory(std::filesystem::path dir) : dir_(std::move(dir)) {}

  Result<std::unique_ptr<LogonTask>> find_task() override {
    const std::filesystem::path path = dir_ / kEntryName;
    auto file = File::open_read(path);
    if (!file) {
      if (file.error().io_kind() == IoKind::NotFound) return std::unique_ptr<LogonTask>();
      return std::move(file).error();
    }
    auto bytes = file->read_prefix(kReadCap);
    if (!bytes) return std::move(bytes).error();
    const std::string text(bytes->begin(), bytes->end());
    std::vector<std::string> lines = split_lines(text);
    bool has_group = false;
    for (const auto& l : lines) has_group = has_group || l == kGroup;
    if (!has_group) return invalid_argument("登录启动任务必须有且只有一个可执行操作");
    return std::unique_ptr<LogonTask>(new AutostartEntry(path, std::move(lines)));
  }

  Status register_task(const std::filesystem::path& exe, bool replace) override {
    if (!exe.is_absolute()) return invalid_argument("登录启动程序必须使用绝对路径");
    // A line break cannot be written into a desktop entry's Exec.
    if (exe.string().find('\n') != std::string::npos)
      return invalid_argument("登录启动程序路径不能包含换行符");
    // Both GLib and systemd drop an Exec value that is not UTF-8, and the entry would start
    // nothing while it still reads as ours.
    if (!encoding::is_valid_utf8(exe.string()))
      return invalid_argument("登录启动程序路径不是有效的 UTF-8");
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    if (ec) return AppError::os(ec);
    return write_entry(dir_ / kEntryName, entry_text(exe), replace);
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace

Result<std::unique_ptr<LogonTaskScheduler>> connect_logon_task_scheduler() {
  // Relative values are ignored, as the base-directory rules ask.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path base;
  if (config && std::filesystem::path(config).is_absolute()) {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !std::filesystem::path(home).is_absolute()) return AppError::os(ENOENT);
    base = std::filesystem::path(home) / ".config";
  }
  return std::unique_ptr<LogonTaskScheduler>(new AutostartDirectory(base / "autostart"));
}

}  // namespace tarvo::platform

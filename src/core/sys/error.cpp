#include "sys/error.h"

#include <cctype>
#include <cstring>
#include <ctime>
#include <iostream>

#include "sys/platform.h"

namespace golvara::sys {

namespace {

void AppendArg(std::string& out, const FormatArg& arg) {
  if (const auto* text = std::get_if<std::string_view>(&arg)) {
    out += *text;
  } else if (const auto* number = std::get_if<std::int64_t>(&arg)) {
    out += std::to_string(*number);
  } else {
    out += std::get<Error>(arg).message;
  }
}

}  // namespace

std::string Format(std::string_view format, const std::vector<FormatArg>& args) {
  std::string out;
  out.reserve(format.size() + 32);
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%' || i + 1 == format.size()) {
      out += c;
      continue;
    }
    const char verb = format[++i];
    if (verb == '%') {
      out += '%';
    } else if ((verb == 's' || verb == 'v' || verb == 'd' || verb == 'w') && next < args.size()) {
      AppendArg(out, args[next++]);
    } else {
      out += '%';
      out += verb;
    }
  }
  return out;
}

Error PathError(std::string_view op, const std::string& path, int err) {
  std::string reason = std::strerror(err);
  if (!reason.empty()) {
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  }
  return Errorf("%s %s: %s", {op, std::string_view(path), std::string_view(reason)});
}

Error Errorf(std::string_view format, const std::vector<FormatArg>& args) {
  Error error{Format(format, args), nullptr};
  // The argument that "%w" consumes becomes the cause.
  std::size_t index = 0;
  for (std::size_t i = 0; i + 1 < format.size(); ++i) {
    if (format[i] != '%') continue;
    const char verb = format[++i];
    if (verb == '%') continue;
    if (verb == 'w' && index < args.size()) {
      if (const auto* cause = std::get_if<Error>(&args[index])) {
        error.cause = std::make_shared<const Error>(*cause);
      }
      break;
    }
    ++index;
  }
  return error;
}

void LogLine(std::string_view message) {
  const std::time_t now = std::time(nullptr);
  const std::tm local = platform::LocalTime(now);
  char stamp[32];
  const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  std::string line(stamp, n);
  line += message;
  if (line.empty() || line.back() != '\n') line += '\n';
  std::cerr << line << std::flush;
}

}  // namespace golvara::sys

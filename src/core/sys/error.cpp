/*
 * Builds errors that carry both an English message and the parts it was made from. Errorf fills
 * the text through Format, then copies the arguments into the error and looks for a wrapped cause.
 * ErrnoError turns a system error number into such an error, and PathError nests that one behind
 * an operation and a path. LogLine stands apart and writes a stamped line to standard error.
 */
#include "sys/error.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>
#include <ostream>

#include "sys/messages.h"
#include "sys/platform.h"

namespace golvara::sys {

namespace {

// The variant has four alternatives, so the last branch can only hold an Error; a fifth one would
// need its own branch here and in Kept, or std::get would throw.
void AppendArg(std::string& out, const FormatArg& arg) {
  if (const auto* text = std::get_if<std::string_view>(&arg)) {
    out += *text;
  } else if (const auto* term = std::get_if<Term>(&arg)) {
    out += term->name;
  } else if (const auto* number = std::get_if<std::int64_t>(&arg)) {
    out += std::to_string(*number);
  } else {
    out += std::get<Error>(arg).message;
  }
}

// Copies the text of views into strings, because the caller's characters may be gone before the
// error is.
ErrorArg Kept(const FormatArg& arg) {
  ErrorArg kept;
  if (const auto* text = std::get_if<std::string_view>(&arg)) {
    kept.text = std::string(*text);
  } else if (const auto* term = std::get_if<Term>(&arg)) {
    kept.kind = ErrorArg::Kind::kTerm;
    kept.text = std::string(term->name);
  } else if (const auto* number = std::get_if<std::int64_t>(&arg)) {
    kept.kind = ErrorArg::Kind::kNumber;
    kept.number = *number;
  } else {
    kept.kind = ErrorArg::Kind::kError;
    kept.error = std::make_shared<const Error>(std::get<Error>(arg));
  }
  return kept;
}

// The message naming errno `err`'s reason.
const MessageFormat& ReasonOf(int err) {
  switch (err) {
    case ENOENT:
      return msg::ReasonNoEntry;
    case EACCES:
      return msg::ReasonAccess;
    case EPERM:
      return msg::ReasonNotPermitted;
    case EISDIR:
      return msg::ReasonIsFolder;
    case ENOTDIR:
      return msg::ReasonNotFolder;
    case ENOSPC:
      return msg::ReasonNoSpace;
#ifdef ELOOP
    case ELOOP:
      return msg::ReasonLinkLoop;
#endif
    case ENOMEM:
      return msg::ReasonNoMemory;
    case EROFS:
      return msg::ReasonReadOnlyFileSystem;
    case EIO:
      return msg::ReasonInputOutput;
    case EFBIG:
      return msg::ReasonFileTooLarge;
#ifdef EDQUOT
    case EDQUOT:
      return msg::ReasonQuota;
#endif
    case ENAMETOOLONG:
      return msg::ReasonNameTooLong;
    case EBUSY:
      return msg::ReasonBusy;
    case EAGAIN:
      return msg::ReasonTryAgain;
    default:
      return msg::ReasonOther;
  }
}

constexpr const MessageFormat* kSysMessages[] = {
#define GOLVARA_MESSAGE(name, text) &msg::name,
#include "sys/messages.def"
#undef GOLVARA_MESSAGE
};

}  // namespace

// Arguments are taken in order, and the verb letter is not matched against the argument's type.
// "100%% of %s" with "a" gives "100% of a"; a verb with no argument left stays as written, and
// surplus arguments are dropped.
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

std::ostream& operator<<(std::ostream& out, const Error& error) {
  return out << error.message;
}

std::span<const MessageFormat* const> SysMessages() {
  return kSysMessages;
}

Error ErrnoError(int err, bool lowerCase) {
  // Copied at once, since a later strerror call may overwrite the text it returned.
  std::string reason = std::strerror(err);
  if (lowerCase && !reason.empty()) {
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  }
  return Errorf(ReasonOf(err), {std::string_view(reason)});
}

Error PathError(const MessageFormat& op, const std::string& path, int err) {
  return Errorf(op, {std::string_view(path), ErrnoError(err)});
}

Error Errorf(const MessageFormat& messageFormat, const std::vector<FormatArg>& args) {
  const std::string_view format = messageFormat.text;
  // Only the address of the format is kept, so `messageFormat` must outlive the error, as the
  // constants in golvara::msg do.
  Error error{Format(format, args), &messageFormat, {}, nullptr};
  error.args.reserve(args.size());
  for (const FormatArg& arg : args) error.args.push_back(Kept(arg));
  // The argument that "%w" consumes becomes the cause.
  std::size_t index = 0;
  for (std::size_t i = 0; i + 1 < format.size(); ++i) {
    if (format[i] != '%') continue;
    const char verb = format[++i];
    if (verb == '%') continue;
    // With "open %s: %w" the "%s" moves index to 1, so args[1] is the cause. An argument there
    // that is not an Error leaves the cause null, and the search still ends.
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
  // A message that already ends its line gets no second line break.
  if (line.empty() || line.back() != '\n') line += '\n';
  std::cerr << line << std::flush;
}

}  // namespace golvara::sys

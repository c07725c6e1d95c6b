#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "sys/namespace.h"

namespace golvara::sys {

// A message the program can give: an identifier that never changes, by which the window finds
// the message in its own language, and the English format the command-line tool prints. Every
// one is declared in a library's messages.def.
struct MessageFormat {
  std::string_view id;
  std::string_view text;
};

struct Error;

// One argument an error was built from, kept so that the error can be told again in another
// language: a text shown as it is, a term (a field or table name) the window may translate, a
// number, or an error of its own.
struct ErrorArg {
  enum class Kind { kText, kTerm, kNumber, kError };
  Kind kind = Kind::kText;
  std::string text;
  std::int64_t number = 0;
  std::shared_ptr<const Error> error;
};

// A failure: its English message, the format it was made from and that format's arguments,
// and for "%w" wrapping the error it was built from.
struct Error {
  std::string message;
  const MessageFormat* format = nullptr;
  std::vector<ErrorArg> args;
  std::shared_ptr<const Error> cause;

  const std::string& Message() const { return message; }
  // Whether the error was made from `other` (its identifier, not its text).
  bool Is(const MessageFormat& other) const { return format != nullptr && format->id == other.id; }
  bool operator==(const Error& other) const { return message == other.message; }
};

// Writes the error's English message.
std::ostream& operator<<(std::ostream& out, const Error& error);

// A field or table name inside a message: printed as it is, and shown by the window under its
// caption in the interface language.
struct Term {
  std::string_view name;
};

// One argument of Errorf/Format: a text ("%s", "%v"), a term ("%s"), an integer ("%d") or an
// error ("%v", "%w").
using FormatArg = std::variant<std::string_view, std::int64_t, Error, Term>;

// Fills `format`: "%s" and "%v" insert a text or an error's message, "%d" an integer in
// decimal, "%w" an error's message (Errorf keeps that error as the cause), "%%" a percent sign.
std::string Format(std::string_view format, const std::vector<FormatArg>& args);

// An Error made from `format` and `args`: its message is Format(format.text, args), the
// first "%w" argument becomes its cause.
Error Errorf(const MessageFormat& format, const std::vector<FormatArg>& args = {});

// A value or an error.
template <typename T>
class [[nodiscard]] Result final {
 public:
  Result(T value) : v_(std::move(value)) {}      // NOLINT: implicit on purpose
  Result(Error error) : v_(std::move(error)) {}  // NOLINT: implicit on purpose
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// Empty on success.
using Status = std::optional<Error>;

// The reason errno `err` gives, as the system words it (in lower case when asked), made from
// the message that names that reason so the window can say it in its language.
Error ErrnoError(int err, bool lowerCase = true);

// "OP PATH: reason" for a failed system call on a file, `op` being one of the Op messages
// ("open %s: %v") and the reason errno `err`'s text in lower case ("open db.fdi: no such file
// or directory").
Error PathError(const MessageFormat& op, const std::string& path, int err);

// Writes "YYYY/MM/DD HH:MM:SS message" (local time) as one line on standard error.
void LogLine(std::string_view message);

}  // namespace golvara::sys

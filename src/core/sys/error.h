#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "sys/namespace.h"

namespace golvara::sys {

// A failure with a readable message and, for "%w" wrapping, the error it was built from.
struct Error {
  std::string message;
  std::shared_ptr<const Error> cause;

  const std::string& Message() const { return message; }
  bool operator==(const Error& other) const { return message == other.message; }
};

// One argument of Errorf/Format: a text ("%s", "%v"), an integer ("%d") or an error ("%v",
// "%w").
using FormatArg = std::variant<std::string_view, std::int64_t, Error>;

// Fills `format`: "%s" and "%v" insert a text or an error's message, "%d" an integer in
// decimal, "%w" an error's message (Errorf keeps that error as the cause), "%%" a percent sign.
std::string Format(std::string_view format, const std::vector<FormatArg>& args);

// An Error whose message is Format(format, args); the first "%w" argument becomes its cause.
Error Errorf(std::string_view format, const std::vector<FormatArg>& args = {});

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

// "OP PATH: reason" for a failed system call on a file, the reason being errno `err`'s text
// in lower case ("open db.fdi: no such file or directory").
Error PathError(std::string_view op, const std::string& path, int err);

// Writes "YYYY/MM/DD HH:MM:SS message" (local time) as one line on standard error.
void LogLine(std::string_view message);

}  // namespace golvara::sys

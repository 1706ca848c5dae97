// Results as values: a step answers its value or the reason it could not, with the file and the
// cause, so that conversions running side by side never share a reason string.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "image/result.h"

struct Error {
  std::int16_t Code = IMG_ERR_FORMAT;  // IMG_ERR_... of image/result.h
  std::string Path;                    // the file concerned; empty when none
  std::string Cause;                   // what was wrong, for the user; empty: ResultText(Code)
  const char* Step = nullptr;          // the step that failed ("Error reading file" ...), if any
  // The text a user reads after the path: Cause, or ResultText(Code) when there is none.
  std::string Text() const { return Cause.empty() ? std::string(ResultText(Code)) : Cause; }
};

inline Error MakeError(std::int16_t code, std::string path, std::string cause = {}) {
  return Error{code, std::move(path), std::move(cause)};
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}
  bool Ok() const { return state_.index() == 0; }
  explicit operator bool() const { return Ok(); }
  T& Value() & { return std::get<0>(state_); }
  const T& Value() const& { return std::get<0>(state_); }
  T&& Value() && { return std::get<0>(std::move(state_)); }
  const Error& Failure() const { return std::get<1>(state_); }
  std::int16_t Code() const { return Ok() ? IMG_OK : Failure().Code; }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : failed_(true), error_(std::move(error)) {}
  bool Ok() const { return !failed_; }
  explicit operator bool() const { return Ok(); }
  const Error& Failure() const { return error_; }
  std::int16_t Code() const { return Ok() ? IMG_OK : error_.Code; }

 private:
  bool failed_ = false;
  Error error_;
};

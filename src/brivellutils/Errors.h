#pragma once
// Exception types of the image utilities. Every exception carries the text the user sees.

#include <stdexcept>
#include <string>

namespace brivell {

// Base of every error the program raises on purpose.
class EBrivellError : public std::runtime_error {
 public:
  explicit EBrivellError(const std::string& message) : std::runtime_error(message) {}
};

// A decoder met bytes it cannot turn into pixels ("Invalid stream format").
class EInvalidGraphic : public EBrivellError {
 public:
  using EBrivellError::EBrivellError;
};

}  // namespace brivell

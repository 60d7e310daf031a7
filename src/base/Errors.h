#pragma once
// The program's exception types. Every exception carries the text the user sees; layers
// derive their own kinds (EInvalidGraphic, EDatabaseError, EStreamError, ...) from
// EBrivellError so one catch at the user-interface boundary shows any of them.

#include <stdexcept>
#include <string>

namespace brivell {

// Base of every error the program raises on purpose. what() is the user-visible text.
class EBrivellError : public std::runtime_error {
 public:
  explicit EBrivellError(const std::string& message);
};

}  // namespace brivell

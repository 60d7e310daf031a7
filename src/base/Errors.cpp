/*
 * Constructs the base exception, passing the user-visible text to std::runtime_error.
 */
#include "base/Errors.h"

namespace brivell {

EBrivellError::EBrivellError(const std::string& message) : std::runtime_error(message) {}

}  // namespace brivell

#pragma once
// Exception types of the image utilities. Every exception carries the text the user sees.

#include "base/Errors.h"

namespace brivell {

// A decoder met bytes it cannot turn into pixels ("Invalid stream format").
class EInvalidGraphic : public EBrivellError {
 public:
  using EBrivellError::EBrivellError;
};

}  // namespace brivell

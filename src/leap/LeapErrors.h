#pragma once
// Errors of the hand-tracking binding and their transport out of the library.
//
// The library reports an error by calling one of the callbacks the binding registered; the
// callback stores the matching exception as the calling thread's pending exception. Every
// wrapper call that can fail then runs CheckLeapError(), which raises and clears it. Pending
// exceptions are per thread: an error the library reports on its tracking thread is raised
// there, never on another thread.

#include <exception>
#include <string>

#include "base/Errors.h"

namespace brivell::leap {

class ELeapException : public EBrivellError {
 public:
  using EBrivellError::EBrivellError;
};

class ELeapApplication : public ELeapException {
  using ELeapException::ELeapException;
};
class ELeapArithmetic : public ELeapException {
  using ELeapException::ELeapException;
};
class ELeapDivideByZero : public ELeapException {
  using ELeapException::ELeapException;
};
class ELeapIndexOutOfRange : public ELeapException {
  using ELeapException::ELeapException;
};
class ELeapInvalidCast : public ELeapException {
  using ELeapException::ELeapException;
};
class ELeapInvalidOperation : public ELeapException {
  using ELeapException::ELeapException;
};
class ELeapIo : public ELeapException {
  using ELeapException::ELeapException;
};
class ELeapNullReference : public ELeapException {
  using ELeapException::ELeapException;
};
class ELeapOutOfMemory : public ELeapException {
  using ELeapException::ELeapException;
};
class ELeapOverflow : public ELeapException {
  using ELeapException::ELeapException;
};
class ELeapSystemException : public ELeapException {
  using ELeapException::ELeapException;
};

// An error about one argument; Argument is the parameter's name as the library gave it.
class ELeapArgument : public ELeapException {
 public:
  ELeapArgument(const std::string& Message, const std::string& ArgumentName)
      : ELeapException(Message), Argument(ArgumentName) {}
  std::string Argument;
};
class ELeapArgumentNull : public ELeapArgument {
  using ELeapArgument::ELeapArgument;
};
class ELeapArgumentOutOfRange : public ELeapArgument {
  using ELeapArgument::ELeapArgument;
};

// The library could not be loaded or lacks a function the binding needs.
class ELeapLibraryError : public ELeapException {
  using ELeapException::ELeapException;
};

// Raises and clears the calling thread's pending exception, if any. Called by the wrappers
// after each library call that can fail.
void CheckLeapError();

// Whether the calling thread has a pending exception (tests; never clears it).
bool LeapErrorPending();

// The callbacks handed to the library's three registration functions.
namespace callbacks {
extern "C" {
void LeapApplication(const char* Message);
void LeapArithmetic(const char* Message);
void LeapDivideByZero(const char* Message);
void LeapIndexOutOfRange(const char* Message);
void LeapInvalidCast(const char* Message);
void LeapInvalidOperation(const char* Message);
void LeapIo(const char* Message);
void LeapNullReference(const char* Message);
void LeapOutOfMemory(const char* Message);
void LeapOverflow(const char* Message);
void LeapSystemException(const char* Message);
void LeapArgument(const char* Message, const char* ParamName);
void LeapArgumentNull(const char* Message, const char* ParamName);
void LeapArgumentOutOfRange(const char* Message, const char* ParamName);
void* LeapString(const char* Text);
}
}  // namespace callbacks

// Takes ownership of a string object made by callbacks::LeapString (null gives "").
std::string TakeLeapString(void* Text);

}  // namespace brivell::leap

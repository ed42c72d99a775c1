#pragma once
// Raised when server JSON does not fit a record: a required value is missing or a value has the
// wrong JSON type. Callers decide whether that drops one entry or the whole answer.
#include <stdexcept>

class RecordReadError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

#include "messages/message_number.h"

#include "app/run_failure.h"

namespace namemend {

NumberReading ReadNumber(std::string_view) { return {}; }
IntegerRounding RoundToInteger(double) { return {}; }
std::int16_t ReadMessageNumber(std::string_view baseName) {
  const IntegerRounding number = RoundToInteger(ReadNumber(baseName).value);
  if (number.failure != NumberFailure::None) throw RunFailure();
  return number.value;
}

}  // namespace namemend

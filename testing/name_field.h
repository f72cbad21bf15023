// The name field as tests write it: a name at the start of a message file,
// filled to the field's 36 bytes.
#ifndef NAMEMEND_TESTING_NAME_FIELD_H_
#define NAMEMEND_TESTING_NAME_FIELD_H_

#include <cstddef>
#include <string>

namespace namemend {

inline constexpr std::size_t kTestNameFieldSize = 36;

// The 36 bytes of a name field that holds name: the name, then fill bytes
// to the end of the field (a longer name is cut at 36).
inline std::string NameField(std::string name, char fill = '\0') {
  name.resize(kTestNameFieldSize, fill);
  return name;
}

}  // namespace namemend

#endif  // NAMEMEND_TESTING_NAME_FIELD_H_

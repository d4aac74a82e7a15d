#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ft::proc {

// Reads a whole small file (a /proc or /sys entry) into text, reusing text's
// storage. Returns 0 or the errno value of the failure; text is empty then.
int readFile(const char* path, std::string& text);

// The value of a whole decimal number, the low 32 bits of anything wider,
// with the 32 bits of two's complement for a negative one. Returns false
// when token is not a number.
bool parseU32(std::string_view token, std::uint32_t& value);

} // namespace ft::proc

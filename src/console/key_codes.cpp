// Looking a key up by its name, for the tests and tools that name keys.

#include "velloran/key_codes.hpp"

#include <cstring>

const KeyDefinition* FindKeyDefinition(const char* name) {
  for (const KeyDefinition& key : KeyTable)
    if (std::strcmp(key.Name, name) == 0) return &key;
  return nullptr;
}

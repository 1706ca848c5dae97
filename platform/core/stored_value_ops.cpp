/*
 * Hands stored values to and from the backend unchanged, with its answer on loading.
 */
#include "platform/core/backend.h"
#include "platform/stored_values.h"

bool LoadStoredValue(const std::string& key, std::string& value) {
  return pcore::BackendLoadValue(key, value);
}

void StoreValue(const std::string& key, const std::string& value) {
  pcore::BackendStoreValue(key, value);
}

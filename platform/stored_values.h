// Values a program keeps from one run to the next, by key: QSettings under the Qt backend, a
// table that the test sets and reads under the headless one.
#pragma once

#include <string>

// False when nothing is stored under key.
bool LoadStoredValue(const std::string& key, std::string& value);
void StoreValue(const std::string& key, const std::string& value);

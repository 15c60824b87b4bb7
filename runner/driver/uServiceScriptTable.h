#pragma once
#include <string>

// The program's numbered string table of built-in service scripts. Entry 1 is the number of
// the last script entry; entries 2 to that number each hold "file name##script text".
// An identifier the table does not hold answers an empty text.
std::string LoadServiceScriptString(int id);

// The editing run: loads one or two prompt files into record buffers, runs
// the editing screen until Esc, and writes both files back in place.
#pragma once

#include <string_view>

void edit_prompt_files(std::string_view name1, std::string_view name2);

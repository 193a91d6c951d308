#pragma once
// The system's own failure texts that a run's messages carry, for the cases whose cause is
// the same on both systems while the system names it differently.
#include <string>

namespace zelm::testing::system_texts {

// Creating the installer's file where a folder of that name is in the way.
std::string folder_in_the_way();

// Starting a file that is no program.
std::string not_a_program();

// A service program started by anyone but the service manager (the stand-in's text here).
std::string not_started_as_a_service();

}  // namespace zelm::testing::system_texts

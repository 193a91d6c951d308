/*
 * Starts the process in zelm::server_main and returns its result as exit status.
 */
#include "server_main.h"

int main() { return zelm::server_main(); }

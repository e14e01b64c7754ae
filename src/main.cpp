// aerocalc: the turbulent boundary layer thickness at an air inlet.
#include "platform/system.h"
#include "runtime/start_up.h"

int main() { return startUp(systemVersion()); }

// aerocalc: the turbulent boundary layer thickness at an air inlet.
#include "app/start_up.h"
#include "platform/system.h"

int main() { return app::startUp(platform::systemVersion()); }

#pragma once

namespace vureroz {

// An end of the program asked for from outside (a signal on POSIX) while it
// is busy with something long that waits for no key, such as copying a large
// file: that work asks between its pieces. The platform installs the check
// once it relays such requests; until then nothing asks.
using EndRequestCheck = int (*)();
void setEndRequestCheck(EndRequestCheck check);

// The request taken, as the signal that made it; 0 when there is none.
int takeEndRequest();

}  // namespace vureroz

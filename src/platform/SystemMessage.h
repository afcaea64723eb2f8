#pragma once

#include <QString>

// Windows: the system's message text for an error code (GetLastError), in the user's language,
// without its line end; empty when the system has none.
QString systemMessage(unsigned long code);
